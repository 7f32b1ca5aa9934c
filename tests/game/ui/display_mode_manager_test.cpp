// The window mode without a window: the shortcuts, the saved choice, the event and the display-mode
// button of the home menu, on a desktop, a phone and a headset; and where a window goes back to.

#include "game/ui/display_mode_manager.hpp"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/platform/platform.hpp"
#include "engine/ui/label.hpp"
#include "game/ui/home_menu.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game {
namespace {

namespace fs = std::filesystem;
using engine::InputEvent;

// The log sink is set to a plain function, which can hold no state of its own, so its lines land
// in this global. The level is dropped, so the size checks count lines of whatever level.
std::vector<std::string> g_log;
void capture(engine::LogLevel, const std::string& line) {
    g_log.push_back(line);
}

// Gives nullopt when the file can't be opened, so a missing file compares differently from an
// empty one. Binary mode keeps the bytes exact for the comparisons.
std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A headless run of `device` with a data folder of its own, a fresh manager and a log of its events.
class DisplayMode {
public:
    explicit DisplayMode(engine::DeviceKind device = engine::DeviceKind::Desktop, const std::string& name = "dm") {
        // The process id keeps test processes running side by side out of each other's folders.
        // Fixtures that share a name, as the phone and headset ones do, start by deleting the
        // folder of the one before.
        dir = fs::path(::testing::TempDir()) / ("verdantia_display_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        engine::PlatformInfo p = engine::make_platform(device, dir);
        p.headless = true;
        // Set before the manager or a HomeMenu is built, because both behave according to the
        // platform in force.
        engine::set_platform(p);
        ZenTheme::set_ui_scale_override(-1.0f);
        // The mode is static and outlives any one manager, so without this a test would begin in
        // the mode the previous one ended in.
        DisplayModeManager::reset_state();
        manager.emplace();
        changes = manager->mode_changed.connect([this](bool on) { events.push_back(on); });
        // Clearing the log and setting the sink come last, so lines logged during the set-up don't
        // count in the checks on g_log.size().
        g_log.clear();
        engine::set_log_sink(capture);
    }
    ~DisplayMode() { engine::set_log_sink(nullptr); }
    bool key(int32_t keycode, uint8_t mods = engine::MOD_NONE, bool repeat = false) {
        InputEvent e = InputEvent::key_event(keycode, true, mods);
        e.repeat = repeat;
        return manager->handle_input(e);
    }
    [[nodiscard]] fs::path file() const { return dir / DisplayModeManager::SETTINGS_FILE; }

    fs::path dir;
    std::optional<DisplayModeManager> manager;
    // The values mode_changed was raised with, oldest first; true means fullscreen.
    std::vector<bool> events;
    // Declared last and so destroyed first, while the events its callback writes to and the
    // manager still exist.
    engine::Connection changes;
};

// A missing child, or one that is not a Label, gives a marker text, so the comparison fails with a
// readable message instead of dereferencing null.
std::string label_of(const engine::ui::Button& b) {
    const auto* l = dynamic_cast<const engine::ui::Label*>(b.find_child(HomeMenu::ACTION_LABEL_KEY));
    return l ? l->text() : "<no label>";
}

TEST(DisplayModeManager, TheShortcutsToggleOnADesktopAndTheMenusHiddenButtonFollows) {
    DisplayMode d;
    HomeMenu menu;
    ASSERT_NE(menu.btn_display_mode, nullptr);
    EXPECT_FALSE(menu.btn_display_mode->is_visible()) << "made hidden";
    EXPECT_EQ(label_of(*menu.btn_display_mode), "Mode: Windowed [F11]");
    EXPECT_EQ(menu.card->custom_minimum_size(), glm::vec2(420.0f, 420.0f));

    struct Step {
        const char* name;
        int32_t key;
        uint8_t mods;
        bool repeat;
        bool consumed;
        bool fullscreen_after;
    };
    // The steps form a chain: each starts in the mode the one before left. From windowed they run
    // on, on, on, off, on, on, off, so seven key presses raise four events: true, false, true,
    // false. The held F11 is consumed without toggling, which keeps a long press from flickering
    // between the modes.
    const Step steps[] = {
        {"F11", SDLK_F11, engine::MOD_NONE, false, true, true},
        {"F11 held: a repeat", SDLK_F11, engine::MOD_NONE, true, true, true},
        {"plain Enter is the shutter's", SDLK_RETURN, engine::MOD_NONE, false, false, true},
        {"Alt+Enter", SDLK_RETURN, engine::MOD_ALT, false, true, false},
        {"Alt+keypad Enter", SDLK_KP_ENTER, engine::MOD_ALT, false, true, true},
        {"Ctrl+Enter is no shortcut", SDLK_RETURN, engine::MOD_CTRL, false, false, true},
        {"Alt+keypad Enter again", SDLK_KP_ENTER, engine::MOD_ALT, false, true, false},
    };
    std::vector<bool> expected;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Must be read before the key is sent, as it decides whether this step should add an
        // event.
        const bool before = DisplayModeManager::is_fullscreen();
        EXPECT_EQ(d.key(s.key, s.mods, s.repeat), s.consumed);
        EXPECT_EQ(DisplayModeManager::is_fullscreen(), s.fullscreen_after);
        if (before != s.fullscreen_after) expected.push_back(s.fullscreen_after);
        // Comparing the whole list catches a surplus event as well as a missing one.
        EXPECT_EQ(d.events, expected);
        EXPECT_EQ(DisplayModeManager::load_preference(), s.fullscreen_after) << "saved on every change";
        // The test makes no call on the menu between steps, so the label has to follow the change
        // of mode by itself, even while the button is hidden.
        EXPECT_EQ(label_of(*menu.btn_display_mode),
                  s.fullscreen_after ? "Mode: Fullscreen [F11]" : "Mode: Windowed [F11]");
    }
    // A key release is nobody's shortcut.
    EXPECT_FALSE(d.manager->handle_input(InputEvent::key_event(SDLK_F11, false)));
}

TEST(DisplayModeManager, OnAPhoneOrAHeadsetNothingHappensThereIsNoButtonAndTheCardIs480Wide) {
    for (engine::DeviceKind device : {engine::DeviceKind::Phone, engine::DeviceKind::Headset}) {
        SCOPED_TRACE(device == engine::DeviceKind::Phone ? "phone" : "headset");
        DisplayMode d(device, "mobile");
        EXPECT_FALSE(DisplayModeManager::is_pc());
        EXPECT_FALSE(d.key(SDLK_F11));
        EXPECT_FALSE(d.key(SDLK_RETURN, engine::MOD_ALT));
        // Calls the setter directly, past the shortcuts, to show that the setter itself refuses on
        // these devices and not just the key handling.
        DisplayModeManager::set_fullscreen(true);
        EXPECT_FALSE(DisplayModeManager::is_fullscreen());
        EXPECT_TRUE(d.events.empty());
        EXPECT_FALSE(fs::exists(d.file()));
        HomeMenu menu;
        EXPECT_EQ(menu.btn_display_mode, nullptr);
        EXPECT_EQ(menu.find_child("btn_display_mode"), nullptr);
        EXPECT_EQ(menu.card->custom_minimum_size(), glm::vec2(480.0f, 420.0f));
    }
}

TEST(DisplayModeManager, TheModeAlreadyOnWritesAndRaisesNothingAndTheStartRestoresTheSavedMode) {
    DisplayMode d;
    DisplayModeManager::set_fullscreen(false);
    EXPECT_TRUE(d.events.empty());
    EXPECT_FALSE(fs::exists(d.file())) << "windowed already: nothing written";

    DisplayModeManager::set_fullscreen(true);
    EXPECT_EQ(d.events, std::vector<bool>{true});
    // A marker: a second save that wrote the file afresh would drop this line. The temporary
    // stream closes at the end of the statement, so the text is on disk before the next call.
    std::ofstream(d.file(), std::ios::app) << "# a note of the player's\n";
    DisplayModeManager::set_fullscreen(true);
    EXPECT_EQ(d.events, std::vector<bool>{true});
    EXPECT_EQ(read_text(d.file()), "[display]\nfullscreen=true\n# a note of the player's\n");

    // The next start: windowed until `ready` reads the file back.
    DisplayModeManager::reset_state();
    // Built while the fixture's manager still exists, which is what gives the check on instance()
    // its meaning. Construction alone does not restore the mode; ready() does.
    DisplayModeManager next;
    EXPECT_FALSE(DisplayModeManager::is_fullscreen());
    next.ready();
    EXPECT_TRUE(DisplayModeManager::is_fullscreen());
    EXPECT_EQ(DisplayModeManager::instance(), &next) << "the latest manager wins";
}

TEST(DisplayModeManager, AFileThatCannotBeReadIsKeptTheModeStillChangesAndOneLineSaysWhy) {
    for (const char* kind : {"unparsable", "folder"}) {
        SCOPED_TRACE(kind);
        DisplayMode d(engine::DeviceKind::Desktop, kind);
        // The key stands above the [display] header and that section is empty, so a loader that
        // merely searched for the text "fullscreen=true" would wrongly answer true.
        const std::string junk = "fullscreen=true\n[display]\n[audio]\nvolume=30\n";
        if (std::string(kind) == "folder") {
            fs::create_directories(d.file());
        } else {
            std::ofstream(d.file(), std::ios::binary) << junk;
        }
        EXPECT_FALSE(DisplayModeManager::load_preference()) << "counts as windowed";
        EXPECT_TRUE(d.key(SDLK_F11));
        EXPECT_TRUE(DisplayModeManager::is_fullscreen());
        EXPECT_EQ(d.events, std::vector<bool>{true});
        // The count covers both load_preference and the key press: the one line is about saving,
        // so the failed read added none. The assert also guards the access to g_log[0].
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_NE(g_log[0].find("[DisplayMode] the fullscreen mode is not saved"), std::string::npos) << g_log[0];
        if (std::string(kind) == "folder") {
            EXPECT_TRUE(fs::is_directory(d.file()));
        } else {
            EXPECT_EQ(read_text(d.file()), junk);
        }
    }
}

TEST(DisplayModeManager, AFailedWriteChangesTheModeAndLogsOneLine) {
    DisplayMode d;
    // Files may not grow past 8 bytes for a moment: the write fails (EFBIG, the signal ignored).
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process; ignored, the oversized write returns an
    // error that the manager can handle.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    // Lowers the soft limit alone, since an unprivileged process could not raise a lowered hard
    // limit again. The saved text "[display]\nfullscreen=true\n" takes 26 bytes, so it can't fit
    // in 8.
    tiny.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    DisplayModeManager::set_fullscreen(true);
    // Restored before the checks, because the limit holds for the whole process and would also cut
    // short files the test run writes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(DisplayModeManager::is_fullscreen());
    EXPECT_EQ(d.events, std::vector<bool>{true});
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("the fullscreen mode is not saved"), std::string::npos) << g_log[0];
    EXPECT_FALSE(fs::exists(d.file()));
    // The folder must be wholly empty, so neither a partial settings file nor a helper file may
    // remain after the failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.dir), fs::directory_iterator()), 0) << "no temporary file left";
}

TEST(DisplayModeManager, AWindowLeavingFullscreenGoesWhereItWasOrIsCentredAtItsSizeOr960) {
    // The remembered size and position of the window, then the origin and size of the display area
    // it returns to, in the same coordinates.
    struct Case {
        const char* name;
        glm::ivec2 last_size, last_pos;
        glm::ivec2 area_pos, area_size;
        WindowPlacement expected;
    };
    const glm::ivec2 origin(0), screen(1920, 1040);
    // Centring is area_pos + (area_size - size) / 2: on the second display x = 1920 + (2560 -
    // 1000) / 2 = 2700 and y = (1400 - 700) / 2 = 350. The result isn't clamped, so a 960 high
    // window in a 720 high area starting at 40 gets y = 40 - 120 = -80. One side of 200 replaces
    // both sides with 960, yet size and position are judged apart: the 200 wide window keeps its
    // place at (100, 50).
    const Case cases[] = {
        {"inside: there", {1200, 800}, {100, 50}, origin, screen, {{1200, 800}, {100, 50}}},
        {"remembered at (0, 0): centred", {1200, 800}, {0, 0}, origin, screen, {{1200, 800}, {360, 120}}},
        {"off the display: centred", {1200, 800}, {2500, 50}, origin, screen, {{1200, 800}, {360, 120}}},
        {"left of the display: centred", {1200, 800}, {-300, 50}, origin, screen, {{1200, 800}, {360, 120}}},
        {"200 wide: 960 square", {200, 800}, {100, 50}, origin, screen, {{960, 960}, {100, 50}}},
        {"200 high, at (0, 0): 960 centred", {800, 200}, {0, 0}, origin, screen, {{960, 960}, {480, 40}}},
        {"a second display to the right",
         {1000, 700},
         {2000, 100},
         {1920, 0},
         {2560, 1400},
         {{1000, 700}, {2000, 100}}},
        {"centred on the second display", {1000, 700}, {10, 10}, {1920, 0}, {2560, 1400}, {{1000, 700}, {2700, 350}}},
        {"taller than the area: centred above its top",
         {960, 960},
         {0, 0},
         {0, 40},
         {1280, 720},
         {{960, 960}, {160, -80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The placement comes from these four values alone, so this test needs neither a fixture
        // nor a window.
        const WindowPlacement p =
            DisplayModeManager::windowed_placement(c.last_size, c.last_pos, c.area_pos, c.area_size);
        EXPECT_EQ(p.size, c.expected.size);
        EXPECT_EQ(p.position, c.expected.position);
    }
}

}  // namespace
}  // namespace verdantia::game
