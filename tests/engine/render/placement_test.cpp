// A placement carries rays and points between world and its local space, whatever it turns, moves
// or scales; nodes without one are drawn at their own transform.

#include "engine/render/placement.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace verdantia::engine {
namespace {

float distance_to_line(const Ray& ray, glm::vec3 p) {
    return glm::length(glm::cross(p - ray.origin, ray.direction));
}

TEST(Placement, RaysAndPointsCrossBetweenWorldAndLocalSpace) {
    struct Case {
        const char* name;
        glm::mat4 transform;
        float scale;
    };
    const glm::mat4 I(1.0f);
    const Case cases[] = {
        {"none", I, 1.0f},
        {"moved", glm::translate(I, {0.0f, -3.2f, 1.5f}), 1.0f},
        {"turned and moved",
         glm::translate(I, {2.0f, 0.5f, -1.0f}) * glm::rotate(I, 1.1f, glm::normalize(glm::vec3(1, 2, 0))), 1.0f},
        {"a tabletop model",
         glm::translate(I, {0.3f, 0.9f, -0.6f}) * glm::rotate(I, -0.4f, glm::vec3(0, 1, 0)) *
             glm::scale(I, glm::vec3(0.02f)),
         0.02f},
    };
    const glm::vec3 a(1.0f, 2.0f, 3.0f), b(-2.0f, 0.5f, 4.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Placement placement{c.transform};
        const float tolerance = 1e-4f / c.scale;
        const glm::vec3 local_a = placement.to_local(a);
        const glm::vec3 local_b = placement.to_local(b);
        EXPECT_LT(glm::distance(placement.to_world(local_a), a), 1e-4f);
        EXPECT_NEAR(glm::distance(local_a, local_b), glm::distance(a, b) / c.scale, tolerance * 10.0f);

        // A world ray from a through b is, in local space, a unit ray from a's local point through b's.
        const Ray local = placement.to_local(Ray{a, glm::normalize(b - a)});
        EXPECT_LT(glm::distance(local.origin, local_a), tolerance);
        EXPECT_NEAR(glm::length(local.direction), 1.0f, 1e-5f);
        EXPECT_LT(distance_to_line(local, local_b), tolerance * 10.0f);
        EXPECT_GT(glm::dot(local_b - local.origin, local.direction), 0.0f) << "pointing the same way";
        // And a hit found in local space comes back out where the world ray passes.
        const float reach = glm::distance(local_a, local_b) * 0.5f;
        EXPECT_LT(glm::distance(placement.to_world(local.at(reach)), (a + b) * 0.5f), 1e-3f);
    }
}

TEST(Placement, ANodeWithoutOneIsDrawnAtItsOwnTransform) {
    const glm::mat4 own = glm::translate(glm::mat4(1.0f), {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(world_transform(nullptr, own), own);
    auto group = std::make_shared<Placement>(Placement{glm::scale(glm::mat4(1.0f), glm::vec3(2.0f))});
    EXPECT_EQ(glm::vec3(world_transform(group, own) * glm::vec4(0, 0, 0, 1)), glm::vec3(2.0f, 4.0f, 6.0f));
}

}  // namespace
}  // namespace verdantia::engine
