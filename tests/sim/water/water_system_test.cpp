#include "sim/water/water_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/core/random_stream.hpp"
#include "sim/terrain/smooth_mesher.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/terrain/voxel_data.hpp"
#include "sim/water/water_test_graphs.hpp"

namespace verdantia::sim {
namespace {

using testing::TestGraph;

constexpr float EPS = 1e-5f;

// A graph with its springs, ticked by one water system whose moisture carries from tick to tick.
struct Scene {
    TestGraph g;
    std::vector<int32_t> springs;
    std::vector<float> moisture;
    WaterSystem water;
    WaterInputs inputs;

    WaterTickResult tick() {
        springs.resize(g.count(), 0);
        WaterNodeState state;
        state.is_spring = springs;
        state.prev_moisture = moisture;
        WaterTickResult r = water.tick(g.view(true), state, inputs);
        moisture = r.moisture;
        return r;
    }
};

// The unit direction from node c toward the neighbour that its flow vector points at, and that neighbour.
int downstream_of(const WaterGraphView& g, int c, const glm::vec3& vector) {
    int best = -1;
    float best_dot = 0.99f;
    for (const int32_t j : g.neighbours(c)) {
        const float d = glm::dot(glm::normalize(g.positions[j] - g.positions[c]), glm::normalize(vector));
        if (d > best_dot) best = j, best_dot = d;
    }
    return best;
}

// Follows the water from `spring` and checks that every node on the way carries flow: along each stream
// step to the neighbour the flow vector points at, down each fall to its landing node. The path ends in a
// lake, where a stream stops, or on the floor. Returns the nodes visited.
std::vector<int> trace_stream(const WaterGraphView& g, const WaterTickResult& r, int spring) {
    std::vector<int> path;
    int c = spring;
    while (c >= 0 && path.size() < static_cast<size_t>(g.count)) {
        path.push_back(c);
        if (r.is_pool[c]) break;
        EXPECT_GT(r.flow_rate[c], 0.0f) << "node " << c << " on the stream from " << spring << " is dry";
        if (r.is_waterfall_lip[c]) {
            const glm::vec3 target = r.waterfall_target_pos[c];
            c = -1;  // stays −1 when the fall ends on the floor
            for (int j = 0; j < g.count; ++j)
                if (g.positions[j] == target) c = j;
            continue;
        }
        if (glm::length(r.flow_vectors[c]) == 0.0f) break;  // a hollow: the water rests or is lost
        const int next = downstream_of(g, c, r.flow_vectors[c]);
        EXPECT_GE(next, 0) << "node " << c << " points at no neighbour";
        if (next >= 0 && r.flow_rate[next] == 0.0f && !r.is_pool[next]) {
            // Running into a lake: the water counts as its inflow; the node lies at the lake's edge.
            const auto nb = g.neighbours(next);
            EXPECT_TRUE(std::any_of(nb.begin(), nb.end(), [&](int32_t k) { return r.is_pool[k] != 0; }))
                << "the stream from " << spring << " breaks off at node " << next;
            break;
        }
        c = next;
    }
    return path;
}

TEST(WaterSystem, SpringOnARampRunsAsOneContinuousStream) {
    Scene s;
    std::vector<int> ids;
    for (int k = 0; k < 10; ++k) ids.push_back(s.g.add({1 + 0.1f * k, 3 - 0.1f * k, 1}, {1, 1, 0}));
    s.g.chain(ids);
    s.g.add({5, 0, 5});  // the lowest rock, away from the ramp
    s.springs.assign(s.g.count(), 0);
    s.springs[0] = 1;
    const WaterTickResult r = s.tick();
    EXPECT_EQ(trace_stream(s.g.view(), r, 0).size(), 10u);
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(r.water[k], std::max(std::pow(0.96f, static_cast<float>(k)) * 255.0f, 220.0f), 1e-3f);
        EXPECT_EQ(r.moisture[k], 1.0f);
    }
    EXPECT_EQ(r.render.waterfall_count, 0);
    EXPECT_EQ(r.lakes.lake_count, 0);

    // The spring is removed: the stream is gone in the next tick, only moisture remains.
    s.springs[0] = 0;
    const WaterTickResult dry = s.tick();
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(dry.flow_rate[k], 0.0f);
        EXPECT_LT(dry.moisture[k], 1.0f);
        EXPECT_GT(dry.moisture[k], 0.99f);
    }
}

TEST(WaterSystem, JoiningStreamsCarryMoreThanOneSpring) {
    Scene s;
    const int a = s.g.add({1.0f, 3.0f, 1.0f}), b = s.g.add({1.2f, 3.0f, 1.2f});
    const int j = s.g.add({1.1f, 2.9f, 1.1f}), k = s.g.add({1.2f, 2.8f, 1.0f});
    s.g.chain({a, j, k});
    s.g.link(b, j);
    s.g.add({5, 0, 5});
    s.springs = {1, 1, 0, 0, 0};
    const WaterTickResult r = s.tick();
    EXPECT_NEAR(r.flow_rate[j], 1.92f, EPS);
    EXPECT_NEAR(r.water[j], 1.92f * 255.0f, 1e-3f);
}

TEST(WaterSystem, WaterfallSheetHangsFromTheLipToItsLandingAndNoFurther) {
    Scene s;
    TestGraph& g = s.g;
    const int t0 = g.add({1.0f, 3.2f, 1}, {1, 1, 0}), t1 = g.add({1.1f, 3.1f, 1}, {1, 1, 0});
    const int lip = g.add({1.2f, 3.0f, 1}, {0.6f, -0.8f, 0});
    const int wall = g.add({1.25f, 2.5f, 1}, {1, 0, 0});
    const int land = g.add({1.4f, 2.0f, 1}, {1, 1, 0}), b1 = g.add({1.5f, 1.9f, 1}, {1, 1, 0});
    g.chain({t0, t1, lip, wall});
    g.chain({land, b1});
    g.add({6, 0, 6});
    s.springs.assign(g.count(), 0);
    s.springs[t0] = 1;
    s.inputs.voxel_data = std::make_shared<VoxelData>(64, 64, 64);
    const WaterTickResult r = s.tick();

    ASSERT_EQ(r.is_waterfall_lip[lip], 1);
    EXPECT_EQ(r.waterfall_target_pos[lip], g.positions[land]);
    EXPECT_NEAR(r.waterfall_drop_dist[lip], 1.0f, EPS);
    EXPECT_EQ(r.flow_rate[wall], 0.0f);  // the water falls clear of the wall
    EXPECT_NEAR(r.flow_rate[land], 0.9f * 0.96f * 0.96f, EPS);
    EXPECT_NEAR(r.flow_rate[b1], 0.96f * 0.9f * 0.96f * 0.96f, EPS);
    EXPECT_EQ(trace_stream(g.view(), r, t0).back(), b1);

    ASSERT_EQ(r.render.waterfall_count, 1);
    const float* sheet = r.render.waterfall_buffer.data();
    EXPECT_EQ(glm::vec3(sheet[3], sheet[7], sheet[11]), g.positions[lip]);
    // The sheet mesh hangs 1.02 of its height scale: its foot is at the landing point, within 2 %.
    EXPECT_NEAR(sheet[7] - 1.02f * sheet[5], g.positions[land].y, 0.021f);
    ASSERT_EQ(r.render.splash_count, 6);
    for (int p = 0; p < 6; ++p) {
        const float* puff = r.render.splash_buffer.data() + 16 * p;
        EXPECT_LT(glm::distance(glm::vec3(puff[3], puff[7], puff[11]), g.positions[land]), 1.1f);
    }
    // Mist hangs over the landing: the air there is the splash cloud's core.
    EXPECT_GT(r.air_humidity[land], 0.99f);
}

// The bowl of the basin tests with a spring on ring 1 and a channel of three nodes from the spillway.
struct LakeScene : Scene {
    static constexpr int SPRING = testing::node_at(4, 3), PIT = testing::node_at(3, 3);
    static constexpr int SPILLWAY = testing::node_at(6, 2);
    int c1 = 0, c2 = 0;
    LakeScene() {
        g = testing::bowl();
        c1 = g.add({1.7f, 0.95f, 1.2f});
        c2 = g.add({1.8f, 0.9f, 1.2f});
        g.chain({SPILLWAY, c1, c2});
        g.add({6, 0, 6});
        springs.assign(g.count(), 0);
        springs[SPRING] = 1;
    }
};

TEST(WaterSystem, SpringFillsTheBowlAtOnceAndTheLakeOverflows) {
    LakeScene s;
    const WaterTickResult first = s.tick();
    ASSERT_EQ(first.lakes.lake_count, 1);
    EXPECT_EQ(first.lakes.lake_vertices.size(), 37u);
    EXPECT_NEAR(first.lakes.lake_vertices[0].y, 2.147f, EPS);  // 98 % of the rim of 0.15
    EXPECT_EQ(first.is_pool[LakeScene::PIT], 1);
    EXPECT_NEAR(first.pool_depth[LakeScene::PIT], 0.147f, EPS);
    EXPECT_EQ(first.is_submerged_deep[LakeScene::PIT], 1);
    EXPECT_EQ(first.flow_rate[LakeScene::SPRING], 0.0f);  // now under water
    // 0.96 of the spring reached the pit; 0.9 of that spills.
    EXPECT_NEAR(first.flow_rate[LakeScene::SPILLWAY], 0.9f * 0.96f, EPS);
    EXPECT_NEAR(first.flow_rate[s.c2], 0.96f * 0.96f * 0.9f * 0.96f, EPS);
    EXPECT_EQ(s.water.current_lake_count, 1);

    // Under water the spring feeds the lake directly, which keeps its level and spills the whole 0.9.
    const WaterTickResult second = s.tick();
    EXPECT_NEAR(second.lakes.lake_vertices[0].y, 2.147f, EPS);
    EXPECT_NEAR(second.flow_rate[LakeScene::SPILLWAY], 0.9f, EPS);
    for (int i = 0; i < s.g.count(); ++i) {
        if (!second.is_pool[i]) continue;
        EXPECT_EQ(second.flow_rate[i], 0.0f);
        EXPECT_EQ(second.is_waterfall_lip[i], 0);
    }
    // A spring under water is marked as a pool.
    const auto& marks = second.debug.debug_flow_positions;
    const auto at_spring = std::find(marks.begin(), marks.end(), s.g.positions[LakeScene::SPRING]);
    ASSERT_NE(at_spring, marks.end());
    EXPECT_EQ(second.debug.debug_flow_types[at_spring - marks.begin()], WaterDebugVectors::TYPE_POOL);
}

TEST(WaterSystem, UnfedLakeSinksSlowlyAndDries) {
    LakeScene s;
    s.tick();
    s.springs[LakeScene::SPRING] = 0;
    const WaterTickResult unfed = s.tick();
    EXPECT_NEAR(unfed.lakes.lake_vertices[0].y, 2.147f - 0.00004f, 1e-6f);
    EXPECT_EQ(unfed.flow_rate[LakeScene::SPILLWAY], 0.0f);  // no inflow, no overflow

    // Leave it 0.03 deep: (0.03 − 0.0258) / 0.00004 = 105 ticks until its target comes within 0.025.
    ASSERT_EQ(s.water.lake_smooth_levels.size(), 1u);
    s.water.lake_smooth_levels.begin()->second = 2.03f;
    int ticks = 0;
    for (; ticks < 200 && s.tick().lakes.lake_count == 1; ++ticks) {
    }
    EXPECT_NEAR(ticks, 105, 1);
    EXPECT_TRUE(s.water.lake_smooth_levels.empty());
    const WaterTickResult dry = s.tick();
    EXPECT_EQ(dry.is_pool[LakeScene::PIT], 0);
    EXPECT_TRUE(dry.lakes.lake_vertices.empty());
}

TEST(WaterSystem, ABasinFedOnlyByAnotherBasinsOverflowStaysDry) {
    LakeScene s;
    // A second bowl lower down, which the channel enters at its ring 1.
    const int second = s.g.append(
        testing::bowl({.pit = 0.6f, .ring1 = 0.7f, .ring2 = 0.8f, .notch = 0.75f, .cliff = 0.3f}, {2.0f, 0, 1}));
    s.g.link(s.c2, second + testing::node_at(2, 3));
    s.springs.assign(s.g.count(), 0);
    s.springs[LakeScene::SPRING] = 1;
    for (int t = 0; t < 3; ++t) {
        const WaterTickResult r = s.tick();
        EXPECT_EQ(r.lakes.lake_count, 1);
        EXPECT_GT(r.flow_rate[second + testing::node_at(2, 3)], 0.0f);  // the overflow does reach it
        EXPECT_EQ(r.is_pool[second + testing::node_at(3, 3)], 0);
    }
    // Fed by a spring of its own, the same channel fills it.
    s.springs[s.c1] = 1;
    EXPECT_EQ(s.tick().lakes.lake_count, 2);
}

TEST(WaterSystem, EmptyGraphGivesEmptyResults) {
    WaterSystem water;
    const WaterTickResult r = water.tick({}, {}, {});
    EXPECT_TRUE(r.flow_rate.empty() && r.water.empty() && r.is_pool.empty() && r.moisture.empty());
    EXPECT_EQ(r.lowest_rock_y, 999.0f);
    EXPECT_EQ(r.render.water_bytes.size(), 65536u);
    EXPECT_EQ(r.render.waterfall_count, 0);
    EXPECT_EQ(r.lakes.lake_count, 0);
}

// Landscapes of fixed seeds (the default one, and one with a hollow that fills) with springs near the
// top: the properties that must hold on a real rock, where no case was worked out by hand. The per-lip searches through the spatial index must give exactly what the scans
// over all nodes give, and a system that ticked another rock before (its scratch sized and filled for
// that one) gives exactly what a fresh one gives.
TEST(WaterSystem, StreamsOnACarvedRockAreContinuous) {
    WaterSystem carried;
    for (const uint64_t seed : {1ull, 20261230ull}) {
        SCOPED_TRACE(seed);
        RandomStream landscape_random(seed, RandomStreamId::Landscape);
        auto grid = std::make_shared<VoxelData>(64, 64, 64);
        grid->generate_composite_shape(landscape_random, 64 * 0.35f);
        SurfaceGraph graph;
        ASSERT_TRUE(graph.init_from_mesh(SmoothMesher::generate_mesh(*grid, 0.25f)));
        const WaterGraphView view = WaterGraphView::of(graph);
        WaterGraphView unindexed = view;
        unindexed.spatial_grid = nullptr;

        // Eight springs among the highest upward-facing nodes, at least 1.5 apart.
        std::vector<int> order(view.count);
        for (int i = 0; i < view.count; ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) { return view.positions[a].y > view.positions[b].y; });
        std::vector<int> springs;
        for (const int i : order) {
            if (springs.size() == 8) break;
            if (view.normals[i].y < 0.5f) continue;
            if (std::all_of(springs.begin(), springs.end(),
                            [&](int s) { return glm::distance(view.positions[s], view.positions[i]) > 1.5f; }))
                springs.push_back(i);
        }
        ASSERT_EQ(springs.size(), 8u);
        std::vector<int32_t> is_spring(view.count, 0);
        for (const int i : springs) is_spring[i] = 1;

        WaterSystem water, water_unindexed;
        carried.lake_smooth_levels.clear();
        WaterInputs inputs;
        inputs.voxel_data = grid;
        std::vector<float> moisture;
        WaterTickResult r;
        for (int t = 0; t < 20; ++t) {
            WaterNodeState state;
            state.is_spring = is_spring;
            state.prev_moisture = moisture;
            r = water.tick(view, state, inputs);
            const WaterTickResult u = water_unindexed.tick(unindexed, state, inputs);
            ASSERT_EQ(r.flow_rate, u.flow_rate);
            ASSERT_EQ(r.waterfall_target_pos, u.waterfall_target_pos);
            ASSERT_EQ(r.moisture, u.moisture);
            ASSERT_EQ(r.render.water_bytes, u.render.water_bytes);
            const WaterTickResult c = carried.tick(view, state, inputs);
            ASSERT_EQ(c.water, r.water);
            ASSERT_EQ(c.air_humidity, r.air_humidity);
            ASSERT_EQ(c.pool_depth, r.pool_depth);
            ASSERT_EQ(c.is_submerged_deep, r.is_submerged_deep);
            ASSERT_EQ(c.render.water_bytes, r.render.water_bytes);
            ASSERT_EQ(c.lakes.lake_vertices, r.lakes.lake_vertices);
            moisture = r.moisture;
        }
        size_t wet = 0;
        for (const int s : springs) wet += trace_stream(view, r, s).size();
        EXPECT_GT(wet, 8u * 5);
        int lips = 0;
        for (int i = 0; i < view.count; ++i) {
            if (r.is_pool[i]) {
                EXPECT_EQ(r.flow_rate[i], 0.0f);
                EXPECT_EQ(r.is_waterfall_lip[i], 0);
            }
            lips += r.is_waterfall_lip[i] && r.flow_rate[i] > 0.05f;
            EXPECT_GE(r.moisture[i], 0.0f);
            EXPECT_LE(r.moisture[i], 1.0f);
            EXPECT_GE(r.air_humidity[i], 89.0f / 255.0f - EPS);
            EXPECT_LE(r.air_humidity[i], 1.0f);
        }
        EXPECT_EQ(r.render.waterfall_count, lips);
        EXPECT_EQ(r.debug.debug_flow_types.size(),
                  static_cast<size_t>(std::count_if(r.debug.debug_flow_types.begin(), r.debug.debug_flow_types.end(),
                                                    [](int32_t t) { return t != WaterDebugVectors::TYPE_MIST; })) +
                      7u * lips);
        EXPECT_EQ(r.lakes.lake_vertices.size(), 37u * r.lakes.lake_count);
        EXPECT_EQ(r.lakes.lake_indices.size(), 108u * r.lakes.lake_count);
        if (seed == 1) {
            EXPECT_EQ(r.lakes.lake_count, 1) << "this rock's hollow fills";
        }
    }
}

}  // namespace
}  // namespace verdantia::sim
