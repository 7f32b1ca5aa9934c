/*
 * Runs one water tick as a fixed chain of stages over the basin solver, flow topology and moisture
 * field. Springs are routed against the remembered lake levels, the inflows they bring move those
 * levels, and any overflow is routed in a second pass and merged into the first. Pools, lake
 * meshes, moisture and the render payload are then derived from the merged flow. Stages share the
 * caller's output arrays and the member scratch, so each relies on what earlier ones left there
 * and their order matters.
 */
#include "sim/water/water_system.hpp"

#include <algorithm>

#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim {

// The smallest of the three sizes wins, with a negative count taken as 0: a count of 100 with 90
// positions and 95 normals gives 90.
int WaterSystem::node_count(const WaterGraphView& graph) {
    return static_cast<int>(
        std::min({static_cast<size_t>(std::max(graph.count, 0)), graph.positions.size(), graph.normals.size()}));
}

// The vectors must have their final size before the call below, because the tick writes through
// spans into them and cannot grow them.
WaterTickResult WaterSystem::tick(const WaterGraphView& graph, const WaterNodeState& state, const WaterInputs& inputs) {
    const auto n = static_cast<size_t>(node_count(graph));
    WaterTickResult r;
    r.water.resize(n);
    r.flow_rate.resize(n);
    r.moisture.resize(n);
    r.air_humidity.resize(n);
    r.pool_depth.resize(n);
    r.is_pool.resize(n);
    r.is_waterfall_lip.resize(n);
    r.waterfall_drop_dist.resize(n);
    r.waterfall_target_pos.resize(n);
    r.flow_vectors.resize(n);
    // Assigns only the frame part of the result, leaving the per-node vectors just filled through
    // the spans untouched.
    static_cast<WaterTickFrame&>(r) = tick_in_place(
        graph, state,
        {r.water, r.flow_rate, r.moisture, r.air_humidity, r.pool_depth, r.is_pool, r.is_waterfall_lip,
         r.waterfall_drop_dist, r.waterfall_target_pos, r.flow_vectors},
        inputs);
    // Copied, because the next tick reuses `deep_`.
    r.is_submerged_deep = deep_;
    return r;
}

WaterTickFrame WaterSystem::tick_in_place(const WaterGraphView& given, const WaterNodeState& state,
                                          WaterTickArrays given_out, const WaterInputs& inputs) {
    WaterTickFrame r;
    // Geometry shorter than the count is never read past its end.
    WaterGraphView graph = given;
    // Changes the local copy of the view only; the caller's graph keeps its own count.
    graph.count = node_count(given);
    graph.crevice = given.has_crevice() ? given.crevice.first(graph.count) : std::span<const float>{};
    const int n = graph.count;
    // The stages see exactly one entry a node.
    const auto nodes = static_cast<size_t>(n);
    // `first` requires each span to hold at least `nodes` entries, so the caller must size all ten
    // arrays beforehand; a shorter one is undefined behaviour.
    const WaterTickArrays out{given_out.water.first(nodes),
                              given_out.flow_rate.first(nodes),
                              given_out.moisture.first(nodes),
                              given_out.air_humidity.first(nodes),
                              given_out.pool_depth.first(nodes),
                              given_out.is_pool.first(nodes),
                              given_out.is_waterfall_lip.first(nodes),
                              given_out.waterfall_drop_dist.first(nodes),
                              given_out.waterfall_target_pos.first(nodes),
                              given_out.flow_vectors.first(nodes)};
    // A plain pointer is enough here: the shared pointer in `inputs` keeps the grid alive for the
    // whole call. It may be null.
    const VoxelData* grid = inputs.voxel_data.get();
    // These are views of the caller's arrays, so the spring pass and the later merge write
    // straight into the tick's output.
    const FlowArrays flow{out.flow_rate, out.flow_vectors, out.is_waterfall_lip, out.waterfall_drop_dist,
                          out.waterfall_target_pos};

    // 1. Lowest rock.
    for (int i = 0; i < n; ++i) r.lowest_rock_y = std::min(r.lowest_rock_y, graph.positions[i].y);

    // 2, 3. Basins at their remembered levels, and which nodes they hold and cover.
    WaterBasinSolver::detect_basins(graph, r.lowest_rock_y, lake_smooth_levels, basins_, search_);
    // Both maps are made before routing, which takes them as input. This first submerged map
    // reflects the levels remembered from earlier ticks.
    WaterBasinSolver::membership_map(basins_, n, members_);
    WaterBasinSolver::submerged_map(basins_, graph, submerged_);

    // 4. Springs.
    topology_.route(graph, state.is_spring, {}, r.lowest_rock_y, inputs.floor_level_local_y, submerged_, members_,
                    flow, routing_);

    // 5, 6. Levels, overflow, and the nodes under the new levels.
    const std::map<int32_t, float> spill =
        WaterBasinSolver::update_levels(basins_, routing_.basin_inflows, lake_smooth_levels);
    // The levels have just moved, so the map from before the spring pass is out of date; the
    // overflow pass below needs the new one.
    WaterBasinSolver::submerged_map(basins_, graph, submerged_);

    // 7. The overflow runs on from the spillways, with no springs. Its basin inflows are not used: a basin
    // fed only by another's overflow does not fill.
    if (!spill.empty()) {
        // The second pass needs arrays of its own, since the merge compares both results node by
        // node. They are sized here because the node count may differ from the last tick that
        // overflowed.
        overflow_.flow_rate.resize(nodes);
        overflow_.flow_vectors.resize(nodes);
        overflow_.is_waterfall_lip.resize(nodes);
        overflow_.waterfall_drop_dist.resize(nodes);
        overflow_.waterfall_target_pos.resize(nodes);
        topology_.route(graph, {}, spill, r.lowest_rock_y, inputs.floor_level_local_y, submerged_, members_,
                        overflow_.arrays(), overflow_routing_);
        const FlowResult& over = overflow_;
        for (int i = 0; i < n; ++i) {
            // The stronger flow wins and the two are not added: 0.4 from springs and 0.6 from
            // overflow give 0.6. The vector is taken along with the rate so that both describe the
            // same stream; on a tie the spring pass stays.
            if (over.flow_rate[i] > flow.flow_rate[i]) {
                flow.flow_rate[i] = over.flow_rate[i];
                flow.flow_vectors[i] = over.flow_vectors[i];
            }
            // A lip found by either pass counts. Where both found one, the overflow's drop and
            // landing replace the spring pass's, even if its flow is the weaker, and the two are
            // copied together so that they stay a matching pair.
            if (over.is_waterfall_lip[i] != 0) {
                flow.is_waterfall_lip[i] = 1;
                flow.waterfall_drop_dist[i] = over.waterfall_drop_dist[i];
                flow.waterfall_target_pos[i] = over.waterfall_target_pos[i];
            }
        }
    }

    // 8. Pools.
    deep_.resize(nodes);
    // Runs after the merge, so it is handed the flow of both passes.
    WaterBasinSolver::apply_pools(basins_, graph, {out.is_pool, out.pool_depth, deep_}, flow);

    // 9. Lake surfaces.
    r.lakes = WaterBasinSolver::build_lake_mesh(basins_, grid, inputs.voxel_scale);
    current_lake_count = r.lakes.lake_count;

    // 10. Moisture and air.
    MoistureInputs mi;
    // These inputs are views, not copies, so the flow, pool and lip arrays must already be in
    // their final state when the solver reads them.
    mi.flow_rate = out.flow_rate;
    mi.is_pool = out.is_pool;
    mi.is_waterfall_lip = out.is_waterfall_lip;
    mi.waterfall_target_pos = out.waterfall_target_pos;
    mi.moss = state.moss;
    mi.sunlight = state.sunlight;
    // This may be the same memory as `out.moisture`, so no earlier stage may write the new
    // moisture, or last tick's values would be lost before the solver reads them.
    mi.prev_moisture = state.prev_moisture;
    mi.ambient_humidity = inputs.ambient_humidity;
    mi.time_steps = inputs.time_steps;
    mi.voxel_data = grid;
    mi.voxel_scale = inputs.voxel_scale;
    mi.basins = basins_;
    moisture_field_.solve(graph, mi, out.moisture, out.air_humidity);

    // 11. Water values.
    for (int i = 0; i < n; ++i) out.water[i] = std::max(out.flow_rate[i] * 255.0f, out.moisture[i] * 220.0f);

    // 12, 13. Render data and debug markers.
    r.render = WaterRenderData::build(n, graph.positions, out.is_waterfall_lip, out.flow_rate, out.waterfall_target_pos,
                                      out.moisture, out.pool_depth, out.air_humidity);
    // The spring flags are cut to at most `n` entries; taking the smaller size keeps `first`
    // within a span that is shorter than that.
    r.debug = WaterDebugVectors::build(n, graph.positions, out.flow_rate, out.flow_vectors, out.is_waterfall_lip,
                                       out.is_pool, out.moisture,
                                       state.is_spring.first(std::min<size_t>(state.is_spring.size(), n)),
                                       out.waterfall_target_pos);
    return r;
}

}  // namespace verdantia::sim
