#include "sim/water/water_system.hpp"

#include <algorithm>

#include "sim/terrain/voxel_data.hpp"
#include "sim/water/water_moisture_field.hpp"

namespace verdantia::sim {

WaterTickResult WaterSystem::tick(const WaterGraphView& given, const WaterNodeState& state, const WaterInputs& inputs) {
    WaterTickResult r;
    // Geometry shorter than the count is never read past its end.
    WaterGraphView graph = given;
    graph.count = static_cast<int>(
        std::min({static_cast<size_t>(std::max(given.count, 0)), given.positions.size(), given.normals.size()}));
    graph.crevice = given.has_crevice() ? given.crevice.first(graph.count) : std::span<const float>{};
    const int n = graph.count;
    const VoxelData* grid = inputs.voxel_data.get();

    // 1. Lowest rock.
    for (int i = 0; i < n; ++i) r.lowest_rock_y = std::min(r.lowest_rock_y, graph.positions[i].y);

    // 2, 3. Basins at their remembered levels, and which nodes they hold and cover.
    std::vector<Basin> basins = WaterBasinSolver::detect_basins(graph, r.lowest_rock_y, lake_smooth_levels);
    const BasinIndexMap members = WaterBasinSolver::membership_map(basins, n);
    BasinIndexMap submerged = WaterBasinSolver::submerged_map(basins, graph);

    // 4. Springs.
    FlowResult flow = WaterFlowTopology::solve_flow_network(graph, state.is_spring, {}, r.lowest_rock_y,
                                                            inputs.floor_level_local_y, submerged, members);

    // 5, 6. Levels, overflow, and the nodes under the new levels.
    const std::map<int32_t, float> spill =
        WaterBasinSolver::update_levels(basins, flow.basin_inflows, lake_smooth_levels);
    submerged = WaterBasinSolver::submerged_map(basins, graph);

    // 7. The overflow runs on from the spillways. Its basin inflows are not used: a basin fed only by
    // another's overflow does not fill.
    if (!spill.empty()) {
        const std::vector<int32_t> no_springs(n, 0);
        const FlowResult over = WaterFlowTopology::solve_flow_network(graph, no_springs, spill, r.lowest_rock_y,
                                                                      inputs.floor_level_local_y, submerged, members);
        for (int i = 0; i < n; ++i) {
            if (over.flow_rate[i] > flow.flow_rate[i]) {
                flow.flow_rate[i] = over.flow_rate[i];
                flow.flow_vectors[i] = over.flow_vectors[i];
            }
            if (over.is_waterfall_lip[i] != 0) {
                flow.is_waterfall_lip[i] = 1;
                flow.waterfall_drop_dist[i] = over.waterfall_drop_dist[i];
                flow.waterfall_target_pos[i] = over.waterfall_target_pos[i];
            }
        }
    }

    // 8. Pools.
    PoolResult pools = WaterBasinSolver::apply_pools(basins, graph, flow);

    // 9. Lake surfaces.
    r.lakes = WaterBasinSolver::build_lake_mesh(basins, grid, inputs.voxel_scale);
    current_lake_count = r.lakes.lake_count;

    // 10. Moisture and air.
    MoistureInputs mi;
    mi.flow_rate = flow.flow_rate;
    mi.is_pool = pools.is_pool;
    mi.is_waterfall_lip = flow.is_waterfall_lip;
    mi.waterfall_target_pos = flow.waterfall_target_pos;
    mi.moss = state.moss;
    mi.sunlight = state.sunlight;
    mi.prev_moisture = state.prev_moisture;
    mi.ambient_humidity = inputs.ambient_humidity;
    mi.voxel_data = grid;
    mi.voxel_scale = inputs.voxel_scale;
    mi.basins = basins;
    MoistureResult air = WaterMoistureField::solve_moisture_fields(graph, mi);

    // 11. Water values.
    r.water.resize(n);
    for (int i = 0; i < n; ++i) r.water[i] = std::max(flow.flow_rate[i] * 255.0f, air.moisture[i] * 220.0f);

    // 12, 13. Render data and debug markers.
    r.render = WaterRenderData::build(n, graph.positions, flow.is_waterfall_lip, flow.flow_rate,
                                      flow.waterfall_target_pos, air.moisture, pools.pool_depth, air.air_humidity);
    r.debug = WaterDebugVectors::build(
        n, graph.positions, flow.flow_rate, flow.flow_vectors, flow.is_waterfall_lip, pools.is_pool, air.moisture,
        state.is_spring.first(std::min<size_t>(state.is_spring.size(), n)), flow.waterfall_target_pos);

    r.flow_rate = std::move(flow.flow_rate);
    r.flow_vectors = std::move(flow.flow_vectors);
    r.is_waterfall_lip = std::move(flow.is_waterfall_lip);
    r.waterfall_drop_dist = std::move(flow.waterfall_drop_dist);
    r.waterfall_target_pos = std::move(flow.waterfall_target_pos);
    r.is_pool = std::move(pools.is_pool);
    r.pool_depth = std::move(pools.pool_depth);
    r.is_submerged_deep = std::move(pools.is_submerged_deep);
    r.moisture = std::move(air.moisture);
    r.air_humidity = std::move(air.air_humidity);
    r.humidity = std::move(air.humidity);
    return r;
}

}  // namespace verdantia::sim
