/*
 * Runs single erosion epochs on small hand-built grids and compares densities, sediment, sand and
 * cracks with figures worked out by hand. Flow, moss and lonely tips remove density, the removed
 * material becomes a sediment budget, and calm nodes receive that budget as sand; dry cliffs and
 * crevices gain cracks. The early tests fill a graph so that one of these effects acts at a time.
 * The last two use a painted rock to show that the result depends neither on the thread count nor
 * on ticks running beside the epoch.
 */
#include "sim/erosion/erosion_solver.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "sim/core/random_stream.hpp"
#include "sim/terrain/smooth_mesher.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/tick/tick.hpp"

namespace verdantia::sim {
namespace {

// World size of a voxel. Nodes are placed at voxel × SCALE, and the solver gets the same scale to
// find the voxel again.
constexpr float SCALE = 0.25f;
constexpr float EPS = 1e-5f;

// A 9³ grid of one density, and a graph whose nodes sit on chosen voxels with every read array filled:
// no flow, no moss, wet (no cracks), normals sideways (not calm), no sun.
struct Fixture {
    VoxelData grid{9, 9, 9};
    ErosionGraphCopy graph;
    std::vector<float> sand;
    std::vector<float> cracks;

    explicit Fixture(float density) { std::fill(grid.data.begin(), grid.data.end(), density); }

    // Each array gets one entry per node, so the returned index is valid in all of them. A test
    // that needs an effect changes the one or two values that trigger it.
    int add_node(glm::ivec3 voxel) {
        graph.positions.push_back(glm::vec3(voxel) * SCALE);
        graph.normals.emplace_back(1.0f, 0.0f, 0.0f);
        graph.crevice.push_back(0.0f);
        graph.flow_rate.push_back(0.0f);
        graph.is_waterfall_lip.push_back(0);
        graph.waterfall_drop_dist.push_back(0.0f);
        graph.waterfall_target_pos.emplace_back(0.0f);
        graph.moss.push_back(0.0f);
        graph.water.push_back(100.0f);
        graph.is_pool.push_back(0);
        graph.sunlight.push_back(0.0f);
        sand.push_back(0.0f);
        cracks.push_back(0.0f);
        return graph.count++;
    }
    int add_pool(glm::ivec3 voxel) {
        const int i = add_node(voxel);
        graph.is_pool[i] = 1;
        return i;
    }
    float density(glm::ivec3 v) const { return grid.get_density(v.x, v.y, v.z); }
    void set(glm::ivec3 v, float d) { grid.set_density(v.x, v.y, v.z, d); }
    // The grid, the sand and the cracks are changed in place, so tests that compare with the state
    // before take a copy first.
    ErosionResult run(float strength = ErosionSolver::DEFAULT_CARVE_STRENGTH) {
        return ErosionSolver().simulate_epoch(&grid, graph.view(), sand, cracks, SCALE, strength);
    }
};

// The middle of the grid, with four voxels on every side, so the blocks checked around it stay
// inside.
const glm::ivec3 C{4, 4, 4};

// What one channel pass takes from a voxel of the block around the node's voxel.
float channel_cut(glm::ivec3 d, float amount) {
    // The node's column takes the full amount at the node and 1.2 times it below; the eight voxels
    // around it in each layer take 0.45 times. An amount of 0.308 takes 0.3696 under the node and
    // 0.1386 at the sides.
    if (d.x == 0 && d.z == 0) return d.y < 0 ? 1.2f * amount : amount;
    return 0.45f * amount;
}

TEST(ErosionSolver, ChannelsCutTheBlockUnderTheStreamInBothPasses) {
    struct Case {
        const char* name;
        float flow;
        float strength;
        bool lip;
        float first, second;  // amounts of the two passes, worked out by hand
        int depth;
    };
    // The first amount is flow × strength × 0.7 and the second three quarters of that, both held
    // between 0.12 and 0.85. A lip multiplies the held amount by 1.35, up to 1.1. So flow 0.1
    // under 2.2 gives 0.154, then 0.1155 raised to 0.12, and a torrent's lip gives 0.85 × 1.35 =
    // 1.1475, cut to 1.1.
    const Case cases[] = {
        {"flow 0.2 under 2.2 cuts two deep", 0.2f, 2.2f, false, 0.308f, 0.231f, 2},
        {"flow 0.15 still cuts one deep", 0.15f, 2.2f, false, 0.231f, 0.17325f, 1},
        {"flow 0.1 under 2.2 cuts one deep", 0.1f, 2.2f, false, 0.154f, 0.12f, 1},
        {"a trickle cuts the least amount", 0.04f, 2.0f, false, 0.12f, 0.12f, 1},
        {"a torrent cuts the most", 1.0f, 2.0f, false, 0.85f, 0.85f, 2},
        {"a lip cuts a third more", 0.2f, 2.2f, true, 0.4158f, 0.31185f, 2},
        {"a torrent's lip", 1.0f, 2.0f, true, 1.1f, 1.1f, 2},
        {"a trickle's lip", 0.04f, 2.0f, true, 0.162f, 0.162f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(1.0f);
        const int n = f.add_node(C);
        f.graph.flow_rate[n] = c.flow;
        f.graph.is_waterfall_lip[n] = c.lip;
        const ErosionResult r = f.run(c.strength);
        double carved = 0.0;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -3; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const glm::ivec3 d{dx, dy, dz};
                    // Replays both passes on one voxel: a pass cuts while the density is above
                    // -0.6, and the result stops at -1. Under a torrent the column goes 1, -0.02,
                    // -1, where the second cut of 1.02 is trimmed. The loops reach one layer above
                    // the node and at least one below the deepest cut, to show that those stay
                    // whole.
                    float expected = 1.0f;
                    if (dy <= 0 && dy >= -c.depth)
                        for (float amount : {c.first, c.second})
                            if (expected > -0.6f) expected = std::max(-1.0f, expected - channel_cut(d, amount));
                    EXPECT_NEAR(f.density(C + d), expected, EPS) << dx << "," << dy << "," << dz;
                    // Sediment is the density really removed, after trimming: 2 for the torrent's
                    // column voxel, not 2.04.
                    carved += 1.0f - expected;
                }
        EXPECT_NEAR(r.carved_sediment, carved, 1e-4);
        EXPECT_EQ(r.deposited_sand, 0.0);  // nowhere calm
    }
}

TEST(ErosionSolver, FlowBelowTheThresholdCutsNothing) {
    Fixture f(1.0f);
    // add_node runs before the subscript is applied, so the new element exists by then. The value
    // lies just under the cutting threshold; 0.04 in the table above already cuts.
    f.graph.flow_rate[f.add_node(C)] = 0.034f;
    const std::vector<float> before = f.grid.data;
    EXPECT_EQ(f.run(2.2f).carved_sediment, 0.0);
    EXPECT_EQ(f.grid.data, before);
}

TEST(ErosionSolver, ChannelsSkipLooseVoxelsAndStopAtTheFloor) {
    Fixture f(1.0f);
    const int n = f.add_node(C);
    f.graph.flow_rate[n] = 1.0f;  // 0.85 a pass, 1.02 on the column
    // Three starts around the limit of -0.6: exactly on it and below it are left alone, and -0.5
    // is still cut.
    f.set(C, -0.6f);
    f.set(C + glm::ivec3(0, -1, 0), -0.5f);
    f.set(C + glm::ivec3(1, 0, 0), -0.7f);
    f.run();
    EXPECT_EQ(f.density(C), -0.6f);
    EXPECT_EQ(f.density(C + glm::ivec3(1, 0, 0)), -0.7f);
    // Cut to the floor in the first pass, then out of reach: 0.5 of sediment, not 1.02.
    EXPECT_EQ(f.density(C + glm::ivec3(0, -1, 0)), -1.0f);
    EXPECT_GE(*std::min_element(f.grid.data.begin(), f.grid.data.end()), -1.0f);
}

TEST(ErosionSolver, WaterfallScoursAPlungePoolWhereItLands) {
    for (float drop : {0.4f, 1.5f}) {
        SCOPED_TRACE(drop);
        Fixture f(1.0f);
        // The lip sits high and to the side, so its own channel, at y 5 and above, stays clear of
        // the block checked around the landing voxel at y 0 to 3.
        const int n = f.add_node({4, 7, 4});
        f.graph.flow_rate[n] = 0.1f;
        f.graph.is_waterfall_lip[n] = 1;
        f.graph.waterfall_drop_dist[n] = drop;
        f.graph.waterfall_target_pos[n] = glm::vec3(2, 2, 2) * SCALE;
        f.run(2.2f);
        // The lip's two amounts are 0.2079 and 0.162. A drop of 1.5 takes 0.8 of both, about
        // 0.296, from 3 × 3 voxels in two layers, the landing one and the one below. A drop of 0.4
        // is too short and takes nothing.
        const float a1 = std::clamp(1.35f * 0.154f, 0.15f, 1.1f), a2 = std::clamp(1.35f * 0.12f, 0.15f, 1.1f);
        const float pool = drop > 0.5f ? 0.8f * (a1 + a2) : 0.0f;
        for (int dz = -2; dz <= 2; ++dz)
            for (int dy = -2; dy <= 1; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const bool inside = std::abs(dx) <= 1 && std::abs(dz) <= 1 && dy >= -1 && dy <= 0;
                    EXPECT_NEAR(f.density(glm::ivec3(2 + dx, 2 + dy, 2 + dz)), inside ? 1.0f - pool : 1.0f, EPS);
                }
    }
}

TEST(ErosionSolver, ThickMossRotsItsVoxelAndTheOneBelow) {
    struct Case {
        float moss;
        float decay;  // 0 when moss does nothing
        bool below;
    };
    // The decay is 0.19 × (moss - 30) / 70, held between 0.06 and 0.42, and starts at moss 30.
    // Moss 80 gives 0.1357, and 250 would give 0.597 but stops at 0.42. The thicker rows also take
    // half as much from the voxel below.
    const Case cases[] = {{29.0f, 0.0f, false},  {30.0f, 0.06f, false}, {80.0f, 0.1357143f, false},
                          {100.0f, 0.19f, true}, {170.0f, 0.38f, true}, {250.0f, 0.42f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moss);
        Fixture f(1.0f);
        f.set(C, 0.5f);
        f.graph.moss[f.add_node(C)] = c.moss;
        const ErosionResult r = f.run();
        const float below_cut = c.below ? 0.5f * c.decay : 0.0f;
        EXPECT_NEAR(f.density(C), 0.5f - c.decay, EPS);
        EXPECT_NEAR(f.density(C + glm::ivec3(0, -1, 0)), 1.0f - below_cut, EPS);
        // Sediment counts 0.75 of what the node's voxel loses and 0.5 of what the one below loses.
        // Moss 170 takes 0.38 and 0.19, which gives 0.285 + 0.095 = 0.38.
        EXPECT_NEAR(r.carved_sediment, 0.75 * c.decay + 0.5 * below_cut, 1e-5);
    }
}

TEST(ErosionSolver, MossStopsAtItsFloors) {
    Fixture f(1.0f);
    f.set(C, 0.0f);                         // 0.42 would take it to −0.42; the floor is −0.4
    f.set(C + glm::ivec3(0, -1, 0), 0.1f);  // solid: loses 0.21, above its floor of −0.2
    const int n = f.add_node(C);
    f.graph.moss[n] = 250.0f;
    const int m = f.add_node({2, 4, 2});
    f.graph.moss[m] = 250.0f;
    f.set({2, 4, 2}, -0.3f);  // not above −0.3: left alone
    f.set({2, 3, 2}, 0.0f);   // not solid: left alone
    const ErosionResult r = f.run();
    EXPECT_NEAR(f.density(C), -0.4f, EPS);
    EXPECT_NEAR(f.density(C + glm::ivec3(0, -1, 0)), 0.1f - 0.21f, EPS);
    EXPECT_EQ(f.density({2, 4, 2}), -0.3f);
    EXPECT_EQ(f.density({2, 3, 2}), 0.0f);
    // The first voxel counts with the 0.4 it lost, not the 0.42 it would have lost without the
    // floor. The second node adds nothing.
    EXPECT_NEAR(r.carved_sediment, 0.75 * 0.4 + 0.5 * 0.21, 1e-5);
}

// A graph without flow, moss or calm water changes the grid only by softening (and cracking).
TEST(ErosionSolver, SofteningCrumblesTipsAndEdgesByHowLonelyTheyAre) {
    struct Case {
        int neighbours;
        float cut;
    };
    // The cut is 0.46 - 0.02 for each solid neighbour, from 1 to 12 of them: 6 neighbours give
    // 0.34. A voxel with no neighbour at all is left alone, and so is one with 13 or more.
    const Case cases[] = {{0, 0.0f}, {1, 0.44f}, {6, 0.34f}, {12, 0.22f}, {13, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.neighbours);
        Fixture f(-1.0f);
        f.set(C, 0.8f);
        // Fills neighbours in scan order until enough are placed. The bitwise or is zero for the
        // centre alone, so the voxel under test is skipped.
        int placed = 0;
        for (int dz = -1; dz <= 1 && placed < c.neighbours; ++dz)
            for (int dy = -1; dy <= 1 && placed < c.neighbours; ++dy)
                for (int dx = -1; dx <= 1 && placed < c.neighbours; ++dx)
                    if ((dx | dy | dz) != 0) f.set(C + glm::ivec3(dx, dy, dz), 0.5f), ++placed;
        const std::vector<float> before = f.grid.data;
        f.add_node(C);
        const ErosionResult r = f.run();
        EXPECT_NEAR(f.density(C), 0.8f - c.cut, EPS);
        EXPECT_NEAR(r.carved_sediment, 0.5 * c.cut, 1e-6);
        std::vector<float> others = f.grid.data;
        // Puts the old centre back into the copy, so that one exact comparison covers every other
        // voxel.
        others[f.grid.get_index(C.x, C.y, C.z)] = before[f.grid.get_index(C.x, C.y, C.z)];
        EXPECT_EQ(others, before);
        EXPECT_EQ(std::count(f.grid.material_type.begin(), f.grid.material_type.end(), MATERIAL_SAND), 0);
    }
}

TEST(ErosionSolver, SofteningVisitsEveryKthNodeAndStopsAtItsFloor) {
    Fixture f(-1.0f);
    // 3200 nodes: every second one is visited. Nodes 1 and 2 sit on lone tips, the rest outside the grid.
    for (int i = 0; i < 3200; ++i) f.add_node({100, 100, 100});
    // Both tips have a single solid neighbour and would lose 0.44 if visited. Node 1 falls between
    // the visited ones and keeps its density; node 2 is visited.
    const glm::ivec3 odd{2, 2, 2}, even{6, 6, 6};
    f.graph.positions[1] = glm::vec3(odd) * SCALE;
    f.graph.positions[2] = glm::vec3(even) * SCALE;
    f.set(odd, 0.3f), f.set(odd + glm::ivec3(1, 0, 0), 1.0f);
    f.set(even, 0.05f), f.set(even + glm::ivec3(1, 0, 0), 1.0f);
    const ErosionResult r = f.run();
    EXPECT_EQ(f.density(odd), 0.3f);
    EXPECT_NEAR(f.density(even), -0.35f, EPS);  // 0.05 − 0.44 stops at −0.35
    EXPECT_NEAR(r.carved_sediment, 0.5 * 0.4, 1e-6);
}

TEST(ErosionSolver, SedimentSettlesAsSandOnCalmNodes) {
    struct Case {
        const char* name;
        float moss;        // the only source of sediment
        float sand;        // each calm node's sand before
        int calm;          // calm nodes
        float share;       // sand each gets
        bool sand_voxels;  // whether the level around them turns to sand
    };
    // Moss 30 yields 0.045, moss 170 yields 0.75 × 0.38 + 0.5 × 0.19 = 0.38.
    const Case cases[] = {
        {"little sediment still lays the least share", 30.0f, 0.0f, 1, 0.12f, false},
        {"a share over 0.15 turns the voxels to sand", 170.0f, 0.0f, 1, 0.65f, true},
        {"two calm nodes share the budget", 170.0f, 0.0f, 2, 0.342f, true},
        {"full sand stays full and still counts", 170.0f, 0.9f, 1, 0.65f, true},
        {"old sand makes a small share show", 30.0f, 0.1f, 1, 0.12f, true},
        {"no calm node, no sand", 170.0f, 0.0f, 0, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(1.0f);
        f.graph.moss[f.add_node({4, 7, 4})] = c.moss;
        std::vector<int> calm;
        // Pools at x 2 and 6 have separate 3 × 3 blocks, 1 to 3 and 5 to 7, so the sand voxels can
        // be counted as 9 per pool.
        for (int k = 0; k < c.calm; ++k) calm.push_back(f.add_pool({2 + 4 * k, 2, 2}));
        for (int i : calm) f.sand[i] = c.sand;
        const ErosionResult r = f.run();
        // Each calm node gets 1.8 × sediment / calm nodes, held between 0.12 and 0.65. With 0.38
        // of sediment, one node gets 0.684 cut to 0.65, and two get 0.342 each. The full share
        // counts as deposited even where the node's sand stops at 1.
        EXPECT_NEAR(r.deposited_sand, c.share * c.calm, 1e-5);
        EXPECT_EQ(f.sand[0], 0.0f);
        for (int i : calm) EXPECT_NEAR(f.sand[i], std::min(1.0f, c.sand + c.share), 1e-6);
        const int sand_voxels =
            static_cast<int>(std::count(f.grid.material_type.begin(), f.grid.material_type.end(), MATERIAL_SAND));
        // What turns voxels to sand is the node's total, which must pass 0.15: a share of 0.12
        // alone doesn't show, but on top of 0.1 it does. The exact count also proves that nothing
        // outside that one layer has changed.
        EXPECT_EQ(sand_voxels, c.sand_voxels ? 9 * c.calm : 0);
        for (int k = 0; k < c.calm && c.sand_voxels; ++k)
            for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx)
                    EXPECT_EQ(f.grid.get_material_type(2 + 4 * k + dx, 2, 2 + dz), MATERIAL_SAND);
    }
}

TEST(ErosionSolver, CalmIsAPoolOrStillWaterOnAFlatTop) {
    struct Case {
        const char* name;
        int pool;
        float water, flow, normal_y;
        bool calm;
    };
    // A pool is calm whatever its other values are. The second row meets the water, flow and slope
    // conditions together, and each row after it breaks one of them.
    const Case cases[] = {
        {"pool", 1, 0.0f, 0.5f, 0.0f, true},
        {"still water on a top", 0, 19.0f, 0.05f, 0.6f, true},
        {"too little water", 0, 18.0f, 0.05f, 0.6f, false},
        {"flowing", 0, 19.0f, 0.1f, 0.6f, false},
        {"too steep", 0, 19.0f, 0.05f, 0.55f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(1.0f);
        // This node supplies the sediment, 0.38, enough for a full share of 0.65 on a single calm
        // node.
        f.graph.moss[f.add_node({4, 7, 4})] = 170.0f;
        const int n = f.add_node({2, 2, 2});
        f.graph.is_pool[n] = c.pool;
        f.graph.water[n] = c.water;
        f.graph.flow_rate[n] = c.flow;  // below the channel threshold except "pool" (air around: cuts nothing)
        f.graph.normals[n] = glm::vec3(0.0f, c.normal_y, 0.0f);
        // Every flow in the table is strong enough to cut a channel. With air in the node's voxel
        // and the block around and below it there is nothing to take, so the budget stays the
        // moss's alone.
        if (c.flow >= 0.035f) f.set({2, 2, 2}, -1.0f);
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -2; dy <= 0; ++dy)
                for (int dx = -1; dx <= 1; ++dx) f.set(glm::ivec3(2 + dx, 2 + dy, 2 + dz), -1.0f);
        const ErosionResult r = f.run();
        EXPECT_NEAR(r.deposited_sand, c.calm ? 0.65 : 0.0, 1e-6);
        EXPECT_EQ(f.sand[n] > 0.0f, c.calm);
    }
}

TEST(ErosionSolver, SecondChannelPassLaysItsOwnSandWhenItYieldsEnough) {
    // A stream beside one solid voxel: each pass takes 0.45 × 0.12 = 0.054 from it, too little for a
    // second deposit, so only the first (the least share) is laid.
    Fixture weak(-1.0f);
    // The solid voxel stands beside the node's column, so the side factor of 0.45 applies to it.
    weak.set(C + glm::ivec3(1, 0, 0), 1.0f);
    weak.graph.flow_rate[weak.add_node(C)] = 0.05f;
    weak.add_pool({1, 1, 1});
    ErosionResult r = weak.run();
    EXPECT_NEAR(r.carved_sediment, 0.108, 1e-6);
    EXPECT_NEAR(r.deposited_sand, 0.12, 1e-6);

    // In solid rock both passes yield plenty: two full shares.
    Fixture strong(1.0f);
    strong.graph.flow_rate[strong.add_node(C)] = 0.2f;
    const int pool = strong.add_pool({1, 8, 1});
    r = strong.run(2.2f);
    // The 14.2 sums the factors of the block: 1 for the node's voxel, 1.2 for each of the two
    // below, and 0.45 for 8 side voxels in each of three layers, so 1 + 2.4 + 10.8.
    EXPECT_NEAR(r.carved_sediment, (0.308 + 0.231) * 14.2, 1e-4);
    // Each pass yields far more than a full share needs, so 0.65 is laid twice. The pool's own
    // sand still stops at 1.
    EXPECT_NEAR(r.deposited_sand, 1.3, 1e-6);
    EXPECT_EQ(strong.sand[pool], 1.0f);
}

TEST(ErosionSolver, DryCliffsAndWeatheredCrevicesCrack) {
    struct Case {
        const char* name;
        float water, sunlight, normal_y, crevice, before;
        float after;
    };
    // A dry, sunny cliff gains 0.38 and a damp crevice 0.24. Steepness goes by the size of the
    // normal's y, so -0.3 counts like 0.3. A node that meets both conditions gains the cliff's
    // amount alone.
    const Case cases[] = {
        {"dry sunny cliff", 10.0f, 0.5f, 0.3f, 0.0f, 0.0f, 0.38f},
        {"overhang counts as cliff", 10.0f, 0.5f, -0.3f, 0.0f, 0.0f, 0.38f},
        {"damp crevice", 20.0f, 0.0f, 1.0f, 0.3f, 0.0f, 0.24f},
        {"crevice on a cliff cracks once as cliff", 10.0f, 0.5f, 0.0f, 0.3f, 0.0f, 0.38f},
        {"wet", 40.0f, 0.5f, 0.0f, 0.3f, 0.2f, 0.2f},
        {"flat top", 10.0f, 0.5f, 0.9f, 0.0f, 0.0f, 0.0f},
        {"cracks stay within 1", 10.0f, 0.5f, 0.0f, 0.0f, 0.9f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(-1.0f);  // all air: nothing softens
        const int n = f.add_node(C);
        f.graph.water[n] = c.water;
        f.graph.sunlight[n] = c.sunlight;
        f.graph.normals[n] = glm::vec3(0.0f, c.normal_y, 0.0f);
        f.graph.crevice[n] = c.crevice;
        f.cracks[n] = c.before;
        f.grid.set_crack(C.x + 1, C.y, C.z, 0.9f);  // a neighbour already more cracked keeps its value
        f.run();
        EXPECT_NEAR(f.cracks[n], c.after, 1e-6);
        // The node's crack value is written to the grid even when nothing was gained, as in the
        // wet row, where the grid starts at 0 and ends at 0.2. Neighbours in the same layer get
        // 0.7 of it but keep a larger value of their own: 0.266 from a gain of 0.38 doesn't
        // replace 0.9. The layers above and below get nothing.
        EXPECT_NEAR(f.grid.get_crack(C.x, C.y, C.z), c.after, 1.0f / 255.0f);
        EXPECT_NEAR(f.grid.get_crack(C.x - 1, C.y, C.z + 1), 0.7f * c.after, 1.0f / 255.0f);
        EXPECT_NEAR(f.grid.get_crack(C.x + 1, C.y, C.z), std::max(0.9f, 0.7f * c.after), 1.0f / 255.0f);
        EXPECT_EQ(f.grid.get_crack(C.x, C.y + 1, C.z), 0.0f);
        EXPECT_EQ(f.grid.get_crack(C.x, C.y - 1, C.z), 0.0f);
    }
}

TEST(ErosionSolver, CrackArrayIsSizedToTheNodesAndKeepsItsValues) {
    for (size_t length : {0u, 1u, 5u}) {
        SCOPED_TRACE(length);
        Fixture f(-1.0f);
        f.add_node(C), f.add_node({2, 2, 2});
        // For two nodes, an array that is too short is filled up with zeros and one that is too
        // long is cut, while the entries that fit keep their values.
        f.cracks.assign(length, 0.5f);
        f.sand.clear();
        f.run();
        ASSERT_EQ(f.cracks.size(), 2u);
        EXPECT_EQ(f.cracks[0], length > 0 ? 0.5f : 0.0f);  // the wet, sideways nodes gain nothing
        EXPECT_EQ(f.cracks[1], length > 1 ? 0.5f : 0.0f);
        EXPECT_EQ(f.sand, std::vector<float>(2, 0.0f));
    }
}

TEST(ErosionSolver, ArraysShorterThanTheNodesReadAsZero) {
    Fixture f(1.0f);
    f.add_node(C);
    const int far = f.add_node({2, 6, 2});
    // The node count stays 2 while these arrays shrink to one entry, so reading the second node
    // directly would run past their end.
    f.graph.flow_rate = {0.0f};  // the second node reads no flow
    f.graph.moss = {0.0f};
    f.graph.water = {100.0f};  // and no water, sun or crevice: not cracked
    f.graph.normals = {glm::vec3(1, 0, 0)};
    const std::vector<float> before = f.grid.data;
    f.run();
    EXPECT_EQ(f.grid.data, before);  // all neighbours solid: nothing softens either
    EXPECT_EQ(f.cracks[far], 0.0f);
}

TEST(ErosionSolver, RefusesWithoutSomethingToWorkOn) {
    struct Case {
        const char* name;
        bool grid;
        int count;
        float scale, strength;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"no grid", false, 1, SCALE, 2.0f},        {"no nodes", true, 0, SCALE, 2.0f},
        {"zero voxel scale", true, 1, 0.0f, 2.0f}, {"voxel scale NaN", true, 1, nan, 2.0f},
        {"strength NaN", true, 1, SCALE, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(1.0f);
        // Strong moss, strong flow and a pool would carve rock and lay sand if the epoch ran, so
        // an unchanged state can only come from the refusal.
        f.graph.moss[f.add_node(C)] = 200.0f;
        f.graph.flow_rate[0] = 0.5f;
        f.add_pool({2, 2, 2});
        // In the row without nodes the arrays are still filled; it is the count that decides.
        f.graph.count = c.count;
        // A normal epoch sizes this array to the nodes. That it is still empty afterwards shows
        // the refusal comes before any output is touched.
        f.cracks.clear();
        const VoxelData before = *f.grid.clone();
        const ErosionResult r = ErosionSolver().simulate_epoch(c.grid ? &f.grid : nullptr, f.graph.view(), f.sand,
                                                               f.cracks, c.scale, c.strength);
        EXPECT_EQ(r.carved_sediment, 0.0);
        EXPECT_EQ(r.deposited_sand, 0.0);
        EXPECT_EQ(f.grid.data, before.data);
        EXPECT_EQ(f.grid.material_type, before.material_type);
        EXPECT_TRUE(f.cracks.empty());
        EXPECT_EQ(f.sand, std::vector<float>(2, 0.0f));
    }
    VoxelData grid(4, 4, 4);
    EXPECT_EQ(ErosionSolver().simulate_epoch(&grid, static_cast<SurfaceGraph*>(nullptr), SCALE).carved_sediment, 0.0);
}

TEST(ErosionSolver, NodesWithoutAFinitePositionAreSkipped) {
    Fixture f(1.0f);
    const int n = f.add_node(C);
    f.graph.positions[n] = glm::vec3(std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f);
    f.graph.flow_rate[n] = 0.5f;
    f.graph.moss[n] = 200.0f;
    const int m = f.add_node(C);
    // Finite, but 1e30 / 0.25 is far outside the range of int, and converting such a float to an
    // integer is undefined in C++. The node has to be dropped before it is turned into a voxel
    // index.
    f.graph.positions[m] = glm::vec3(1e30f);
    f.graph.flow_rate[m] = 0.5f;
    const std::vector<float> before = f.grid.data;
    EXPECT_EQ(f.run().carved_sediment, 0.0);
    EXPECT_EQ(f.grid.data, before);
}

// A real rock with streams, falls, moss, pools and dry cliffs painted on from a fixed stream.
struct ErodedRock {
    std::unique_ptr<VoxelData> grid;
    std::unique_ptr<SurfaceGraph> graph;
};

ErodedRock painted_rock() {
    ErodedRock rock{std::make_unique<VoxelData>(64, 64, 64), std::make_unique<SurfaceGraph>()};
    RandomStream landscape(7, RandomStreamId::Landscape);
    rock.grid->generate_composite_shape(landscape, 64 * 0.35f);
    const TriangleMesh mesh = SmoothMesher::generate_mesh(*rock.grid, SCALE, true);
    rock.graph->init_from_mesh(mesh);
    SurfaceGraph& g = *rock.graph;
    // A fixed seed paints the same rock in every call. Some draws happen only under a condition,
    // so adding, removing or reordering one changes the values of all nodes after it.
    RandomStream paint(11);
    const int n = g.get_node_count();
    g.flow_rate.assign(n, 0.0f);
    for (int i = 0; i < n; ++i) {
        // One draw decides between stream and lip: about a tenth of the nodes get flow and about 3
        // in 100 become lips, never both.
        const float u = paint.unit();
        if (u < 0.1f) g.flow_rate[i] = paint.range(0.03f, 0.6f);
        if (u > 0.97f) g.is_waterfall_lip[i] = 1, g.waterfall_drop_dist[i] = paint.range(0.2f, 3.0f);
        // The target lies straight below the node by its drop distance, so this line has to follow
        // the one that sets the drop.
        g.waterfall_target_pos[i] = g.positions[i] - glm::vec3(0.0f, g.waterfall_drop_dist[i], 0.0f);
        g.moss[i] = paint.unit() < 0.3f ? paint.range(0.0f, 255.0f) : 0.0f;
        g.water[i] = paint.range(0.0f, 60.0f);
        g.is_pool[i] = paint.unit() < 0.02f;
        g.sunlight[i] = paint.unit();
    }
    return rock;
}

TEST(ErosionSolverThreaded, SameEpochAtEveryThreadCountAndFromACopy) {
    const ErodedRock rock = painted_rock();
    ASSERT_GT(rock.graph->get_node_count(), 1000);
    // The reference: on the graph itself, one thread.
    VoxelData reference = *rock.grid->clone();
    SurfaceGraph reference_graph = *rock.graph->clone();
    ErosionResult expected;
    tbb::task_arena(1).execute(
        [&] { expected = ErosionSolver().simulate_epoch(&reference, &reference_graph, SCALE, 2.2f); });
    // These checks make sure the epoch really carved rock and laid sand. Without them, two runs
    // that did nothing would also compare equal.
    EXPECT_GT(expected.carved_sediment, 10.0);
    EXPECT_GT(expected.deposited_sand, 1.0);
    EXPECT_NE(reference.data, rock.grid->data);
    EXPECT_GT(std::count(reference.material_type.begin(), reference.material_type.end(), MATERIAL_SAND), 0);

    // The run with one thread isolates the copied graph: if it alone failed, the copy would be at
    // fault and not the threading.
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        std::unique_ptr<VoxelData> grid = rock.grid->clone();
        const ErosionGraphCopy copy = ErosionGraphCopy::of(*rock.graph);
        std::vector<float> sand = rock.graph->sand, cracks = rock.graph->cracks;
        ErosionResult r;
        tbb::task_arena(threads).execute(
            [&] { r = ErosionSolver().simulate_epoch(grid.get(), copy.view(), sand, cracks, SCALE, 2.2f); });
        // The sums are compared exactly. Floating-point addition depends on its order, so the
        // solver has to add the parts in an order that doesn't change with the number of threads.
        EXPECT_EQ(r.carved_sediment, expected.carved_sediment);
        EXPECT_EQ(r.deposited_sand, expected.deposited_sand);
        EXPECT_EQ(grid->data, reference.data);
        EXPECT_EQ(grid->material_type, reference.material_type);
        EXPECT_EQ(grid->cracks, reference.cracks);
        EXPECT_EQ(sand, reference_graph.sand);
        EXPECT_EQ(cracks, reference_graph.cracks);
    }
}

// The epoch's worker task erodes copies taken under the lock while the simulation thread goes on
// replacing the graph's ticked arrays; its sand and cracks then go back onto that same graph under the
// lock. ThreadSanitizer sees no race, and the result is the one of an undisturbed epoch.
TEST(ErosionSolverThreaded, EpochOnCopiesWhileTicksReplaceTheGraphsArrays) {
    const ErodedRock rock = painted_rock();
    SurfaceGraph& graph = *rock.graph;
    const int count = graph.get_safe_node_count();
    VoxelData undisturbed = *rock.grid->clone();
    SurfaceGraph undisturbed_graph = *graph.clone();
    // The undisturbed result is computed on clones before the other thread starts, so no tick can
    // reach it.
    const ErosionResult expected = ErosionSolver().simulate_epoch(&undisturbed, &undisturbed_graph, SCALE, 2.2f);

    std::mutex sim_mutex;
    ErosionGraphCopy copy;
    std::vector<float> sand, cracks;
    std::unique_ptr<VoxelData> clone;
    {
        // The graph copy, sand, cracks and grid are taken under a single lock, so they show the
        // same moment with no tick in between.
        std::lock_guard lock(sim_mutex);
        copy = ErosionGraphCopy::of(graph);
        sand = graph.sand, cracks = graph.cracks;
        clone = rock.grid->clone();
    }
    std::atomic<bool> eroded{false};
    std::atomic<int> ticks{0};
    std::thread simulation([&] {
        // Ticks go on until the epoch is done and at least five have run, so even a very quick
        // epoch is followed by some.
        while (!eroded || ticks < 5) {
            SurfaceState state;
            {
                std::lock_guard lock(sim_mutex);
                // The lock is held to take the state and again to write it back, but not while the
                // values are worked on.
                state = take_tick_state(graph, count);
            }
            for (float& w : state.water) w = std::min(255.0f, w + 1.0f);
            for (float& m : state.moss) m *= 0.99f;
            // A flow of 0.5 on every node would carve far more than the painted streams, so an
            // epoch that read the live graph would give a different result.
            std::fill(state.flow_rate.begin(), state.flow_rate.end(), 0.5f);
            std::lock_guard lock(sim_mutex);
            write_back_tick_state(graph, std::move(state));
            ++ticks;
        }
    });
    // Runs without the mutex, as it touches nothing but the copies.
    const ErosionResult r = ErosionSolver().simulate_epoch(clone.get(), copy.view(), sand, cracks, SCALE, 2.2f);
    {
        std::lock_guard lock(sim_mutex);
        graph.sand = std::move(sand);
        graph.cracks = std::move(cracks);
    }
    // Set after the sand and cracks are back in the graph, so ticks may still run during and after
    // that step. The comparison below therefore also shows that ticks leave both arrays alone. The
    // join has to come first, because the graph is then read without the lock.
    eroded = true;
    simulation.join();
    EXPECT_EQ(r.carved_sediment, expected.carved_sediment);
    EXPECT_EQ(clone->data, undisturbed.data);
    EXPECT_EQ(graph.sand, undisturbed_graph.sand);
    EXPECT_EQ(graph.cracks, undisturbed_graph.cracks);
}

}  // namespace
}  // namespace verdantia::sim
