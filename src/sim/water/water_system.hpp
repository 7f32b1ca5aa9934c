#pragma once
// The whole water state of the diorama, once per simulation tick: streams, waterfalls, lakes and their
// levels, the moisture of the stone and the humidity of the air. Water is not carried from tick to tick:
// every tick recomputes the flow from the springs and the lakes' overflow, so streams start and stop
// within one tick. Only the lake levels (the lake memory, kept here) and the moisture (handed in as the
// previous tick's) carry memory.
//
// A WaterSystem belongs to the simulation thread. `tick_in_place` writes the per-node results into the
// caller's arrays (the tick's own copy of the graph's state) and hands the render payload out by value, so
// the caller can publish it under its own lock; the solvers' scratch stays here from tick to tick, so a
// warmed-up tick allocates nothing but its payload.

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <span>
#include <vector>

#include "sim/water/water_basin_solver.hpp"
#include "sim/water/water_debug_vectors.hpp"
#include "sim/water/water_flow_topology.hpp"
#include "sim/water/water_graph_view.hpp"
#include "sim/water/water_moisture_field.hpp"
#include "sim/water/water_render_data.hpp"

namespace verdantia::sim {

class VoxelData;

/// The inputs of one tick, snapshot when it starts; the main thread may change its own copies meanwhile.
struct WaterInputs {
    /// The current grid, read for lake shores and for the shape of the air field; held so that it
    /// outlives the tick even if a new rock is installed meanwhile. Never written. May be null: shores are
    /// then found without rock tests and the air without the grid.
    std::shared_ptr<const VoxelData> voxel_data;
    float voxel_scale = 0.25f;
    /// Humidity of the open air, 0..1 (the controller clamps it to 0.05..0.95).
    float ambient_humidity = 0.35f;
    /// A real floor's height in the rock's local frame; below −900 means no floor.
    float floor_level_local_y = -999.0f;
    /// Ticks this one stands for (a catch-up's coarse tick; 1 ordinarily): the stone's moisture wets and
    /// dries as that many would.
    float time_steps = 1.0f;
};

/// The per-node state the tick reads (index = node index).
struct WaterNodeState {
    std::span<const int32_t> is_spring;    // > 0 marks a spring; at least `count` entries
    std::span<const float> sunlight;       // 0..1, as the last moss tick left it
    std::span<const float> moss;           // 0..255; counts as no moss unless it has `count` entries
    /// Last tick's moisture; none unless it has `count` entries. May be the array the new moisture is
    /// written to.
    std::span<const float> prev_moisture;
};

/// The per-node arrays a tick writes: views of the caller's arrays, each with at least the tick's node
/// count of entries, every one of which below that count is overwritten.
struct WaterTickArrays {
    std::span<float> water;  // max(flow × 255, moisture × 220): the graph's `water`; above 255 where streams join
    std::span<float> flow_rate;
    std::span<float> moisture;
    std::span<float> air_humidity;
    std::span<float> pool_depth;
    std::span<int32_t> is_pool;
    std::span<int32_t> is_waterfall_lip;
    std::span<float> waterfall_drop_dist;
    std::span<glm::vec3> waterfall_target_pos;
    std::span<glm::vec3> flow_vectors;
};

/// The render payload of a tick, to be published together, and the lowest node height.
struct WaterTickFrame {
    WaterRenderData render;  // waterfall and splash instances, water texture bytes
    LakeArrays lakes;
    WaterDebugVectors debug;
    float lowest_rock_y = 999.0f;
};

/// Everything one tick produces, with arrays of its own. Per-node arrays have `count` entries.
struct WaterTickResult : WaterTickFrame {
    std::vector<float> water;
    std::vector<float> flow_rate;
    std::vector<float> moisture;
    std::vector<float> air_humidity;
    std::vector<float> pool_depth;
    std::vector<int32_t> is_pool;
    std::vector<int32_t> is_waterfall_lip;
    std::vector<float> waterfall_drop_dist;
    std::vector<glm::vec3> waterfall_target_pos;
    std::vector<glm::vec3> flow_vectors;
    std::vector<uint8_t> is_submerged_deep;  // pool depth >= 0.035
};

class WaterSystem {
public:
    static constexpr int WATER_TEX_SIZE = WaterRenderData::WATER_TEX_SIZE;

    /// Nodes a tick over `graph` processes: its count, at most as many as it has positions and normals.
    [[nodiscard]] static int node_count(const WaterGraphView& graph);

    /// One water tick over `graph`'s nodes into `out`. Throws nothing; an empty graph writes nothing and
    /// gives a blank texture and no instances.
    [[nodiscard]] WaterTickFrame tick_in_place(const WaterGraphView& graph, const WaterNodeState& state,
                                               WaterTickArrays out, const WaterInputs& inputs);
    /// The deep flags of the last tick (pool depth >= 0.035), one per node; valid until the next tick.
    [[nodiscard]] std::span<const uint8_t> is_submerged_deep() const { return deep_; }

    /// The same tick into arrays of its own.
    [[nodiscard]] WaterTickResult tick(const WaterGraphView& graph, const WaterNodeState& state,
                                       const WaterInputs& inputs);

    /// Basin key → remembered level. Filled and emptied by the ticks; nothing else clears it.
    LakeMemory lake_smooth_levels;
    /// Lake surfaces built by the last tick.
    int current_lake_count = 0;

private:
    // The stages' scratch, kept for its capacity.
    WaterFlowTopology topology_;
    FlowRouting routing_, overflow_routing_;
    FlowResult overflow_;  // the second flow pass, before it is merged
    BasinSearch search_;
    std::vector<Basin> basins_;
    BasinIndexMap members_, submerged_;
    std::vector<uint8_t> deep_;
    WaterMoistureField moisture_field_;
};

}  // namespace verdantia::sim
