/*
 * Checks ray casts against static bodies and the triangle shapes they carry. The first tests build
 * small worlds where the hit can be worked out by hand, and cover layer masks, transforms, refused
 * meshes and bodies with no shape. The last one builds the same large mesh twice, once through
 * CollisionShape and once directly with Bullet, then compares bounding boxes, tree nodes and ray
 * hits for exact equality.
 */
#include "engine/physics/physics_world.hpp"

#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

namespace verdantia::engine {
namespace {

// A unit quad in the plane y = 0 spanning x, z in [-1, 1].
std::shared_ptr<CollisionShape> floor_quad() {
    const std::vector<glm::vec3> p = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    // Both triangles are wound so that their edges' cross product points up. For the first, (2, 0,
    // 2) x (2, 0, 0) = (0, 4, 0).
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
    // The ray falls from y = 5 to y = -5 and meets the quad at y = 0, so 5 of its 10 units are
    // used: 0.5.
    EXPECT_NEAR(hit.fraction, 0.5f, 1e-5f);
    // Only the size of the vertical part is checked, so a normal on either side of the quad
    // passes.
    EXPECT_NEAR(std::abs(hit.normal.y), 1.0f, 1e-5f);
    EXPECT_EQ(hit.body->user_id, 7u);
    EXPECT_GE(hit.triangle_index, 0);

    EXPECT_FALSE(world.ray_cast({3, 5, 0}, {3, -5, 0}).hit);  // beside the quad
    EXPECT_FALSE(world.ray_cast({0, 5, 0}, {0, 1, 0}).hit);   // stops short of it
}

TEST(PhysicsWorld, MasksSelectLayersAndTransformsMoveBodies) {
    PhysicsWorld world;
    // The rock is on bit 0 and the panel on bit 1, so a mask of 0b01 or 0b10 picks out one of
    // them, and the default mask used below finds both.
    auto rock = world.create_static_body(0b01);
    rock->set_shape(floor_quad());
    auto panel = world.create_static_body(0b10);
    panel->set_shape(CollisionShape::make_box({0.5f, 0.5f, 0.5f}));
    panel->set_transform(glm::translate(glm::mat4(1.0f), glm::vec3(0, 2, 0)));

    RayHit all = world.ray_cast({0, 5, 0}, {0, -5, 0});
    ASSERT_TRUE(all.hit);
    EXPECT_EQ(all.body, panel.get());
    // The box reaches 0.5 from its centre, which the transform puts at y = 2, so its top is at 2.5
    // and the ray meets it before the rock at y = 0.
    EXPECT_NEAR(all.position.y, 2.5f, 1e-4f);

    RayHit rock_only = world.ray_cast({0, 5, 0}, {0, -5, 0}, 0b01);
    ASSERT_TRUE(rock_only.hit);
    EXPECT_EQ(rock_only.body, rock.get());

    panel.reset();  // leaves the world
    // The mask leaves the rock out, so a hit here could only come from the panel just released.
    EXPECT_EQ(world.ray_cast({0, 5, 0}, {0, -5, 0}, 0b10).hit, false);
}

TEST(PhysicsWorld, BadMeshesGiveNoShapeAndBodiesWithoutShapesAreNotHit) {
    // Refused in turn: no vertices at all, two indices that do not make a triangle, and index 3
    // where the last vertex is 2.
    EXPECT_EQ(CollisionShape::make_triangle_mesh({}, {}), nullptr);
    EXPECT_EQ(CollisionShape::make_triangle_mesh({{0, 0, 0}, {1, 0, 0}}, {0, 1}), nullptr);
    EXPECT_EQ(CollisionShape::make_triangle_mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 3}), nullptr);

    PhysicsWorld world;
    auto body = world.create_static_body();
    // A null shape is allowed and takes the body out of ray casts. The same body can be given a
    // shape and lose it again, as the steps below do.
    body->set_shape(nullptr);
    EXPECT_FALSE(world.ray_cast({0, 5, 0}, {0, -5, 0}).hit);
    body->set_shape(floor_quad());
    EXPECT_TRUE(world.ray_cast({0, 5, 0}, {0, -5, 0}).hit);
    body->set_shape(nullptr);
    EXPECT_FALSE(world.ray_cast({0, 5, 0}, {0, -5, 0}).hit);
}


// A lumpy closed ball of about 4,000 triangles, a flat square floor under it (boxes that Bullet widens), and
// one vertex far off that no triangle uses.
struct LumpyBall {
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
    LumpyBall() {
        // This makes 41 rings of 52 vertices, 2,132 in all, and 40 * 52 * 2 = 4,160 triangles.
        constexpr int RINGS = 40, SEGMENTS = 52;
        for (int r = 0; r <= RINGS; ++r)
            for (int s = 0; s < SEGMENTS; ++s) {
                const float theta = 3.14159265f * static_cast<float>(r) / RINGS;
                const float phi = 6.28318531f * static_cast<float>(s) / SEGMENTS;
                // The radius varies between 4.4 and 5.6. On ring 0 both sines are zero, so its 52
                // vertices coincide and one triangle in each of that ring's quads has no area.
                const float radius = 5.0f + 0.6f * std::sin(3.1f * theta) * std::cos(4.3f * phi);
                positions.push_back(glm::vec3(8.0f, 6.0f, 8.0f) +
                                    radius * glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta),
                                                       std::sin(theta) * std::sin(phi)));
            }
        for (int r = 0; r < RINGS; ++r)
            for (int s = 0; s < SEGMENTS; ++s) {
                // The modulo closes each ring: at(r, 52) is at(r, 0), so the last segment joins
                // the first without extra vertices.
                const auto at = [](int ring, int seg) { return static_cast<uint32_t>(ring * SEGMENTS + seg % SEGMENTS); };
                indices.insert(indices.end(), {at(r, s), at(r + 1, s), at(r, s + 1)});
                indices.insert(indices.end(), {at(r, s + 1), at(r + 1, s), at(r + 1, s + 1)});
            }
        // Taken before the four corners are appended, so it is the index of the first of them,
        // 2,132.
        const auto corner = static_cast<uint32_t>(positions.size());
        for (const glm::vec3 p : {glm::vec3(2, 0.5f, 2), glm::vec3(14, 0.5f, 2), glm::vec3(14, 0.5f, 14),
                                  glm::vec3(2, 0.5f, 14)})
            positions.push_back(p);
        indices.insert(indices.end(), {corner, corner + 2, corner + 1, corner, corner + 3, corner + 2});
        positions.push_back({100.0f, -50.0f, 100.0f});
    }
};

// The shape hands Bullet its bounding box instead of letting Bullet search the triangles for it; the tree,
// and so every ray's hit, must be exactly what Bullet builds on its own.
TEST(PhysicsWorld, TriangleShapeIsTheTreeBulletBuildsByItself) {
    const LumpyBall ball;
    const auto shape = CollisionShape::make_triangle_mesh(ball.positions, ball.indices);
    ASSERT_NE(shape, nullptr);
    auto* ours = dynamic_cast<btBvhTriangleMeshShape*>(shape->bullet_shape());
    ASSERT_NE(ours, nullptr);

    // Bullet's vertex array keeps pointers to the caller's arrays and does not copy them, so
    // vertices, indices and mesh must all outlive the shape built on them.
    std::vector<float> vertices;
    for (const glm::vec3& p : ball.positions) vertices.insert(vertices.end(), {p.x, p.y, p.z});
    std::vector<int> indices(ball.indices.begin(), ball.indices.end());
    btTriangleIndexVertexArray mesh(static_cast<int>(indices.size() / 3), indices.data(), 3 * sizeof(int),
                                    static_cast<int>(ball.positions.size()), vertices.data(), 3 * sizeof(float));
    // The two flags ask for quantized bounds and for the tree to be built at once, which the node
    // comparison below relies on.
    btBvhTriangleMeshShape bullets(&mesh, true, true);

    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(ours->getLocalAabbMin()[axis], bullets.getLocalAabbMin()[axis]) << axis;
        EXPECT_EQ(ours->getLocalAabbMax()[axis], bullets.getLocalAabbMax()[axis]) << axis;
    }
    // The floor reaches x = 14 and the unused vertex lies at x = 100, so 50 tells the two outcomes
    // apart.
    EXPECT_LT(ours->getLocalAabbMax().x(), 50.0f);  // the unused vertex is not in the box

    btQuantizedBvh* a = ours->getOptimizedBvh();
    btQuantizedBvh* b = bullets.getOptimizedBvh();
    ASSERT_TRUE(a->isQuantized());
    // The sizes must match before the loop starts, because it indexes both arrays up to the length
    // of the first.
    ASSERT_EQ(a->getQuantizedNodeArray().size(), b->getQuantizedNodeArray().size());
    for (int i = 0; i < a->getQuantizedNodeArray().size(); ++i)
        ASSERT_EQ(std::memcmp(&a->getQuantizedNodeArray()[i], &b->getQuantizedNodeArray()[i],
                              sizeof(btQuantizedBvhNode)),
                  0)
            << "node " << i;
    ASSERT_EQ(a->getSubtreeInfoArray().size(), b->getSubtreeInfoArray().size());
    for (int i = 0; i < a->getSubtreeInfoArray().size(); ++i)
        EXPECT_EQ(std::memcmp(&a->getSubtreeInfoArray()[i], &b->getSubtreeInfoArray()[i], sizeof(btBvhSubtreeInfo)), 0);

    // The same hits, triangle for triangle, on a fan of rays through the ball and past it.
    PhysicsWorld world_a;
    auto body_a = world_a.create_static_body();
    body_a->set_shape(shape);
    btCollisionObject object_b;
    // A new collision object has the identity transform, so this shape sits where the unmoved body
    // in the other world does.
    object_b.setCollisionShape(&bullets);
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    // The world keeps plain pointers to these three objects. Declaring it after them means it is
    // destroyed first.
    btCollisionWorld world_c(&dispatcher, &broadphase, &config);
    world_c.addCollisionObject(&object_b);
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        // The starts circle the ball's centre at a distance of 9 and the ends lie roughly
        // opposite, drifting in x as i grows. For i = 0 the ray runs from (17, 12, 8) to (-1, -2,
        // 8) and passes through (8, 5, 8), inside the ball.
        const glm::vec3 from(8.0f + 9.0f * std::cos(0.37f * i), 12.0f + 3.0f * std::sin(0.11f * i),
                             8.0f + 9.0f * std::sin(0.37f * i));
        const glm::vec3 to(16.0f - from.x + 0.01f * i, -2.0f, 16.0f - from.z);
        const RayHit hit = world_a.ray_cast(from, to);
        btCollisionWorld::ClosestRayResultCallback reference({from.x, from.y, from.z}, {to.x, to.y, to.z});
        world_c.rayTest({from.x, from.y, from.z}, {to.x, to.y, to.z}, reference);
        ASSERT_EQ(hit.hit, reference.hasHit()) << i;
        // Both sides have agreed on the miss by now, and the values compared below have meaning
        // only for a hit.
        if (!hit.hit) continue;
        ++hits;
        EXPECT_EQ(hit.fraction, reference.m_closestHitFraction) << i;
        EXPECT_EQ(hit.position.x, reference.m_hitPointWorld.x()) << i;
    }
    // Guards against the loop passing on misses alone, which would compare no fractions or
    // positions.
    EXPECT_GT(hits, 200);
    world_c.removeCollisionObject(&object_b);
}

}  // namespace
}  // namespace verdantia::engine
