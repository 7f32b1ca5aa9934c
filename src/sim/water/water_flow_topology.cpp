/*
 * Carries spring and overflow water down the rock by taking wet nodes from a height-ordered heap.
 * route seeds the flow rates, queues the wet nodes, then hands each node's flow to one receiver: a
 * lower neighbour, a landing node found by find_landing_node, a basin's inflow or the floor.
 * Receivers are queued as water reaches them, and flow_rate serves both as result and as the
 * running sum the sweep reads. solve_flow_network wraps the same sweep with storage of its own.
 */
#include "sim/water/water_flow_topology.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>

namespace verdantia::sim {
namespace {

// A drop stated as "at least 0.28" must hold for heights such as 1.0 and 0.72, whose float difference
// lands a few ulps short of 0.28f.
constexpr float DROP_TOLERANCE = 1e-6f;

// Highest first; among equal heights the lower index, so that the order never depends on insertion.
struct LowerFirst {
    template <class Entry>
    bool operator()(const Entry& a, const Entry& b) const {
        if (a.height != b.height) return a.height < b.height;
        // The standard heap yields its greatest element, so the higher index must rank as less: of
        // nodes 3 and 7 at one height, 3 comes out first.
        return a.node > b.node;
    }
};

int32_t basin_of(const BasinIndexMap& map, int32_t node) {
    // The cast turns a negative node into a huge index, so it gets NO_BASIN, as does every node
    // when the map is empty.
    return static_cast<size_t>(node) < map.size() ? map[node] : NO_BASIN;
}

}  // namespace

int32_t WaterFlowTopology::find_landing_node(const WaterGraphView& graph, int32_t lip, float floor_y) {
    const glm::vec3 p = graph.positions[lip];
    // Starting from the drop to the floor admits only nodes strictly above it. With the lip at 3
    // and the floor at 0, a node at 2 (drop 1) is taken, then replaced by one at 2.5 (drop 0.5).
    float best_drop = p.y - floor_y;
    int32_t best = -1;
    const float reach2 = LANDING_MAX_REACH * LANDING_MAX_REACH;
    const auto consider = [&](int32_t j) {
        if (j >= graph.count) return;
        const glm::vec3 q = graph.positions[j];
        const float drop = p.y - q.y;
        if (!(drop > LANDING_MIN_DROP)) return;
        const float dx = q.x - p.x, dz = q.z - p.z;
        if (!(dx * dx + dz * dz < reach2) || !(graph.normals[j].y > LANDING_MIN_NY)) return;
        // The index tie-break keeps the result independent of the order in which the grid visits
        // nodes.
        if (drop < best_drop || (drop == best_drop && best >= 0 && j < best)) {
            best_drop = drop;
            best = j;
        }
    };
    if (graph.spatial_grid) {
        const float cell = graph.spatial_grid->cell_size();
        constexpr int FAR = 1 << 30;
        glm::ivec3 lo = SpatialGrid::cell_of(p - glm::vec3(LANDING_MAX_REACH, 0, LANDING_MAX_REACH), cell);
        glm::ivec3 hi = SpatialGrid::cell_of(p + glm::vec3(LANDING_MAX_REACH, 0, LANDING_MAX_REACH), cell);
        // A fall has no depth limit, so the search is open downward; upward it ends at the lip's
        // own cell, since a landing lies lower.
        lo.y = -FAR;
        hi.y = SpatialGrid::cell_of(p, cell).y;
        graph.spatial_grid->for_each_in_cells(lo, hi, consider);
    } else {
        for (int32_t j = 0; j < graph.count; ++j) consider(j);
    }
    return best;
}

FlowResult WaterFlowTopology::solve_flow_network(const WaterGraphView& graph, std::span<const int32_t> is_spring,
                                                 const std::map<int32_t, float>& spillway_inflows, float lowest_rock_y,
                                                 float floor_level_y, const BasinIndexMap& submerged_nodes,
                                                 const BasinIndexMap& basin_nodes_map) {
    const auto n = static_cast<size_t>(std::max(graph.count, 0));
    FlowResult r;
    r.flow_rate.resize(n);
    r.flow_vectors.resize(n);
    r.is_waterfall_lip.resize(n);
    r.waterfall_drop_dist.resize(n);
    r.waterfall_target_pos.resize(n);
    // The views from arrays() must be taken after the resizes, which may move the storage.
    WaterFlowTopology().route(graph, is_spring, spillway_inflows, lowest_rock_y, floor_level_y, submerged_nodes,
                              basin_nodes_map, r.arrays(), r);
    return r;
}

void WaterFlowTopology::route(const WaterGraphView& graph, std::span<const int32_t> is_spring,
                              const std::map<int32_t, float>& spillway_inflows, float lowest_rock_y,
                              float floor_level_y, const BasinIndexMap& submerged_nodes,
                              const BasinIndexMap& basin_nodes_map, FlowArrays r, FlowRouting& routing) {
    const int n = std::max(graph.count, 0);
    const auto nodes = static_cast<size_t>(n);
    // Nodes the water never reaches keep these zeros, so the caller's arrays may hold old results
    // on entry.
    std::fill_n(r.flow_rate.begin(), nodes, 0.0f);
    std::fill_n(r.flow_vectors.begin(), nodes, glm::vec3(0.0f));
    std::fill_n(r.is_waterfall_lip.begin(), nodes, 0);
    std::fill_n(r.waterfall_drop_dist.begin(), nodes, 0.0f);
    std::fill_n(r.waterfall_target_pos.begin(), nodes, glm::vec3(0.0f));
    routing.waterfall_targets_node.clear();
    routing.basin_inflows.clear();
    if (n == 0) return;

    const auto submerged = [&](int32_t i) { return basin_of(submerged_nodes, i); };

    // Sources.
    const int springs = std::min<int>(n, static_cast<int>(is_spring.size()));
    for (int i = 0; i < springs; ++i) {
        if (is_spring[i] <= 0) continue;
        const int32_t basin = submerged(i);
        if (basin != NO_BASIN)
            routing.basin_inflows[basin] += SPRING_FLOW;
        else
            r.flow_rate[i] = SPRING_FLOW;
    }
    // This has to follow the springs, whose plain assignment would discard it: a spring with 0.5
    // of overflow starts at 1.5.
    for (const auto& [node, amount] : spillway_inflows)
        if (node >= 0 && node < n) r.flow_rate[node] += amount;

    queued_.assign(nodes, 0);
    queue_.clear();
    // The flag stays set for the whole sweep, so a node enters the heap at most once. The entry
    // holds no flow; that is read when the node is taken, with all later additions included.
    const auto enqueue = [&](int32_t i) {
        queued_[i] = 1;
        queue_.push_back({graph.positions[i].y, i});
        std::push_heap(queue_.begin(), queue_.end(), LowerFirst{});
    };
    for (int i = 0; i < n; ++i)
        if (r.flow_rate[i] > MIN_QUEUED_FLOW && submerged(i) == NO_BASIN) enqueue(i);

    // With no real floor, a lowest rock at -2 gives a floor of 0, and one at 1.5 gives 1.5.
    const float floor_y = floor_level_y < NO_FLOOR_BELOW ? std::max(lowest_rock_y, 0.0f) : floor_level_y;

    // Water only moves to strictly lower nodes and the queue yields the highest first, so a node is taken
    // only after every node that can feed it, and passes on its full accumulated flow once.
    while (!queue_.empty()) {
        std::pop_heap(queue_.begin(), queue_.end(), LowerFirst{});
        const int32_t c = queue_.back().node;
        queue_.pop_back();
        const float flow = r.flow_rate[c];
        // The cutoff ends long trickles: a lone stream from a spring keeps 0.96 per step and falls
        // below 0.005 after 130 steps.
        if (flow <= MIN_ROUTED_FLOW || submerged(c) != NO_BASIN) continue;
        const glm::vec3 pc = graph.positions[c];

        int32_t down = -1;
        float best_slope = 0.0f;
        for (const int32_t j : graph.neighbours(c)) {
            if (j < 0 || j >= n) continue;
            const float dy = pc.y - graph.positions[j].y;
            // The margin must stay positive: water sent level or upward could reach a node already
            // taken, which would not be queued again.
            if (!(dy > MIN_DESCENT)) continue;
            // Drop per length of link decides, not drop alone: 0.1 over 0.2 (0.5) beats 0.15 over
            // 0.5 (0.3). On a tie the first neighbour listed wins.
            const float slope = dy / std::max(glm::distance(pc, graph.positions[j]), MIN_SLOPE_DISTANCE);
            if (down < 0 || slope > best_slope) {
                down = j;
                best_slope = slope;
            }
        }

        if (down < 0) {
            // A hollow or a flat: the water rests in the basin it belongs to, or is lost.
            const int32_t basin = basin_of(basin_nodes_map, c);
            if (basin != NO_BASIN) routing.basin_inflows[basin] += flow;
            continue;
        }
        const glm::vec3 pd = graph.positions[down];
        const glm::vec3 dir = glm::normalize(pd - pc);
        // Tested before the lip rules, so a steep step straight into a lake counts as inflow in
        // full and makes no waterfall.
        if (const int32_t basin = submerged(down); basin != NO_BASIN) {
            routing.basin_inflows[basin] += flow;
            r.flow_vectors[c] = dir * flow;
            continue;
        }

        const glm::vec3 nc = graph.normals[c];
        // Where the normal points straight up, a 45 degree step has a dot of -0.707 and does not
        // plunge, while a steeper one of 50 degrees does (-0.766). Down a vertical wall the dot is
        // near 0, so water clings.
        const bool plunges = glm::dot(dir, nc) < PLUNGE_MAX_DOT && pc.y - pd.y + DROP_TOLERANCE >= WATERFALL_MIN_DROP;
        const bool overhangs = nc.y < WALL_ADHESION_MIN_NY || plunges;
        // Close to the lowest rock even overhanging nodes pass their water on as a stream.
        if (overhangs && pc.y > lowest_rock_y + LIP_MIN_HEIGHT) {
            r.is_waterfall_lip[c] = 1;
            const int32_t landing = find_landing_node(graph, c, floor_y);
            if (landing >= 0) {
                r.waterfall_drop_dist[c] = pc.y - graph.positions[landing].y;
                r.waterfall_target_pos[c] = graph.positions[landing];
            } else {
                r.waterfall_drop_dist[c] = pc.y - floor_y;
                r.waterfall_target_pos[c] = glm::vec3(pc.x, floor_y, pc.z);
            }
            r.flow_vectors[c] = glm::vec3(0.0f, -flow, 0.0f);
            if (landing < 0) continue;  // onto the floor: the water leaves the network
            if (const int32_t basin = submerged(landing); basin != NO_BASIN) {
                // The lip's own flow_rate stays whole and the receiver gets 0.9 of it, so a lip of
                // flow 1 adds 0.9 here.
                routing.basin_inflows[basin] += WATERFALL_SHARE * flow;
            } else {
                routing.waterfall_targets_node.emplace_back(c, landing);
                r.flow_rate[landing] += WATERFALL_SHARE * flow;
                if (!queued_[landing]) enqueue(landing);
            }
            continue;
        }

        r.flow_vectors[c] = dir * flow;
        r.flow_rate[down] += STREAM_SHARE * flow;
        if (!queued_[down]) enqueue(down);
    }
}

}  // namespace verdantia::sim
