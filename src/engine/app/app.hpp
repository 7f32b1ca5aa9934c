#pragma once
// The app loop. Windowed, frames advance by the real time elapsed (at most 0.1 s a frame); headless,
// by a fixed 1/60 s, so that a scenario plays the same on every machine.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/app_scene.hpp"
#include "engine/app/scene_set.hpp"
#include "engine/automation/scenario.hpp"
#include "engine/render/gl_window.hpp"
#include "engine/render/renderer.hpp"

namespace verdantia::engine {

struct AppOptions {
    int width = 960;
    int height = 960;
    bool headless = false;
    bool lockstep = false;
    bool stats = false;                // print frame and tick statistics at exit
    std::optional<int> frames;         // frames to run once the scene is ready, then quit
    std::filesystem::path screenshot;  // the last frame, written at the end
    /// The scenario's text (read already, within its size limit) and the name its messages give it.
    /// Parsed by `run` once the scene exists, so that the scene's own commands are known.
    std::optional<std::string> scenario;
    std::string scenario_name;
    /// The run has a headset interface (the scene decides whether to start it); false: none at all.
    bool xr = false;
};

/// Exit code of a run refused before its first frame (a malformed scenario).
inline constexpr int EXIT_USAGE = 2;

class App {
public:
    /// Opens the window (or the offscreen surface) and the renderer. Null (logged) when neither works.
    /// Without a display a windowed request falls back to headless, saying so in one line.
    [[nodiscard]] static std::unique_ptr<App> create(AppOptions options);
    ~App();

    /// Parses the scenario against the window and `scene`'s commands, then runs `scene` until the window
    /// closes, a scenario or `--frames` ends it, or `quit`. Returns the process exit code: 0; 1 when a
    /// screenshot or a scenario command failed; EXIT_USAGE, before the first frame, for a malformed
    /// scenario. Headless, only frames that are captured are drawn (the others still run their input,
    /// updates and ticks).
    int run(AppScene& scene);
    /// The same with scenes to switch between, starting with `first`: the scenario is parsed against
    /// every scene's commands and the loop's `scene NAME`; a command of a scene that is not running is
    /// refused when its line comes (exit code 1). Switches happen between frames.
    int run(SceneSet& scenes, std::string_view first);

    [[nodiscard]] bool headless() const { return options_.headless; }
    [[nodiscard]] GlWindow& window() { return *window_; }
    /// The frame size in pixels.
    [[nodiscard]] glm::ivec2 frame_size() const;
    /// Asks for a portrait window (phones): the longer side becomes the height; a square one becomes
    /// 9 : 16 at the same height.
    void request_portrait();
    void quit() { quit_requested_ = true; }

private:
    explicit App(AppOptions options) : options_(std::move(options)) {}
    /// The window's events; in headset mode (`vr`) only closing the window acts.
    void _poll_events(AppScene& scene, bool vr);
    /// Headset mode's drawing: both eyes into the begun frame's swapchain images, the left one into the
    /// offscreen frame; then the frame ends, with layers only when the eyes were drawn.
    void _draw_xr_frame(AppScene& scene, const XrFrameInfo& frame, bool draw);
    /// SDL's finger ids are arbitrary 64-bit numbers; the game counts fingers 0, 1, 2, ... as they touch.
    int _finger_index(int64_t sdl_finger, bool pressed);
    bool _write_frame(const std::filesystem::path& path);
    void _print_stats(const AppScene& scene) const;
    /// Gives `scene` the loop's services (`AppScene::host`).
    void _wire(AppScene& scene);

    AppOptions options_;
    std::unique_ptr<GlWindow> window_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<XrInterface> xr_;  // with `AppOptions::xr`; the scene initialises it
    bool vsync_off_for_xr_ = false;
    std::vector<std::function<void(const Image&)>> captures_;  // frames asked for, handed out once drawn
    std::map<int64_t, int> fingers_;  // fingers down: SDL id to the game's index
    bool quit_requested_ = false;
    bool failed_ = false;
    // --stats: every frame's duration, and the frames drawn.
    int64_t frames_run_ = 0;
    int64_t frames_drawn_ = 0;
    double frame_seconds_total_ = 0.0;
    double frame_seconds_worst_ = 0.0;
    // --stats: seconds from launch to the end of the first frame and of the first with the content ready.
    double first_frame_seconds_ = -1.0;
    double content_ready_seconds_ = -1.0;
};

}  // namespace verdantia::engine
