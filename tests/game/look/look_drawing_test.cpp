// Drawing with the look's materials on a real GL context (SDL's offscreen driver).
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/gl_window.hpp"
#include "engine/render/render_target.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/scene.hpp"
#include "game/look/diorama_materials.hpp"
#include "game/diorama/diorama_nodes.hpp"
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

}  // namespace
}  // namespace verdantia::game
