/*
 * Follows a lake through the solver's four steps, each tested apart: finding basins in a
 * bowl-shaped graph, moving their levels with the inflow, marking the nodes under water, and
 * building the surface mesh. The basin record links the steps: detection fills it, the level
 * update changes its water height, and the pool and mesh steps read that height. Levels last
 * between ticks only through the lake memory, keyed by basin, so the level tests copy them back
 * into new records by hand.
 */
#include "sim/water/water_basin_solver.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/terrain/voxel_data.hpp"
#include "sim/water/water_test_graphs.hpp"

namespace verdantia::sim {
namespace {

using testing::TestGraph;

constexpr float EPS = 1e-5f;

using testing::bowl;
using testing::BOWL;
using testing::BowlShape;
using testing::node_at;
// The first argument counts along x in steps of 0.1: the pit at 3 lies at x = 1.3 and the notch at
// 5 at x = 1.5, the values used in the mean below.
constexpr int PIT = node_at(3, 3), NOTCH = node_at(5, 3), SPILLWAY = node_at(6, 2);

TEST(WaterBasinSolver, BowlIsOneBasinFromItsPitToTheNotch) {
    TestGraph g = bowl();
    const std::vector<Basin> basins = WaterBasinSolver::detect_basins(g.view(), 0.0f, {});
    ASSERT_EQ(basins.size(), 1u);
    const Basin& b = basins[0];
    EXPECT_EQ(b.pit_idx, PIT);
    ASSERT_EQ(b.basin_nodes.size(), 10u);  // the pit, ring 1, then the notch as the rim node
    EXPECT_EQ(b.basin_nodes.front(), PIT);
    EXPECT_EQ(b.basin_nodes.back(), NOTCH);
    EXPECT_EQ(b.spillway_node, SPILLWAY);  // the first of the notch's neighbours that drops away
    EXPECT_FLOAT_EQ(b.spillway_y, 2.15f);
    EXPECT_FLOAT_EQ(b.min_y, 2.0f);
    // Rim height is measured from the pit to the spill level: 2.15 − 2.0.
    EXPECT_NEAR(b.rim_height, 0.15f, EPS);
    EXPECT_FLOAT_EQ(b.water_y, 2.0f);  // nothing remembered: the pit height
    // Mean x = (9 × 1.3 + 1.5) / 10 = 1.32, mean z = 1.3.
    EXPECT_EQ(b.basin_key, 13 * 10000 + 13);
    // The notch counts in the mean, which moves the centre 0.02 from the pit towards it. The key
    // is built from tenths of a unit, so 1.32 and 1.3 both give 13.
    EXPECT_NEAR(b.center_pt.x, 1.32f, EPS);
    EXPECT_NEAR(b.center_pt.z, 1.3f, EPS);
    // Half the diagonal of the box around the basin's nodes, plus a margin of 0.08. The nodes span
    // x 1.2 to 1.5 and z 1.2 to 1.4, so the radius is 0.180 + 0.08 = 0.260.
    EXPECT_NEAR(b.shore_radius, 0.5f * std::sqrt(0.3f * 0.3f + 0.2f * 0.2f) + 0.08f, EPS);

    // A remembered level is where the basin starts; the memory is only read.
    const LakeMemory memory{{b.basin_key, 2.1f}};
    EXPECT_FLOAT_EQ(WaterBasinSolver::detect_basins(g.view(), 0.0f, memory)[0].water_y, 2.1f);
    EXPECT_EQ(memory.size(), 1u);
    // A level remembered above the rim (cut down since, or another rock's) starts at the spill level, so
    // that no lake stands above the rim that holds it.
    EXPECT_FLOAT_EQ(WaterBasinSolver::detect_basins(g.view(), 0.0f, {{b.basin_key, 2.6f}})[0].water_y, 2.15f);
}

TEST(WaterBasinSolver, HollowsThatHoldNoWater) {
    struct Case {
        const char* name;
        BowlShape shape;
        float lowest_rock_y;
        size_t basins;
    };
    // Fields a row leaves out keep the default bowl, with its pit at 2.0 and notch at 2.15, which
    // does hold a basin; so only the named change can explain a zero. The first two rows bracket
    // the least depth: 2.15 − 2.09 = 0.06 passes and 2.15 − 2.1 = 0.05 does not. In the fifth, the
    // pit is 2.0 − 1.7 = 0.3 above the lowest rock.
    const Case cases[] = {
        {"rim 0.06 above the pit holds", {.pit = 2.09f, .ring1 = 2.12f}, 0.0f, 1},
        {"rim 0.05 above the pit is too shallow", {.pit = 2.1f, .ring1 = 2.12f}, 0.0f, 0},
        {"fewer than 6 nodes", {.ring1 = 2.2f, .notch_ring = 1}, 0.0f, 0},
        {"the lowest rim point more than 0.9 above the pit", {.ring1 = 2.5f, .ring2 = 3.0f, .notch = 2.95f}, 0.0f, 0},
        {"pit within 0.35 of the lowest rock", {}, 1.7f, 0},
        {"pit on a surface too steep to hold water", {.pit_normal = {1, 0.1f, 0}}, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGraph g = bowl(c.shape);
        EXPECT_EQ(WaterBasinSolver::detect_basins(g.view(), c.lowest_rock_y, {}).size(), c.basins);
    }
}

// Builds a record without a graph, for the level rules. The spill level must stay equal to pit
// plus rim height, and the water starts at the pit, which means dry. The spillway is a bare index
// that comes back as the key of the spill map.
Basin basin_record(int32_t key, float pit, float rim, int32_t spillway = 7) {
    Basin b;
    b.basin_key = key;
    b.min_y = pit;
    b.rim_height = rim;
    b.spillway_y = pit + rim;
    b.spillway_node = spillway;
    b.water_y = pit;
    return b;
}

TEST(WaterBasinSolver, LevelRises_HoldsAndOverflows_ThenSinksAndDries) {
    LakeMemory memory;
    std::vector<Basin> basins{basin_record(42, 2.0f, 0.15f)};

    // First inflow: full height (98 % of the rim) at once, spilling 0.9 of the inflow.
    auto spill = WaterBasinSolver::update_levels(basins, {{0, 0.96f}}, memory);
    // 2.0 + 0.98 × 0.15 = 2.147. A basin with nothing remembered jumps to its target instead of
    // approaching it.
    EXPECT_NEAR(basins[0].water_y, 2.147f, EPS);
    EXPECT_NEAR(memory.at(42), 2.147f, EPS);
    ASSERT_EQ(spill.size(), 1u);
    // 0.9 × 0.96 = 0.864, keyed by the spillway node so that it can serve as a source for the flow
    // solver.
    EXPECT_NEAR(spill.at(7), 0.864f, EPS);

    // A fed lake whose rim was raised approaches its new target by 0.4 of the gap, and spills no more.
    basins = {basin_record(42, 2.0f, 0.3f)};
    // A new record starts at its pit, so the remembered level has to be put back, or the lake
    // would count as newly filled.
    basins[0].water_y = memory.at(42);
    spill = WaterBasinSolver::update_levels(basins, {{0, 1.0f}}, memory);
    // The new target is 2.0 + 0.98 × 0.3 = 2.294. The gap of 0.147 closes by 0.0588, giving
    // 2.2058, which is below the target, so nothing spills.
    EXPECT_NEAR(basins[0].water_y, 2.147f + 0.4f * (2.294f - 2.147f), EPS);
    EXPECT_TRUE(spill.empty());

    // Unfed (an inflow of 0.02 counts as none): 0.00004 a tick, gone once the target is within 0.025 of
    // the pit. From 0.03 above the pit that takes (0.03 − 0.0258) / 0.00004 = 105 ticks.
    memory = {{42, 2.03f}};
    basins = {basin_record(42, 2.0f, 0.15f)};
    basins[0].water_y = 2.03f;
    WaterBasinSolver::update_levels(basins, {{0, 0.02f}}, memory);
    EXPECT_NEAR(basins[0].water_y, 2.03f - 0.00004f, 1e-6f);
    int ticks = 1;
    // A dried lake is recognised by its entry leaving the memory. The limit of 1000 ends the loop
    // even if that never happens.
    while (memory.contains(42) && ticks < 1000) {
        basins[0].water_y = memory.at(42);
        WaterBasinSolver::update_levels(basins, {}, memory);
        ++ticks;
    }
    // The tick before the loop is counted too, hence 105 + 1. The tolerance absorbs rounding:
    // floats near 2 are about 0.00000024 apart, which is noticeable against steps of 0.00004.
    EXPECT_NEAR(ticks, 106, 1);
    EXPECT_FLOAT_EQ(basins[0].water_y, 2.0f);
}

TEST(WaterBasinSolver, PoolsUnderTheLevelStandStill) {
    TestGraph g = bowl();
    std::vector<Basin> basins = WaterBasinSolver::detect_basins(g.view(), 0.0f, {});
    basins[0].water_y = 2.147f;
    // Every flow array starts non-zero, so that the clearing of pool nodes can be seen and dry
    // nodes can be shown to keep their values.
    FlowResult flow;
    const int n = g.count();
    flow.flow_rate.assign(n, 1.0f);
    flow.flow_vectors.assign(n, glm::vec3(1, 0, 0));
    flow.is_waterfall_lip.assign(n, 1);
    flow.waterfall_drop_dist.assign(n, 1.0f);
    flow.waterfall_target_pos.assign(n, glm::vec3(1));
    PoolResult p(n);
    WaterBasinSolver::apply_pools(basins, g.view(), p.arrays(), flow.arrays());
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // Depth is level minus node height: 2.147 − 2.0 at the pit and 2.147 − 2.1 on ring 1. The
        // notch at 2.15 stands above the water and stays dry although it belongs to the basin.
        const float depth = i == PIT                                                       ? 0.147f
                            : (std::abs(i / BOWL - 3) <= 1 && std::abs(i % BOWL - 3) <= 1) ? 0.047f
                                                                                           : 0;
        EXPECT_EQ(p.is_pool[i], depth > 0 ? 1 : 0);
        EXPECT_NEAR(p.pool_depth[i], depth, EPS);
        EXPECT_EQ(p.is_submerged_deep[i], depth >= 0.035f ? 1 : 0);
        EXPECT_EQ(flow.flow_rate[i], depth > 0 ? 0.0f : 1.0f);
        EXPECT_EQ(flow.is_waterfall_lip[i], depth > 0 ? 0 : 1);
    }
    // A level just 0.025 above the pit is no lake.
    basins[0].water_y = 2.025f;
    // The same result arrays are passed again, with the pit still marked from the first call, so
    // the step must also clear old marks.
    WaterBasinSolver::apply_pools(basins, g.view(), p.arrays(), flow.arrays());
    EXPECT_EQ(p.is_pool[PIT], 0);
}

// The sums are four times the centre because the centre is the sum divided by the node count of 4.
// The pit lies 0.2 below the surface, well over the 0.025 a lake needs.
Basin lake_at(glm::vec3 centre, float radius) {
    Basin b = basin_record(1, centre.y - 0.2f, 0.3f);
    b.water_y = centre.y;
    b.sum_x = centre.x * 4;
    b.sum_z = centre.z * 4;
    b.b_size = 4;
    b.shore_radius = radius;
    return b;
}

TEST(WaterBasinSolver, LakeSurfacesAreFansToTheShore) {
    const std::vector<Basin> basins{lake_at({8, 4, 8}, 1.0f), lake_at({3, 5, 3}, 0.5f), basin_record(2, 1, 0.3f)};
    {
        SCOPED_TRACE("without a grid every shore point lies at the end of its ray");
        const LakeArrays a = WaterBasinSolver::build_lake_mesh(basins, nullptr, 0.25f);
        EXPECT_EQ(a.lake_count, 2);  // the third basin is dry
        // Each lake has a centre and 36 shore points, 37 vertices, and 36 triangles with 108
        // indices. The second lake's indices therefore start at 108 and are offset by 37.
        ASSERT_EQ(a.lake_vertices.size(), 74u);
        ASSERT_EQ(a.lake_indices.size(), 216u);
        EXPECT_EQ(a.lake_indices[108], 37);  // the second lake's centre
        EXPECT_EQ(a.lake_colors[0].a, 1.0f);
        EXPECT_EQ(a.lake_colors[1].a, 0.2f);
        EXPECT_EQ(a.lake_uvs[5], glm::vec2(a.lake_vertices[5].x, a.lake_vertices[5].z));
        for (int k = 1; k <= 36; ++k) {
            const float d = glm::distance(a.lake_vertices[k], a.lake_vertices[0]);
            // The lower bound leaves room for a ray that ends one step of 0.04 short of the
            // radius.
            EXPECT_GT(d, 1.0f - 0.04f - EPS);
            EXPECT_LE(d, 1.0f + EPS);
            EXPECT_EQ(a.lake_vertices[k].y, 4.0f);
        }
        for (size_t t = 0; t < a.lake_indices.size(); t += 3) {
            const glm::vec3 c = a.lake_vertices[a.lake_indices[t]];
            const glm::vec3 n =
                glm::cross(a.lake_vertices[a.lake_indices[t + 1]] - c, a.lake_vertices[a.lake_indices[t + 2]] - c);
            EXPECT_GT(n.y, 0.0f) << "triangle " << t / 3 << " turns clockwise seen from above";
        }
    }
    {
        SCOPED_TRACE("with rock all round 0.5 from the centre, each ray stops at its first solid sample");
        // 64 cells of 0.25 span 16 units, which puts the lake centre at 8 in the middle. The rock
        // leaves an open shaft of radius 0.5 at every height.
        VoxelData grid(64, 64, 64);
        for (int z = 0; z < 64; ++z)
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    if (std::hypot(x * 0.25f - 8.0f, z * 0.25f - 8.0f) >= 0.5f) grid.set_density(x, y, z, 1.0f);
        const LakeArrays a = WaterBasinSolver::build_lake_mesh({basins.data(), 1}, &grid, 0.25f);
        ASSERT_EQ(a.lake_vertices.size(), 37u);
        const auto solid = [&](glm::vec3 p) {
            const glm::ivec3 c = voxel_of_local_point(p, 0.25f);
            return grid.get_density(c.x, c.y, c.z) > 0.0f;
        };
        for (int k = 1; k <= 36; ++k) {
            const glm::vec3 p = a.lake_vertices[k];
            const glm::vec3 dir = glm::normalize(p - a.lake_vertices[0]);
            EXPECT_TRUE(solid(p)) << k;
            // One step back along the ray must still be open; together with the check above, this
            // shows that the ray stopped at the first solid sample and not at a later one.
            EXPECT_FALSE(solid(p - dir * 0.04f)) << k;
            // Well short of the shore radius of 1.0, so it was the rock that ended the ray.
            EXPECT_LT(glm::distance(p, a.lake_vertices[0]), 0.85f) << k;
        }
    }
    const LakeArrays none = WaterBasinSolver::build_lake_mesh({}, nullptr, 0.25f);
    EXPECT_EQ(none.lake_count, 0);
    EXPECT_TRUE(none.lake_vertices.empty() && none.lake_indices.empty() && none.lake_colors.empty());
}

}  // namespace
}  // namespace verdantia::sim
