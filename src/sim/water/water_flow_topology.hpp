#pragma once
// Routes water over the surface graph in one sweep from the highest wet node down to the lowest. Each
// node passes its water to the neighbour of steepest descent, so water gathers into streams; where the
// rock overhangs or drops away, the water leaves as a waterfall and lands on the highest suitable node
// below it, or on the floor. Water that runs into a lake or comes to rest in a hollow of a basin is
// counted as that basin's inflow. The sweep has no memory: its results depend only on its arguments; a
// topology keeps only the storage of its queue from sweep to sweep.

#include <cstdint>
#include <glm/vec3.hpp>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "sim/water/water_graph_view.hpp"

namespace verdantia::sim {

/// Node → basin index, dense: one entry per node, NO_BASIN where the node has none.
using BasinIndexMap = std::vector<int32_t>;
inline constexpr int32_t NO_BASIN = -1;

/// A sweep's per-node arrays, one entry per node (index = node index): views of the caller's arrays,
/// every entry of which below the node count a sweep overwrites.
struct FlowArrays {
    std::span<float> flow_rate;                 // spring units, >= 0 (throughput of the node)
    std::span<glm::vec3> flow_vectors;          // unit direction × flow rate; zero where nothing is routed
    std::span<int32_t> is_waterfall_lip;        // 1 at waterfall lips
    std::span<float> waterfall_drop_dist;       // fall height of each lip, scene units
    std::span<glm::vec3> waterfall_target_pos;  // landing point of each lip
};

/// Where a sweep's water went besides the arrays.
struct FlowRouting {
    /// Lips that land on a node not under water, with that node, in the order the lips fell.
    std::vector<std::pair<int32_t, int32_t>> waterfall_targets_node;
    /// Basin index → flow that entered the basin.
    std::map<int32_t, float> basin_inflows;
};

/// A sweep's results with arrays of their own.
struct FlowResult : FlowRouting {
    std::vector<float> flow_rate;
    std::vector<glm::vec3> flow_vectors;
    std::vector<int32_t> is_waterfall_lip;
    std::vector<float> waterfall_drop_dist;
    std::vector<glm::vec3> waterfall_target_pos;

    [[nodiscard]] FlowArrays arrays() {
        return {flow_rate, flow_vectors, is_waterfall_lip, waterfall_drop_dist, waterfall_target_pos};
    }
};

class WaterFlowTopology {
public:
    /// Normal y below which water cannot cling to the rock.
    static constexpr float WALL_ADHESION_MIN_NY = -0.42f;
    /// Least drop to the steepest lower neighbour that turns a plunging step into a waterfall.
    static constexpr float WATERFALL_MIN_DROP = 0.28f;

    static constexpr float SPRING_FLOW = 1.0f;
    static constexpr float MIN_QUEUED_FLOW = 0.001f;  // least flow to be queued at the start
    static constexpr float MIN_ROUTED_FLOW = 0.005f;  // least flow to be routed when its turn comes
    static constexpr float MIN_DESCENT = 0.002f;      // least height difference of a lower neighbour
    static constexpr float MIN_SLOPE_DISTANCE = 0.001f;
    static constexpr float PLUNGE_MAX_DOT = -0.72f;  // step direction · normal below this plunges
    static constexpr float LIP_MIN_HEIGHT = 0.25f;   // above the lowest rock
    static constexpr float NO_FLOOR_BELOW = -900.0f;
    static constexpr float LANDING_MIN_DROP = 0.2f;
    static constexpr float LANDING_MAX_REACH = 0.45f;  // horizontal
    static constexpr float LANDING_MIN_NY = 0.15f;
    static constexpr float WATERFALL_SHARE = 0.9f;
    static constexpr float STREAM_SHARE = 0.96f;

    /// One sweep over `graph`'s nodes into `out` (each array at least `count` entries), and the basin
    /// inflows and landings into `routing` (cleared first). The sweep's queue is kept for the next one.
    /// - `is_spring`: a value > 0 makes the node a source of SPRING_FLOW; nodes beyond its end are none.
    /// - `spillway_inflows`: node → extra flow added before the sweep (lakes' overflow); nodes at or above
    ///   `count` are ignored.
    /// - `floor_level_y`: a real floor's height; below NO_FLOOR_BELOW means none, and a fall without a
    ///   landing node then ends at `lowest_rock_y`, but not below 0.
    /// - `submerged_nodes`, `basin_nodes_map`: node → basin index maps (empty, or `count` entries).
    /// A spring in `submerged_nodes` adds SPRING_FLOW to its basin's inflow instead of starting a stream.
    void route(const WaterGraphView& graph, std::span<const int32_t> is_spring,
               const std::map<int32_t, float>& spillway_inflows, float lowest_rock_y, float floor_level_y,
               const BasinIndexMap& submerged_nodes, const BasinIndexMap& basin_nodes_map, FlowArrays out,
               FlowRouting& routing);

    /// The same sweep by a fresh topology into arrays of its own.
    [[nodiscard]] static FlowResult solve_flow_network(const WaterGraphView& graph, std::span<const int32_t> is_spring,
                                                       const std::map<int32_t, float>& spillway_inflows,
                                                       float lowest_rock_y, float floor_level_y = -999.0f,
                                                       const BasinIndexMap& submerged_nodes = {},
                                                       const BasinIndexMap& basin_nodes_map = {});

    /// The landing of a fall from `lip`: the highest node more than LANDING_MIN_DROP below it, less than
    /// LANDING_MAX_REACH away horizontally, whose normal y exceeds LANDING_MIN_NY and which lies above the
    /// floor (`floor_y`); the first in index order among equally high ones. −1 when there is none.
    [[nodiscard]] static int32_t find_landing_node(const WaterGraphView& graph, int32_t lip, float floor_y);

private:
    struct QueueEntry {
        float height;
        int32_t node;
    };
    // Scratch of every sweep, kept for its capacity.
    std::vector<uint8_t> queued_;
    std::vector<QueueEntry> queue_;  // a heap: highest first
};

}  // namespace verdantia::sim
