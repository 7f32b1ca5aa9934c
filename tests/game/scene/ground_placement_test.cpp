#include <gtest/gtest.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>

#include "engine/platform/platform.hpp"
#include "engine/render/mesh.hpp"
#include "game/scene/main_scene.hpp"
#include "sim/core/random_stream.hpp"
#include "wait_until.hpp"

namespace verdantia::game {
namespace {

std::shared_ptr<engine::MeshInstance> ground_of(MainScene& scene) {
    for (const auto& node : scene.render_scene(320, 320).mesh_instances())
        if (node->name == "Ground") return node;
    return nullptr;
}

// Where `node` puts a point of its mesh in the world.
glm::vec3 world(const engine::MeshInstance& node, glm::vec3 p) {
    return glm::vec3(node.world_transform() * glm::vec4(p, 1.0f));
}

// The base's top centre, its world radius, and the rock's lowest point and the centre of its
// bounds, all in the frame of the root: the root's inverse undoes any move, turn or scale.
struct Fit {
    glm::vec3 top_center;
    float radius;
    glm::vec3 rock_lowest;
};

Fit fit(MainScene& scene) {
    const auto ground = ground_of(scene);
    const auto& rock = scene.diorama().nodes().mesh_instance;
    const engine::Placement& root = *scene.diorama().root();
    Fit f{};
    const engine::Bounds& gb = ground->mesh->bounds();
    f.top_center = root.to_local(world(*ground, glm::vec3(gb.center().x, gb.max.y, gb.center().z)));
    f.radius = glm::distance(root.to_local(world(*ground, glm::vec3(gb.max.x, gb.max.y, gb.center().z))), f.top_center);
    float lowest = std::numeric_limits<float>::max();
    for (const glm::vec3& p : rock->mesh->data().positions) {
        const glm::vec3 local = root.to_local(world(*rock, p));
        if (local.y < lowest) {
            lowest = local.y;
            f.rock_lowest = local;
        }
    }
    return f;
}

struct GroundPlacementThreaded : testing::Test {
    std::unique_ptr<MainScene> scene;

    void SetUp() override {
        engine::set_platform(
            engine::make_platform(engine::DeviceKind::Desktop, testing::TempDir() + "/verdantia_ground"));
        sim::set_run_seed(3);
        scene = std::make_unique<MainScene>();
        ASSERT_TRUE(test_support::step_until([&] { frame(); }, [&] { return scene->is_ready(); }));
    }
    void frame() {
        scene->frame_update(1.0 / 60.0);
        scene->frame_drawn();
        scene->wait_for_background_work();
    }
};

TEST_F(GroundPlacementThreaded, BaseStaysUnderTheRockWhereverTheRootMovesTurnsOrScalesIt) {
    ASSERT_TRUE(scene->is_ready());
    ASSERT_TRUE(ground_of(*scene) && scene->diorama().nodes().mesh_instance);
    frame();
    const Fit start = fit(*scene);
    // The stone stands in the soil: its lowest point just under the top face, inside its rim.
    const float sink = start.top_center.y - start.rock_lowest.y;
    EXPECT_GE(sink, MainScene::GROUND_SINK - 1e-4f);
    EXPECT_LE(sink, 1.0f + 1e-4f);
    EXPECT_LT(glm::distance(glm::vec2(start.top_center.x, start.top_center.z),
                            glm::vec2(start.rock_lowest.x, start.rock_lowest.z)),
              start.radius);

    engine::Placement& root = *scene->diorama().root();
    const glm::mat4 tabletop = glm::translate(glm::mat4(1.0f), glm::vec3(0.4f, 1.1f, -0.7f)) *
                               glm::rotate(glm::mat4(1.0f), 0.9f, glm::vec3(0.0f, 1.0f, 0.0f)) *
                               glm::scale(glm::mat4(1.0f), glm::vec3(0.06f));
    const glm::mat4 tilted = glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(1.0f, 0.0f, 0.0f)) * tabletop;
    for (const glm::mat4& transform : {tabletop, tilted}) {
        root.transform = transform;
        frame();
        const Fit moved = fit(*scene);
        // In the root's frame nothing moved: the base sits under the same point of the stone.
        EXPECT_NEAR(glm::distance(moved.top_center, start.top_center), 0.0f, 1e-3f);
        EXPECT_NEAR(moved.radius, start.radius, 1e-3f);
        EXPECT_NEAR(glm::distance(moved.rock_lowest, start.rock_lowest), 0.0f, 1e-3f);
    }

    // The camera keeps out of the slab where the world sees it: a tabletop base a few centimetres
    // across, centred under the scaled rock.
    root.transform = tabletop;
    frame();
    const auto& keep_out = scene->camera().keep_out;
    ASSERT_TRUE(keep_out);
    const glm::vec3 top_world = root.to_world(start.top_center);
    EXPECT_NEAR(keep_out->radius, start.radius * 0.06f, 1e-3f);
    EXPECT_NEAR(keep_out->top, top_world.y, 1e-3f);
    EXPECT_NEAR(glm::distance(keep_out->center, glm::vec2(top_world.x, top_world.z)), 0.0f, 1e-3f);
}

}  // namespace
}  // namespace verdantia::game
