// The tilt-shift blur of the post stage: the centre of the screen stays exactly as drawn, the edges
// and corners soften and darken a little, and a hidden effect leaves the frame untouched.

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/environment.hpp"
#include "engine/render/material.hpp"
#include "engine/render/scene.hpp"
#include "engine/render/tilt_shift_overlay.hpp"
#include "render_test_support.hpp"

namespace verdantia::engine::test {
namespace {

constexpr int SIZE = 64;

// Vertical white stripes one pixel wide with one-pixel gaps over a black background, seen straight
// on by an orthographic camera: the sharpest picture a blur can soften.
struct Stripes {
    Scene scene;
    Camera camera;
    Stripes() {
        auto env = std::make_shared<Environment>();
        env->background = BackgroundMode::Color;
        env->background_color = glm::vec3(0.0f);
        scene.environment = env;
        auto sun = std::make_shared<DirectionalLight>();
        sun->set_direction(glm::vec3(0.0f, 0.0f, -1.0f));
        scene.add(sun);
        MeshData d;
        const float px = 2.0f / SIZE;
        for (int i = 0; i < SIZE; i += 2) {
            const float x0 = -1.0f + i * px, x1 = x0 + px;
            const auto base = static_cast<uint32_t>(d.positions.size());
            for (glm::vec3 p : {glm::vec3(x0, -1.0f, 0.0f), glm::vec3(x1, -1.0f, 0.0f), glm::vec3(x1, 1.0f, 0.0f),
                                glm::vec3(x0, 1.0f, 0.0f)}) {
                d.positions.push_back(p);
                d.normals.emplace_back(0.0f, 0.0f, 1.0f);
                d.colors.emplace_back(1.0f);
            }
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) d.indices.push_back(base + k);
        }
        auto mesh = std::make_shared<Mesh>();
        EXPECT_TRUE(mesh->set_data(d));
        auto node = scene.add(std::make_shared<MeshInstance>());
        node->mesh = mesh;
        camera.view = glm::lookAt(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        camera.projection = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
        camera.position = glm::vec3(0.0f, 0.0f, 5.0f);
    }
};

// Mean difference of neighbouring pixels along a row, over columns [x0, x1).
float contrast(const Image& image, int y, int x0, int x1) {
    float sum = 0.0f;
    for (int x = x0; x < x1; ++x) {
        sum += std::abs(static_cast<float>(image.rgba[(static_cast<size_t>(y) * image.width + x) * 4]) -
                        static_cast<float>(image.rgba[(static_cast<size_t>(y) * image.width + x + 1) * 4]));
    }
    return sum / static_cast<float>(x1 - x0);
}

class TiltShiftTest : public RenderFixture {
protected:
    Image draw(const Scene& scene, const Camera& camera) {
        EXPECT_TRUE(renderer->render(scene, camera, RenderTarget::offscreen({SIZE, SIZE})));
        return renderer->read_frame();
    }
};

TEST(TiltShiftOverlayTest, IsHiddenWithItsOneParameter) {
    const TiltShiftOverlay overlay;
    EXPECT_FALSE(overlay.visible);
    EXPECT_EQ(overlay.material()->shader(), "tilt_shift");
    ASSERT_EQ(overlay.material()->parameters().size(), 1u);
    EXPECT_FLOAT_EQ(overlay.material()->get_float("blur_strength"), 1.4f);
}

TEST_F(TiltShiftTest, CentreSharpEdgesSoftHiddenUntouched) {
    Stripes s;
    const Image plain = draw(s.scene, s.camera);
    save_if_requested(plain, "tilt_shift_plain");
    ASSERT_GT(contrast(plain, SIZE / 2, 0, SIZE - 1), 100.0f) << "the stripes are drawn";

    auto overlay = std::make_shared<TiltShiftOverlay>();
    renderer->set_screen_effect(overlay);
    EXPECT_EQ(draw(s.scene, s.camera).rgba, plain.rgba) << "hidden, the effect changes nothing";

    overlay->visible = true;
    const Image blurred = draw(s.scene, s.camera);
    save_if_requested(blurred, "tilt_shift_stripes");
    // Within d < 0.36 of the centre nothing changes: a square of 0.25 a side round it.
    for (int y = 24; y < 40; ++y)
        for (int x = 24; x < 40; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (static_cast<size_t>(y) * SIZE + x) * 4 + c;
                ASSERT_NEAR(blurred.rgba[i], plain.rgba[i], 1) << x << "," << y;
            }
    // In the corners the stripes melt; midway up the side edges (d about 0.5) they only soften.
    for (int y : {2, SIZE - 3}) {
        EXPECT_LT(contrast(blurred, y, 0, 6), 0.6f * contrast(plain, y, 0, 6)) << "row " << y;
        EXPECT_LT(contrast(blurred, y, SIZE - 7, SIZE - 1), 0.6f * contrast(plain, y, SIZE - 7, SIZE - 1));
    }
    EXPECT_LT(contrast(blurred, SIZE / 2, 0, 6), 0.9f * contrast(plain, SIZE / 2, 0, 6));

    overlay->visible = false;
    EXPECT_EQ(draw(s.scene, s.camera).rgba, plain.rgba) << "hidden again, the plain resolve is back";
    renderer->set_screen_effect(nullptr);
}

TEST_F(TiltShiftTest, OnlyTheOuterRingDarkens) {
    // A plain grey screen: the blur of a flat colour is that colour, so only the vignette shows.
    Scene scene;
    auto env = std::make_shared<Environment>();
    env->background = BackgroundMode::Color;
    env->background_color = glm::vec3(0.8f);
    scene.environment = env;
    Camera camera;
    auto overlay = std::make_shared<TiltShiftOverlay>();
    overlay->visible = true;
    renderer->set_screen_effect(overlay);
    const Image frame = draw(scene, camera);
    const auto at = [&](int x, int y) { return static_cast<int>(frame.rgba[(static_cast<size_t>(y) * SIZE + x) * 4]); };
    const int centre = at(SIZE / 2, SIZE / 2);
    EXPECT_NEAR(centre, 204, 1);
    EXPECT_EQ(at(SIZE / 2 + 27, SIZE / 2), centre) << "d about 0.43: blurred, not darkened";
    EXPECT_NEAR(at(0, 0), centre * 0.97, 1.5) << "the corner, d about 0.69";
    EXPECT_LT(at(0, 0), centre);
    renderer->set_screen_effect(nullptr);
}

}  // namespace
}  // namespace verdantia::engine::test
