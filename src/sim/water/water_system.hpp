#pragma once
// The whole water state of the diorama, once per simulation tick: streams, waterfalls, lakes and their
// levels, the moisture of the stone and the humidity of the air. Water is not carried from tick to tick:
// every tick recomputes the flow from the springs and the lakes' overflow, so streams start and stop
// within one tick. Only the lake levels (the lake memory, kept here) and the moisture (handed in as the
// previous tick's) carry memory.
//
// A WaterSystem belongs to the simulation thread: `tick` reads only its arguments and the lake memory,
// and hands every result out by value, so the caller can publish them under its own lock.

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <span>
#include <vector>

#include "sim/water/water_basin_solver.hpp"
#include "sim/water/water_debug_vectors.hpp"
#include "sim/water/water_graph_view.hpp"
#include "sim/water/water_render_data.hpp"

namespace verdantia::sim {

class VoxelData;

/// The inputs of one tick, snapshot when it starts; the main thread may change its own copies meanwhile.
struct WaterInputs {
    /// The current grid, read for lake shores; held so that it outlives the tick even if a new rock is
    /// installed meanwhile. Never written (the air field comes back in WaterTickResult::humidity). May be
    /// null: shores are then found without rock tests and the air without the grid.
    std::shared_ptr<const VoxelData> voxel_data;
    float voxel_scale = 0.25f;
    /// Humidity of the open air, 0..1 (the controller clamps it to 0.05..0.95).
    float ambient_humidity = 0.35f;
    /// A real floor's height in the rock's local frame; below −900 means no floor.
    float floor_level_local_y = -999.0f;
};

/// The per-node state the tick reads (index = node index).
struct WaterNodeState {
    std::span<const int32_t> is_spring;    // > 0 marks a spring; at least `count` entries
    std::span<const float> sunlight;       // 0..1, as the last moss tick left it
    std::span<const float> moss;           // 0..255; counts as no moss unless it has `count` entries
    std::span<const float> prev_moisture;  // last tick's moisture; none unless it has `count` entries
};

/// Everything one tick produces. Per-node arrays have `count` entries.
struct WaterTickResult {
    std::vector<float> water;  // max(flow × 255, moisture × 220): the graph's `water`; above 255 where streams join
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
    float lowest_rock_y = 999.0f;

    // The render payload, to be published together.
    WaterRenderData render;  // waterfall and splash instances, water texture bytes
    LakeArrays lakes;
    WaterDebugVectors debug;
    /// The air field over the voxel grid (its humidity channel's layout); empty without a grid.
    std::vector<uint8_t> humidity;
};

class WaterSystem {
public:
    static constexpr int WATER_TEX_SIZE = WaterRenderData::WATER_TEX_SIZE;

    /// One water tick over `graph`'s nodes (at most as many as it has positions and normals). Throws
    /// nothing; an empty graph gives empty arrays, a blank texture and no instances.
    [[nodiscard]] WaterTickResult tick(const WaterGraphView& graph, const WaterNodeState& state,
                                       const WaterInputs& inputs);

    /// Basin key → remembered level. Filled and emptied by the ticks; nothing else clears it.
    LakeMemory lake_smooth_levels;
    /// Lake surfaces built by the last tick.
    int current_lake_count = 0;
};

}  // namespace verdantia::sim
