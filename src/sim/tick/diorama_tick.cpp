#include "sim/tick/diorama_tick.hpp"

#include <algorithm>

namespace verdantia::sim {

TickResult DioramaTick::run(const SurfaceGraph& geometry, int count, const TickInputs& inputs, SurfaceState state) {
    WaterGraphView view = WaterGraphView::of(geometry);
    view.count = std::min(view.count, count);
    if (view.crevice.size() > static_cast<size_t>(view.count)) view.crevice = view.crevice.first(view.count);

    WaterInputs water_inputs;
    water_inputs.voxel_data = inputs.grid;
    water_inputs.voxel_scale = inputs.voxel_scale;
    water_inputs.ambient_humidity = inputs.ambient_humidity;
    water_inputs.floor_level_local_y = inputs.floor_level_local_y;
    WaterNodeState water_state;
    water_state.is_spring = state.is_spring;
    water_state.sunlight = state.sunlight;
    water_state.moss = state.moss;
    water_state.prev_moisture = state.moisture;
    WaterTickResult w = water.tick(view, water_state, water_inputs);

    state.water = std::move(w.water);
    state.flow_rate = std::move(w.flow_rate);
    state.moisture = std::move(w.moisture);
    state.air_humidity = std::move(w.air_humidity);
    state.pool_depth = std::move(w.pool_depth);
    state.is_pool = std::move(w.is_pool);
    state.is_waterfall_lip = std::move(w.is_waterfall_lip);
    state.waterfall_drop_dist = std::move(w.waterfall_drop_dist);
    state.waterfall_target_pos = std::move(w.waterfall_target_pos);
    state.flow_vectors = std::move(w.flow_vectors);

    MossTickInput moss_input;
    moss_input.count = view.count;
    moss_input.positions = view.positions;
    moss_input.normals = view.normals;
    moss_input.edges = &geometry.edges;
    moss_input.crevice = view.crevice;
    moss_input.water = state.water;
    moss_input.flow_rate = state.flow_rate;
    moss_input.moisture = state.moisture;
    moss_input.air_humidity = state.air_humidity;
    moss_input.is_submerged_deep = w.is_submerged_deep;
    moss_input.sun_direction = inputs.sun_direction;
    moss_input.config = inputs.moss_config;
    moss_input.voxel_data = inputs.grid.get();
    moss_input.voxel_scale = inputs.voxel_scale;
    moss_input.mobile = inputs.mobile;
    MossTickResult m =
        moss.tick(moss_input, MossState{std::move(state.moss), std::move(state.moss_type), std::move(state.sunlight)});
    state.moss = std::move(m.state.moss);
    state.moss_type = std::move(m.state.moss_type);
    state.sunlight = std::move(m.state.sunlight);

    TickResult result;
    if (m.ran) result.payload.moss = std::move(m.buffers);
    result.payload.water = std::move(w.render);
    result.payload.lakes = std::move(w.lakes);
    result.payload.debug = std::move(w.debug);
    result.state = std::move(state);
    return result;
}

}  // namespace verdantia::sim
