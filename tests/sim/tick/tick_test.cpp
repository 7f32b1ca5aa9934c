#include "sim/tick/tick.hpp"

#include <gtest/gtest.h>

#include "sim/tick/state_hash.hpp"

namespace verdantia::sim {
namespace {

// Four nodes in a strip, each state array filled with a value of its own.
SurfaceGraph strip() {
    TriangleMesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    mesh.normals.assign(4, {0, 1, 0});
    mesh.colors.assign(4, {0, 0, 0, 1});
    mesh.indices = {0, 2, 1, 1, 2, 3};
    SurfaceGraph g;
    EXPECT_TRUE(g.init_from_mesh(mesh));
    float v = 1.0f;
    SurfaceState::for_each_array(g, [&v](const auto&, auto& array) {
        using T = typename std::decay_t<decltype(array)>::value_type;
        for (auto& x : array) x = T(v);
        v += 1.0f;
    });
    return g;
}

TEST(TickState, TheTickCopiesWhatItComputesOrReadsAndWritesBackOnlyWhatItComputes) {
    SurfaceGraph g = strip();
    SurfaceState copy = take_tick_state(g, 3);
    // Computed arrays of the safe count are cut to the count; the others come whole.
    EXPECT_EQ(copy.water.size(), 3u);
    EXPECT_EQ(copy.flow_vectors.size(), 3u);
    EXPECT_EQ(copy.flow_rate.size(), 4u);
    EXPECT_EQ(copy.is_spring.size(), 3u);
    // Arrays the tick neither computes nor reads are not copied.
    EXPECT_TRUE(copy.sand.empty());
    EXPECT_TRUE(copy.cracks.empty());

    const SurfaceGraph before = g;
    SurfaceState::for_each_array(copy, [](const auto&, auto& array) {
        using T = typename std::decay_t<decltype(array)>::value_type;
        for (auto& x : array) x = T(100.0f);
    });
    write_back_tick_state(g, std::move(copy));
    EXPECT_EQ(g.water, std::vector<float>(3, 100.0f));
    EXPECT_EQ(g.moisture, std::vector<float>(4, 100.0f));
    EXPECT_EQ(g.waterfall_target_pos, std::vector<glm::vec3>(3, glm::vec3(100.0f)));
    // The springs are read, never written back (a spring placed during a tick stands), and what the
    // tick never copied keeps its values.
    EXPECT_EQ(g.is_spring, before.is_spring);
    EXPECT_EQ(g.sand, before.sand);
    EXPECT_EQ(g.cracks, before.cracks);
}

TEST(TickState, AnArrayTheTickLeftEmptyIsNotWrittenBack) {
    SurfaceGraph g = strip();
    SurfaceState copy = take_tick_state(g, 4);
    copy.moss.clear();
    copy.water.assign(4, 9.0f);
    const std::vector<float> moss = g.moss;
    write_back_tick_state(g, std::move(copy));
    EXPECT_EQ(g.moss, moss);
    EXPECT_EQ(g.water, std::vector<float>(4, 9.0f));
}

TEST(TickPayload, OnlyTheNewestOfEachPartIsKept) {
    TickPayload pending;
    TickPayload first;
    first.water = WaterRenderData{};
    first.water->waterfalls.count = 1;
    first.lakes = LakeRenderData{};
    first.lakes->lake_count = 2;
    pending.merge_newer(std::move(first));
    TickPayload second;
    second.water = WaterRenderData{};
    second.water->waterfalls.count = 5;
    pending.merge_newer(std::move(second));
    ASSERT_TRUE(pending.water && pending.lakes);
    EXPECT_EQ(pending.water->waterfalls.count, 5);
    EXPECT_EQ(pending.lakes->lake_count, 2);  // the second tick made no lakes: the first one's stay
    EXPECT_FALSE(pending.moss);
    EXPECT_FALSE(pending.empty());
}

}  // namespace
}  // namespace verdantia::sim

namespace verdantia::sim {
namespace {

TEST(StateHash, EveryStateArrayAndTheGridCount) {
    SurfaceGraph g = strip();
    VoxelData grid(4, 4, 4);
    const uint64_t reference = hash_state(&grid, g);
    EXPECT_EQ(hash_state(&grid, g), reference);
    // A change of one value in any array, or of one voxel, changes the hash.
    SurfaceState::for_each_array(g, [&](const auto& row, auto& array) {
        SCOPED_TRACE(row.name);
        SurfaceGraph changed = g;
        auto& same_array = changed.*(row.member);
        using T = typename std::decay_t<decltype(array)>::value_type;
        same_array[1] = same_array[1] + T(1.0f);
        EXPECT_NE(hash_state(&grid, changed), reference);
    });
    VoxelData carved = grid;
    carved.set_density(1, 1, 1, 0.5f);
    EXPECT_NE(hash_grid(carved), hash_grid(grid));
    EXPECT_NE(hash_state(&carved, g), reference);
    // The humidity channel is scratch: it does not count.
    VoxelData humid = grid;
    humid.humidity[5] = 200;
    EXPECT_EQ(hash_grid(humid), hash_grid(grid));
}

}  // namespace
}  // namespace verdantia::sim
