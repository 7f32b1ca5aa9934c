#pragma once
// The hollows of the rock that can hold water (basins), the per-tick water level of each, the overflow
// into its spillway, the pool values of the nodes under water, and the flat lake surfaces. A basin is
// found anew every tick from the graph's shape; the lake memory (basin key → level, kept by WaterSystem)
// is what makes a lake persist and rise or fall gradually.

#include <algorithm>
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <span>
#include <vector>

#include "sim/water/water_flow_topology.hpp"
#include "sim/water/water_graph_view.hpp"

namespace verdantia::sim {

class VoxelData;

/// Basin key → remembered water level (rock local y).
using LakeMemory = std::map<int32_t, float>;

/// One basin of one tick. Heights are rock-local y, scene units.
struct Basin {
    int32_t pit_idx = -1;              // the lowest node of the hollow
    std::vector<int32_t> basin_nodes;  // in the order the flood took them, the rim node last
    int32_t spillway_node = -1;        // just beyond the rim, outside the basin
    float spillway_y = 0.0f;           // the spill level: the rim node's height
    float min_y = 0.0f;                // the pit's height
    float rim_height = 0.0f;           // spillway_y − min_y
    int32_t basin_key = 0;             // identity from tick to tick: Kx × 10000 + Kz
    float water_y = 0.0f;              // the water level
    float sum_x = 0.0f, sum_z = 0.0f;
    float b_size = 0.0f;  // node count
    float min_x = 0.0f, max_x = 0.0f, min_z = 0.0f, max_z = 0.0f;
    glm::vec3 center_pt{0.0f};  // mean x, level at detection, mean z
    float shore_radius = 0.0f;  // reach of the lake surface from its centre

    /// A lake: the level stands more than LAKE_MIN_DEPTH above the pit.
    [[nodiscard]] bool holds_lake() const;
};

/// The lake surfaces as one triangle list: per lake its centre, then its 36 shore points.
struct LakeArrays {
    int32_t lake_count = 0;
    std::vector<glm::vec3> lake_vertices;
    std::vector<glm::vec3> lake_normals;  // (0, 1, 0)
    std::vector<glm::vec2> lake_uvs;      // (x, z) of the vertex
    std::vector<glm::vec4> lake_colors;   // alpha 1 at a centre, 0.2 at a shore point
    std::vector<int32_t> lake_indices;    // counter-clockwise seen from above
};

/// The pool values of one tick, one entry per node: views of the caller's arrays.
struct PoolArrays {
    std::span<int32_t> is_pool;
    std::span<float> pool_depth;
    std::span<uint8_t> is_submerged_deep;
};

/// Pool values with arrays of their own.
struct PoolResult {
    std::vector<int32_t> is_pool;
    std::vector<float> pool_depth;
    std::vector<uint8_t> is_submerged_deep;

    explicit PoolResult(int count = 0)
        : is_pool(std::max(count, 0)), pool_depth(std::max(count, 0)), is_submerged_deep(std::max(count, 0)) {}
    [[nodiscard]] PoolArrays arrays() { return {is_pool, pool_depth, is_submerged_deep}; }
};

/// The storage of the basin search, kept from tick to tick for its capacity.
struct BasinSearch {
    struct FrontierEntry {
        float height;
        uint32_t order;  // when it joined
        int32_t node;
    };
    std::vector<int32_t> down, pit, path, flood;  // down: each node's step of the descent, or −1
    std::vector<float> height;  // each node's y, packed
    std::vector<uint8_t> taken, flooded;
    std::vector<uint32_t> joined;         // flood id + 1 that the node joined last
    std::vector<FrontierEntry> frontier;  // a heap: lowest first, then the earliest
};

class WaterBasinSolver {
public:
    static constexpr float MIN_PIT_HEIGHT = 0.35f;  // above the lowest rock
    static constexpr float MIN_PIT_NY = 0.2f;
    static constexpr float DESCENT_STEP = 0.002f;
    static constexpr float SPILL_DROP = 0.01f;
    static constexpr float FLOOD_CEILING = 0.9f;  // above the pit
    static constexpr float MIN_RIM_HEIGHT = 0.055f;
    static constexpr int MIN_BASIN_NODES = 6;
    static constexpr float MAX_SHORE_RADIUS = 2.5f;
    static constexpr float LAKE_MIN_DEPTH = 0.025f;  // level above the pit that makes a lake
    static constexpr float FED_MIN_INFLOW = 0.02f;
    static constexpr float FULL_LEVEL_SHARE = 0.98f;  // of the rim height
    static constexpr float DRAIN_PER_TICK = 0.0008f;
    static constexpr float FED_APPROACH = 0.4f;
    static constexpr float UNFED_APPROACH = 0.05f;
    static constexpr float SPILL_MARGIN = 0.025f;
    static constexpr float OVERFLOW_SHARE = 0.9f;
    static constexpr float DEEP_POOL = 0.035f;
    static constexpr float SUBMERGED_MIN_LEVEL = 0.02f;  // level above the pit that submerges nodes
    static constexpr float SUBMERGED_MARGIN = 0.015f;    // nodes this far above the level count as under
    static constexpr int SHORE_RAYS = 36;
    static constexpr float SHORE_STEP = 0.04f;

    /// The basins of this tick, in order of detection. Each starts at the level `memory` holds for its
    /// key, but no higher than its spill level, or at its pit height. Reads `memory`, never changes it.
    [[nodiscard]] static std::vector<Basin> detect_basins(const WaterGraphView& graph, float lowest_rock_y,
                                                          const LakeMemory& memory);
    /// The same into `basins` (replaced; the storage of its records is reused), searching in `search`.
    static void detect_basins(const WaterGraphView& graph, float lowest_rock_y, const LakeMemory& memory,
                              std::vector<Basin>& basins, BasinSearch& search);

    /// Node → index of the last basin (in list order) that holds it, into `map` (replaced, `count` entries).
    static void membership_map(std::span<const Basin> basins, int count, BasinIndexMap& map);
    /// Node → index of the last basin whose level stands more than SUBMERGED_MIN_LEVEL above its pit and
    /// under whose level + SUBMERGED_MARGIN the node lies, into `map` (replaced, `count` entries).
    static void submerged_map(std::span<const Basin> basins, const WaterGraphView& graph, BasinIndexMap& map);

    /// One tick of the level rule: moves each basin's level toward its target for `inflows` (basin index →
    /// flow of the first flow pass), stores it in `memory` or forgets a dry basin's key, and returns the
    /// overflow of the basins that spill: spillway node → flow.
    static std::map<int32_t, float> update_levels(std::vector<Basin>& basins, const std::map<int32_t, float>& inflows,
                                                  LakeMemory& memory);

    /// The pool rule: the pool values of the nodes under the lakes (the last lake wins where several
    /// hold a node) into `pools` (every entry below the count overwritten), and on those nodes the flow
    /// rate, flow vector, lip flag, drop and target of `flow` cleared (as far as its arrays reach).
    static void apply_pools(std::span<const Basin> basins, const WaterGraphView& graph, PoolArrays pools,
                            FlowArrays flow);

    /// The lake surfaces of the basins that hold lakes. A shore point is the first sample along its ray
    /// inside rock (a solid voxel of `voxel_data`), or the ray's last sample; without a grid, the last.
    [[nodiscard]] static LakeArrays build_lake_mesh(std::span<const Basin> basins, const VoxelData* voxel_data,
                                                    float voxel_scale);
};

}  // namespace verdantia::sim
