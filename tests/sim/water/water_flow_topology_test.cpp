/*
 * Tests how spring water and lake spill are routed over a graph of surface nodes. Water moves from
 * node to lower node, losing a little on each step, until it falls from a lip, enters a lake or
 * reaches a hollow. The small hand-built graphs allow each rate to be worked out on paper. Results
 * come back per node as rates, vectors and lip data, and per basin as inflows, the same kind of
 * map that the basin solver's level update takes.
 */
#include "sim/water/water_flow_topology.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/water/water_test_graphs.hpp"

namespace verdantia::sim {
namespace {

using testing::TestGraph;

constexpr float EPS = 1e-5f;

// An even slope down +x: node k at (1 + 0.1k, 3 − 0.1k, 1), each linked to the next.
TestGraph ramp(int nodes) {
    TestGraph g;
    std::vector<int> ids;
    for (int k = 0; k < nodes; ++k) ids.push_back(g.add({1 + 0.1f * k, 3 - 0.1f * k, 1}, {1, 1, 0}));
    g.chain(ids);
    return g;
}

// One flag per node, as the solver expects; the listed indices must be below the count.
std::vector<int32_t> springs_at(int count, std::initializer_list<int> nodes) {
    std::vector<int32_t> s(count, 0);
    for (const int i : nodes) s[i] = 1;
    return s;
}

TEST(WaterFlowTopology, SpringOnEvenSlopeLoses4PercentPerStepAndPointsDownhill) {
    TestGraph g = ramp(8);
    const FlowResult r = WaterFlowTopology::solve_flow_network(g.view(), springs_at(8, {0}), {}, 0.0f);
    const glm::vec3 downhill = glm::normalize(glm::vec3(1, -1, 0));
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        // A spring starts at 1.0, and each link keeps 0.96 of it: 0.96 at node 1, 0.9216 at node 2
        // and about 0.751 at node 7.
        EXPECT_NEAR(r.flow_rate[k], std::pow(0.96f, static_cast<float>(k)), EPS);
        EXPECT_EQ(r.is_waterfall_lip[k], 0);
        // The last node has nowhere lower to go and belongs to no basin: the water stops there.
        const glm::vec3 expected = k < 7 ? downhill * r.flow_rate[k] : glm::vec3(0);
        // The vector is the unit direction to the next node times the node's own rate, so its
        // length gives the strength of the flow.
        EXPECT_NEAR(glm::distance(r.flow_vectors[k], expected), 0.0f, EPS);
    }
    EXPECT_TRUE(r.basin_inflows.empty());
}

TEST(WaterFlowTopology, StreamsAddWhereTheyJoin) {
    // A lower spring downstream of an upper one on the same slope.
    {
        TestGraph g = ramp(6);
        const FlowResult r = WaterFlowTopology::solve_flow_network(g.view(), springs_at(6, {0, 3}), {}, 0.0f);
        // 1 + 0.884736 = 1.884736. Node 3 must receive the upper stream before it passes water on;
        // if its own spring were routed first, node 4 would miss part of the sum.
        EXPECT_NEAR(r.flow_rate[3], 1.0f + std::pow(0.96f, 3.0f), EPS);
        EXPECT_NEAR(r.flow_rate[4], 0.96f * (1.0f + std::pow(0.96f, 3.0f)), EPS);
    }
    // Two branches of two nodes each meeting at J, which runs on to K.
    {
        TestGraph g;
        const int a0 = g.add({1.0f, 3.0f, 1.0f}), a1 = g.add({1.1f, 2.9f, 1.0f});
        const int b0 = g.add({1.2f, 3.0f, 1.4f}), b1 = g.add({1.2f, 2.9f, 1.3f});
        const int j = g.add({1.2f, 2.8f, 1.1f}), k = g.add({1.3f, 2.7f, 1.1f});
        g.chain({a0, a1, j, k});
        g.chain({b0, b1, j});
        const FlowResult r = WaterFlowTopology::solve_flow_network(g.view(), springs_at(6, {a0, b0}), {}, 0.0f);
        // Each arm brings 0.9216 after two steps, 1.8432 together. J has to wait for both arms, or
        // K would carry only one of them.
        EXPECT_NEAR(r.flow_rate[j], 2 * 0.96f * 0.96f, EPS);
        EXPECT_NEAR(r.flow_rate[k], 2 * 0.96f * 0.96f * 0.96f, EPS);
    }
}

TEST(WaterFlowTopology, WhereWaterLeavesTheRock) {
    struct Case {
        const char* name;
        glm::vec3 normal;  // of the node C at (1, 2, 1)
        float drop;        // of its only neighbour D, 0.05 to the side
        float lowest_rock_y;
        bool lip;
    };
    // Two separate causes make a lip, a surface facing down and a long drop, so the rows vary one
    // at a time. The second and third bracket the drop at 0.27 and 0.28. In the last the node is 2
    // − 1.8 = 0.2 above the lowest rock, which overrides the overhang of the first row.
    const Case cases[] = {
        {"facing downward, the water lets go even above a slight step", {0.866f, -0.5f, 0}, 0.01f, 0.0f, true},
        {"a plunge of 0.27 is still a stream", {0, 1, 0}, 0.27f, 0.0f, false},
        {"a plunge of 0.28 is a fall", {0, 1, 0}, 0.28f, 0.0f, true},
        {"an overhang within 0.25 of the lowest rock runs on", {0.866f, -0.5f, 0}, 0.01f, 1.8f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGraph g;
        const int top = g.add({1, 2, 1}, c.normal);
        const int below = g.add({1.05f, 2 - c.drop, 1});
        g.link(top, below);
        const FlowResult r = WaterFlowTopology::solve_flow_network(g.view(), springs_at(2, {top}), {}, c.lowest_rock_y);
        EXPECT_EQ(r.is_waterfall_lip[top], c.lip ? 1 : 0);
        if (c.lip) {
            EXPECT_NEAR(glm::distance(r.flow_vectors[top], glm::vec3(0, -1, 0)), 0.0f, EPS);
            // Selects the row with a drop of 0.28. In the other lip row D is just 0.01 below, and
            // where that water lands is left unchecked.
            if (c.drop > 0.2f) {  // lands on D, 0.9 of the flow arriving
                EXPECT_NEAR(r.flow_rate[below], 0.9f, EPS);
                EXPECT_NEAR(r.waterfall_drop_dist[top], c.drop, EPS);
            }
        } else {
            // An ordinary step keeps 0.96, against 0.9 for a fall, so the rate also tells which of
            // the two carried the water.
            EXPECT_NEAR(r.flow_rate[below], 0.96f, EPS);
        }
    }
}

// A lip L whose normal faces down, over candidates for its landing; B is the highest that qualifies, and G,
// as high, is visited first by the spatial index but comes later in index order.
struct Overhang {
    TestGraph g;
    // Without candidates, b, g_tie and low stay 0, which is also the lip's index, so they may be
    // used only when the candidates were added.
    int lip = 0, wall = 0, b = 0, g_tie = 0, low = 0;
};
// The wall is the lip's only link, so water that failed to let go would run onto it. The order of
// the add calls matters: B must come before G for the tie between them to be settled by index.
// Both are 0.3 below the lip, B about 0.28 away horizontally and G about 0.30.
Overhang overhang(bool with_candidates) {
    Overhang o;
    o.lip = o.g.add({2, 3, 2}, {0.6f, -0.8f, 0});
    o.wall = o.g.add({2.05f, 2.9f, 2}, {1, 0, 0});
    o.g.link(o.lip, o.wall);
    if (!with_candidates) return o;
    o.low = o.g.add({2.1f, 2.5f, 2});         // qualifies, but lower
    o.b = o.g.add({2.2f, 2.7f, 2.2f});        // the highest qualifying node
    o.g.add({2.5f, 2.9f, 2});                 // 0.5 away horizontally
    o.g.add({2.0f, 2.85f, 2.0f});             // only 0.15 below
    o.g.add({2.1f, 2.75f, 2}, {1, 0.1f, 0});  // too steep to land on
    o.g_tie = o.g.add({1.95f, 2.7f, 2.3f});   // as high as B
    return o;
}

TEST(WaterFlowTopology, FallLandsOnTheHighestSuitableNodeBelow) {
    // Both searches must choose the same node. The index meets G first, so a rule of first found
    // wins would make the landing depend on whether an index is present.
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "through the spatial index" : "over all nodes");
        Overhang o = overhang(true);
        const FlowResult r =
            WaterFlowTopology::solve_flow_network(o.g.view(indexed), springs_at(o.g.count(), {o.lip}), {}, 0.0f);
        ASSERT_EQ(r.is_waterfall_lip[o.lip], 1);
        EXPECT_NEAR(r.waterfall_drop_dist[o.lip], 0.3f, EPS);
        EXPECT_EQ(r.waterfall_target_pos[o.lip], o.g.positions[o.b]);
        EXPECT_NEAR(r.flow_rate[o.b], 0.9f, EPS);
        EXPECT_EQ(r.flow_rate[o.g_tie], 0.0f);
        EXPECT_EQ(r.flow_rate[o.low], 0.0f);
        EXPECT_EQ(r.flow_rate[o.wall], 0.0f);  // the wall under the lip stays dry
        ASSERT_EQ(r.waterfall_targets_node.size(), 1u);
        // The pair runs from lip to landing node.
        EXPECT_EQ(r.waterfall_targets_node[0], std::make_pair(o.lip, o.b));
    }
}

TEST(WaterFlowTopology, FallWithNowhereToLandEndsOnTheFloor) {
    struct Case {
        const char* name;
        float lowest_rock_y, floor_level_y, target_y;
    };
    // A floor of −999 stands for none; the lowest rock then serves instead, raised to 0 if it is
    // lower. A real floor is taken as given, even below 0 and below the lowest rock. The drops are
    // 2.6, 3.0 and 3.3 from the lip at height 3.
    const Case cases[] = {
        {"no floor: the lowest rock", 0.4f, -999.0f, 0.4f},
        {"no floor: the lowest rock, but not below 0", -1.0f, -999.0f, 0.0f},
        {"a real floor", 0.4f, -0.3f, -0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Overhang o = overhang(false);
        const FlowResult r = WaterFlowTopology::solve_flow_network(o.g.view(), springs_at(o.g.count(), {o.lip}), {},
                                                                   c.lowest_rock_y, c.floor_level_y);
        ASSERT_EQ(r.is_waterfall_lip[o.lip], 1);
        EXPECT_EQ(r.waterfall_target_pos[o.lip], glm::vec3(2, c.target_y, 2));
        EXPECT_NEAR(r.waterfall_drop_dist[o.lip], 3.0f - c.target_y, EPS);
        // The fall ends at a point straight under the lip and not at a node, so there is no pair
        // to record and no node receives its water.
        EXPECT_TRUE(r.waterfall_targets_node.empty());
        EXPECT_EQ(r.flow_rate[o.wall], 0.0f);
    }
}

TEST(WaterFlowTopology, SourcesThresholdsAndBasins) {
    // Ramp of three nodes; node 2, at the bottom, has nowhere lower to go.
    const auto run = [](std::initializer_list<int> springs, std::map<int32_t, float> spill, BasinIndexMap submerged,
                        BasinIndexMap members) {
        TestGraph g = ramp(3);
        // The last two arguments give a basin index per node, −1 for none: first for nodes under
        // water, then for all members of a basin. An empty map means that no node has one.
        return WaterFlowTopology::solve_flow_network(g.view(), springs_at(3, springs), spill, 0.0f, -999.0f, submerged,
                                                     members);
    };
    {
        SCOPED_TRACE("nothing flows without a source");
        const FlowResult r = run({}, {}, {}, {});
        for (int i = 0; i < 3; ++i) EXPECT_EQ(r.flow_rate[i], 0.0f);
        EXPECT_TRUE(r.basin_inflows.empty());
        EXPECT_TRUE(r.waterfall_targets_node.empty());
    }
    {
        SCOPED_TRACE("0.001 is never queued, 0.005 is queued but not routed, more is routed");
        EXPECT_EQ(run({}, {{0, 0.001f}}, {}, {}).flow_rate[1], 0.0f);
        EXPECT_EQ(run({}, {{0, 0.005f}}, {}, {}).flow_rate[1], 0.0f);
        // 0.96 × 0.006 = 0.00576, so the limit applies to the water about to be routed and not to
        // what arrives.
        EXPECT_NEAR(run({}, {{0, 0.006f}}, {}, {}).flow_rate[1], 0.96f * 0.006f, 1e-7f);
    }
    {
        SCOPED_TRACE("a spring under water feeds its basin and starts no stream");
        const FlowResult r = run({0}, {}, {0, -1, -1}, {0, -1, -1});
        EXPECT_EQ(r.flow_rate[0], 0.0f);
        EXPECT_EQ(r.flow_rate[1], 0.0f);
        EXPECT_NEAR(r.basin_inflows.at(0), 1.0f, EPS);
    }
    {
        SCOPED_TRACE("a spillway under water raises its rate but is not routed");
        const FlowResult r = run({}, {{0, 0.5f}}, {0, -1, -1}, {0, -1, -1});
        EXPECT_NEAR(r.flow_rate[0], 0.5f, EPS);
        EXPECT_EQ(r.flow_rate[1], 0.0f);
        // Water a lake spills is not counted as its inflow again; otherwise the lake would feed
        // itself.
        EXPECT_TRUE(r.basin_inflows.empty());
    }
    {
        SCOPED_TRACE("a stream running into a lake becomes its inflow");
        const FlowResult r = run({0}, {}, {-1, -1, 3}, {-1, -1, 3});
        // Node 1 carries 0.96 and hands all of it over: the step into the lake costs nothing, and
        // the submerged node itself gets no rate.
        EXPECT_NEAR(r.basin_inflows.at(3), 0.96f, EPS);
        EXPECT_EQ(r.flow_rate[2], 0.0f);
        // The last dry node still points into the lake, with a length of about 0.96.
        EXPECT_GT(glm::length(r.flow_vectors[1]), 0.9f);
    }
    {
        SCOPED_TRACE("a hollow of a basin collects the water; one of no basin loses it");
        // Here node 2 belongs to basin 1 but is not under water, so the stream reaches it by an
        // ordinary step, and the inflow is 0.9216 instead of the 0.96 above. This is how an empty
        // basin gets its first water.
        EXPECT_NEAR(run({0}, {}, {}, {-1, -1, 1}).basin_inflows.at(1), 0.96f * 0.96f, EPS);
        EXPECT_TRUE(run({0}, {}, {}, {}).basin_inflows.empty());
    }
}

}  // namespace
}  // namespace verdantia::sim
