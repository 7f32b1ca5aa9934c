/*
 * Finds the hollows of the rock by following each node downhill to a pit and flooding upward from
 * there until the water would run out. The resulting basin list then drives the rest:
 * `update_levels` moves each level and reports overflow, the maps and `apply_pools` mark the nodes
 * under water, and `build_lake_mesh` draws the surfaces. Levels must be updated before pools and
 * mesh are made if those are to show the new level. Basins are referred to by their index in the
 * list, so the list must keep its order between these calls.
 */
#include "sim/water/water_basin_solver.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/core/rounding.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim {
namespace {

// Each node's step of the descent: the first of its lowest neighbours more than DESCENT_STEP below it,
// or −1. One pass in node order over the compressed rows, without branches on the heights (which way a
// comparison goes is as good as random to a predictor).
void descent_steps(const WaterGraphView& g, std::span<const float> height, std::vector<int32_t>& down) {
    const int n = std::max(g.count, 0);
    down.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // Each neighbour must lie under the best so far, which starts at the step.
        int32_t next = -1;
        // Starting the bar below the node itself makes small bumps count as flat: from height 1.0,
        // a neighbour at 0.999 is no step down, one at 0.99 is.
        float next_y = height[i] - WaterBasinSolver::DESCENT_STEP;
        for (const int32_t j : g.neighbours(i)) {
            // As unsigned, a negative index becomes a huge one, so a single comparison rejects
            // both ends. A rejected neighbour reads entry 0 instead, which exists whenever the
            // loop runs, and `inside` then discards the value.
            const bool inside = static_cast<uint32_t>(j) < static_cast<uint32_t>(n);
            const float yj = height[inside ? j : 0];
            const bool lower = inside & (yj < next_y);
            next = lower ? j : next;
            next_y = lower ? yj : next_y;
        }
        down[i] = next;
    }
}

// The lowest node reached by stepping from `i` along `down`, memoised in `pit` (−1 = not known yet): a
// node's pit is its downhill neighbour's pit.
int32_t pit_of(std::span<const int32_t> down, int32_t i, std::vector<int32_t>& pit, std::vector<int32_t>& path) {
    path.clear();
    int32_t cur = i;
    // The walk must end, because each step goes down by more than DESCENT_STEP and so cannot
    // return to a node. It stops at a node without a step, which is its own pit, or at one whose
    // pit is already known.
    while (pit[cur] < 0) {
        const int32_t next = down[cur];
        if (next < 0) {
            pit[cur] = cur;
            break;
        }
        path.push_back(cur);
        cur = next;
    }
    const int32_t found = pit[cur];
    for (const int32_t p : path) pit[p] = found;
    return found;
}

// The standard heap functions keep the greatest element at the front, so the comparison is
// reversed to bring out the lowest node first. Equal heights leave in the order they joined, which
// keeps the flood repeatable.
struct HigherLater {
    bool operator()(const BasinSearch::FrontierEntry& a, const BasinSearch::FrontierEntry& b) const {
        if (a.height != b.height) return a.height > b.height;
        return a.order > b.order;
    }
};

}  // namespace

bool Basin::holds_lake() const {
    return water_y > min_y + WaterBasinSolver::LAKE_MIN_DEPTH;
}

std::vector<Basin> WaterBasinSolver::detect_basins(const WaterGraphView& g, float lowest_rock_y,
                                                   const LakeMemory& memory) {
    std::vector<Basin> basins;
    BasinSearch search;
    detect_basins(g, lowest_rock_y, memory, basins, search);
    return basins;
}

void WaterBasinSolver::detect_basins(const WaterGraphView& g, float lowest_rock_y, const LakeMemory& memory,
                                     std::vector<Basin>& basins, BasinSearch& search) {
    size_t found = 0;  // records of `basins` in use
    const int n = std::max(g.count, 0);
    const auto nodes = static_cast<size_t>(n);
    // The marks must be cleared for each search, whereas `height` is only resized because the loop
    // below overwrites every entry.
    search.pit.assign(nodes, -1);
    search.taken.assign(nodes, 0);
    search.flooded.assign(nodes, 0);
    search.joined.assign(nodes, 0);
    search.height.resize(nodes);
    for (size_t k = 0; k < nodes; ++k) search.height[k] = g.positions[k].y;
    const std::span<const float> height = search.height;
    descent_steps(g, height, search.down);
    std::vector<int32_t>& pit = search.pit;
    std::vector<uint8_t>&taken = search.taken, &flooded = search.flooded;
    std::vector<uint32_t>& joined = search.joined;
    std::vector<BasinSearch::FrontierEntry>& frontier = search.frontier;
    std::vector<int32_t>& flood = search.flood;
    uint32_t flood_id = 0;
    const float min_height = lowest_rock_y + MIN_PIT_HEIGHT;
    const auto push = [&frontier](BasinSearch::FrontierEntry e) {
        frontier.push_back(e);
        std::push_heap(frontier.begin(), frontier.end(), HigherLater{});
    };

    for (int32_t i = 0; i < n; ++i) {
        // The conditions are written as negations so that a NaN height or normal is rejected too.
        if (!(g.positions[i].y > min_height) || !(g.normals[i].y >= MIN_PIT_NY)) continue;
        const int32_t p = pit_of(search.down, i, pit, search.path);
        // The pit has to pass the same tests as the starting node. A pit is flooded once at most,
        // and not at all when an earlier flood has already taken it, even if that flood produced
        // no basin.
        if (!(g.positions[p].y > min_height) || !(g.normals[p].y >= MIN_PIT_NY) || flooded[p] || taken[p]) continue;
        flooded[p] = 1;

        // Priority flood from the pit: the lowest frontier node next, until a neighbour drops away.
        ++flood_id;
        frontier.clear();
        flood.clear();
        uint32_t order = 0;
        const float pit_y = g.positions[p].y;
        const float ceiling = pit_y + FLOOD_CEILING;
        Basin b;
        b.pit_idx = p;
        bool spilled = false;
        push({pit_y, order++, p});
        joined[p] = flood_id;
        while (!frontier.empty() && !spilled) {
            std::pop_heap(frontier.begin(), frontier.end(), HigherLater{});
            const int32_t u = frontier.back().node;
            frontier.pop_back();
            flood.push_back(u);
            taken[u] = 1;
            const float yu = height[u];
            for (const int32_t j : g.neighbours(u)) {
                // Nodes that already joined this flood are skipped, otherwise the lower ground
                // behind the front would look like a spill. Only `joined` is tested, not `taken`,
                // so basins can share nodes.
                if (j < 0 || j >= n || joined[j] == flood_id) continue;
                const float yj = height[j];
                // With the pit at 1.00, a node at 1.20 that has a new neighbour at 1.15 ends the
                // flood: the spill level is 1.20, the rim height 0.20, and the neighbour becomes
                // the spillway.
                if (yj < yu - SPILL_DROP) {
                    b.spillway_y = yu;
                    b.spillway_node = j;
                    spilled = true;
                    break;
                }
                // Higher neighbours are left out, which bounds the flood: no rim lies more than
                // FLOOD_CEILING above its pit.
                if (yj <= ceiling) {
                    joined[j] = flood_id;
                    push({yj, order++, j});
                }
            }
        }
        // The frontier ran empty with no way out found below the ceiling, so there is no spill
        // level and no basin.
        if (!spilled) continue;
        b.min_y = pit_y;
        b.rim_height = b.spillway_y - pit_y;
        if (b.rim_height < MIN_RIM_HEIGHT || static_cast<int>(flood.size()) < MIN_BASIN_NODES) continue;
        // Takes over the node storage of last tick's record in this slot. That record is replaced
        // below, so its contents are no longer needed.
        if (found < basins.size()) b.basin_nodes = std::move(basins[found].basin_nodes);
        b.basin_nodes.assign(flood.begin(), flood.end());

        b.min_x = b.max_x = g.positions[p].x;
        b.min_z = b.max_z = g.positions[p].z;
        for (const int32_t k : b.basin_nodes) {
            const glm::vec3 q = g.positions[k];
            b.sum_x += q.x;
            b.sum_z += q.z;
            b.min_x = std::min(b.min_x, q.x);
            b.max_x = std::max(b.max_x, q.x);
            b.min_z = std::min(b.min_z, q.z);
            b.max_z = std::max(b.max_z, q.z);
        }
        b.b_size = static_cast<float>(b.basin_nodes.size());
        // The key is made from these means in tenths of a unit: a mean x of 1.23 and z of −0.47
        // round to 12 and −5 and give 12 × 10000 − 5 = 119995.
        const float mean_x = b.sum_x / b.b_size, mean_z = b.sum_z / b.b_size;
        // lround rounds halves away from zero.
        b.basin_key = static_cast<int32_t>(std::lround(mean_x * 10.0f) * 10000 + std::lround(mean_z * 10.0f));
        // Water cannot stand above the lowest point of its rim. A remembered level can lie higher when the
        // rim was cut down since, or when the key belonged to a basin of an earlier rock.
        const auto remembered = memory.find(b.basin_key);
        b.water_y = remembered != memory.end() ? std::min(remembered->second, b.spillway_y) : pit_y;
        const float dx = b.max_x - b.min_x, dz = b.max_z - b.min_z;
        // Half the diagonal of the bounding box plus a small margin: a box of 0.6 by 0.8 has the
        // diagonal 1.0 and gives 0.58.
        b.shore_radius = std::min(0.5f * std::sqrt(dx * dx + dz * dz) + 0.08f, MAX_SHORE_RADIUS);
        b.center_pt = glm::vec3(mean_x, b.water_y, mean_z);
        if (found < basins.size())
            basins[found] = std::move(b);
        else
            basins.push_back(std::move(b));
        ++found;
    }
    // Drops the records left from a previous search that had found more basins.
    basins.resize(found);
}

void WaterBasinSolver::membership_map(std::span<const Basin> basins, int count, BasinIndexMap& map) {
    map.assign(static_cast<size_t>(std::max(count, 0)), NO_BASIN);
    for (size_t k = 0; k < basins.size(); ++k)
        for (const int32_t i : basins[k].basin_nodes)
            if (i >= 0 && i < count) map[i] = static_cast<int32_t>(k);
}

void WaterBasinSolver::submerged_map(std::span<const Basin> basins, const WaterGraphView& g, BasinIndexMap& map) {
    map.assign(static_cast<size_t>(std::max(g.count, 0)), NO_BASIN);
    for (size_t k = 0; k < basins.size(); ++k) {
        const Basin& b = basins[k];
        // Without this test the margin below would mark the pit of a dry basin as submerged, as
        // its level equals the pit's height.
        if (!(b.water_y > b.min_y + SUBMERGED_MIN_LEVEL)) continue;
        for (const int32_t i : b.basin_nodes)
            if (i >= 0 && i < g.count && g.positions[i].y <= b.water_y + SUBMERGED_MARGIN)
                map[i] = static_cast<int32_t>(k);
    }
}

std::map<int32_t, float> WaterBasinSolver::update_levels(std::vector<Basin>& basins,
                                                         const std::map<int32_t, float>& inflows, LakeMemory& memory) {
    std::map<int32_t, float> spill;
    for (size_t k = 0; k < basins.size(); ++k) {
        Basin& b = basins[k];
        const auto in = inflows.find(static_cast<int32_t>(k));
        const float inflow = in != inflows.end() ? in->second : 0.0f;
        const bool fed = inflow > FED_MIN_INFLOW;
        // A fed basin aims just below its rim however strong the inflow is; an unfed one aims
        // slightly below its present level, but never under the pit.
        const float target =
            fed ? b.min_y + FULL_LEVEL_SHARE * b.rim_height : std::max(b.water_y - DRAIN_PER_TICK, b.min_y);
        // A drained basin loses its key and drops to the pit. A fed basin from `detect_basins`
        // does not end here: its target is at least 0.98 × 0.055 = 0.0539 above the pit, more than
        // LAKE_MIN_DEPTH.
        if (target <= b.min_y + LAKE_MIN_DEPTH) {
            memory.erase(b.basin_key);
            b.water_y = b.min_y;
        } else {
            // A basin with no remembered level takes its target at once; others approach it by a
            // share. With the pit at 1.0, a rim height of 0.2 and a level of 1.096, the fed target
            // is 1.196 and the level rises by 0.4 × 0.1 to 1.136.
            if (!memory.contains(b.basin_key))
                b.water_y = target;
            else
                b.water_y += (target - b.water_y) * (fed ? FED_APPROACH : UNFED_APPROACH);
            memory[b.basin_key] = b.water_y;
        }
        // A full lake stands 2% of its rim height below the spill level, at most 0.018 for a rim
        // of 0.9, so it is within the margin and spills. The flow is added up because several
        // basins may share a spillway node.
        if (fed && b.water_y >= b.spillway_y - SPILL_MARGIN) spill[b.spillway_node] += OVERFLOW_SHARE * inflow;
    }
    return spill;
}

void WaterBasinSolver::apply_pools(std::span<const Basin> basins, const WaterGraphView& g, PoolArrays r,
                                   FlowArrays flow) {
    const int n = std::max(g.count, 0);
    const auto nodes = static_cast<size_t>(n);
    // Only nodes under water are written below, so the rest must be reset first. The three arrays
    // need at least as many entries as the view has nodes.
    std::fill_n(r.is_pool.begin(), nodes, 0);
    std::fill_n(r.pool_depth.begin(), nodes, 0.0f);
    std::fill_n(r.is_submerged_deep.begin(), nodes, uint8_t{0});
    for (const Basin& b : basins) {
        if (!b.holds_lake()) continue;
        for (const int32_t i : b.basin_nodes) {
            if (i < 0 || i >= n) continue;
            const float depth = b.water_y - g.positions[i].y;
            // Basin nodes above the present level, such as the rim of a lake that is not full,
            // stay dry and keep their flow.
            if (!(depth > 0.0f)) continue;
            r.is_pool[i] = 1;
            r.pool_depth[i] = depth;
            r.is_submerged_deep[i] = depth >= DEEP_POOL ? 1 : 0;
            // Standing water neither runs nor falls.
            if (static_cast<size_t>(i) < flow.flow_rate.size()) {
                // The size test looks at `flow_rate` alone, so the other four flow arrays must be
                // at least as long.
                flow.flow_rate[i] = 0.0f;
                flow.flow_vectors[i] = glm::vec3(0.0f);
                flow.is_waterfall_lip[i] = 0;
                flow.waterfall_drop_dist[i] = 0.0f;
                flow.waterfall_target_pos[i] = glm::vec3(0.0f);
            }
        }
    }
}

LakeArrays WaterBasinSolver::build_lake_mesh(std::span<const Basin> basins, const VoxelData* voxel_data,
                                             float voxel_scale) {
    LakeArrays a;
    // The scale test also protects the division in `inside_rock`.
    const bool rock_tests = voxel_data && voxel_scale > 0.0f;
    // The grid's point-to-voxel rule (voxel_of_local_point) with the rounding inlined: std::round is a
    // library call in a build for the plain x86-64 baseline, and a lake's rays take thousands of samples.
    // A coordinate of 2^30 cells or more (or not a number) lies outside any grid.
    const auto inside_rock = [&](const glm::vec3& s) {
        const glm::vec3 q = s / voxel_scale;
        constexpr float FAR = 1073741824.0f;
        if (!(std::fabs(q.x) < FAR && std::fabs(q.y) < FAR && std::fabs(q.z) < FAR)) return false;
        const int x = round_half_away(q.x), y = round_half_away(q.y), z = round_half_away(q.z);
        return voxel_data->in_bounds(x, y, z) && voxel_data->get_density(x, y, z) > 0.0f;
    };
    for (const Basin& b : basins) {
        if (!b.holds_lake() || !(b.b_size > 0.0f)) continue;
        // Built from the current level, because `center_pt` still holds the one from detection.
        // The size test above keeps the division from dividing by zero.
        const glm::vec3 centre(b.sum_x / b.b_size, b.water_y, b.sum_z / b.b_size);
        const auto base = static_cast<int32_t>(a.lake_vertices.size());
        a.lake_vertices.push_back(centre);
        a.lake_colors.emplace_back(1.0f, 1.0f, 1.0f, 1.0f);
        for (int k = 0; k < SHORE_RAYS; ++k) {
            // The 10 degree step and SHORE_RAYS = 36 belong together: only their product of 360
            // closes the circle.
            const double theta = k * 10.0 * std::numbers::pi / 180.0;
            const glm::vec3 dir(static_cast<float>(std::cos(theta)), 0.0f, static_cast<float>(std::sin(theta)));
            glm::vec3 shore = centre;
            for (int s = 1;; ++s) {
                const float dist = static_cast<float>(s) * SHORE_STEP;
                if (dist > b.shore_radius) break;
                // The point is moved before the rock test, so the surface ends inside the rock and
                // not one step short of it. With a radius of 0.58 and no rock in the way, the last
                // sample is the 14th, at 0.56.
                shore = centre + dir * dist;
                if (rock_tests && inside_rock(shore)) break;
            }
            a.lake_vertices.push_back(shore);
            a.lake_colors.emplace_back(1.0f, 1.0f, 1.0f, 0.2f);
        }
        for (int k = 0; k < SHORE_RAYS; ++k) {
            a.lake_indices.push_back(base);
            // The remainder joins the last ray to the first: at k = 35 the triangle uses base + 1
            // and base + 36. Listing the next shore point before the current one sets the winding,
            // so swapping the two would turn the surface over.
            a.lake_indices.push_back(base + 1 + (k + 1) % SHORE_RAYS);
            a.lake_indices.push_back(base + 1 + k);
        }
        ++a.lake_count;
    }
    a.lake_normals.assign(a.lake_vertices.size(), glm::vec3(0.0f, 1.0f, 0.0f));
    a.lake_uvs.reserve(a.lake_vertices.size());
    for (const glm::vec3& v : a.lake_vertices) a.lake_uvs.emplace_back(v.x, v.z);
    return a;
}

}  // namespace verdantia::sim
