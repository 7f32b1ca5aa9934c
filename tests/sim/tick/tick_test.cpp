#include "sim/tick/tick.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "sim/tick/diorama_tick.hpp"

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
    first.water->waterfall_count = 1;
    first.lakes = LakeArrays{};
    first.lakes->lake_count = 2;
    pending.merge_newer(std::move(first));
    TickPayload second;
    second.water = WaterRenderData{};
    second.water->waterfall_count = 5;
    pending.merge_newer(std::move(second));
    ASSERT_TRUE(pending.water && pending.lakes);
    EXPECT_EQ(pending.water->waterfall_count, 5);
    EXPECT_EQ(pending.lakes->lake_count, 2);  // the second tick made no lakes: the first one's stay
    EXPECT_FALSE(pending.moss);
    EXPECT_FALSE(pending.empty());
}

}  // namespace
}  // namespace verdantia::sim


namespace verdantia::sim {
namespace {

// A ramp of 2 × 6 nodes falling along x, with a spring at its top.
TEST(DioramaTick, WaterThenMossFillTheStateAndTheRenderData) {
    TriangleMesh mesh;
    for (int x = 0; x < 6; ++x)
        for (int z = 0; z < 2; ++z) mesh.positions.push_back({x * 0.3f, 3.0f - x * 0.2f, z * 0.3f});
    mesh.normals.assign(mesh.positions.size(), glm::normalize(glm::vec3(0.55f, 0.83f, 0.0f)));
    mesh.colors.assign(mesh.positions.size(), {0, 0, 0, 1});
    for (uint32_t x = 0; x + 1 < 6; ++x) {
        const uint32_t a = x * 2, b = a + 1, c = a + 2, d = a + 3;
        mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
    }
    SurfaceGraph g;
    ASSERT_TRUE(g.init_from_mesh(mesh));
    g.is_spring[0] = 1;
    const int count = g.get_safe_node_count();

    DioramaTick tick;
    TickInputs inputs;
    inputs.ambient_humidity = 0.5f;
    const TickResult r = tick.run(g, count, inputs, take_tick_state(g, count));
    ASSERT_EQ(r.state.flow_rate.size(), static_cast<size_t>(count));
    EXPECT_GT(r.state.flow_rate[0], 0.5f);
    EXPECT_GT(r.state.flow_rate[10], 0.0f) << "the stream runs down the ramp";
    EXPECT_GE(r.state.water[0], r.state.flow_rate[0] * 255.0f - 1e-3f);
    // The ambient humidity of the snapshot reaches the air over dry stone.
    EXPECT_NEAR(r.state.air_humidity[11], 127.0f / 255.0f, 0.01f);
    ASSERT_TRUE(r.payload.water && r.payload.lakes && r.payload.debug);
    EXPECT_EQ(r.payload.water->water_bytes.size(), WaterRenderData::WATER_TEX_BYTES);
    EXPECT_GT(r.payload.water->water_bytes[0], 0) << "the spring's texel carries its flow";
    EXPECT_EQ(r.payload.lakes->lake_count, 0);
    EXPECT_FALSE(r.payload.debug->debug_flow_types.empty());
    // The moss tick ran on the water's results: its buffers come with the tick (none grown yet).
    ASSERT_TRUE(r.payload.moss);
    EXPECT_EQ(r.payload.moss->total_count(), 0);
    EXPECT_EQ(r.state.moss.size(), static_cast<size_t>(count));
    // What the tick never computes stays out of the result, so the write-back leaves it alone.
    EXPECT_TRUE(r.state.sand.empty());
}

}  // namespace
}  // namespace verdantia::sim
