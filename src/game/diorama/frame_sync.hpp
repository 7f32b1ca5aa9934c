#pragma once
// The frame's half of the simulation: every frame it moves the clocks and the sun on, requests ticks,
// keeps the next tick's inputs current, takes what the ticks published under the simulation lock and
// pushes it into the render nodes once the lock is released. Main thread only.

#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "engine/render/directional_light.hpp"
#include "game/diorama/diorama_nodes.hpp"
#include "game/diorama/simulation_loop.hpp"

namespace verdantia::game {

class FrameSync {
public:
    FrameSync(SimulationLoop& simulation, DioramaNodes& nodes) : simulation_(simulation), nodes_(nodes) {}

    /// The frame update's simulation steps: the clocks, the sun and tick requests while time runs, the
    /// water blend, then the newest moss, water, lake and debug data of the ticks since the last frame, and
    /// whatever edits since then changed, drawn from the edited graph.
    /// `sun` may be null. `to_rock` turns a world direction into the rock's space. The sun's direction and
    /// `moss_config` become the next tick's.
    void update(double delta, engine::DirectionalLight* sun, const glm::mat3& to_rock,
                const sim::MossConfig& moss_config);
    /// Draws at once what the edits since the last frame changed, from the edited graph (the frame update
    /// would draw it next); ticks' data waits for the frame update.
    void show_edits();

    double sun_time = 0.0;
    double water_anim_time = 0.0;
    int current_lake_count = 0;
    /// What the sound hears of the water: from the last water data taken from the ticks or an edit.
    sim::WaterSoundData water_sound;
    bool show_water_vectors = false;
    /// While a day-night transition runs, it and not the drift turns the sun.
    bool hold_sun = false;
    /// The last debug data taken from the ticks.
    std::vector<glm::vec3> debug_positions;
    std::vector<glm::vec3> debug_vectors;
    std::vector<int32_t> debug_types;
    /// True when the last update brought new debug data.
    bool debug_data_arrived = false;
    /// Phones and tablets: moss redrawn after an edit is built for them, as the ticks build it.
    bool mobile = false;

private:
    /// What the edits since the last frame changed, built from the edited graph into `payload` (in place
    /// of what ticks published before them). Hold `sim_mutex`.
    void _redraw_from(const sim::SurfaceGraph& graph, uint8_t redraw, sim::TickPayload& payload) const;
    void _apply(sim::TickPayload&& payload);

    SimulationLoop& simulation_;
    DioramaNodes& nodes_;
};

}  // namespace verdantia::game
