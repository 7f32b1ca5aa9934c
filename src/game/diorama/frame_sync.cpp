#include "game/diorama/frame_sync.hpp"

#include <cmath>
#include <glm/geometric.hpp>

#include "game/state/state_edit.hpp"
#include "sim/moss/moss_instance_buffers.hpp"

namespace verdantia::game {

void FrameSync::update(double delta, engine::DirectionalLight* sun, const glm::mat3& to_rock,
                       const sim::MossConfig& moss_config) {
    SimulationShared& shared = simulation_.shared();
    const double speed = simulation_.simulation_speed;
    if (speed > 0.0) {
        sun_time += delta * speed * 0.04;
        water_anim_time += delta * speed;
        simulation_.request_ticks(delta);
        if (sun && !hold_sun) {
            // The sun swings slowly between a low and a high afternoon while it drifts round the rock.
            const float pitch = -1.4f + 1.2f * static_cast<float>((std::sin(sun_time) + 1.0) / 2.0);
            sun->set_rotation_euler(pitch, static_cast<float>(sun_time * 0.8), 0.0f);
        }
        nodes_.set_water_time(static_cast<float>(water_anim_time));
    }
    nodes_.advance_water_blend(delta, speed, simulation_.tick_rate);

    sim::TickPayload payload;
    {
        std::lock_guard lock(shared.sim_mutex);
        // The next tick samples the sun as it stands now, and the moss's tuning as it stands now: each one
        // copy taken at one moment.
        if (sun) shared.inputs.sun_direction = glm::normalize(to_rock * -sun->direction());
        shared.inputs.moss_config = moss_config;
        payload = std::move(shared.pending_payload);
        shared.pending_payload = {};
        // An edit since the last frame is newer than anything a tick published before it (a tick that
        // copied the state before the edit drops its results): what it changed is drawn from the graph.
        const uint8_t redraw = shared.take_redraw();
        if (redraw != REDRAW_NONE && shared.surface_graph) _redraw_from(*shared.surface_graph, redraw, payload);
    }
    _apply(std::move(payload));
}

void FrameSync::show_edits() {
    sim::TickPayload payload;
    {
        std::lock_guard lock(simulation_.shared().sim_mutex);
        const uint8_t redraw = simulation_.shared().take_redraw();
        if (redraw == REDRAW_NONE || !simulation_.shared().surface_graph) return;
        _redraw_from(*simulation_.shared().surface_graph, redraw, payload);
    }
    _apply(std::move(payload));
}

void FrameSync::_redraw_from(const sim::SurfaceGraph& g, uint8_t redraw, sim::TickPayload& payload) const {
    const int n = g.get_safe_node_count();
    if (redraw & REDRAW_MOSS) payload.moss = sim::rebuild_buffers(g, mobile);
    if (n == 0) return;
    // The tick's arrays have the safe count's length once a tick has run; a fresh graph may lack them.
    const auto has = [n](const auto& a) { return a.size() >= static_cast<size_t>(n); };
    if ((redraw & REDRAW_WATER) && has(g.is_waterfall_lip) && has(g.flow_rate) && has(g.waterfall_target_pos) &&
        has(g.moisture) && has(g.pool_depth) && has(g.air_humidity))
        payload.water = sim::WaterRenderData::build(n, g.positions, g.is_waterfall_lip, g.flow_rate,
                                                    g.waterfall_target_pos, g.moisture, g.pool_depth, g.air_humidity);
    if ((redraw & REDRAW_SPRING_MARKERS) && has(g.flow_rate) && has(g.flow_vectors) && has(g.is_waterfall_lip) &&
        has(g.is_pool) && has(g.moisture))
        payload.debug = sim::WaterDebugVectors::build(n, g.positions, g.flow_rate, g.flow_vectors, g.is_waterfall_lip,
                                                      g.is_pool, g.moisture, g.is_spring, g.waterfall_target_pos);
}

void FrameSync::_apply(sim::TickPayload&& payload) {
    if (payload.moss) nodes_.show_moss(std::move(*payload.moss));
    if (payload.water) {
        auto& w = *payload.water;
        DioramaNodes::update_instances(*nodes_.waterfall_mm_instance, w.waterfall_count, std::move(w.waterfall_buffer));
        DioramaNodes::update_instances(*nodes_.splash_mm_instance, w.splash_count, std::move(w.splash_buffer));
        nodes_.show_water_state(w.water_bytes);
        water_sound = std::move(w.sound);
    }
    if (payload.lakes) {
        current_lake_count = payload.lakes->lake_count;
        nodes_.set_lakes(*payload.lakes);
    }
    debug_data_arrived = payload.debug.has_value();
    if (payload.debug) {
        debug_positions = std::move(payload.debug->debug_flow_positions);
        debug_vectors = std::move(payload.debug->debug_flow_vectors);
        debug_types = std::move(payload.debug->debug_flow_types);
    }
}

}  // namespace verdantia::game
