/*
 * Opens the window, the renderer and an optional headset interface, then drives scenes frame by
 * frame until a quit, a frame limit or the end of a script. `create` settles the options and falls
 * back to an offscreen surface when no display answers. `run` repeats one order: pending scene
 * switch, headset events, window input, scripted actions, scene update, drawing, pictures, timing.
 * Scenes reach back through the callbacks set in `_wire`, which only queue work or set flags for
 * the loop to pick up, or answer questions about sizes and the headset.
 */
#include "engine/app/app.hpp"

#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/core/atomic_file.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/platform.hpp"

namespace verdantia::engine {
namespace {

// A fixed step makes headless time independent of the machine's speed: 60 frames are one second to
// the scene, however long they take.
constexpr double HEADLESS_FRAME_SECONDS = 1.0 / 60.0;
// Caps the time one frame may report, so a stall of 0.5 s moves the scene by 0.1 s rather than in
// one large jump.
constexpr double MAX_FRAME_SECONDS = 0.1;
// Taken as the program loads, before `main`: the launch that `--stats` counts from.
const std::chrono::steady_clock::time_point LAUNCH = std::chrono::steady_clock::now();

// Buttons beyond these three, such as the side buttons, become `None`, which `_poll_events` drops.
MouseButton from_sdl_button(uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT:
            return MouseButton::Left;
        case SDL_BUTTON_RIGHT:
            return MouseButton::Right;
        case SDL_BUTTON_MIDDLE:
            return MouseButton::Middle;
        default:
            return MouseButton::None;
    }
}

// A folder only this user can enter: a real directory (no link), owned by us, mode 0700.
bool is_private_dir(const char* path) {
    // lstat looks at a link itself rather than its target, so a link fails the directory test. The
    // mode must match exactly: 0755 and 0750 both fail. A null path, as from an unset variable, is
    // simply not private.
    struct stat st {};
    return path && path[0] == '/' && lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 0777) == 0700;
}

bool make_private_dir(const std::filesystem::path& dir) {
    // A name that already exists is not an error yet; the check below decides whether what stands
    // there can be used.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return is_private_dir(dir.c_str());
}

// The display libraries print a line when XDG_RUNTIME_DIR is unset or unusable. Without a usable one,
// point it at a private folder of ours: in the data folder, else /tmp/verdantia-UID.
void ensure_runtime_dir() {
    // A usable folder from the session is left alone; the candidates are tried in order and the
    // first that passes wins. If none does, the variable stays as it was.
    if (is_private_dir(std::getenv("XDG_RUNTIME_DIR"))) return;
    std::vector<std::filesystem::path> candidates;
    const std::filesystem::path& data = platform().user_data_dir;
    if (!data.empty() && data.is_absolute()) candidates.push_back(data / "runtime");
    candidates.push_back(std::filesystem::path("/tmp") / ("verdantia-" + std::to_string(getuid())));
    for (const std::filesystem::path& dir : candidates) {
        if (make_private_dir(dir)) {
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            return;
        }
    }
}

}  // namespace

// Returns null when no surface or no renderer can be had; the partly built app is then taken down
// by its destructor. The order matters: environment first, then the window with its GL context,
// then the renderer that needs that context.
std::unique_ptr<App> App::create(AppOptions options) {
    // The environment is changed here only, before any thread of the window, the driver or the sound
    // card reads it: setenv beside another thread's getenv can crash that thread.
    ensure_runtime_dir();
    std::unique_ptr<App> app(new App(std::move(options)));
    AppOptions& o = app->options_;
    // SDL reads the driver name when its video part starts, so this has to precede the window.
    if (o.headless) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (o.xr) XrInterface::quiet_loader_unless_asked();

    GlWindowSettings ws;
    ws.width = o.width;
    ws.height = o.height;
    ws.headless = o.headless;
    app->window_ = GlWindow::create(ws);
    // The first attempt may fail outright without a display, so the second asks for the offscreen
    // driver by name. `o.headless` is still false here; the driver check below turns it on and
    // fills in the picture defaults.
    if (!app->window_ && !o.headless) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ws.headless = true;
        app->window_ = GlWindow::create(ws);
    }
    // SDL falls back to its offscreen driver by itself when no display answers.
    const char* driver = SDL_GetCurrentVideoDriver();
    // Asks which driver really runs, which covers both SDL's own fallback and the second attempt
    // above.
    const bool offscreen = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (app->window_ && offscreen && !o.headless) {
        // `o` refers to the app's own options, so `frame_size` and the loop also treat the run as
        // headless from here on.
        o.headless = true;
        // A run without a scenario or a screenshot of its own leaves its picture in the data folder.
        if (o.screenshot.empty() && !o.scenario) {
            o.screenshot = platform().user_data_dir / "verdantia-headless.png";
            // Set ahead of the general default further down, so this fallback runs 120 frames, two
            // seconds at the fixed step, unless a count was given.
            if (!o.frames) o.frames = 120;
            log_info("[App] No display available: running headless and writing the picture to {}",
                     o.screenshot.string());
        } else {
            log_info("[App] No display available: running headless");
        }
    }
    if (!app->window_) {
        log_error("[App] cannot open a window or an offscreen surface");
        return nullptr;
    }
    app->renderer_ = Renderer::create();
    if (!app->renderer_) {
        log_error("[App] cannot start the renderer");
        return nullptr;
    }
    // With neither a frame count nor a script, a headless run would have no end of its own.
    if (o.headless && !o.frames && !o.scenario) o.frames = 60;
    // Only the object is made here; the loop leaves it alone until `is_initialized` reports true.
    if (o.xr) app->xr_ = std::make_unique<XrInterface>();
    return app;
}

// Also runs for an app that `create` gave up on, so the window or the renderer may be null. The
// window goes last because its context must outlive everything made in it.
App::~App() {
    // The renderer's GL objects go while the context still exists.
    if (window_) window_->make_current();
    xr_.reset();  // the session's swapchains are GL textures of this context
    renderer_.reset();
    window_.reset();
}

// Counted in pixels to draw. On a dense display this can be larger than `window_size`, the space
// that pointer events use.
glm::ivec2 App::frame_size() const {
    return options_.headless ? glm::ivec2(options_.width, options_.height) : window_->drawable_size();
}

void App::request_portrait() {
    // Turns a landscape size upright, 1280 x 720 into 720 x 1280. A swap never leaves a square, so
    // the next step acts only on sizes that were square already, 720 x 720 into 405 x 720.
    if (options_.width > options_.height) std::swap(options_.width, options_.height);
    // A square window becomes a phone's 9 : 16 upright screen of the same height.
    if (options_.width == options_.height) options_.width = options_.height * 9 / 16;
    if (!options_.headless) SDL_SetWindowSize(window_->sdl_window(), options_.width, options_.height);
}

// Translates SDL's queue into the engine's input events and hands them to the scene in arrival
// order. In headset mode the queue is still emptied, but only a quit gets through.
void App::_poll_events(AppScene& scene, bool vr) {
    SDL_Event ev;
    const glm::ivec2 size = window_->window_size();
    while (SDL_PollEvent(&ev)) {
        if (vr && ev.type != SDL_QUIT) continue;
        switch (ev.type) {
            case SDL_QUIT:
                quit_requested_ = true;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // The modifiers come from the event itself, so they are those held when the key
                // changed, not when the queue is read. Each mask covers the left and the right
                // key.
                const uint16_t mod = ev.key.keysym.mod;
                const uint8_t mods = static_cast<uint8_t>(((mod & KMOD_CTRL) ? MOD_CTRL : 0) |
                                                          ((mod & KMOD_ALT) ? MOD_ALT : 0) |
                                                          ((mod & KMOD_SHIFT) ? MOD_SHIFT : 0) |
                                                          ((mod & KMOD_GUI) ? MOD_META : 0));
                InputEvent e = InputEvent::key_event(ev.key.keysym.sym, ev.type == SDL_KEYDOWN, mods);
                e.repeat = ev.key.repeat != 0;
                scene.handle_input(e);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const MouseButton b = from_sdl_button(ev.button.button);
                if (b == MouseButton::None) break;
                InputEvent e =
                    InputEvent::mouse_button(b, ev.type == SDL_MOUSEBUTTONDOWN,
                                             {static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)});
                // SDL can also report a touch as mouse events, so one finger may arrive twice;
                // this flag lets the scene tell the copy from a real mouse.
                e.emulated_from_touch = ev.button.which == SDL_TOUCH_MOUSEID;
                scene.handle_input(e);
                break;
            }
            case SDL_MOUSEMOTION: {
                InputEvent e =
                    InputEvent::mouse_motion({static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)},
                                             {static_cast<float>(ev.motion.xrel), static_cast<float>(ev.motion.yrel)});
                e.emulated_from_touch = ev.motion.which == SDL_TOUCH_MOUSEID;
                scene.handle_input(e);
                break;
            }
            case SDL_MOUSEWHEEL: {
                int mx = 0, my = 0;
                // The buttons made below need a position, so the pointer's current one is used.
                SDL_GetMouseState(&mx, &my);
                const glm::vec2 at{static_cast<float>(mx), static_cast<float>(my)};
                // A flipped direction means the system has inverted the values; the sign change
                // brings them back to one convention.
                const float dy = ev.wheel.preciseY * (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f);
                if (dy != std::round(dy)) {
                    // Fractional steps come from trackpads: a pan gesture, scrolled content moving up.
                    scene.handle_input(InputEvent::pan({ev.wheel.preciseX, -dy}));
                    break;
                }
                const MouseButton b = dy > 0 ? MouseButton::WheelUp : MouseButton::WheelDown;
                // One press and release for each whole step: a `dy` of -2 gives two `WheelDown`
                // pairs. A purely sideways turn has a `dy` of 0 and sends nothing.
                for (int i = 0; i < static_cast<int>(std::abs(dy)); ++i) {
                    scene.handle_input(InputEvent::mouse_button(b, true, at));
                    scene.handle_input(InputEvent::mouse_button(b, false, at));
                }
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERUP: {
                const bool down = ev.type == SDL_FINGERDOWN;
                // SDL gives touch positions as fractions of the window: x = 0.5 in a window 1280
                // wide becomes 640.
                const glm::vec2 at{ev.tfinger.x * size.x, ev.tfinger.y * size.y};
                scene.handle_input(InputEvent::touch(_finger_index(ev.tfinger.fingerId, down), down, at));
                break;
            }
            case SDL_FINGERMOTION: {
                const glm::vec2 at{ev.tfinger.x * size.x, ev.tfinger.y * size.y};
                const glm::vec2 rel{ev.tfinger.dx * size.x, ev.tfinger.dy * size.y};
                // Passing true keeps the finger's entry, and also gives one to a finger whose
                // press was not seen.
                scene.handle_input(InputEvent::touch_drag(_finger_index(ev.tfinger.fingerId, true), at, rel));
                break;
            }
            default:
                break;
        }
    }
}

// Maps SDL's arbitrary finger ids to small indexes that stay the same while a finger is down. With
// 0, 1 and 2 held, lifting 1 frees it and the next new finger gets 1 again. The release itself
// still returns the finger's old index.
int App::_finger_index(int64_t sdl_finger, bool pressed) {
    if (auto it = fingers_.find(sdl_finger); it != fingers_.end()) {
        const int index = it->second;
        if (!pressed) fingers_.erase(it);
        return index;
    }
    // The lowest index no finger holds now.
    int index = 0;
    while (std::any_of(fingers_.begin(), fingers_.end(), [index](const auto& f) { return f.second == index; })) ++index;
    // A release of an unknown finger gets an index but leaves no entry behind, which nothing would
    // remove.
    if (pressed) fingers_[sdl_finger] = index;
    return index;
}

// Reads back what the renderer drew last, so call it after drawing. An empty read and a failed
// save both return false, which callers turn into `failed_`.
bool App::_write_frame(const std::filesystem::path& path) {
    const Image frame = renderer_->read_frame();
    if (frame.empty() || !save_png(path, frame)) {
        log_error("[App] could not write the screenshot {}", path.string());
        return false;
    }
    log_info("[App] screenshot written to {}", path.string());
    return true;
}

// Runs a single scene by wrapping it in a set of its own, so both forms share one loop. The caller
// keeps `scene`, and it must outlive the call.
int App::run(AppScene& scene) {
    SceneSet scenes;
    scenes.add_existing("main", scene);
    return run(scenes, "main");
}

namespace {

// The loop's own command: `scene NAME` switches as a scene's request does and holds the script until
// the new scene is ready.
ScenarioCommandShape scene_command(const SceneSet& scenes) {
    return {"scene", {{ScenarioArgShape::Kind::Choice, "NAME", 0.0, 0.0, scenes.names(), false}}, true,
            "switch to that scene and wait until it is ready"};
}

}  // namespace

// Gives a scene its way back to the app. The callbacks capture `this`, so the scene must not use
// them once the app is gone. `capture_frame` queues its function for the end of a drawn frame.
// `frame_size` counts drawn pixels while `pointer_area` counts window units; they are the same
// when headless.
void App::_wire(AppScene& scene) {
    scene.host.capture_frame = [this](std::function<void(const Image&)> done) {
        if (done) captures_.push_back(std::move(done));
    };
    scene.host.frame_size = [this] { return frame_size(); };
    scene.host.report_failure = [this] { failed_ = true; };
    scene.host.pointer_area = [this] { return options_.headless ? frame_size() : window_->window_size(); };
    scene.host.xr_interface = [this] { return xr_.get(); };
}

// Draws both eyes of a headset frame that `begin_frame` has opened. Every path reaches
// `end_frame`, with false when nothing was drawn, because a begun frame has to be ended.
void App::_draw_xr_frame(AppScene& scene, const XrFrameInfo& frame, bool draw) {
    StereoView view;
    bool drawn = false;
    // The tests run from left to right, so the scene is asked for its views only when the picture
    // is wanted.
    if (draw && frame.should_render && scene.xr_views(frame, view)) {
        scene.update_overlay(*renderer_);  // the level's anti-aliasing; the eyes draw no overlay
        view.eye_size = xr_->eye_size();
        view.linear_targets = !xr_->srgb_swapchains();
        view.eye_textures[0] = xr_->acquire_eye(0);
        // The right eye is acquired only if the left one was, and rendering needs both.
        view.eye_textures[1] = view.eye_textures[0] ? xr_->acquire_eye(1) : 0;
        drawn = view.eye_textures[1] &&
                renderer_->render_stereo(scene.render_scene(view.eye_size.x, view.eye_size.y), view);
        // Each eye that was acquired is released before the frame ends, even if the other eye or
        // the rendering failed.
        if (view.eye_textures[0]) xr_->release_eye(0);
        if (view.eye_textures[1]) xr_->release_eye(1);
        if (drawn && !options_.headless) {
            // The window mirrors the left eye.
            const glm::ivec2 drawable = window_->drawable_size();
            renderer_->present(drawable.x, drawable.y);
            window_->swap();
        }
    }
    xr_->end_frame(drawn);
}

// Checks the script first, then starts the scene and loops. A script that does not parse returns
// `EXIT_USAGE` before any scene starts; a first scene that fails to start, or any failure noted
// during the run, returns 1.
int App::run(SceneSet& scenes, std::string_view first) {
    ScenarioPlayer player;
    const bool has_scenario = options_.scenario.has_value();
    if (has_scenario) {
        // Pointer events are in window coordinates (the drawable may have more pixels than the window).
        const glm::ivec2 size = options_.headless ? frame_size() : window_->window_size();
        // Commands of all scenes are accepted here, as a script may switch scenes halfway. Whether
        // a command fits the running scene is checked when it is due.
        std::vector<ScenarioCommandShape> commands = scenes.all_commands();
        if (scenes.names().size() > 1) commands.push_back(scene_command(scenes));
        ScenarioParseResult parsed = parse_scenario(*options_.scenario, size.x, size.y, commands);
        if (!parsed.ok()) {
            std::fprintf(stderr, "%s: %s\n", escape_bytes(options_.scenario_name).c_str(), parsed.error.c_str());
            return EXIT_USAGE;
        }
        // Pictures are written atomically; a run killed while writing one leaves a temporary file that the
        // next run into the same folder removes.
        for (const ScenarioStep& step : parsed.steps)
            if (step.kind == ScenarioStep::Kind::Action && step.action.kind == ScenarioAction::Kind::Screenshot)
                remove_stale_temporary_files_beside(step.action.path);
        player = ScenarioPlayer(std::move(parsed.steps));
    }
    // Set before `start`, so that a scene entered there is wired as well. Wiring comes before
    // `scene_entered`, which may already use the host callbacks.
    scenes.on_entered = [this](AppScene& s) {
        _wire(s);
        s.set_lockstep(options_.lockstep);
        // The interface image of the scene left goes with it.
        renderer_->clear_overlay();
        s.scene_entered();
    };
    if (!scenes.start(first)) {
        log_error("[App] the {} scene could not be started", first);
        return 1;
    }
    int64_t ready_frames = 0;
    auto last = std::chrono::steady_clock::now();
    std::vector<ScenarioAction> carried;  // a frame's actions after a switch was asked for

    while (!quit_requested_) {
        // A scene asked for another during the last frame: it takes over now, between frames.
        scenes.apply_pending();
        // Fetched anew each time round, since a switch may have replaced the scene. Later requests
        // stay pending until the next round, so the reference holds for the whole frame.
        AppScene& scene = *scenes.current();
        const auto frame_start = std::chrono::steady_clock::now();
        double delta = HEADLESS_FRAME_SECONDS;
        if (!options_.headless) {
            // Time from the start of the previous frame to the start of this one, so the loop's
            // own work is included.
            delta = std::min(MAX_FRAME_SECONDS, std::chrono::duration<double>(frame_start - last).count());
            last = frame_start;
        }

        // Headset mode: the session's events first (the scene may leave it on a loss), then the frame
        // the headset paces.
        if (xr_ && xr_->is_initialized()) {
            const std::vector<XrEventKind> events = xr_->poll_events();
            if (!events.empty()) scene.xr_events(events);
            if (std::find(events.begin(), events.end(), XrEventKind::SessionExiting) != events.end())
                quit_requested_ = true;
        }
        const bool vr = xr_ && xr_->is_initialized() && scene.xr_active();
        // The headset paces the loop in this mode; waiting for the monitor too would hold it back.
        // The setting is touched only when the mode changes.
        if (vr != vsync_off_for_xr_ && !options_.headless) window_->set_vsync(!vr);
        vsync_off_for_xr_ = vr;
        XrFrameInfo xr_frame;
        // Once this is true the frame must reach `_draw_xr_frame`, which ends it; an early exit
        // from the loop body in between would leave it open.
        const bool xr_frame_begun = vr && xr_->session_running() && xr_->begin_frame(xr_frame);
        if (xr_frame_begun) {
            xr_->sync_actions();
            // The headset's own frame period replaces the measured time, at 90 Hz about 0.011 s.
            if (xr_frame.period > 0.0) delta = std::min(MAX_FRAME_SECONDS, xr_frame.period);
        }
        _poll_events(scene, vr);
        std::vector<std::filesystem::path> screenshots;
        // A scenario starts with the first frame in which the scene is ready. Actions that followed a
        // switch in their frame wait for the new scene to be ready, and go first then.
        std::vector<ScenarioAction> due;
        if (scene.is_ready()) due = carried.empty() ? player.advance(delta) : std::exchange(carried, {});
        for (size_t i = 0; i < due.size(); ++i) {
            // Tested before each action, as any of them may ask for a switch. With a tap, `scene
            // B` and a screenshot due together, the first two run and the screenshot is carried
            // over to scene B.
            if (scenes.switch_pending()) {
                carried.assign(due.begin() + static_cast<std::ptrdiff_t>(i), due.end());
                break;
            }
            const ScenarioAction& a = due[i];
            switch (a.kind) {
                case ScenarioAction::Kind::Input:
                    scene.handle_input(a.event);
                    break;
                case ScenarioAction::Kind::Screenshot:
                    // Only noted here and written after drawing, so the picture also shows input
                    // that follows it in the same frame.
                    screenshots.push_back(a.path);
                    break;
                case ScenarioAction::Kind::Quit:
                    // The frame is still finished, so its remaining actions run and its pictures
                    // are written.
                    quit_requested_ = true;
                    break;
                case ScenarioAction::Kind::Command: {
                    ScenarioOutcome outcome;
                    if (a.command == "scene") {
                        const std::string name = a.values[0].text;
                        scenes.request(name);
                        // Holds the script until the switch has happened and the new scene is
                        // ready. `name` is captured by value because the check outlives this
                        // block.
                        outcome.wait_until = [&scenes, name] {
                            if (scenes.switch_pending() || scenes.current_name() != name ||
                                !scenes.current()->is_ready())
                                return false;
                            print_scenario_line(fmt::format("scene {} ready", name));
                            return true;
                        };
                    } else if (std::string owner = scenes.other_owner(a.command); !owner.empty()) {
                        // The command is known to the script but belongs to a scene that is not
                        // running; this is reported as a failure instead of being passed on.
                        outcome.error = fmt::format("{} is a command of the {} scene, and the {} scene is running",
                                                    a.command, owner, scenes.current_name());
                    } else {
                        outcome = scene.run_scenario_command(a);
                        // A scene's wait ends with the scene: a switch meanwhile releases the script.
                        if (outcome.wait_until)
                            outcome.wait_until = [&scenes, generation = scenes.generation(),
                                                  wait = std::move(outcome.wait_until)] {
                                // The generation is compared first, so the wait of a scene that
                                // was left is not called again.
                                return scenes.generation() != generation || wait();
                            };
                    }
                    // A failed command does not stop the script; it only makes the exit code 1.
                    if (!outcome.error.empty()) {
                        log_error("[App] scenario line {}: {}", a.line, outcome.error);
                        failed_ = true;
                    } else if (outcome.wait_until) {
                        player.hold_until(std::move(outcome.wait_until));
                    }
                    break;
                }
            }
        }

        // Runs after window input and scripted actions, so the picture drawn below already
        // reflects them.
        scene.frame_update(delta);
        // Read once after the update, so the test for the last frame and the count of ready frames
        // agree.
        const bool ready = scene.is_ready();
        const bool script_done = player.finished() && carried.empty() && !scenes.switch_pending();
        // Frames before the scene is ready do not count: with a limit of 60, the last frame is the
        // one that finds `ready_frames` at 59. A limit also waits for the script to finish. A
        // script alone ends only a headless run; a window stays open until it is closed.
        const bool last_frame =
            quit_requested_ ||
            (ready &&
             ((options_.frames && ready_frames + 1 >= *options_.frames && (!has_scenario || script_done)) ||
              (has_scenario && script_done && options_.headless && !options_.frames)));
        // Headless, a frame is drawn only when it is captured: waiting frames cost their updates alone.
        const bool photograph = scene.wants_capture();
        // The last headless frame is drawn when a final screenshot is wanted, since that is read
        // back after the loop.
        const bool draw = !options_.headless || !screenshots.empty() || !captures_.empty() || photograph ||
                          (last_frame && !options_.screenshot.empty());
        // Tested before `draw`, because a begun headset frame must be ended even when nothing is
        // drawn.
        if (xr_frame_begun) {
            _draw_xr_frame(scene, xr_frame, draw);
            if (draw) ++frames_drawn_;
        } else if (draw) {
            const glm::ivec2 size = frame_size();
            scene.update_overlay(*renderer_);
            // A photograph is the scene alone, whatever the interface's image holds.
            if (photograph) renderer_->set_overlay_visible(false);
            const Scene& drawn = scene.render_scene(size.x, size.y);
            renderer_->render(drawn, drawn.camera, RenderTarget::offscreen(size));
            // Read back at once, before the window is presented.
            if (photograph) scene.frame_captured(renderer_->read_frame());
            if (!options_.headless) {
                const glm::ivec2 drawable = window_->drawable_size();
                renderer_->present(drawable.x, drawable.y);
                window_->swap();
            }
            ++frames_drawn_;
        }
        // The write stands first in the condition so that it still runs after an earlier failure.
        for (const auto& path : screenshots) failed_ = !_write_frame(path) || failed_;
        if (!captures_.empty()) {
            // One read serves all waiting captures.
            const Image frame = draw ? renderer_->read_frame() : Image{};
            // A capture may ask for the next frame: those wait for it.
            std::vector<std::function<void(const Image&)>> done = std::move(captures_);
            captures_.clear();
            for (const auto& d : done) d(frame);
        }
        scene.frame_drawn();
        // The wait falls inside the time measured below, so lockstep runs report longer frames.
        if (options_.lockstep) scene.wait_for_background_work();

        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - frame_start).count();
        const double since_launch = std::chrono::duration<double>(std::chrono::steady_clock::now() - LAUNCH).count();
        // A negative value means not reached yet, so each of these two times is recorded once and
        // then kept.
        if (first_frame_seconds_ < 0.0) first_frame_seconds_ = since_launch;
        if (content_ready_seconds_ < 0.0 && scene.is_content_ready()) content_ready_seconds_ = since_launch;
        ++frames_run_;
        frame_seconds_total_ += seconds;
        frame_seconds_worst_ = std::max(frame_seconds_worst_, seconds);

        // Frames spent loading skip the count and the exit below; a quit during loading ends the
        // loop through its own condition.
        if (!ready) continue;
        ++ready_frames;
        if (last_frame) break;
    }
    // Saves the picture left by the last drawn frame.
    if (!options_.screenshot.empty()) failed_ = !_write_frame(options_.screenshot) || failed_;
    if (options_.stats && scenes.current()) _print_stats(*scenes.current());
    return failed_ ? 1 : 0;
}

void App::_print_stats(const AppScene& scene) const {
    // The check avoids dividing by zero if no frame ran. As an example, 0.5 s over 50 frames gives
    // 10 ms.
    const double mean_ms = frames_run_ > 0 ? 1000.0 * frame_seconds_total_ / static_cast<double>(frames_run_) : 0.0;
    log_info("[Stats] frames {} run, {} drawn; frame time mean {:.2f} ms, worst {:.2f} ms", frames_run_, frames_drawn_,
             mean_ms, 1000.0 * frame_seconds_worst_);
    // Times that were never recorded are still negative and print as "never".
    const auto ms = [](double s) { return s < 0.0 ? std::string("never") : fmt::format("{:.0f} ms", 1000.0 * s); };
    log_info("[Stats] from launch: first frame {}, content ready {}", ms(first_frame_seconds_),
             ms(content_ready_seconds_));
    const AppScene::TickStats t = scene.tick_stats();
    log_info("[Stats] ticks {} completed, {} requests dropped; tick time mean {:.2f} ms, worst {:.2f} ms", t.ticks,
             t.requests_dropped, t.mean_ms, t.worst_ms);
}

}  // namespace verdantia::engine
