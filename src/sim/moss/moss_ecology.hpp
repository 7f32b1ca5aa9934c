#pragma once
// The life cycle of the three moss species on the surface graph, one tick per simulation tick, right
// after the water tick and on its results: bare damp stone germinates by chance where a niche applies,
// moss grows where its species suits the spot, spreads to suitable neighbours once established, displaces
// a weaker species only by a clear margin, and dies back where it is too dry, scoured, unsuited or
// drowned. Every third tick it also recomputes each node's sunlight, with the rock's own shadow.
//
// The tick is a function of its inputs, the ecology's tick counter and its random stream: it takes views
// of the graph's fixed arrays and of the water's results, one copy of the sun direction and of the
// tuning, and changes the moss state arrays in place (views of the caller's copy of the graph's state),
// returning the three instance buffers. It holds no lock; the caller copies its inputs under `sim_mutex`
// and writes the result back there.

#include <cstdint>
#include <glm/vec3.hpp>
#include <optional>
#include <span>
#include <vector>

#include "sim/core/random_stream.hpp"
#include "sim/moss/moss_config.hpp"
#include "sim/moss/moss_instance_buffers.hpp"
#include "sim/noise/gradient_noise.hpp"
#include "sim/terrain/neighbour_lists.hpp"

namespace verdantia::sim {

class VoxelData;

/// The moss arrays of the graph that a tick changes, one entry per node: views of the caller's arrays.
struct MossArrays {
    std::span<float> moss;         // mass 0..255
    std::span<int32_t> moss_type;  // 0 none, 100, 150 or 200
    std::span<float> sunlight;     // 0..1
};

/// The same arrays, owned.
struct MossState {
    std::vector<float> moss;
    std::vector<int32_t> moss_type;
    std::vector<float> sunlight;
};

/// Everything a tick reads besides the state. Spans observe the caller's arrays for the tick's length.
struct MossTickInput {
    int count = 0;  // nodes to simulate: the graph's safe count when the tick's copies were taken

    // The graph's fixed arrays, rock local space; at least `count` entries each.
    std::span<const glm::vec3> positions;
    std::span<const glm::vec3> normals;     // unit, out of the rock
    const NeighbourLists* edges = nullptr;  // at least `count` lists
    std::span<const float> crevice;         // 0..1

    // This tick's water results. `water` (0..255) stands in for a missing flow rate (water / 255) and
    // moisture (water / 120, clamped) of a node itself; any of the others may be empty.
    std::span<const float> water;
    std::span<const float> flow_rate;              // spring units
    std::span<const float> moisture;               // 0..1
    std::span<const float> air_humidity;         // 0..1; `fallback_air_humidity` unless it has `count` entries
    std::span<const uint8_t> is_submerged_deep;  // 1 where the pool depth is at least 0.035
    /// The air humidity of a node or neighbour where `air_humidity` gives none: the open air's.
    float fallback_air_humidity = 0.35f;

    /// Unit vector from the rock toward the sun, sampled once for the tick; straight up without a sun.
    glm::vec3 sun_direction{0.0f, 1.0f, 0.0f};
    /// The tuning, copied at the tick's start.
    MossConfig config;
    /// The voxel grid that shades the rock; nothing is occluded without one. Must not change during
    /// the tick (the grid is replaced whole, never edited in place).
    const VoxelData* voxel_data = nullptr;
    float voxel_scale = 0.25f;
    /// Mobile platforms draw fewer tufts per node.
    bool mobile = false;
    /// Ticks this one stands for (a catch-up's coarse tick; 1 ordinarily): a chance of germinating or
    /// spreading becomes that of any of so many ticks, 1 − (1 − p)^steps. The rates of growth and loss come
    /// scaled in `config` (`MossConfig::for_coarse_step`).
    float time_steps = 1.0f;
    /// False skips the instance buffers (a catch-up tick whose moss is not shown): the tick returns empty
    /// ones.
    bool build_buffers = true;
};

struct MossTickResult {
    MossState state;
    MossInstanceBuffers buffers;
    bool ran = false;  // false when the input was inconsistent; the state is then returned unchanged
};

class MossEcology {
public:
    /// Pool depth from which a node counts as deep (set by the water tick in `is_submerged_deep`).
    static constexpr float DEEP_POOL_DEPTH = 0.035f;

    /// Draws the growth noise's seed from `random`, which the ecology keeps for its ticks.
    explicit MossEcology(RandomStream random);
    /// An ecology on the moss stream of the current run seed.
    MossEcology();

    /// One tick on `state`, in place, returning the instance buffers of its result. Returns none and
    /// leaves the state and the tick counter as they were when any fixed array, the neighbour lists or a
    /// state array has fewer than `count` entries, or `count` is not positive. Single-threaded in its
    /// life cycle (nodes in index order, one random stream), so its result does not depend on the number
    /// of worker threads; the sunlight refresh runs in parallel per node.
    [[nodiscard]] std::optional<MossInstanceBuffers> tick_in_place(const MossTickInput& in, MossArrays state);
    /// The same tick on arrays moved in and handed back in the result.
    [[nodiscard]] MossTickResult tick(const MossTickInput& in, MossState state);

    /// Suitability of a species at a spot, −1..1; `air_humidity` 0.2 when not known.
    [[nodiscard]] static float _get_species_suitability(int32_t species, float sunlight, float moisture,
                                                        float flow_rate, float crevice, bool deep, float normal_y,
                                                        float air_humidity = 0.2f);
    /// Whether rock blocks the sun for a node: a march of 13 samples, two voxels apart, from 1.5 voxels
    /// out along the normal toward the sun; it ends unoccluded at the grid's edge. Never without a grid.
    [[nodiscard]] static bool _is_sun_occluded(const VoxelData* voxel_data, float voxel_scale,
                                               const glm::vec3& position, const glm::vec3& normal,
                                               const glm::vec3& sun_direction);

    /// Loss of mass per tick of a node dying back (before `dieback_rate_mult`), never negative.
    [[nodiscard]] static float _dieback_loss(bool scoured, float moisture, float sunlight, float suitability);

    /// Ticks run; grows by one at the start of every tick that runs.
    int64_t tick_counter = 0;
    /// Patchiness of germination, sampled at 0.8 × a node's position; only consulted when
    /// `permissive_niches` is off.
    GradientNoise growth_noise;

private:
    RandomStream random_;
    std::vector<float> start_mass_;  // scratch of every tick, kept for its capacity
    std::vector<int16_t> column_top_;  // scratch of the sunlight refresh: each grid column's highest rock
};

}  // namespace verdantia::sim
