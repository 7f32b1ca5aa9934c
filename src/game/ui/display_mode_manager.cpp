/*
 * Switches the desktop window between fullscreen and windowed, and keeps the saved choice and the
 * windowed geometry in step. Startup, the shortcuts and the menu button all arrive at
 * `set_fullscreen`, which notes the request, switches a live window, saves the choice and then
 * raises the event. The size and place noted on the way into fullscreen are what
 * `windowed_placement` works from on the way out.
 */
#include "game/ui/display_mode_manager.hpp"

#include <SDL2/SDL_keycode.h>

#include <string>

#include "engine/core/log.hpp"
#include "engine/core/settings_file.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/gl_window.hpp"

namespace verdantia::game {
namespace {

// Both sides must exceed the limit: 201 × 201 passes, 200 × 900 does not. The same test guards
// storing a size and using it.
bool remembered(glm::ivec2 size) {
    return size.x > DisplayModeManager::MIN_REMEMBERED_SIDE && size.y > DisplayModeManager::MIN_REMEMBERED_SIDE;
}

// A window to switch: there is one and the run has a display.
engine::GlWindow* live(engine::GlWindow* w) {
    return w && !w->is_headless() && !engine::platform().headless ? w : nullptr;
}

}  // namespace

DisplayModeManager::DisplayModeManager(engine::GlWindow* window) : window_(window) {
    _instance = this;
    _window = window;
}

DisplayModeManager::~DisplayModeManager() {
    // A manager destroyed after a newer one took over must leave the newer one's pointers alone.
    if (_instance == this) {
        _instance = nullptr;
        _window = nullptr;
    }
}

void DisplayModeManager::ready() {
    _instance = this;
    _window = window_;
    if (!is_pc()) return;
    if (load_preference()) {
        // This branch need not remember the window, because `set_fullscreen` does so before
        // switching.
        set_fullscreen(true);
    } else {
        _remember_window();
    }
}

bool DisplayModeManager::handle_input(const engine::InputEvent& e) {
    if (e.type != engine::InputType::Key || !e.pressed || !is_pc()) return false;
    const bool enter = e.key == SDLK_RETURN || e.key == SDLK_KP_ENTER;
    if (!(e.key == SDLK_F11 || (enter && (e.modifiers & engine::MOD_ALT)))) return false;
    // A held key is still consumed, but its repeats must not flip the mode back and forth.
    if (!e.repeat) toggle_fullscreen();
    return true;
}

bool DisplayModeManager::is_pc() {
    const engine::PlatformInfo& p = engine::platform();
    return p.is_desktop_os() && !p.is_phone_or_tablet() && !p.is_headset();
}

bool DisplayModeManager::is_fullscreen() {
    // A live window is asked directly, so the recorded request serves just as the fallback.
    if (engine::GlWindow* w = live(_window)) return w->is_fullscreen();
    return _is_fullscreen_state;
}

void DisplayModeManager::_remember_window() {
    engine::GlWindow* w = live(_window);
    if (!w) return;
    const glm::ivec2 size = w->window_size();
    if (!remembered(size)) return;
    _last_window_size = size;
    _last_window_pos = w->window_position();
}

void DisplayModeManager::set_fullscreen(bool enabled) {
    // Comparing with the mode in force keeps a redundant call from rewriting the file or raising
    // the event.
    if (!is_pc() || enabled == is_fullscreen()) return;
    _is_fullscreen_state = enabled;
    if (engine::GlWindow* w = live(_window)) {
        if (enabled) {
            // Must precede the switch, while the window still reports its windowed size and place.
            _remember_window();
            (void)w->set_fullscreen(true);
        } else {
            (void)w->set_fullscreen(false);
            glm::ivec2 area_pos(0), area_size = DEFAULT_WINDOW_SIZE;
            // Without a usable display area, the window's own size stands in for it.
            if (!w->usable_display_area(area_pos, area_size)) area_size = w->window_size();
            const WindowPlacement p = windowed_placement(_last_window_size, _last_window_pos, area_pos, area_size);
            w->set_window_size(p.size);
            w->set_window_position(p.position);
        }
    }
    (void)save_preference(enabled);
    if (_instance) _instance->mode_changed.emit(enabled);
}

bool DisplayModeManager::toggle_fullscreen() {
    const bool wanted = !is_fullscreen();
    set_fullscreen(wanted);
    return wanted;
}

std::filesystem::path DisplayModeManager::settings_path() {
    return engine::platform().user_data_dir / SETTINGS_FILE;
}

bool DisplayModeManager::save_preference(bool fullscreen) {
    std::string reason;
    if (engine::write_bool_setting(settings_path(), SECTION_DISPLAY, KEY_FULLSCREEN, fullscreen, &reason)) return true;
    engine::log_warning("[DisplayMode] the {} mode is not saved in {}: {}", fullscreen ? "fullscreen" : "windowed",
                        settings_path().string(), reason);
    return false;
}

bool DisplayModeManager::load_preference() {
    return engine::read_bool_setting(settings_path(), SECTION_DISPLAY, KEY_FULLSCREEN).value.value_or(false);
}

engine::Connection DisplayModeManager::connect_mode_changed(std::function<void(bool)> callback) {
    if (!_instance || !callback) return {};
    return _instance->mode_changed.connect(std::move(callback));
}

void DisplayModeManager::reset_state() {
    _last_window_size = DEFAULT_WINDOW_SIZE;
    _last_window_pos = glm::ivec2(0);
    _is_fullscreen_state = false;
}

WindowPlacement DisplayModeManager::windowed_placement(glm::ivec2 last_size, glm::ivec2 last_pos, glm::ivec2 area_pos,
                                                       glm::ivec2 area_size) {
    WindowPlacement p;
    p.size = remembered(last_size) ? last_size : DEFAULT_WINDOW_SIZE;
    // Tests the top-left corner alone, with the right and bottom edges excluded; the rest of the
    // window may reach beyond the area.
    const bool inside = last_pos.x >= area_pos.x && last_pos.y >= area_pos.y && last_pos.x < area_pos.x + area_size.x &&
                        last_pos.y < area_pos.y + area_size.y;
    // (0, 0) is also the reset value, so it counts as no remembered place.
    if (last_pos != glm::ivec2(0) && inside) {
        p.position = last_pos;
    } else {
        // Whole pixels, rounded towards the area's top-left corner.
        const glm::ivec2 spare = area_size - p.size;
        // Integer division truncates towards zero, so a negative spare is rounded by hand: -5
        // gives -3. A 960 × 960 window in a 1920 × 1040 area at the origin has 960 × 80 to spare
        // and lands at (480, 40).
        p.position = area_pos + glm::ivec2(spare.x >= 0 ? spare.x / 2 : -((-spare.x + 1) / 2),
                                           spare.y >= 0 ? spare.y / 2 : -((-spare.y + 1) / 2));
    }
    return p;
}

}  // namespace verdantia::game
