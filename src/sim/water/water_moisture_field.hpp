#pragma once
// Two per-node fields of each water tick: the moisture of the stone and the humidity of the air at it.
// Moisture comes from running and standing water, from moss, from the spray around waterfalls and from
// dew in humid, shaded crevices, and creeps a few edges outward by capillarity (faster through moss and
// crevices); it rises over a few ticks and dries slowly. Air humidity is the ambient humidity raised by
// mist around waterfalls, over lakes, streams and thick moss, computed afresh every tick in a 3D field of
// bytes laid out like the voxel grid's humidity channel and read back at each node.

#include <cstdint>
#include <glm/vec3.hpp>
#include <span>
#include <vector>

#include "sim/water/water_basin_solver.hpp"
#include "sim/water/water_graph_view.hpp"

namespace verdantia::sim {

class VoxelData;

struct MoistureInputs {
    std::span<const float> flow_rate;                 // this tick's, `count` entries
    std::span<const int32_t> is_pool;                 // this tick's, `count` entries
    std::span<const int32_t> is_waterfall_lip;        // `count` entries
    std::span<const glm::vec3> waterfall_target_pos;  // `count` entries
    std::span<const float> moss;                      // 0..255; used only with `count` entries
    std::span<const float> sunlight;                  // 0..1; 0.5 where it has not `count` entries
    std::span<const float> prev_moisture;             // last tick's; used only with `count` entries
    float ambient_humidity = 0.35f;
    /// The grid whose shape the air field takes (only its size is read); none computes the air without it.
    const VoxelData* voxel_data = nullptr;
    float voxel_scale = 0.25f;
    std::span<const Basin> basins;  // with this tick's levels
};

struct MoistureResult {
    std::vector<float> moisture;      // 0..1, one per node
    std::vector<float> air_humidity;  // 0..1, one per node
    /// The 3D air field, one byte per voxel of `voxel_data` (index x + width × (y + height × z)),
    /// humidity × 255; empty without a grid. The tick hands it out; nothing writes the grid itself.
    std::vector<uint8_t> humidity;
};

class WaterMoistureField {
public:
    static constexpr int CAPILLARY_MAX_HOPS = 4;
    static constexpr float CAPILLARY_FALLOFF = 0.65f;
    static constexpr float CAPILLARY_MAX_EDGE = 0.42f;
    static constexpr float CAPILLARY_MIN_MOISTURE = 0.06f;
    static constexpr float SOURCE_MIN_FLOW = 0.05f;  // also the least flow of an active lip
    static constexpr float SPRAY_RADIUS = 1.6f;
    static constexpr float STREAM_MIST_MIN_FLOW = 0.08f;
    static constexpr float DEW_MIN_AIR = 0.35f;
    static constexpr float DEW_MAX_MOISTURE = 0.65f;

    [[nodiscard]] static MoistureResult solve_moisture_fields(const WaterGraphView& graph, const MoistureInputs& in);
};

}  // namespace verdantia::sim
