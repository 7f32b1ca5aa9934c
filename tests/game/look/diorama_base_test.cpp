#include "game/look/diorama_base.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace verdantia::game {
namespace {

TEST(DioramaBase, ASlabWithASoilTopAndAnUndersideFacingOutwardEverywhere) {
    const DioramaBaseShape shape{.radius = 7.0f, .thickness = 2.0f};
    engine::MeshData data = build_diorama_base(shape);
    engine::Mesh mesh;
    ASSERT_TRUE(mesh.set_data(data));
    EXPECT_NEAR(mesh.bounds().max.y, 0.0f, 1e-6f);
    EXPECT_NEAR(mesh.bounds().min.y, -2.0f, 1e-6f);
    EXPECT_NEAR(mesh.bounds().max.x, 7.0f, 1e-3f);
    EXPECT_NEAR(mesh.bounds().min.z, -7.0f, 1e-3f);

    int soil_up = 0, cut = 0, down = 0;
    for (size_t i = 0; i < data.positions.size(); ++i) {
        const glm::vec3& p = data.positions[i];
        const glm::vec3& n = data.normals[i];
        ASSERT_NEAR(glm::length(n), 1.0f, 1e-4f);
        ASSERT_LE(glm::length(glm::vec2(p.x, p.z)), 7.0f + 1e-3f);
        if (p.y == 0.0f) {
            EXPECT_EQ(data.colors[i].r, 1.0f);  // the top is soil
            EXPECT_GT(n.y, 0.99f);
            ++soil_up;
        }
        if (data.colors[i].r == 0.0f) ++cut;
        if (n.y < -0.99f) ++down;
    }
    EXPECT_GT(soil_up, 0);
    EXPECT_GT(cut, 0);
    EXPECT_GT(down, 0);

    // Every triangle turns counter-clockwise seen from outside: its face normal agrees with the
    // vertex normals, so back-face culling keeps the outside.
    int faces = 0;
    for (size_t t = 0; t + 2 < data.indices.size(); t += 3) {
        const glm::vec3 a = data.positions[data.indices[t]], b = data.positions[data.indices[t + 1]],
                        c = data.positions[data.indices[t + 2]];
        const glm::vec3 face = glm::cross(b - a, c - a);
        if (glm::length(face) < 1e-7f) continue;  // the fan's point at the centre
        const glm::vec3 n =
            data.normals[data.indices[t]] + data.normals[data.indices[t + 1]] + data.normals[data.indices[t + 2]];
        ASSERT_GT(glm::dot(face, n), 0.0f) << "triangle " << t / 3;
        ++faces;
    }
    EXPECT_GT(faces, 1000);
}

TEST(DioramaBase, OutOfRangeSizesAreKeptSensible) {
    engine::Mesh mesh;
    ASSERT_TRUE(mesh.set_data(build_diorama_base({.radius = 0.0f, .thickness = -1.0f, .lip = 5.0f, .segments = 2})));
    EXPECT_NEAR(mesh.bounds().max.x, 1.0f, 1e-3f);
    EXPECT_NEAR(mesh.bounds().min.y, -0.2f, 1e-4f);
    EXPECT_GT(mesh.triangle_count(), 8u);
}

}  // namespace
}  // namespace verdantia::game
