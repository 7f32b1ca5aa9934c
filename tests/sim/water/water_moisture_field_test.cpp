/*
 * Checks how the moisture solver wets and dries stone, through creeping water, moss, spray and
 * dew, and how it sets the humidity of the air at each node. The tests build small graphs, fill an
 * Inputs with per-node values and hand the result of get() to the solver, mostly through the
 * static solve_moisture_fields. With no previous moisture given, the solver returns the settled
 * value at once. The tests of change over time pass in the moisture from before the tick, and the
 * last test keeps one solver object to show that no state leaks between solves.
 */
#include "sim/water/water_moisture_field.hpp"

#include <gtest/gtest.h>

#include "sim/terrain/voxel_data.hpp"
#include "sim/water/water_test_graphs.hpp"

namespace verdantia::sim {
namespace {

using testing::TestGraph;

constexpr float EPS = 1e-5f;

// Per-node inputs of a graph of n nodes: all dry, no lips, no moss.
struct Inputs {
    explicit Inputs(int n) : flow(n, 0.0f), pool(n, 0), lip(n, 0), target(n, glm::vec3(0)) {}
    // Moss, sunlight and prev stay empty until a test fills them, unlike the other vectors, which
    // start with n entries. An empty prev means no earlier moisture, so nothing is smoothed over
    // ticks.
    std::vector<float> flow, moss, sunlight, prev;
    std::vector<int32_t> pool, lip;
    std::vector<glm::vec3> target;
    MoistureInputs get(float ambient = 0.35f, const VoxelData* grid = nullptr) const {
        MoistureInputs in;
        in.flow_rate = flow;
        in.is_pool = pool;
        in.is_waterfall_lip = lip;
        in.waterfall_target_pos = target;
        in.moss = moss;
        in.sunlight = sunlight;
        in.prev_moisture = prev;
        in.ambient_humidity = ambient;
        in.voxel_data = grid;
        return in;
    }
};

// Node 0 wet with a stream, then a chain of nodes 0.2 apart; node 7 hangs off node 0 by an edge of 0.43.
TestGraph capillary_chain() {
    TestGraph g;
    std::vector<int> ids;
    for (int k = 0; k < 7; ++k) ids.push_back(g.add({2 + 0.2f * k, 2, 2}));
    g.chain(ids);
    // One hop from the water, yet expected to stay dry: the edge of 0.43 is too long for water to
    // creep along, while the steps of 0.2 are not.
    g.link(0, g.add({2, 2, 2.43f}));
    return g;
}

TEST(WaterMoistureField, WaterCreepsFourHopsThroughStoneFasterThroughMossAndCrevices) {
    TestGraph g = capillary_chain();
    Inputs in(g.count());
    in.flow[0] = 1.0f;
    const MoistureResult bare = WaterMoistureField::solve_moisture_fields(g.view(), in.get());
    // Every hop passes on 0.65 of the node before: 0.65 × 0.65 = 0.4225, and after four hops
    // 0.1785. Node 5 would be the fifth hop and gets nothing.
    const float expected[] = {1.0f, 0.65f, 0.4225f, 0.274625f, 0.17850625f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(bare.moisture[k], expected[k], EPS) << "node " << k;

    // Moss of 10 on node 1 (too little to hold water itself) and a full crevice on node 2.
    in.moss.assign(g.count(), 0.0f);
    in.moss[1] = 10.0f;
    g.crevice.assign(g.count(), 0.0f);
    g.crevice[2] = 1.0f;
    const MoistureResult helped = WaterMoistureField::solve_moisture_fields(g.view(), in.get());
    // The receiving node's own moss and crevice scale what arrives. Moss of 10 gives m1 = 0.65 ×
    // 1.051 = 0.683, and the full crevice gives m2 = 0.683 × 0.65 × 1.6 = 0.710, wetter than the
    // node that feeds it. Node 3 has neither, so it falls back to the plain 0.65.
    const float m1 = 0.65f * (1.0f + 1.3f * 10.0f / 255.0f), m2 = m1 * 0.65f * 1.6f;
    EXPECT_NEAR(helped.moisture[1], m1, EPS);
    EXPECT_NEAR(helped.moisture[2], m2, EPS);
    EXPECT_NEAR(helped.moisture[3], m2 * 0.65f, EPS);
    // Moss and a full crevice together carry more than they receive, but never above 1.
    g.crevice[1] = 1.0f;
    // Uncapped this would be 0.683 × 1.6 = 1.093, so the exact comparison with 1 proves the cap.
    EXPECT_EQ(WaterMoistureField::solve_moisture_fields(g.view(), in.get()).moisture[1], 1.0f);
}

TEST(WaterMoistureField, MossAndSprayWetTheStone) {
    TestGraph g;
    const int lip = g.add({5, 6, 5});
    const int near = g.add({5.8f, 4, 5});   // 0.8 from the landing point (5, 4, 5)
    const int edge = g.add({5, 4, 6.61f});  // just beyond the spray's reach of 1.6
    const int mossy = g.add({9, 9, 9});
    // The nodes are not linked, so creeping cannot add to the values that spray and moss give.
    Inputs in(g.count());
    in.flow[lip] = 1.0f;
    in.lip[lip] = 1;
    in.target[lip] = {5, 4, 5};
    in.moss.assign(g.count(), 0.0f);
    in.moss[mossy] = 70.0f;
    const MoistureResult r = WaterMoistureField::solve_moisture_fields(g.view(), in.get());
    EXPECT_NEAR(r.moisture[near], 0.375f, EPS);
    EXPECT_EQ(r.moisture[edge], 0.0f);
    // Moss holds water only for its part above 10: (70 − 10) / 120 × 0.65 = 0.325.
    EXPECT_NEAR(r.moisture[mossy], 0.65f * 60.0f / 120.0f, EPS);
}

TEST(WaterMoistureField, DewCondensesInHumidShadedCrevices) {
    struct Case {
        const char* name;
        float ambient, sunlight, prev, moisture;
    };
    // The air is cut to whole steps of 1/255 first: 0.75 × 255 = 191.25 becomes 191. Settled dew
    // is then 191/255 × 0.62 = 0.464, and one tick from dry stone reaches 0.186.
    const Case cases[] = {
        {"0.35 gives air of 89/255, too dry for dew", 0.35f, 0.0f, -1.0f, 0.0f},
        {"0.40 gives 102/255 = 0.4", 0.40f, 0.0f, -1.0f, 0.4f * 0.62f},
        {"0.75, full crevice: shade 1 whatever the sun", 0.75f, 1.0f, -1.0f, 191.0f / 255.0f * 0.62f},
        {"from dry stone 40 % of that after one tick", 0.75f, 0.0f, 0.0f, 0.4f * 191.0f / 255.0f * 0.62f},
    };
    VoxelData grid(64, 64, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGraph g;
        g.add({8, 8, 8});
        g.crevice = {1.0f};
        Inputs in(1);
        in.sunlight = {c.sunlight};
        // A negative prev in the table stands for none given, which expects the settled value; 0
        // is real dry stone and expects only the first tick's share.
        if (c.prev >= 0) in.prev = {c.prev};
        const MoistureResult r = WaterMoistureField::solve_moisture_fields(g.view(), in.get(c.ambient, &grid));
        EXPECT_NEAR(r.moisture[0], c.moisture, EPS);
    }
}

TEST(WaterMoistureField, WettingTakesTicksAndDryingIsSlow) {
    TestGraph g;
    g.add({2, 2, 2});
    g.crevice = {0.0f};
    const auto step = [&](float prev, float flow, float sun, float crevice) {
        g.crevice = {crevice};
        Inputs in(1);
        in.prev = {prev};
        in.flow = {flow};
        in.sunlight = {sun};
        return WaterMoistureField::solve_moisture_fields(g.view(), in.get()).moisture[0];
    };
    EXPECT_EQ(step(0.0f, 1.0f, 0.5f, 0.0f), 1.0f);  // wet with water: at once
    struct Case {
        float sun, crevice;
        int ticks;
    };
    // Full sun dries faster than half sun, and a shaded full crevice holds its water longest. The
    // counts are exact, so a small change to a drying rate shows up here.
    for (const Case c : {Case{0.5f, 0.0f, 113}, Case{1.0f, 0.0f, 88}, Case{0.0f, 1.0f, 285}}) {
        SCOPED_TRACE(c.ticks);
        float m = 0.8f;
        int ticks = 0;
        // The limit of 1000 ends the loop if drying ever stalls above 0.01; the count below then
        // fails the test.
        while (m >= 0.01f && ticks < 1000) {
            m = step(m, 0.0f, c.sun, c.crevice);
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks);
    }
    // Wetting from dry stone to 0.5 through a moss source (0.65 × 80/120 = 0.4333...): 40 % of the gap a tick.
    Inputs in(1);
    // With the source at 0.4333 the first tick gives 0.1733 and the second 0.1733 + 0.4 × 0.26 =
    // 0.2773. The graph still has the full crevice of the last drying case, which does not change
    // the moss source.
    in.moss = {90.0f};
    in.prev = {0.0f};
    const float first = WaterMoistureField::solve_moisture_fields(g.view(), in.get()).moisture[0];
    in.prev = {first};
    const float second = WaterMoistureField::solve_moisture_fields(g.view(), in.get()).moisture[0];
    const float source = 0.65f * 80.0f / 120.0f;
    EXPECT_NEAR(first, 0.4f * source, EPS);
    EXPECT_NEAR(second, first + 0.4f * (source - first), EPS);
}

TEST(WaterMoistureField, AirHumidityRisesOverWaterAndNeverBelowTheAmbient) {
    TestGraph g;
    const int stream = g.add({4, 4, 4});
    const int over_stream = g.add({4, 4.25f, 4});  // the cell above the stream's
    const int lip = g.add({6, 6, 6});
    const int landing = g.add({6, 4, 6});
    const int far = g.add({12, 12, 12});
    const int pool = g.add({2, 2, 12});
    Inputs in(g.count());
    in.flow[stream] = 1.0f;
    in.flow[lip] = 1.0f;
    in.lip[lip] = 1;
    in.target[lip] = g.positions[landing];
    in.pool[pool] = 1;
    {
        SCOPED_TRACE("with a grid");
        VoxelData grid(64, 64, 64);
        const MoistureResult r = WaterMoistureField::solve_moisture_fields(g.view(), in.get(0.2f, &grid));
        EXPECT_NEAR(r.air_humidity[stream], 51.0f / 255.0f, EPS);  // trunc(0.2 × 255)
        EXPECT_NEAR(r.air_humidity[over_stream], (51.0f + 35.0f) / 255.0f, EPS);
        EXPECT_NEAR(r.air_humidity[landing], (51.0f + 175.0f) / 255.0f, EPS);  // the splash cloud's core
        EXPECT_NEAR(r.air_humidity[far], 51.0f / 255.0f, EPS);
        EXPECT_TRUE(grid.humidity == std::vector<uint8_t>(grid.voxel_count(), 0));  // the grid is not written
    }
    {
        SCOPED_TRACE("without a grid only pools raise it");
        // Streams and falls leave the air at the ambient value here; their mist needs the grid.
        const MoistureResult r = WaterMoistureField::solve_moisture_fields(g.view(), in.get(0.2f));
        for (int i = 0; i < g.count(); ++i) EXPECT_NEAR(r.air_humidity[i], i == pool ? 0.38f : 0.2f, EPS) << i;
    }
}

TEST(WaterMoistureField, OneSolverForgetsTheMistOfItsLastSolve) {
    TestGraph g;
    const int lip = g.add({6, 6, 6});
    const int landing = g.add({6, 4, 6});
    const int beside = g.add({6.5f, 4.25f, 6});
    Inputs falls(g.count()), dry(g.count());
    falls.flow[lip] = 1.0f;
    falls.lip[lip] = 1;
    falls.target[lip] = g.positions[landing];
    VoxelData grid(64, 64, 64);
    WaterMoistureField field;
    // All three solves write into these same buffers, so a node left unwritten would show the
    // value of the solve before.
    std::vector<float> moisture(g.count()), air(g.count());
    field.solve(g.view(), falls.get(0.5f, &grid), moisture, air);
    // Open air at 0.5 reads 127/255 = 0.498, so both bounds prove that there is mist to forget.
    ASSERT_GT(air[landing], 0.9f);
    ASSERT_GT(air[beside], 0.6f);
    // The fall has stopped and the air is drier: every node reads the open air again.
    field.solve(g.view(), dry.get(0.2f, &grid), moisture, air);
    for (int i = 0; i < g.count(); ++i) EXPECT_NEAR(air[i], 51.0f / 255.0f, EPS) << i;
    // A solver that saw a fall before gives what a fresh one gives.
    field.solve(g.view(), falls.get(0.3f, &grid), moisture, air);
    // Compared without tolerance: even a trace left by the two earlier solves would fail.
    EXPECT_EQ(air, WaterMoistureField::solve_moisture_fields(g.view(), falls.get(0.3f, &grid)).air_humidity);
}

}  // namespace
}  // namespace verdantia::sim
