/*
 * Checks the two water meshes vertex by vertex against the formulas for their shape, without a GL
 * context.
 */
#include "game/diorama/water_meshes.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace verdantia::game {
namespace {

TEST(WaterMeshes, WaterfallSheetHangsAndBulgesAsItsColumnsSay) {
    const engine::MeshData m = build_waterfall_sheet_mesh();
    // 8 columns of 12 rows, each cell two triangles with their own vertices: 8 × 12 × 6 = 576,
    // which is why there are no indices.
    ASSERT_EQ(m.positions.size(), 576u);
    EXPECT_TRUE(m.indices.empty());
    ASSERT_EQ(m.normals.size(), 576u);
    ASSERT_EQ(m.uvs.size(), 576u);
    // First cell, first triangle: top-left, top-right, bottom-left of column 0, row 0.
    EXPECT_EQ(m.positions[0], glm::vec3(-0.5f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(m.positions[1].x, -0.375f);
    // One column in, x is -0.5 + 1/8 = -0.375, so z = 0.35 × (1 - 0.5625), about 0.153.
    EXPECT_FLOAT_EQ(m.positions[1].z, 0.35f * (1.0f - 4.0f * 0.375f * 0.375f));
    EXPECT_FLOAT_EQ(m.positions[2].y, -1.02f / 12.0f);
    for (size_t i = 0; i < m.positions.size(); ++i) {
        const glm::vec3& p = m.positions[i];
        const float c = p.x;  // u − 0.5
        EXPECT_NEAR(p.z, 0.35f * (1 - 4 * c * c), 1e-6f);
        EXPECT_GE(p.y, -1.02f - 1e-6f);
        EXPECT_LE(p.y, 0.0f);
        EXPECT_NEAR(glm::length(m.normals[i]), 1.0f, 1e-5f);
        // The slope of z = 0.35 (1 - 4c²) is -2.8c, so the normal points along (2.8c, 0, 1).
        EXPECT_NEAR(m.normals[i].x / m.normals[i].z, 2.8f * c, 1e-5f);
        EXPECT_NEAR(m.uvs[i].x, c + 0.5f, 1e-6f);
        EXPECT_NEAR(m.uvs[i].y, -p.y, 1e-6f);
    }
    // The middle of the sheet bulges 0.35 forward; the bottom reaches v = 1.02.
    EXPECT_FLOAT_EQ(m.positions[4 * 6 + 0].z, 0.35f);
    EXPECT_FLOAT_EQ(m.uvs.back().y, 1.02f);
}

TEST(WaterMeshes, SplashIsAFlatRectangleFacingForward) {
    const engine::MeshData m = build_splash_mesh();
    ASSERT_EQ(m.positions.size(), 4u);
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const glm::vec3& p : m.positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    EXPECT_FLOAT_EQ(hi.x - lo.x, 0.55f);
    EXPECT_FLOAT_EQ(hi.y - lo.y, 0.45f);
    EXPECT_EQ(lo + hi, glm::vec3(0.0f));
    // The cross product of the first triangle's edges points to +z only if it winds
    // counter-clockwise seen from the front.
    const glm::vec3 n = glm::cross(m.positions[m.indices[1]] - m.positions[m.indices[0]],
                                   m.positions[m.indices[2]] - m.positions[m.indices[0]]);
    EXPECT_GT(n.z, 0.0f);
}

}  // namespace
}  // namespace verdantia::game
