#include "game/diorama/frame_sync.hpp"

#include <cmath>
#include <glm/geometric.hpp>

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
        shared.pending_moss_buffer_dirty = false;
    }
    _apply(std::move(payload));
}

void FrameSync::_apply(sim::TickPayload&& payload) {
    if (payload.moss) nodes_.show_moss(std::move(*payload.moss));
    if (payload.water) {
        auto& w = *payload.water;
        DioramaNodes::update_instances(*nodes_.waterfall_mm_instance, w.waterfall_count, std::move(w.waterfall_buffer));
        DioramaNodes::update_instances(*nodes_.splash_mm_instance, w.splash_count, std::move(w.splash_buffer));
        nodes_.show_water_state(w.water_bytes);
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
