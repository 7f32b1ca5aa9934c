// Screen-space ambient occlusion in the post stage: a cube on a floor, lit by the ambient alone. With
// the option on, the floor darkens where it meets the cube and stays as it was far from it; the open
// background is untouched; off (the default) the frame is exactly the frame without it, multisampled
// or not.

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/material.hpp"
#include "engine/render/scene.hpp"
#include "render_test_support.hpp"

namespace verdantia::engine::test {
namespace {

constexpr int SIZE = 160;

struct Corner {
    Scene scene;
    std::shared_ptr<Environment> env = std::make_shared<Environment>();
    Corner() {
        auto floor = std::make_shared<MeshInstance>();
        floor->mesh = std::make_shared<Mesh>();
        EXPECT_TRUE(floor->mesh->set_data(make_plane(20.0f)));
        auto cube = std::make_shared<MeshInstance>();
        cube->mesh = std::make_shared<Mesh>();
        EXPECT_TRUE(cube->mesh->set_data(make_cube(2.0f)));
        cube->transform = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        for (const auto& node : {floor, cube}) {
            node->material_override = std::make_shared<Material>("basic");
            scene.add(node);
        }
        env->background = BackgroundMode::Color;
        env->background_color = glm::vec3(0.9f);
        env->ambient_color = glm::vec3(1.0f);
        env->ambient_energy = 0.8f;
        scene.environment = env;
        scene.camera.set_perspective(60.0f, 1.0f, 0.1f, 100.0f);
        scene.camera.look_at({4.0f, 4.0f, 6.0f}, {0.0f, 0.5f, 0.0f});
        scene.camera.position = {4.0f, 4.0f, 6.0f};
    }
};

class AmbientOcclusion : public RenderFixture {};

TEST_F(AmbientOcclusion, DarkensTheFloorAtTheCubesFootAndNothingFarFromIt) {
    Corner c;
    const Image plain = render(c.scene, SIZE, SIZE);
    c.env->ssao_enabled = true;
    const Image occluded = render(c.scene, SIZE, SIZE);
    save_if_requested(plain, "ao_off");
    save_if_requested(occluded, "ao_on");
    // The floor just in front of the cube's front face, and far out at the side.
    const glm::vec2 foot = project_to_pixel(c.scene.camera, {0.0f, 0.0f, 1.1f}, SIZE, SIZE);
    const glm::vec2 far = project_to_pixel(c.scene.camera, {-4.5f, 0.0f, 4.0f}, SIZE, SIZE);
    const int fx = static_cast<int>(foot.x), fy = static_cast<int>(foot.y);
    const int ox = static_cast<int>(far.x), oy = static_cast<int>(far.y);
    EXPECT_LT(mean_luma(occluded, fx, fy, 2), mean_luma(plain, fx, fy, 2) - 15.0f);
    EXPECT_NEAR(mean_luma(occluded, ox, oy, 2), mean_luma(plain, ox, oy, 2), 3.0f);
    EXPECT_EQ(mean_luma(occluded, 2, 2, 1), mean_luma(plain, 2, 2, 1));  // the background
}

TEST_F(AmbientOcclusion, OffByDefaultAndItsDepthSurvivesMultisampling) {
    Corner c;
    EXPECT_FALSE(Environment{}.ssao_enabled);
    const Image before = render(c.scene, SIZE, SIZE);
    c.env->ssao_enabled = true;
    (void)render(c.scene, SIZE, SIZE);
    c.env->ssao_enabled = false;
    EXPECT_EQ(render(c.scene, SIZE, SIZE).rgba, before.rgba);  // nothing of it stays behind

    renderer->set_antialiasing(4, false);
    const Image plain = render(c.scene, SIZE, SIZE);
    c.env->ssao_enabled = true;
    const Image occluded = render(c.scene, SIZE, SIZE);
    const glm::vec2 foot = project_to_pixel(c.scene.camera, {0.0f, 0.0f, 1.1f}, SIZE, SIZE);
    EXPECT_LT(mean_luma(occluded, static_cast<int>(foot.x), static_cast<int>(foot.y), 2),
              mean_luma(plain, static_cast<int>(foot.x), static_cast<int>(foot.y), 2) - 15.0f);
}

}  // namespace
}  // namespace verdantia::engine::test
