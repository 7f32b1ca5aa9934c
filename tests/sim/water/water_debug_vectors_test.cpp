/*
 * Checks the two stages of the water debug display. The first turns per-node flow state into a
 * compact list of typed markers, adding mist where active falls land; the second turns such a list
 * into coloured line segments, filtered by layer. Positions, vectors and types are parallel
 * arrays, so an entry has the same index in all three.
 */
#include "sim/water/water_debug_vectors.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace verdantia::sim {
namespace {

using D = WaterDebugVectors;

TEST(WaterDebugVectors, EachNodeGetsTheFirstMarkerThatApplies) {
    struct Node {
        const char* name;
        int spring, pool, lip;
        float flow, moisture;
        int type;  // −1: none
    };
    // Rows that meet several conditions fix the precedence: pool before spring, and waterfall
    // before stream. Flows of 0.07 and 0.05 are too weak for either flow marker and fall through
    // to moisture.
    const Node nodes[] = {
        {"a spring", 1, 0, 0, 1.0f, 1.0f, D::TYPE_SPRING},
        {"a spring inside a lake is a pool", 1, 1, 0, 0.0f, 1.0f, D::TYPE_POOL},
        {"a stream", 0, 0, 0, 0.5f, 1.0f, D::TYPE_STREAM},
        {"a lip", 0, 0, 1, 0.5f, 1.0f, D::TYPE_WATERFALL},
        {"a weak flow is moisture", 0, 0, 0, 0.07f, 1.0f, D::TYPE_MOISTURE},
        {"a trickling lip is moisture", 0, 0, 1, 0.05f, 0.5f, D::TYPE_MOISTURE},
        {"damp at 0.15 is nothing", 0, 0, 0, 0.0f, 0.15f, -1},
    };
    const int n = std::size(nodes);
    std::vector<glm::vec3> pos, vec, target;
    std::vector<int32_t> spring, pool, lip;
    std::vector<float> flow, moisture;
    for (int i = 0; i < n; ++i) {
        pos.emplace_back(i, 1, 0);
        vec.emplace_back(nodes[i].flow, 0, 0);
        target.emplace_back(i, 0, 0);
        spring.push_back(nodes[i].spring);
        pool.push_back(nodes[i].pool);
        lip.push_back(nodes[i].lip);
        flow.push_back(nodes[i].flow);
        moisture.push_back(nodes[i].moisture);
    }
    const D d = D::build(n, pos, flow, vec, lip, pool, moisture, spring, target);
    ASSERT_EQ(d.debug_flow_types.size(), d.debug_flow_positions.size());
    ASSERT_EQ(d.debug_flow_types.size(), d.debug_flow_vectors.size());
    size_t k = 0;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(nodes[i].name);
        // A node without a marker leaves no gap, so k advances apart from i.
        if (nodes[i].type < 0) continue;
        ASSERT_LT(k, d.debug_flow_types.size());
        EXPECT_EQ(d.debug_flow_types[k], nodes[i].type);
        EXPECT_EQ(d.debug_flow_positions[k], pos[i]);
        ++k;
    }
    // Then seven mist markers for the one active lip, around its landing point.
    ASSERT_EQ(d.debug_flow_types.size(), k + 7);
    // The mist follows all node markers. The trickling lip, with a flow of 0.05, adds none, which
    // is why there are seven and not fourteen.
    for (size_t m = k; m < k + 7; ++m) EXPECT_EQ(d.debug_flow_types[m], D::TYPE_MIST);
    EXPECT_EQ(d.debug_flow_positions[k], target[3] + glm::vec3(0, 0.18f, 0));
    // The sideways drift is 0.45 of the marker's offset from the landing point: 0.081 along x and
    // −0.054 along z, with a rise of 0.3.
    EXPECT_EQ(d.debug_flow_vectors[k + 1], glm::vec3(0.45f * 0.18f, 0.3f, 0.45f * -0.12f));
}

TEST(WaterDebugVectors, LinesAreClampedAndFollowTheLayers) {
    const std::vector<glm::vec3> pos{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    const std::vector<glm::vec3> vec{{0, 0, 3}, {0.1f, 0, 0}, {0, 0.15f, 0}, {0, 0.35f, 0}, {0, -0.8f, 0}};
    const std::vector<int32_t> types{D::TYPE_STREAM, D::TYPE_STREAM, D::TYPE_POOL, D::TYPE_SPRING, 9};
    WaterDebugLayers all;
    all.fill(true);
    const DebugLines lines = build_debug_lines(pos, vec, types, all);
    // Stream: line + crossbar; stream: line + crossbar; pool: line; spring: line + cross; type 9 skipped.
    ASSERT_EQ(lines.vertices.size(), 2u * (2 + 2 + 1 + 3));
    ASSERT_EQ(lines.colors.size(), lines.vertices.size());
    EXPECT_NEAR(glm::distance(lines.vertices[0], lines.vertices[1]), 0.85f, 1e-6f);  // 0.4 × 3, at most 0.85
    EXPECT_NEAR(glm::distance(lines.vertices[4], lines.vertices[5]), 0.12f, 1e-6f);  // 0.04, at least 0.12
    EXPECT_NEAR(glm::distance(lines.vertices[8], lines.vertices[9]), 0.12f, 1e-6f);
    EXPECT_NEAR(glm::distance(lines.vertices[10], lines.vertices[11]), 0.14f, 1e-6f);
    EXPECT_NEAR(glm::distance(lines.vertices[2], lines.vertices[3]), 0.08f, 1e-6f);  // crossbar across the end
    EXPECT_EQ(lines.colors[0], D::COLOR_STREAM);
    EXPECT_EQ(lines.colors[8], D::COLOR_POOL);
    EXPECT_EQ(lines.colors[10], D::COLOR_SPRING);

    // The empty braces set every layer to false, so only the pool's single line remains.
    WaterDebugLayers only_pools{};
    only_pools[D::TYPE_POOL] = true;
    EXPECT_EQ(build_debug_lines(pos, vec, types, only_pools).vertices.size(), 2u);
    EXPECT_TRUE(build_debug_lines(pos, vec, types, WaterDebugLayers{}).vertices.empty());
}

}  // namespace
}  // namespace verdantia::sim
