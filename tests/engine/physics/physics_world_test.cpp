#include "engine/physics/physics_world.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace verdantia::engine {
namespace {

// A unit quad in the plane y = 0 spanning x, z in [-1, 1].
std::shared_ptr<CollisionShape> floor_quad() {
    const std::vector<glm::vec3> p = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    return CollisionShape::make_triangle_mesh(p, {0, 2, 1, 0, 3, 2});
}

TEST(PhysicsWorld, RayHitsTriangleShapeAtItsSurface) {
    PhysicsWorld world;
    auto body = world.create_static_body();
    body->set_shape(floor_quad());
    body->user_id = 7;
    RayHit hit = world.ray_cast({0.25f, 5, 0.5f}, {0.25f, -5, 0.5f});
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(hit.position.x, 0.25f, 1e-5f);
    EXPECT_NEAR(hit.fraction, 0.5f, 1e-5f);
    EXPECT_NEAR(std::abs(hit.normal.y), 1.0f, 1e-5f);
    EXPECT_EQ(hit.body->user_id, 7u);
    EXPECT_GE(hit.triangle_index, 0);

    EXPECT_FALSE(world.ray_cast({3, 5, 0}, {3, -5, 0}).hit);  // beside the quad
    EXPECT_FALSE(world.ray_cast({0, 5, 0}, {0, 1, 0}).hit);   // stops short of it
}

TEST(PhysicsWorld, MasksSelectLayersAndTransformsMoveBodies) {
    PhysicsWorld world;
    auto rock = world.create_static_body(0b01);
    rock->set_shape(floor_quad());
    auto panel = world.create_static_body(0b10);
    panel->set_shape(CollisionShape::make_box({0.5f, 0.5f, 0.5f}));
    panel->set_transform(glm::translate(glm::mat4(1.0f), glm::vec3(0, 2, 0)));

    RayHit all = world.ray_cast({0, 5, 0}, {0, -5, 0});
    ASSERT_TRUE(all.hit);
    EXPECT_EQ(all.body, panel.get());
    EXPECT_NEAR(all.position.y, 2.5f, 1e-4f);

    RayHit rock_only = world.ray_cast({0, 5, 0}, {0, -5, 0}, 0b01);
    ASSERT_TRUE(rock_only.hit);
    EXPECT_EQ(rock_only.body, rock.get());

    panel.reset();  // leaves the world
    EXPECT_EQ(world.ray_cast({0, 5, 0}, {0, -5, 0}, 0b10).hit, false);
}

TEST(PhysicsWorld, BadMeshesGiveNoShapeAndBodiesWithoutShapesAreNotHit) {
    EXPECT_EQ(CollisionShape::make_triangle_mesh({}, {}), nullptr);
    EXPECT_EQ(CollisionShape::make_triangle_mesh({{0, 0, 0}, {1, 0, 0}}, {0, 1}), nullptr);
    EXPECT_EQ(CollisionShape::make_triangle_mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 3}), nullptr);

    PhysicsWorld world;
    auto body = world.create_static_body();
    body->set_shape(nullptr);
    EXPECT_FALSE(world.ray_cast({0, 5, 0}, {0, -5, 0}).hit);
    body->set_shape(floor_quad());
    EXPECT_TRUE(world.ray_cast({0, 5, 0}, {0, -5, 0}).hit);
    body->set_shape(nullptr);
    EXPECT_FALSE(world.ray_cast({0, 5, 0}, {0, -5, 0}).hit);
}

}  // namespace
}  // namespace verdantia::engine
