#pragma once
// What the app loop runs: one scene at a time. The scene owns its game objects (scheduler, worker
// pool, physics, interface); the loop owns the window and the renderer and calls the scene in the
// order of a frame: input, then the frame update, then drawing, then `frame_drawn`.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/automation/scenario.hpp"
#include "engine/input/input_event.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/scene.hpp"

namespace verdantia::engine {

class AppScene {
public:
    virtual ~AppScene() = default;

    /// One input event, in arrival order, before the frame update.
    virtual void handle_input(const InputEvent& event) = 0;
    /// The frame: coroutines and timers, tweens, frame updates. `delta` in seconds of game time.
    virtual void frame_update(double delta) = 0;
    /// What to draw this frame; the scene has set its camera for a frame of `width` × `height`.
    virtual Scene& render_scene(int width, int height) = 0;
    /// Hands the interface image to the renderer when it changed (none by default).
    virtual void update_overlay(Renderer&) {}
    /// After the frame was drawn and presented.
    virtual void frame_drawn() {}

    /// True once the scene shows what it was made to show (the first landscape); `--frames` counts
    /// from then.
    [[nodiscard]] virtual bool is_ready() const { return true; }
    /// True once the scene's main content exists (the first landscape), even where `is_ready` came
    /// sooner (a menu shown first); `--stats` reports when it first held.
    [[nodiscard]] virtual bool is_content_ready() const { return is_ready(); }
    /// Lock-step mode: blocks until the worker tasks and simulation ticks started so far are done, so
    /// that a scenario gives the same pictures on a fast or a slow machine.
    virtual void wait_for_background_work() {}
    /// Called once before the first frame: in lock-step mode the scene may hold background work that a
    /// frame asks for until `wait_for_background_work`, so that it starts at the same point everywhere.
    virtual void set_lockstep(bool) {}

    /// The scene's own scenario commands: rows of the parser's table, refused or accepted with the
    /// engine's before the first frame.
    [[nodiscard]] virtual std::vector<ScenarioCommandShape> scenario_commands() const { return {}; }
    /// Runs one such command. The outcome's error is empty when it ran; a `wait_until` holds the script
    /// (the frames keep running) until it returns true.
    virtual ScenarioOutcome run_scenario_command(const ScenarioAction&) { return {"unknown command", {}}; }

    /// Ticks the scene's simulation has completed, how long they took and the tick requests it dropped
    /// because a full backlog already waited (`--stats`).
    struct TickStats {
        int64_t ticks = 0;
        int64_t requests_dropped = 0;
        double mean_ms = 0.0;
        double worst_ms = 0.0;
    };
    [[nodiscard]] virtual TickStats tick_stats() const { return {}; }
};

}  // namespace verdantia::engine
