#include "engine/app/app.hpp"

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "engine/core/log.hpp"

namespace verdantia::engine {
namespace {

constexpr double HEADLESS_FRAME_SECONDS = 1.0 / 60.0;
constexpr double MAX_FRAME_SECONDS = 0.1;

MouseButton from_sdl_button(uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return MouseButton::Left;
        case SDL_BUTTON_RIGHT: return MouseButton::Right;
        case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
        default: return MouseButton::None;
    }
}

}  // namespace

std::unique_ptr<App> App::create(AppOptions options) {
    std::unique_ptr<App> app(new App(std::move(options)));
    AppOptions& o = app->options_;
    if (o.headless) setenv("SDL_VIDEODRIVER", "offscreen", 1);

    GlWindowSettings ws;
    ws.width = o.width;
    ws.height = o.height;
    ws.headless = o.headless;
    app->window_ = GlWindow::create(ws);
    if (!app->window_ && !o.headless) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ws.headless = true;
        app->window_ = GlWindow::create(ws);
    }
    // SDL falls back to its offscreen driver by itself when no display answers.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool offscreen = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (app->window_ && offscreen && !o.headless) {
        o.headless = true;
        if (o.screenshot.empty()) o.screenshot = std::filesystem::absolute("verdantia-headless.png");
        if (!o.frames && o.scenario.empty()) o.frames = 120;
        log_info("[App] No display available: running headless and writing the picture to {}", o.screenshot.string());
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
    if (o.headless && !o.frames && o.scenario.empty()) o.frames = 60;
    return app;
}

App::~App() {
    // The renderer's GL objects go while the context still exists.
    if (window_) window_->make_current();
    renderer_.reset();
    window_.reset();
}

glm::ivec2 App::frame_size() const {
    return options_.headless ? glm::ivec2(options_.width, options_.height) : window_->drawable_size();
}

void App::request_portrait() {
    if (options_.width > options_.height) std::swap(options_.width, options_.height);
    // A square window becomes a phone's 9 : 16 upright screen of the same height.
    if (options_.width == options_.height) options_.width = options_.height * 9 / 16;
    if (!options_.headless) SDL_SetWindowSize(window_->sdl_window(), options_.width, options_.height);
}

void App::_poll_events(AppScene& scene) {
    SDL_Event ev;
    const glm::ivec2 size = window_->window_size();
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT: quit_requested_ = true; break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                InputEvent e = InputEvent::key_event(ev.key.keysym.sym, ev.type == SDL_KEYDOWN);
                e.repeat = ev.key.repeat != 0;
                scene.handle_input(e);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const MouseButton b = from_sdl_button(ev.button.button);
                if (b == MouseButton::None) break;
                InputEvent e = InputEvent::mouse_button(b, ev.type == SDL_MOUSEBUTTONDOWN,
                                                        {static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)});
                e.emulated_from_touch = ev.button.which == SDL_TOUCH_MOUSEID;
                scene.handle_input(e);
                break;
            }
            case SDL_MOUSEMOTION: {
                InputEvent e = InputEvent::mouse_motion(
                    {static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)},
                    {static_cast<float>(ev.motion.xrel), static_cast<float>(ev.motion.yrel)});
                e.emulated_from_touch = ev.motion.which == SDL_TOUCH_MOUSEID;
                scene.handle_input(e);
                break;
            }
            case SDL_MOUSEWHEEL: {
                int mx = 0, my = 0;
                SDL_GetMouseState(&mx, &my);
                const glm::vec2 at{static_cast<float>(mx), static_cast<float>(my)};
                const float dy = ev.wheel.preciseY * (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f);
                if (dy != std::round(dy)) {
                    // Fractional steps come from trackpads: a pan gesture, scrolled content moving up.
                    scene.handle_input(InputEvent::pan({ev.wheel.preciseX, -dy}));
                    break;
                }
                const MouseButton b = dy > 0 ? MouseButton::WheelUp : MouseButton::WheelDown;
                for (int i = 0; i < static_cast<int>(std::abs(dy)); ++i) {
                    scene.handle_input(InputEvent::mouse_button(b, true, at));
                    scene.handle_input(InputEvent::mouse_button(b, false, at));
                }
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERUP: {
                const bool down = ev.type == SDL_FINGERDOWN;
                const glm::vec2 at{ev.tfinger.x * size.x, ev.tfinger.y * size.y};
                scene.handle_input(InputEvent::touch(_finger_index(ev.tfinger.fingerId, down), down, at));
                break;
            }
            case SDL_FINGERMOTION: {
                const glm::vec2 at{ev.tfinger.x * size.x, ev.tfinger.y * size.y};
                const glm::vec2 rel{ev.tfinger.dx * size.x, ev.tfinger.dy * size.y};
                scene.handle_input(InputEvent::touch_drag(_finger_index(ev.tfinger.fingerId, true), at, rel));
                break;
            }
            default: break;
        }
    }
}

int App::_finger_index(int64_t sdl_finger, bool pressed) {
    if (auto it = fingers_.find(sdl_finger); it != fingers_.end()) {
        const int index = it->second;
        if (!pressed) fingers_.erase(it);
        return index;
    }
    // The lowest index no finger holds now.
    int index = 0;
    while (std::any_of(fingers_.begin(), fingers_.end(), [index](const auto& f) { return f.second == index; })) ++index;
    if (pressed) fingers_[sdl_finger] = index;
    return index;
}

bool App::_write_frame(const std::filesystem::path& path) {
    const Image frame = renderer_->read_frame();
    if (frame.empty() || !save_png(path, frame)) {
        log_error("[App] could not write the screenshot {}", path.string());
        return false;
    }
    log_info("[App] screenshot written to {}", path.string());
    return true;
}

int App::run(AppScene& scene) {
    ScenarioPlayer player(options_.scenario);
    const bool has_scenario = !options_.scenario.empty();
    int ready_frames = 0;
    auto last = std::chrono::steady_clock::now();

    while (!quit_requested_) {
        double delta = HEADLESS_FRAME_SECONDS;
        if (!options_.headless) {
            const auto now = std::chrono::steady_clock::now();
            delta = std::min(MAX_FRAME_SECONDS, std::chrono::duration<double>(now - last).count());
            last = now;
        }

        _poll_events(scene);
        std::vector<std::filesystem::path> screenshots;
        // A scenario starts with the first frame in which the scene is ready.
        const std::vector<ScenarioAction> due = scene.is_ready() ? player.advance(delta) : std::vector<ScenarioAction>{};
        for (const ScenarioAction& a : due) {
            switch (a.kind) {
                case ScenarioAction::Kind::Input: scene.handle_input(a.event); break;
                case ScenarioAction::Kind::Screenshot: screenshots.push_back(a.path); break;
                case ScenarioAction::Kind::Quit: quit_requested_ = true; break;
                case ScenarioAction::Kind::UiSheet:
                    if (!options_.ui_sheet || !options_.ui_sheet(a.path)) {
                        log_error("[App] scenario line {}: could not write the interface sheet {}", a.line,
                                  a.path.string());
                        failed_ = true;
                    }
                    break;
                case ScenarioAction::Kind::Command:
                    if (std::string err = scene.run_scenario_command(a); !err.empty()) {
                        log_error("[App] scenario line {}: {}", a.line, err);
                        failed_ = true;
                    }
                    break;
            }
        }

        scene.frame_update(delta);
        const glm::ivec2 size = frame_size();
        scene.update_overlay(*renderer_);
        const Scene& drawn = scene.render_scene(size.x, size.y);
        renderer_->render(drawn, drawn.camera, RenderTarget::offscreen(size));
        if (!options_.headless) {
            const glm::ivec2 drawable = window_->drawable_size();
            renderer_->present(drawable.x, drawable.y);
            window_->swap();
        }
        for (const auto& path : screenshots) failed_ = !_write_frame(path) || failed_;
        scene.frame_drawn();
        if (options_.lockstep) scene.wait_for_background_work();

        if (!scene.is_ready()) continue;
        ++ready_frames;
        if (options_.frames && ready_frames >= *options_.frames && (!has_scenario || player.finished())) break;
        if (has_scenario && player.finished() && options_.headless && !options_.frames) break;
    }
    if (!options_.screenshot.empty()) failed_ = !_write_frame(options_.screenshot) || failed_;
    return failed_ ? 1 : 0;
}

}  // namespace verdantia::engine
