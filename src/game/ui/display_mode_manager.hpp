#pragma once
// `DisplayModeManager`: the desktop window's fullscreen mode. F11, or Alt with Enter or the keypad's
// Enter, switches between (desktop) fullscreen and a window; the choice is kept in
// "display_settings.cfg" in the data folder (section "display", key "fullscreen") and restored at the
// next start; `mode_changed` tells the interface. It acts only on desktops (`is_pc`).
//
// One manager for the whole run, made at startup before the interface: it becomes `instance()` and
// stays it until another is made or it is destroyed. Everything but the key handling and the event is
// a function of the class and works without an instance (on the state shared by the program: the last
// requested mode and the window's size and place before it last went fullscreen). Headless, no window
// is touched and `is_fullscreen` is the last requested mode.
//
// The settings file: a missing one, or one that cannot be read, or a value that is not a boolean,
// counts as windowed. A file that exists but cannot be read or parsed is never overwritten (its other
// sections would be lost): the mode still changes, and one line says why the choice was not saved. A
// failed write likewise changes the mode and logs one line. Main thread only.

#include <filesystem>
#include <functional>
#include <glm/vec2.hpp>

#include "engine/core/signal.hpp"
#include "engine/input/input_event.hpp"

namespace verdantia::engine {
class GlWindow;
}

namespace verdantia::game {

/// Where a window that leaves fullscreen goes.
struct WindowPlacement {
    glm::ivec2 size{0};
    glm::ivec2 position{0};
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

class DisplayModeManager {
public:
    static constexpr const char* SETTINGS_FILE = "display_settings.cfg";
    static constexpr const char* SECTION_DISPLAY = "display";
    static constexpr const char* KEY_FULLSCREEN = "fullscreen";
    static constexpr glm::ivec2 DEFAULT_WINDOW_SIZE{960, 960};
    /// A window remembered at this size or less in either direction is not remembered.
    static constexpr int MIN_REMEMBERED_SIDE = 200;

    /// Makes this manager `instance()`. `window` (observing, may be null: headless or tests) must
    /// outlive it.
    explicit DisplayModeManager(engine::GlWindow* window = nullptr);
    ~DisplayModeManager();
    DisplayModeManager(const DisplayModeManager&) = delete;
    DisplayModeManager& operator=(const DisplayModeManager&) = delete;

    /// The manager of the run; null until one is made.
    [[nodiscard]] static DisplayModeManager* instance() { return _instance; }

    /// Startup, on desktops: the saved fullscreen is restored; otherwise the window's size and place
    /// are remembered (when above 200 pixels both ways).
    void ready();
    /// The shortcuts, for the first handler of the interface stage: true (consumed) for F11 and
    /// Alt+Enter (main or keypad), acted on unless it is a repeat; false for everything else and for
    /// every key on a phone or headset.
    bool handle_input(const engine::InputEvent& event);

    /// After every actual change of the mode, with the new mode.
    engine::Signal<bool> mode_changed;

    /// False on phones, tablets and headsets; true on desktop systems (Windows, macOS, Linux).
    [[nodiscard]] static bool is_pc();
    /// The window is fullscreen; without a window (headless), the last requested mode.
    [[nodiscard]] static bool is_fullscreen();
    /// Switches the mode (desktops only; nothing at all when it is already on), saves the choice and
    /// raises `mode_changed` on the instance.
    static void set_fullscreen(bool enabled);
    /// The opposite of `is_fullscreen()`, through `set_fullscreen`; returns the requested mode.
    static bool toggle_fullscreen();
    /// Sets "fullscreen" in "display" of the settings file, keeping the rest of it. False (logged in
    /// one line) when the file could not be written or was left alone because it cannot be read.
    static bool save_preference(bool fullscreen);
    /// The saved "fullscreen"; false when missing, not a boolean or the file cannot be read.
    [[nodiscard]] static bool load_preference();
    /// "display_settings.cfg" in the platform's data folder.
    [[nodiscard]] static std::filesystem::path settings_path();

    /// `callback` follows `mode_changed` of the instance for as long as the connection is kept; an
    /// empty connection without an instance.
    [[nodiscard]] static engine::Connection connect_mode_changed(std::function<void(bool)> callback);
    /// The window's size and place before it last went fullscreen.
    [[nodiscard]] static glm::ivec2 last_window_size() { return _last_window_size; }
    [[nodiscard]] static glm::ivec2 last_window_pos() { return _last_window_pos; }
    /// Back to the state of a fresh start (tests).
    static void reset_state();

    /// Where a window goes on leaving fullscreen: the remembered size if above 200 pixels both ways,
    /// else 960 × 960; the remembered position if it is not (0, 0) and lies inside the usable area
    /// (`area_pos`, `area_size`) of the window's display, else centred in that area.
    [[nodiscard]] static WindowPlacement windowed_placement(glm::ivec2 last_size, glm::ivec2 last_pos,
                                                            glm::ivec2 area_pos, glm::ivec2 area_size);

private:
    static void _remember_window();

    engine::GlWindow* window_ = nullptr;

    static inline DisplayModeManager* _instance = nullptr;
    static inline engine::GlWindow* _window = nullptr;
    static inline glm::ivec2 _last_window_size = DEFAULT_WINDOW_SIZE;
    static inline glm::ivec2 _last_window_pos{0};
    static inline bool _is_fullscreen_state = false;
};

}  // namespace verdantia::game
