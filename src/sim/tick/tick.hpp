#pragma once
// The contract of one simulation tick. At its start the loop takes, under the simulation lock, one
// `TickInputs` snapshot and a private copy of the state arrays the tick computes (`take_tick_state`);
// the tick then runs without the lock on those values and returns a `TickResult`: the new state arrays
// and the render data for the frame. The loop writes the state back and publishes the render data in
// one critical section, or drops both when the graph was replaced meanwhile. Nothing is written into a
// result after it is returned, so the frame can take the render data by value.

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "sim/moss/moss_config.hpp"
#include "sim/moss/moss_instance_buffers.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/terrain/voxel_data.hpp"
#include "sim/water/water_basin_solver.hpp"
#include "sim/water/water_debug_vectors.hpp"
#include "sim/water/water_render_data.hpp"

namespace verdantia::sim {

/// What a tick reads besides the graph: one consistent copy, taken at the tick's start.
struct TickInputs {
    /// The grid the tick may read (lake shores, air cells). Grids are never changed once installed: an
    /// edit builds a new grid and installs it whole, so this one stays as it was for the whole tick.
    std::shared_ptr<const VoxelData> grid;
    float voxel_scale = 0.25f;
    /// Unit vector from the rock toward the sun (the opposite of the way its light shines), in the
    /// rock's space, sampled at one moment; straight up without a sun.
    glm::vec3 sun_direction{0.0f, 1.0f, 0.0f};
    /// Humidity of the open air, 0.05 to 0.95.
    float ambient_humidity = 0.35f;
    /// Height of a real floor in the rock's local frame; below −900 there is none.
    float floor_level_local_y = -999.0f;
    /// The moss's tuning as it stood when the tick began.
    MossConfig moss_config;
    /// Phones and tablets draw fewer moss tufts a node.
    bool mobile = false;
    /// Ticks completed before this one: a clock for per-tick random draws that does not depend on
    /// which thread runs the tick.
    int64_t tick_index = 0;
    /// When set, the lake memory the water starts this tick from (a resumed garden's); otherwise it keeps
    /// its own from the tick before.
    std::optional<LakeMemory> lake_memory;
    /// Ticks this one stands for: 1 ordinarily; a catch-up's coarse tick grows the moss and wets and
    /// dries the stone as that many ticks would (`MossConfig::for_coarse_step`, the moisture's memory).
    int64_t growth_step = 1;
    /// False: the moss's instance buffers are neither built nor published (a catch-up tick between the
    /// ones that show the growth); the screen keeps the last ones.
    bool show_moss = true;
};

/// Render data of a tick; a part is absent when the tick made none of it. The water's parts are as the
/// water system makes them: waterfall and splash instances with the water texture's bytes, the lake
/// surfaces as one mesh, the debug markers; the moss's the instances of its three species.
struct TickPayload {
    std::optional<WaterRenderData> water;
    std::optional<LakeArrays> lakes;
    std::optional<MossInstanceBuffers> moss;
    std::optional<WaterDebugVectors> debug;

    [[nodiscard]] bool empty() const { return !water && !lakes && !moss && !debug; }
    /// Takes the parts that `newer` has over this one's: only the newest data of each part is shown.
    void merge_newer(TickPayload&& newer);
};

struct TickResult {
    /// The arrays marked TICK_WRITES, each `count` entries long (or as long as the graph's array when it
    /// is not part of the safe count); arrays left empty are not written back.
    SurfaceState state;
    TickPayload payload;
    /// The water's lake memory after the tick (basin key → level; a handful of entries), so that the
    /// garden can be saved without reaching into the simulation thread's solvers.
    LakeMemory lake_memory = {};
};

/// Copies of the arrays a tick computes or reads (TICK_WRITES and TICK_READS), from the graph's first
/// `count` nodes for safe-count arrays and whole for the others. Hold the simulation lock.
[[nodiscard]] SurfaceState take_tick_state(const SurfaceGraph& graph, int count);

/// Replaces the graph's TICK_WRITES arrays by the non-empty ones of `state`. Hold the simulation lock.
void write_back_tick_state(SurfaceGraph& graph, SurfaceState&& state);

}  // namespace verdantia::sim
