// The rock's weathering as drawn: cracks (vertex green) and deposited sand (vertex red) on a flat
// sheet of stone under the sun, on a real GL context (SDL's offscreen driver).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/render/directional_light.hpp"
#include "engine/render/gl_window.hpp"
#include "engine/render/render_target.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/scene.hpp"
#include "game/look/diorama_materials.hpp"
#include "game/diorama/diorama_nodes.hpp"
#include "game/gl_test_support.hpp"

namespace verdantia::game {
namespace {

constexpr int SIZE = 192;

// A square sheet of 61 x 61 vertices spanning `u` and `v` around the origin, facing cross(u, v), every
// vertex with colour (material, crack, 0, 1): open, plain stone apart from its weathering.
std::shared_ptr<engine::Mesh> sheet(glm::vec3 u, glm::vec3 v, float material, float crack) {
    constexpr int N = 61;
    engine::MeshData d;
    const glm::vec3 normal = glm::normalize(glm::cross(u, v));
    for (int j = 0; j < N; ++j) {
        for (int i = 0; i < N; ++i) {
            d.positions.push_back(u * (i / float(N - 1) - 0.5f) + v * (j / float(N - 1) - 0.5f));
            d.normals.push_back(normal);
            d.colors.emplace_back(material, crack, 0.0f, 1.0f);
        }
    }
    for (int j = 0; j + 1 < N; ++j) {
        for (int i = 0; i + 1 < N; ++i) {
            const uint32_t a = j * N + i, b = a + 1, c = a + N, e = c + 1;
            d.indices.insert(d.indices.end(), {a, b, c, b, e, c});
        }
    }
    auto mesh = std::make_shared<engine::Mesh>();
    EXPECT_TRUE(mesh->set_data(d));
    return mesh;
}

double luma(const engine::Image& img, int x, int y) {
    const uint8_t* p = img.pixel(x, y);
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

struct WeatheredStoneTest : testing::Test {
    std::unique_ptr<engine::GlWindow> window;
    std::unique_ptr<engine::Renderer> renderer;
    engine::Scene scene;
    DioramaNodes nodes;
    DioramaMaterials materials;

    void SetUp() override {
        ASSERT_TRUE(test::open_headless_gl(SIZE, SIZE, 512, window, renderer));
        scene.environment = std::make_shared<engine::Environment>();
        scene.camera.set_perspective(60.0f, 1.0f, 0.1f, 200.0f);
        auto sun = std::make_shared<engine::DirectionalLight>();
        sun->set_direction({-0.3f, -1.0f, -0.6f});
        scene.add(sun);
        nodes.mesh_instance = std::make_shared<engine::MeshInstance>();
        nodes.water_texture_0 = engine::Texture::from_image(engine::Image(128, 128));  // dry
        nodes.apply_materials(materials);
        scene.add(nodes.mesh_instance);
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
    }
    engine::Image draw(const std::shared_ptr<engine::Mesh>& mesh) {
        nodes.mesh_instance->mesh = mesh;
        EXPECT_TRUE(renderer->render(scene, scene.camera, engine::RenderTarget::offscreen({SIZE, SIZE})));
        return renderer->read_frame();
    }
    // A cliff 14 units square in the plane z = 0, seen face on from `distance` (it fills the frame
    // from 12 units in), the eye moved sideways by `shift`.
    engine::Image draw_cliff(float crack, float distance, float shift = 0.0f) {
        scene.camera.look_at(glm::vec3(shift, 0.0f, distance), glm::vec3(shift, 0.0f, 0.0f));
        return draw(sheet({14, 0, 0}, {0, 14, 0}, 0.0f, crack));
    }
};

TEST_F(WeatheredStoneTest, CracksAreThinFissuresThatGrowInNumberWithTheCrackAmount) {
    const engine::Image plain = draw_cliff(0.0f, 4.0f);
    ASSERT_EQ(plain.width, SIZE);
    const auto darkened = [&](const engine::Image& img, int x, int y) {
        return luma(plain, x, y) - luma(img, x, y) > 25.0;
    };
    double share[3] = {0, 0, 0};
    const float amounts[3] = {0.3f, 0.6f, 1.0f};
    engine::Image full;
    for (int k = 0; k < 3; ++k) {
        const engine::Image img = draw_cliff(amounts[k], 4.0f);
        long dark = 0;
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) dark += darkened(img, x, y);
        share[k] = double(dark) / (SIZE * SIZE);
        if (k == 2) full = img;
    }
    // A few hairlines at 0.3, more and wider ones at 0.6, a net at 1.0, yet never a dark sheet.
    EXPECT_GT(share[0], 0.0005);
    EXPECT_LT(share[0], 0.03);
    EXPECT_GT(share[1], 1.5 * share[0]);
    EXPECT_GT(share[2], 1.5 * share[1]);
    EXPECT_LT(share[2], 0.3);
    // Lines, not patches: hardly a darkened pixel lies in the middle of a darkened 7 x 7 block.
    long dark = 0, buried = 0;
    for (int y = 3; y < SIZE - 3; ++y) {
        for (int x = 3; x < SIZE - 3; ++x) {
            if (!darkened(full, x, y)) continue;
            ++dark;
            bool all = true;
            for (int dy = -3; dy <= 3 && all; ++dy)
                for (int dx = -3; dx <= 3 && all; ++dx) all = darkened(full, x + dx, y + dy);
            buried += all;
        }
    }
    ASSERT_GT(dark, 0);
    EXPECT_LT(double(buried) / dark, 0.02) << buried << " of " << dark;
}

TEST_F(WeatheredStoneTest, FarAwayFissuresFinerThanAPixelHoldStillWhenTheCameraMoves) {
    // From 8 units a pixel spans about 0.05 units, wider than most fissures; a quarter-pixel step of
    // the eye must not make them flicker on and off.
    const float pixel = 2.0f * 8.0f * std::tan(glm::radians(30.0f)) / SIZE;
    const engine::Image a = draw_cliff(1.0f, 8.0f), b = draw_cliff(1.0f, 8.0f, 0.25f * pixel);
    const engine::Image plain = draw_cliff(0.0f, 8.0f);
    long jumps = 0;
    double darkening = 0;
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            jumps += std::abs(luma(a, x, y) - luma(b, x, y)) > 20.0;
            darkening += luma(plain, x, y) - luma(a, x, y);
        }
    }
    EXPECT_LT(double(jumps) / (SIZE * SIZE), 0.003) << jumps;
    EXPECT_GT(darkening / (SIZE * SIZE), 1.0) << "the fissures are still there";
}

TEST_F(WeatheredStoneTest, SandIsPaleGreyBeigeCoversTheCracksAndDarkensWhenWet) {
    scene.camera.look_at(glm::vec3(0.0f, 4.0f, 3.0f), glm::vec3(0.0f, 0.0f, 0.0f));
    const glm::vec3 u(0, 0, 14), v(14, 0, 0);  // a level floor facing up
    const engine::Image stone = draw(sheet(u, v, 0.0f, 0.0f));
    const engine::Image sand = draw(sheet(u, v, 1.0f, 0.0f));
    const engine::Image cracked_sand = draw(sheet(u, v, 1.0f, 1.0f));
    engine::Image soaked(128, 128);
    soaked.fill(0, 255, 0, 255);  // every node's moisture at its highest
    const auto wet_texture = engine::Texture::from_image(soaked);
    materials.update_rock_water_texture(wet_texture, wet_texture, 1.0f);
    const engine::Image wet_sand = draw(sheet(u, v, 1.0f, 0.0f));
    ASSERT_EQ(sand.width, SIZE);
    glm::dvec3 sand_mean(0.0);
    double stone_luma = 0, sand_luma = 0, wet_sand_luma = 0;
    long differing = 0, count = 0;
    for (int y = SIZE / 4; y < 3 * SIZE / 4; ++y) {
        for (int x = SIZE / 4; x < 3 * SIZE / 4; ++x) {
            const uint8_t* p = sand.pixel(x, y);
            sand_mean += glm::dvec3(p[0], p[1], p[2]);
            sand_luma += luma(sand, x, y);
            stone_luma += luma(stone, x, y);
            wet_sand_luma += luma(wet_sand, x, y);
            differing += std::abs(luma(sand, x, y) - luma(cracked_sand, x, y)) > 4.0;
            ++count;
        }
    }
    sand_mean /= double(count);
    const double top = std::max({sand_mean.r, sand_mean.g, sand_mean.b});
    const double bottom = std::min({sand_mean.r, sand_mean.g, sand_mean.b});
    EXPECT_LT((top - bottom) / top, 0.2) << "desaturated: " << sand_mean.r << " " << sand_mean.g << " " << sand_mean.b;
    EXPECT_GE(sand_mean.r, sand_mean.b) << "warm, not blue";
    EXPECT_GT(sand_luma, stone_luma * 1.05) << "paler than the stone";
    EXPECT_EQ(differing, 0) << "sand hides the cracks beneath it";
    EXPECT_LT(wet_sand_luma, 0.85 * sand_luma) << "wet sand is darker";
    EXPECT_GT(wet_sand_luma, 0.3 * sand_luma) << "but not black";
}

}  // namespace
}  // namespace verdantia::game
