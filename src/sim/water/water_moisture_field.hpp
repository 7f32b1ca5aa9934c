#pragma once
// Two per-node fields of each water tick: the moisture of the stone and the humidity of the air at it.
// Moisture comes from running and standing water, from moss, from the spray around waterfalls and from
// dew in humid, shaded crevices, and creeps a few edges outward by capillarity (faster through moss and
// crevices); it rises over a few ticks and dries slowly. Air humidity is the ambient humidity raised by
// mist around waterfalls, over lakes, streams and thick moss, computed afresh every tick in a 3D field of
// bytes laid out like the voxel grid's humidity channel and read back at each node. The field is the
// solver's own scratch: it is made once for the grid's size, and each tick clears only the cells the
// last one raised.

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
    /// Last tick's; used only with `count` entries. May be the very array the moisture is written to.
    std::span<const float> prev_moisture;
    float ambient_humidity = 0.35f;
    /// The grid whose shape the air field takes (only its size is read); none computes the air without it.
    const VoxelData* voxel_data = nullptr;
    float voxel_scale = 0.25f;
    std::span<const Basin> basins;  // with this tick's levels
    /// Ticks this one stands for (a catch-up's coarse tick): the memory wets and dries as that many
    /// ticks would. 1 is an ordinary tick.
    float time_steps = 1.0f;
};

struct MoistureResult {
    std::vector<float> moisture;      // 0..1, one per node
    std::vector<float> air_humidity;  // 0..1, one per node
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

    /// Both fields of one tick into `moisture` and `air_humidity` (each at least `count` entries, every
    /// entry below the count overwritten). Nothing is written to the grid.
    void solve(const WaterGraphView& graph, const MoistureInputs& in, std::span<float> moisture,
               std::span<float> air_humidity);

    /// The same by a fresh solver into arrays of its own.
    [[nodiscard]] static MoistureResult solve_moisture_fields(const WaterGraphView& graph, const MoistureInputs& in);

private:
    // A cloud cell over a landing point: its offset in cells and how much it raises the air.
    struct CloudCell {
        glm::ivec3 offset;
        int amount;
    };

    // Scratch of every tick, kept for its capacity.
    std::vector<float> now_;  // this tick's moisture before the memory of the last
    std::vector<int32_t> hop_, frontier_, near_;
    // The air field: per cell the most that a stamp of this tick raised it to (0: not raised), one byte
    // per voxel of the grid (index x + width × (y + height × z)); `raised_` lists the cells not at 0.
    std::vector<uint8_t> air_;
    std::vector<int32_t> raised_;
    // The cloud's cells for `cloud_scale_`, made once.
    std::vector<CloudCell> cloud_;
    float cloud_scale_ = 0.0f;
};

}  // namespace verdantia::sim
