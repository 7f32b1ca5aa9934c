#include "game/look/diorama_base.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <tuple>
#include <vector>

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

// Split in two, the slab is the same triangles: the soil part holds exactly those whose corners are
// all soil, the cut part all the others, each corner with its own position, normal and colour.
TEST(DioramaBase, SplitsIntoItsSoilAndItsCutWithEveryTriangleInOnePart) {
    const engine::MeshData whole = build_diorama_base({.radius = 6.0f, .thickness = 2.0f, .segments = 32});
    const DioramaBaseParts parts = split_diorama_base(whole);
    ASSERT_EQ(parts.soil.indices.size() + parts.cut.indices.size(), whole.indices.size());
    ASSERT_FALSE(parts.soil.indices.empty());
    ASSERT_FALSE(parts.cut.indices.empty());
    const auto corners = [](const engine::MeshData& m, size_t t) {
        std::vector<std::tuple<float, float, float, float, float, float, float>> c;
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t v = m.indices[t + k];
            c.emplace_back(m.positions[v].x, m.positions[v].y, m.positions[v].z, m.normals[v].x, m.normals[v].y,
                           m.normals[v].z, m.colors[v].r);
        }
        return c;
    };
    size_t soil_at = 0, cut_at = 0;
    for (size_t t = 0; t + 2 < whole.indices.size(); t += 3) {
        const auto expected = corners(whole, t);
        const bool soil =
            std::get<6>(expected[0]) == 1.0f && std::get<6>(expected[1]) == 1.0f && std::get<6>(expected[2]) == 1.0f;
        // The parts keep the whole's order of triangles.
        if (soil) {
            ASSERT_EQ(corners(parts.soil, soil_at), expected) << "triangle " << t / 3;
            soil_at += 3;
        } else {
            ASSERT_EQ(corners(parts.cut, cut_at), expected) << "triangle " << t / 3;
            cut_at += 3;
        }
    }
    EXPECT_LT(parts.soil.positions.size() + parts.cut.positions.size(), 2 * whole.positions.size());
    engine::Mesh soil, cut;
    EXPECT_TRUE(soil.set_data(parts.soil));
    EXPECT_TRUE(cut.set_data(parts.cut));
}

}  // namespace
}  // namespace verdantia::game
