#pragma once
// What the app loop runs: one scene at a time. The scene owns its game objects (scheduler, worker
// pool, physics, interface); the loop owns the window and the renderer and calls the scene in the
// order of a frame: input, then the frame update, then drawing, then `frame_drawn`.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/automation/scenario.hpp"
#include "engine/image/image.hpp"
#include "engine/input/input_event.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/scene.hpp"
#include "engine/xr/xr_interface.hpp"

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
    /// The loop made this scene current (at the start, or after a switch). The renderer holds no
    /// interface image of it then: the next `update_overlay` hands over the whole image.
    virtual void scene_entered() {}
    /// True when the scene wants this frame as a picture without its interface (a photograph): the loop
    /// then draws it (headless too) with the interface overlay hidden, reads it back and hands it to
    /// `frame_captured` before `frame_drawn`.
    [[nodiscard]] virtual bool wants_capture() const { return false; }
    virtual void frame_captured(Image) {}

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

    /// Headset mode. The session's events of this frame, in the order the runtime gave them, before the
    /// frame's input (the loop itself ends the program on SessionExiting, as closing the window does).
    virtual void xr_events(const std::vector<XrEventKind>&) {}
    /// True while the scene shows itself on the headset: the loop then takes the headset's predicted
    /// period as the delta, draws both eyes with vertical sync off, and the window's pointer and keys do
    /// nothing but quit.
    [[nodiscard]] virtual bool xr_active() const { return false; }
    /// The eyes' cameras for `frame` (in the scene's world); false when nothing is to be seen (an
    /// untracked head), and the frame goes to the headset without layers.
    virtual bool xr_views(const XrFrameInfo&, StereoView&) { return false; }

    /// Ticks the scene's simulation has completed, how long they took and the tick requests it dropped
    /// because a full backlog already waited (`--stats`).
    struct TickStats {
        int64_t ticks = 0;
        int64_t requests_dropped = 0;
        double mean_ms = 0.0;
        double worst_ms = 0.0;
    };
    [[nodiscard]] virtual TickStats tick_stats() const { return {}; }

    /// What the loop offers the scene it runs; each may be empty (a scene run on its own in a test).
    struct Host {
        /// Asks the loop to switch to the scene of that name between frames ("main", "bench"). False
        /// for a name the loop does not know.
        std::function<bool(std::string_view)> request_scene;
        /// The next frame drawn, interface included, is read back and handed to `done` right after it
        /// was drawn (an empty image when it could not be read). Headless, this makes that frame drawn.
        std::function<void(std::function<void(const Image&)> done)> capture_frame;
        /// The frame size in pixels, and the area pointer positions are measured in.
        std::function<glm::ivec2()> frame_size;
        std::function<glm::ivec2()> pointer_area;
        /// Marks the run as failed (exit code 1) for something that went wrong after its command ran
        /// (a screenshot that could not be written).
        std::function<void()> report_failure;
        /// The loop's headset interface, not yet initialised; null when the run has none (`--xr off`).
        std::function<XrInterface*()> xr_interface;
    };
    Host host;
};

}  // namespace verdantia::engine
