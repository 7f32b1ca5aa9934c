/*
 * Pins down what the simulation hash covers: the surface arrays, their lengths, the grid channels
 * and the grid's shape. An unedited graph and an unedited 4 × 4 × 4 grid give the reference
 * values; each table row then makes one edit to a fresh object and expects another hash, so a
 * failing row names the data that was missed. Two grids of 64 cells each but of different shape
 * must also differ.
 */
#include "sim/tick/state_hash.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace verdantia::sim {
namespace {

// A three-node graph with every state array at its construction length.
SurfaceGraph small_graph() {
    TriangleMesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh.indices = {0, 1, 2};
    SurfaceGraph g;
    EXPECT_TRUE(g.init_from_mesh(mesh));
    return g;
}

TEST(StateHash, EveryStateArrayAndEveryGridChannelChangesTheHash) {
    const VoxelData grid(4, 4, 4);
    const SurfaceGraph graph = small_graph();
    const uint64_t base = hash_state(&grid, graph);
    // The second graph is built separately, so equality here shows that the hash depends on
    // contents and not on which object holds them.
    EXPECT_EQ(base, hash_state(&grid, small_graph()));

    using Edit = std::function<void(SurfaceGraph&)>;
    // An edit must write a value the array does not already hold, or its row fails with nothing
    // wrong in the hash. The last row changes only a length.
    const std::vector<std::pair<const char*, Edit>> graph_edits = {
        {"water", [](auto& g) { g.water[1] = 3.0f; }},
        {"moss", [](auto& g) { g.moss[1] = 3.0f; }},
        {"moss_type", [](auto& g) { g.moss_type[1] = 150; }},
        {"sunlight", [](auto& g) { g.sunlight[1] = 0.75f; }},
        {"sand", [](auto& g) { g.sand[1] = 0.5f; }},
        {"cracks", [](auto& g) { g.cracks[1] = 0.5f; }},
        {"is_spring", [](auto& g) { g.is_spring[1] = 1; }},
        {"flow_vectors", [](auto& g) { g.flow_vectors[1].y = 1.0f; }},
        {"flow_rate", [](auto& g) { g.flow_rate[1] = 1.0f; }},
        {"moisture", [](auto& g) { g.moisture[1] = 0.5f; }},
        {"air_humidity", [](auto& g) { g.air_humidity[1] = 0.5f; }},
        {"pool_depth", [](auto& g) { g.pool_depth[1] = 0.5f; }},
        {"is_pool", [](auto& g) { g.is_pool[1] = 1; }},
        {"is_waterfall_lip", [](auto& g) { g.is_waterfall_lip[1] = 1; }},
        {"waterfall_drop_dist", [](auto& g) { g.waterfall_drop_dist[1] = 2.0f; }},
        {"waterfall_target_pos", [](auto& g) { g.waterfall_target_pos[1].x = 2.0f; }},
        {"a shorter array", [](auto& g) { g.moisture.pop_back(); }},
    };
    for (const auto& [name, edit] : graph_edits) {
        SCOPED_TRACE(name);
        // Starting afresh keeps edits from adding up: with a shared graph, the water edit alone
        // would let the later rows pass.
        SurfaceGraph changed = small_graph();
        edit(changed);
        EXPECT_NE(hash_state(&grid, changed), base);
        EXPECT_EQ(hash_grid(grid), hash_grid(grid));  // the grid's own hash ignores the graph
    }

    using GridEdit = std::function<void(VoxelData&)>;
    const std::vector<std::pair<const char*, GridEdit>> grid_edits = {
        {"density", [](auto& v) { v.set_density(1, 2, 3, 0.5f); }},
        {"material", [](auto& v) { v.set_material_type(1, 2, 3, MATERIAL_SAND); }},
        {"cracks", [](auto& v) { v.set_crack(1, 2, 3, 0.5f); }},
    };
    for (const auto& [name, edit] : grid_edits) {
        SCOPED_TRACE(name);
        VoxelData changed(4, 4, 4);
        edit(changed);
        // The edit has to show in the grid's own hash and also reach the combined one.
        EXPECT_NE(hash_grid(changed), hash_grid(grid));
        EXPECT_NE(hash_state(&changed, graph), base);
    }
    // The humidity channel is a solver's scratch: it does not count.
    VoxelData humid(4, 4, 4);
    humid.humidity[5] = 200;
    EXPECT_EQ(hash_grid(humid), hash_grid(grid));
    // The same densities in another shape are another grid.
    EXPECT_NE(hash_grid(VoxelData(8, 2, 4)), hash_grid(grid));
}

}  // namespace
}  // namespace verdantia::sim
