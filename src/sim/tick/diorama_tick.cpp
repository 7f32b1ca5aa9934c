/*
 * Runs the water solver and then the moss solver on one state that is passed in by value and
 * handed back in the result. The order matters: the moss reads the water, flow and moisture that
 * the water tick has just written, while the water sees the moss and sunlight the state arrived
 * with. Both solvers are members, so what they remember carries over to the next call.
 */
#include "sim/tick/diorama_tick.hpp"

#include <algorithm>

namespace verdantia::sim {

TickResult DioramaTick::run(const SurfaceGraph& geometry, int count, const TickInputs& inputs, SurfaceState state) {
    WaterGraphView view = WaterGraphView::of(geometry);
    // A count above the graph's own is cut down, so both solvers work on the same leading nodes.
    view.count = std::min(view.count, count);
    if (view.crevice.size() > static_cast<size_t>(view.count)) view.crevice = view.crevice.first(view.count);
    const int n = WaterSystem::node_count(view);
    const auto nodes = static_cast<size_t>(std::max(n, 0));

    // The water and the moss write their results into this copy of the state, one entry a node. The
    // moisture it came with is the last tick's, when it has one a node.
    const bool previous_moisture = state.moisture.size() == nodes;
    // This has to follow the size test above: after the resize the moisture array would match the
    // node count even if it had arrived empty.
    SurfaceState::for_each_array(state, [nodes](const auto& row, auto& array) {
        if (row.has(TICK_WRITES)) array.resize(nodes);
    });

    // Must come before the water tick, which starts from these levels.
    if (inputs.lake_memory) water.lake_smooth_levels = *inputs.lake_memory;
    WaterInputs water_inputs;
    water_inputs.voxel_data = inputs.grid;
    water_inputs.voxel_scale = inputs.voxel_scale;
    water_inputs.ambient_humidity = inputs.ambient_humidity;
    water_inputs.floor_level_local_y = inputs.floor_level_local_y;
    const bool coarse = inputs.growth_step > 1;
    // Both solvers get the same number of steps: a growth step of 10 sets 10 here and again for
    // the moss below.
    if (coarse) water_inputs.time_steps = static_cast<float>(inputs.growth_step);
    WaterNodeState water_state;
    water_state.is_spring = state.is_spring;
    water_state.sunlight = state.sunlight;
    water_state.moss = state.moss;
    if (previous_moisture) water_state.prev_moisture = state.moisture;
    WaterTickFrame w = water.tick_in_place(
        view, water_state,
        {state.water, state.flow_rate, state.moisture, state.air_humidity, state.pool_depth, state.is_pool,
         state.is_waterfall_lip, state.waterfall_drop_dist, state.waterfall_target_pos, state.flow_vectors},
        water_inputs);

    MossTickInput moss_input;
    moss_input.count = n;
    moss_input.positions = view.positions;
    moss_input.normals = view.normals;
    moss_input.edges = &geometry.edges;
    moss_input.crevice = view.crevice;
    moss_input.water = state.water;
    moss_input.flow_rate = state.flow_rate;
    moss_input.moisture = state.moisture;
    moss_input.air_humidity = state.air_humidity;
    moss_input.fallback_air_humidity = inputs.ambient_humidity;
    // This flag is not part of the state; it comes from the water solver itself, so it is valid
    // only after the water tick.
    moss_input.is_submerged_deep = water.is_submerged_deep();
    moss_input.sun_direction = inputs.sun_direction;
    moss_input.config =
        coarse ? inputs.moss_config.for_coarse_step(static_cast<float>(inputs.growth_step)) : inputs.moss_config;
    // A plain pointer is enough, since `inputs` holds a share of the grid for the whole call.
    moss_input.voxel_data = inputs.grid.get();
    moss_input.voxel_scale = inputs.voxel_scale;
    moss_input.mobile = inputs.mobile;
    if (coarse) moss_input.time_steps = static_cast<float>(inputs.growth_step);
    moss_input.build_buffers = inputs.show_moss;
    std::optional<MossInstanceBuffers> moss_buffers =
        moss.tick_in_place(moss_input, {state.moss, state.moss_type, state.sunlight});

    TickResult result;
    // Left absent when the moss is hidden, so merging this payload keeps the moss data shown
    // before.
    if (inputs.show_moss) result.payload.moss = std::move(moss_buffers);
    result.payload.water = std::move(w.render);
    result.payload.lakes = std::move(w.lakes);
    result.payload.debug = std::move(w.debug);
    // Moved out only now that both solvers have finished with the arrays.
    result.state = std::move(state);
    // Copied rather than moved, because the water solver continues from its own levels in the next
    // tick.
    result.lake_memory = water.lake_smooth_levels;
    return result;
}

}  // namespace verdantia::sim
