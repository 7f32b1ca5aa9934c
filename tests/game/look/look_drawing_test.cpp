// Drawing with the look's materials on a real GL context (SDL's offscreen driver).
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/gl_window.hpp"
#include "engine/render/render_target.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/scene.hpp"
#include "game/look/diorama_materials.hpp"
#include "game/diorama/diorama_nodes.hpp"
#include "game/diorama/water_meshes.hpp"
#include "game/gl_test_support.hpp"
#include "game/look/star_field.hpp"

namespace verdantia::game {
namespace {

struct LookDrawingTest : testing::Test {
    std::unique_ptr<engine::GlWindow> window;
    std::unique_ptr<engine::Renderer> renderer;
    engine::Scene scene;

    void SetUp() override {
        ASSERT_TRUE(test::open_headless_gl(64, 64, 512, window, renderer));
        scene.environment = std::make_shared<engine::Environment>();
        scene.camera.set_perspective(60.0f, 1.0f, 0.1f, 200.0f);
        scene.camera.look_at(glm::vec3(0.0f, 2.0f, 8.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
    }
    uint64_t draws_of_one_frame() {
        const uint64_t before = renderer->stats().draw_calls;
        EXPECT_TRUE(renderer->render(scene, scene.camera, engine::RenderTarget::offscreen({64, 64})));
        return renderer->stats().draw_calls - before;
    }
};

std::shared_ptr<engine::Mesh> quad(float size) {
    engine::MeshData d;
    d.positions = {{-size, -size, 0}, {size, -size, 0}, {size, size, 0}, {-size, size, 0}};
    d.normals.assign(4, glm::vec3(0, 0, 1));
    d.indices = {0, 1, 2, 0, 2, 3};
    auto mesh = std::make_shared<engine::Mesh>();
    EXPECT_TRUE(mesh->set_data(d));
    return mesh;
}

TEST_F(LookDrawingTest, NodesWhoseShaderIsMissingStillDrawAndSoDoesTheRest) {
    DioramaNodes nodes;
    nodes.mesh_instance = std::make_shared<engine::MeshInstance>();
    nodes.moss_mm_pincushion = std::make_shared<engine::InstancedMesh>();
    nodes.waterfall_mm_instance = std::make_shared<engine::InstancedMesh>();
    nodes.water_texture_0 = engine::Texture::from_image(engine::Image(128, 128));
    DioramaMaterials materials;
    nodes.apply_materials(materials);
    nodes.mesh_instance->mesh = quad(1.0f);
    nodes.moss_mm_pincushion->mesh = quad(0.2f);
    nodes.waterfall_mm_instance->mesh = quad(0.5f);
    nodes.moss_mm_pincushion->set_instance_count(1);
    std::vector<float> one(16, 0.0f);
    one[0] = one[5] = one[10] = 1.0f;  // identity rows
    one[12] = one[13] = one[14] = one[15] = 1.0f;
    ASSERT_TRUE(nodes.moss_mm_pincushion->set_buffer(std::vector<float>(one)));
    nodes.waterfall_mm_instance->set_instance_count(1);
    ASSERT_TRUE(nodes.waterfall_mm_instance->set_buffer(std::vector<float>(one)));
    scene.add(nodes.mesh_instance);
    scene.add(nodes.moss_mm_pincushion);
    scene.add(nodes.waterfall_mm_instance);

    // The rock, one moss tuft and one waterfall sheet: three draws, whether or not their shaders exist.
    EXPECT_EQ(draws_of_one_frame(), 3u);
    const engine::Image frame = renderer->read_frame();
    const glm::vec4 background(frame.rgba[0], frame.rgba[1], frame.rgba[2], 0);
    const size_t middle = (32 * 64 + 32) * 4;
    const glm::vec4 centre(frame.rgba[middle], frame.rgba[middle + 1], frame.rgba[middle + 2], 0);
    EXPECT_GT(glm::length(centre - background), 20.0f) << "the rock is drawn";
}

TEST_F(LookDrawingTest, TheStarFieldIsOneDrawWhileShownAndNoneWhileHidden) {
    StarField stars;
    stars.add_to_scene(scene);
    scene.camera.look_at(glm::vec3(0.0f, 4.8f, 0.0f), glm::vec3(0.0f, 40.0f, -20.0f));
    EXPECT_EQ(draws_of_one_frame(), 0u);
    stars.set_star_alpha(0.85f);
    EXPECT_EQ(draws_of_one_frame(), 1u);
    stars.set_star_alpha(0.0f);
    EXPECT_EQ(draws_of_one_frame(), 0u);
}

// One waterfall sheet, 1.5 wide and 1.5 high, facing a camera in front of it on a black background:
// its veil thins to nothing toward its two sides and its two ends, so that no straight edge shows.
TEST(WaterfallDrawing, TheSheetFadesOutAtItsSidesAndEnds) {
    constexpr int SIZE = 160;
    std::unique_ptr<engine::GlWindow> window;
    std::unique_ptr<engine::Renderer> renderer;
    ASSERT_TRUE(test::open_headless_gl(SIZE, SIZE, 512, window, renderer));
    engine::Scene scene;
    scene.environment = std::make_shared<engine::Environment>();
    scene.environment->background = engine::BackgroundMode::Color;
    scene.environment->background_color = glm::vec3(0.0f);
    scene.environment->ambient_energy = 1.5f;
    scene.camera.set_perspective(50.0f, 1.0f, 0.1f, 50.0f);
    scene.camera.look_at(glm::vec3(0.0f, 0.0f, 3.0f), glm::vec3(0.0f));

    DioramaNodes nodes;
    nodes.waterfall_mm_instance = std::make_shared<engine::InstancedMesh>();
    nodes.water_texture_0 = engine::Texture::from_image(engine::Image(128, 128));
    DioramaMaterials materials;
    nodes.apply_materials(materials);
    auto mesh = std::make_shared<engine::Mesh>();
    ASSERT_TRUE(mesh->set_data(build_waterfall_sheet_mesh()));
    nodes.waterfall_mm_instance->mesh = mesh;
    // Width scale 1.2 (a strong fall), height scale 1.5, depth 0.4; the lip at y = 0.76; the colour of
    // every sheet.
    constexpr float WIDTH = 1.2f, HEIGHT = 1.5f, LIP = 0.76f;
    ASSERT_TRUE(nodes.waterfall_mm_instance->set_instances(
        {WIDTH, 0, 0, 0, 0, HEIGHT, 0, LIP, 0, 0, 0.4f, 0, 0.75f, 0.9f, 1.0f, 0.85f}));
    scene.add(nodes.waterfall_mm_instance);
    ASSERT_TRUE(renderer->render(scene, scene.camera, engine::RenderTarget::offscreen({SIZE, SIZE})));
    const engine::Image frame = renderer->read_frame();

    // The frame's brightness at a point of the sheet given by u (0..1 across) and v (0..1.02 down).
    const glm::mat4 view_projection = scene.camera.projection * scene.camera.view;
    const auto at = [&](float u, float v) {
        const float c = u - 0.5f;
        const glm::vec3 local(c * WIDTH, LIP - v * HEIGHT, 0.35f * (1.0f - 4.0f * c * c) * 0.4f);
        const glm::vec4 clip = view_projection * glm::vec4(local, 1.0f);
        const int x = std::clamp(static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * SIZE), 0, SIZE - 1);
        const int y = std::clamp(static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * SIZE), 0, SIZE - 1);
        const uint8_t* p = frame.pixel(x, y);
        return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    };
    float brightest = 0.0f;
    for (float u = 0.2f; u <= 0.8f; u += 0.05f)
        for (float v = 0.1f; v <= 0.9f; v += 0.05f) brightest = std::max(brightest, at(u, v));
    ASSERT_GT(brightest, 40.0f) << "the sheet shows in its middle";
    for (float t = 0.15f; t <= 0.85f; t += 0.05f) {
        SCOPED_TRACE(t);
        // Its border is invisible, and the veil is thin already a tenth of its width in from each side
        // and some 1.5 % of its drop in from the lip and from the landing.
        EXPECT_LT(at(0.005f, t), 4.0f) << "left side";
        EXPECT_LT(at(0.995f, t), 4.0f) << "right side";
        EXPECT_LT(at(t, 0.005f), 4.0f) << "lip";
        EXPECT_LT(at(t, 1.015f), 4.0f) << "landing";
        EXPECT_LT(at(0.1f, t), 0.35f * brightest) << "near the left side";
        EXPECT_LT(at(0.9f, t), 0.35f * brightest) << "near the right side";
        EXPECT_LT(at(t, 0.015f), 0.35f * brightest) << "near the lip";
        EXPECT_LT(at(t, 1.005f), 0.35f * brightest) << "near the landing";
    }
}

}  // namespace
}  // namespace verdantia::game
