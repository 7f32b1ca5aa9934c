// The interface coordinator without GL: a fake diorama, the real input router with a counting tool stub
// below the coordinator's stages, presses through the whole input path.

#include "game/ui/main_ui.hpp"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/async/scheduler.hpp"
#include "engine/input/input_router.hpp"
#include "engine/platform/platform.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game::main_ui_test {
namespace {

using engine::InputEvent;
using engine::InputRouter;
using engine::ui::Button;

// co_return is what makes this a coroutine; without it no Task would be returned. There is nothing
// to wait for, so whoever awaits it can go on.
engine::Task finished_task() {
    co_return;
}

// A diorama that records what the coordinator asks of it; the epoch ends when the test says so.
class FakeDiorama final : public UiDiorama {
public:
    bool ready = true;
    int landscapes = 0;
    int undos = 0;
    int redos = 0;
    std::vector<float> humidities;
    std::function<void()> epoch_done;  // set while an epoch runs
    int fidelity = 1;
    engine::Signal<int> fidelity_signal;
    engine::Signal<> night, day;

    [[nodiscard]] bool is_diorama_ready() const override { return ready; }
    void set_ambient_humidity(float h) override { humidities.push_back(h); }
    engine::Task generate_new_landscape_with_loading(Progress progress) override {
        ++landscapes;
        // Progress is reported inside the call, before the task is returned, so the status text
        // can change as soon as the request has been made.
        progress("Carving monolithic mountain stone...", 0.2f);
        return finished_task();
    }
    engine::Task trigger_long_cycle(std::function<void()> on_done) override {
        // The returned task has nothing to wait for, but the epoch isn't over: the callback is
        // kept, and the lock lasts until end_epoch calls it.
        epoch_done = std::move(on_done);
        return finished_task();
    }
    void undo_last_action() override { ++undos; }
    void redo_last_undo() override { ++redos; }
    [[nodiscard]] int visual_fidelity() const override { return fidelity; }
    engine::Signal<int>& visual_fidelity_changed() override { return fidelity_signal; }
    engine::Signal<>& epoch_night_reached() override { return night; }
    engine::Signal<>& epoch_day_starting() override { return day; }

    void end_epoch() {
        // Emptied before the call, so a second end_epoch without a new epoch fails the assertion,
        // and a callback that started another epoch wouldn't have its entry wiped.
        auto done = std::exchange(epoch_done, {});
        ASSERT_TRUE(done) << "no epoch runs";
        done();
    }
};

// The coordinator in a 960 × 960 window of a desktop, its input stages on a router, a tool stub below
// them that takes every pointer event (as the tools on the rock do) and counts them, and a log of the
// coordinator's events.
class Harness {
public:
    // Without a diorama the coordinator gets nullptr and raises its fallback events instead. The
    // platform and scale are shared state, so they are set before the interface is built.
    explicit Harness(bool with_diorama = true) {
        engine::set_platform(engine::make_platform(engine::DeviceKind::Desktop));
        ZenTheme::set_ui_scale_override(-1.0f);
        ui.emplace(scheduler, with_diorama ? &diorama : nullptr, glm::ivec2(960, 960), MainUI::StartScreen::Diorama);
        ui->connect_input(router);
        // A key is refused here, so it ends as None unless the coordinator takes it, and Unhandled
        // for a key means a shortcut worked. Pointer events are taken and counted: a tap that gets
        // past the interface adds 2.
        tools = router.add_unhandled_listener([this](const InputEvent& e) {
            if (e.type == engine::InputType::Key) return false;
            ++tool_events;
            return true;
        });
        log_events();
        frame(0.0);  // opened in the diorama, and the first landscape is there: the dock is shown
    }
    void frame(double dt) {
        scheduler.run_frame(dt);
        ui->frame_update(dt);
    }
    ActionDock& dock() { return *ui->action_dock; }
    // Lays out first, because a press may just have opened another bar. A missing control fails
    // the expectation and yields (-1, -1), outside the window, instead of a null dereference.
    glm::vec2 centre_of(const std::string& name) {
        ui->ui().layout();
        const engine::ui::Control* c = ui->ui().root().find_child(name);
        EXPECT_TRUE(c && c->is_visible_in_tree()) << name;
        return c ? c->global_transform().apply(c->size() * 0.5f) : glm::vec2(-1.0f);
    }
    // A left press and release at `at` through the router; which stage took the press.
    InputRouter::Stage tap(glm::vec2 at) {
        const auto down = router.route(InputEvent::mouse_button(engine::MouseButton::Left, true, at));
        router.route(InputEvent::mouse_button(engine::MouseButton::Left, false, at));
        // The zero-length frame runs what the press made due but lets no delay pass.
        frame(0.0);
        return down.consumed_by;
    }
    InputRouter::Stage click(const std::string& name) { return tap(centre_of(name)); }
    InputRouter::Stage key(int32_t keycode, uint8_t mods = engine::MOD_NONE) {
        const auto r = router.route(InputEvent::key_event(keycode, true, mods));
        router.route(InputEvent::key_event(keycode, false, mods));
        frame(0.0);
        return r.consumed_by;
    }
    // Every button an epoch must lock, by name.
    std::vector<Button*> locked_nine() {
        ActionDock& d = dock();
        // btn_home and btn_time are not in the list: they stay usable during an epoch.
        return {d.btn_spring, d.btn_seed,  d.btn_punch,     d.btn_undo, d.btn_redo,
                d.btn_mist,   d.btn_photo, d.btn_new_shape, d.btn_epoch};
    }

    // Members are destroyed in reverse order, so the scheduler and the diorama, on which ui is
    // built, outlive it, and the logging connections go before events.
    engine::Scheduler scheduler;
    FakeDiorama diorama;
    std::optional<MainUI> ui;
    InputRouter router;
    engine::Connection tools;
    int tool_events = 0;
    std::vector<std::string> events;
    std::vector<engine::Connection> logged;

private:
    void log_events() {
        MainUI& u = *ui;
        // Each slot copies this small closure, which reaches events through the harness pointer,
        // so the harness must stay in place as long as the connections exist.
        auto log = [this](std::string s) { events.push_back(std::move(s)); };
        logged.push_back(u.speed_changed.connect([log](float v) { log("speed " + std::to_string(int(v))); }));
        logged.push_back(u.water_toggled.connect([log](bool on) { log(on ? "water on" : "water off"); }));
        logged.push_back(u.spring_toggled.connect([log](bool on) { log(on ? "spring on" : "spring off"); }));
        logged.push_back(u.punch_toggled.connect([log](bool on) { log(on ? "punch on" : "punch off"); }));
        // The flag and the number go into one entry, such as "seed on 100".
        logged.push_back(u.seed_toggled.connect(
            [log](bool on, int s) { log(std::string(on ? "seed on " : "seed off ") + std::to_string(s)); }));
        logged.push_back(u.epoch_requested.connect([log] { log("epoch requested"); }));
        logged.push_back(u.undo_requested.connect([log] { log("undo requested"); }));
        logged.push_back(u.reset_requested.connect([log] { log("reset requested"); }));
        // Humidity is logged in whole percent: 0.75 becomes "humidity 75".
        logged.push_back(
            u.humidity_changed.connect([log](float h) { log("humidity " + std::to_string(int(h * 100))); }));
    }
};

// What the history says is remembered while the lock hides it, and the last word before unlocking
// counts. With history before the epoch and false announced during it, both buttons stay off
// afterwards; with nothing announced, the earlier value comes back.
TEST(MainUi, AnEpochLocksTheNineWorkingButtonsAndUnlockingGivesUndoAndRedoTheHistorysWord) {
    struct Case {
        const char* name;
        bool history_before;                         // undo (and redo) available when the epoch starts
        std::optional<bool> announced_while_locked;  // what the history says during the epoch
        bool undo_after;
    };
    const Case cases[] = {
        {"no history, nothing said", false, std::nullopt, false},
        {"history before the epoch", true, std::nullopt, true},
        {"the epoch's own snapshot, said while locked", false, true, true},
        {"history emptied while locked", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.ui->set_undo_available(c.history_before);
        h.ui->set_redo_available(c.history_before);
        ASSERT_EQ(h.click("btn_epoch"), InputRouter::Stage::Interface);
        ASSERT_TRUE(h.diorama.epoch_done);
        for (Button* b : h.locked_nine()) EXPECT_TRUE(b->is_disabled()) << b->name();
        EXPECT_FALSE(h.dock().btn_home->is_disabled());
        EXPECT_FALSE(h.dock().btn_time->is_disabled());
        if (c.announced_while_locked) {
            h.ui->set_undo_available(*c.announced_while_locked);
            h.ui->set_redo_available(*c.announced_while_locked);
        }
        EXPECT_TRUE(h.dock().btn_undo->is_disabled()) << "undo stays off while locked";
        EXPECT_TRUE(h.dock().btn_redo->is_disabled()) << "redo stays off while locked";

        // Speed still works during the epoch; a locked button takes the press and does nothing.
        h.click("btn_time");
        h.click("btn_speed_5");
        // The exact comparison also shows that the epoch went to the diorama: there is no "epoch
        // requested" in the log.
        EXPECT_EQ(h.events, std::vector<std::string>{"speed 5"});
        // Back to the main bar, because btn_spring must be visible to be clicked.
        h.click("btn_collapse");
        EXPECT_EQ(h.click("btn_spring"), InputRouter::Stage::Interface);
        EXPECT_FALSE(h.dock().is_spring_active());
        EXPECT_EQ(h.tool_events, 0);

        h.diorama.end_epoch();
        // Seven of the nine come back regardless; undo and redo depend on the history and are
        // checked apart.
        for (Button* b : h.locked_nine())
            if (b != h.dock().btn_undo && b != h.dock().btn_redo) {
                EXPECT_FALSE(b->is_disabled()) << b->name();
            }
        for (Button* b : {h.dock().btn_undo, h.dock().btn_redo}) {
            EXPECT_EQ(!b->is_disabled(), c.undo_after) << b->name();
            EXPECT_EQ(b->opacity(), c.undo_after ? 1.0f : ActionDock::DISABLED_OPACITY) << b->name();
        }
    }
}

TEST(MainUi, CtrlZUndoesOnlyWhileTheUndoButtonCanBePressedAndIsLeftAloneOtherwise) {
    Harness h;
    EXPECT_EQ(h.key(SDLK_z, engine::MOD_CTRL), InputRouter::Stage::None) << "disabled: not consumed";
    EXPECT_EQ(h.diorama.undos, 0);
    h.ui->set_undo_available(true);
    EXPECT_EQ(h.key(SDLK_z), InputRouter::Stage::None) << "Z alone is no shortcut";
    // With Shift the chord asks for redo, which is off here; it mustn't fall back to undo,
    // although undo is on.
    EXPECT_EQ(h.key(SDLK_z, engine::MOD_CTRL | engine::MOD_SHIFT), InputRouter::Stage::None) << "redo is off";
    EXPECT_EQ(h.key(SDLK_z, engine::MOD_CTRL), InputRouter::Stage::Unhandled);
    EXPECT_EQ(h.key(SDLK_z, engine::MOD_META), InputRouter::Stage::Unhandled);
    EXPECT_EQ(h.diorama.undos, 2);
    // Locked by an epoch: the button is off, so the shortcut is too.
    h.click("btn_epoch");
    EXPECT_EQ(h.key(SDLK_z, engine::MOD_CTRL), InputRouter::Stage::None);
    EXPECT_EQ(h.diorama.undos, 2);
    EXPECT_EQ(h.diorama.redos, 0);
}

TEST(MainUi, CtrlShiftZAndCtrlYRedoOnlyWhileTheRedoButtonCanBePressed) {
    Harness h;
    EXPECT_EQ(h.key(SDLK_y, engine::MOD_CTRL), InputRouter::Stage::None) << "disabled: not consumed";
    h.ui->set_undo_available(true);
    EXPECT_EQ(h.key(SDLK_y, engine::MOD_CTRL), InputRouter::Stage::None) << "undo on is not redo on";
    h.ui->set_redo_available(true);
    struct Case {
        int32_t key;
        int mods;
        InputRouter::Stage stage;
    };
    // The modifiers must match exactly: Ctrl+Shift+Y and Ctrl+Alt+Z have one too many and aren't
    // consumed. Undo is available throughout, so a chord that fell through to it would show up in
    // the undo count below.
    const Case cases[] = {
        {SDLK_y, 0, InputRouter::Stage::None},
        {SDLK_y, engine::MOD_CTRL | engine::MOD_SHIFT, InputRouter::Stage::None},
        {SDLK_z, engine::MOD_CTRL | engine::MOD_ALT, InputRouter::Stage::None},
        {SDLK_z, engine::MOD_SHIFT, InputRouter::Stage::None},
        {SDLK_z, engine::MOD_CTRL | engine::MOD_SHIFT, InputRouter::Stage::Unhandled},
        {SDLK_z, engine::MOD_META | engine::MOD_SHIFT, InputRouter::Stage::Unhandled},
        {SDLK_y, engine::MOD_CTRL, InputRouter::Stage::Unhandled},
        {SDLK_y, engine::MOD_META, InputRouter::Stage::Unhandled},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.key(c.key, static_cast<uint8_t>(c.mods)), c.stage) << c.key << " " << c.mods;
    // The last four of the eight rows are consumed, and each redoes once.
    EXPECT_EQ(h.diorama.redos, 4);
    EXPECT_EQ(h.diorama.undos, 0);
    h.click("btn_redo");
    EXPECT_EQ(h.diorama.redos, 5);
    h.ui->set_redo_available(false);
    EXPECT_EQ(h.key(SDLK_y, engine::MOD_CTRL), InputRouter::Stage::None);
    EXPECT_EQ(h.diorama.redos, 5);
}

TEST(MainUi, EscClosesASubBarFirstThenPutsTheToolAwayThenIsLeftAlone) {
    Harness h;
    h.key(SDLK_3);
    ASSERT_TRUE(h.dock().is_spring_active());
    // Opening the mist bar doesn't put the spring away, so there are two things for Esc to undo,
    // one per press.
    h.click("btn_mist");
    ASSERT_EQ(h.dock().current_submenu(), ActionDock::SubMenu::MIST);
    h.events.clear();
    EXPECT_EQ(h.key(SDLK_ESCAPE), InputRouter::Stage::Unhandled);
    EXPECT_EQ(h.dock().current_submenu(), ActionDock::SubMenu::NONE);
    EXPECT_TRUE(h.dock().is_spring_active()) << "the first Esc only closed the bar";
    EXPECT_EQ(h.key(SDLK_ESCAPE), InputRouter::Stage::Unhandled);
    EXPECT_FALSE(h.dock().is_spring_active());
    EXPECT_EQ(h.events, std::vector<std::string>{"spring off"});
    EXPECT_EQ(h.key(SDLK_ESCAPE), InputRouter::Stage::None);
}

TEST(MainUi, APressOnTheDockNeverReachesTheToolsAndOneBesideItDoes) {
    Harness h;
    h.key(SDLK_4);  // a tool in hand, as when the player punches
    // btn_undo is disabled and dock_margin_inner is no button, yet the press must stop at both, or
    // a tool would act on what lies behind the dock.
    for (const char* name : {"btn_spring", "btn_punch", "btn_undo" /* disabled */, "dock_margin_inner"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(h.click(name), InputRouter::Stage::Interface);
    }
    // The dock's padding beside its buttons belongs to the dock too.
    const engine::ui::Control& panel = *h.ui->action_dock;
    h.tap(panel.global_transform().apply({4.0f, panel.size().y * 0.5f}));
    EXPECT_EQ(h.tool_events, 0);
    EXPECT_EQ(h.tap({480.0f, 400.0f}), InputRouter::Stage::Unhandled);
    // 60 px above the centre of btn_home is already outside the dock, so the stub gets the press.
    EXPECT_EQ(h.tap(h.centre_of("btn_home") - glm::vec2(0.0f, 60.0f)), InputRouter::Stage::Unhandled);
    EXPECT_EQ(h.tool_events, 4);  // two presses and their releases
    // Hidden, the interface takes nothing.
    h.ui->set_visible(false);
    // centre_of would fail on a hidden control, so the point is worked out from the button's own
    // coordinates.
    const glm::vec2 home = h.ui->action_dock->btn_home->global_transform().apply({28.0f, 28.0f});
    EXPECT_EQ(h.tap(home), InputRouter::Stage::Unhandled);
}

TEST(MainUi, ToolKeysAreTheDocksShortcutsAndRestWhileALoadingScreenIsUp) {
    struct Step {
        int32_t key;
        const char* dock;  // the tool in hand and the open bar after it
        std::vector<std::string> events;
    };
    // The steps build on each other, so reordering them changes the expected events. The key of
    // the tool in hand puts it away. S moves the seed number from 100 to 150, and 150 is kept when
    // the seed is put away. Taking the spring after the spray ends the spray without a "water
    // off", so the 0 that follows reports only "spring off".
    const Step steps[] = {
        {SDLK_3, "spring NONE", {"seed off 100", "punch off", "spring on"}},
        {SDLK_3, "none NONE", {"spring off"}},
        {SDLK_4, "punch NONE", {"seed off 100", "spring off", "punch on"}},
        {SDLK_2, "seed SEED", {"seed on 100", "spring off", "punch off"}},
        {SDLK_s, "seed SEED", {"seed on 150", "spring off", "punch off"}},
        {SDLK_1, "spray NONE", {"seed off 150", "water on"}},
        {SDLK_3, "spring NONE", {"seed off 150", "punch off", "spring on"}},
        {SDLK_0, "none NONE", {"spring off"}},  // the spring took the spray's place in the hand
        {SDLK_1, "spray NONE", {"water on"}},
        {SDLK_0, "none NONE", {"water off"}},
    };
    Harness h;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        h.events.clear();
        EXPECT_EQ(h.key(s.key), InputRouter::Stage::Unhandled);
        const ActionDock& d = h.dock();
        // The dock's own tool name doesn't cover the spray, so that is read from water_active, and
        // only when no dock tool is in hand.
        const std::string tool =
            h.ui->water_active() && !d.is_any_tool_active() ? "spray" : std::string(d.active_tool_name());
        EXPECT_EQ(tool + " " + std::string(ActionDock::submenu_name(d.current_submenu())), s.dock);
        EXPECT_EQ(h.events, s.events);
    }
    EXPECT_EQ(h.key(SDLK_3, engine::MOD_CTRL), InputRouter::Stage::None) << "a chord is no tool key";

    // The loading screen up: tool keys and Ctrl+Z rest.
    h.ui->set_undo_available(true);
    h.ui->show_loading_screen("Sculpting new mountain massif...", 0.15f);
    for (int32_t k : {SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_s}) EXPECT_EQ(h.key(k), InputRouter::Stage::None);
    EXPECT_EQ(h.key(SDLK_z, engine::MOD_CTRL), InputRouter::Stage::None);
    EXPECT_FALSE(h.dock().is_any_tool_active());
    EXPECT_EQ(h.diorama.undos, 0);
    // The keys work again as soon as the overlay is hidden; no frame is needed in between.
    h.ui->loading_overlay->hide();
    EXPECT_EQ(h.key(SDLK_3), InputRouter::Stage::Unhandled);
}

TEST(MainUi, WithoutADioramaThePressesRaiseTheFallbackEvents) {
    Harness h(/*with_diorama=*/false);
    ASSERT_TRUE(h.dock().is_visible()) << "with no landscape to wait for the dock is there at once";
    h.ui->set_undo_available(true);
    h.click("btn_undo");
    h.click("btn_epoch");
    h.click("btn_mist");
    h.click("btn_humidity_high");
    h.click("btn_collapse");
    h.click("btn_new_shape");
    // The step of 0.1 s is past that wait; the zero-length frame after it gives work that became
    // due another pass before the log is read.
    h.frame(0.1);  // the new landscape waits 0.08 s behind the loading screen
    h.frame(0.0);
    // The log is compared whole, so a doubled or stray event would fail as well as a missing one.
    EXPECT_EQ(h.events,
              (std::vector<std::string>{"undo requested", "epoch requested", "humidity 75", "reset requested"}));
    EXPECT_FALSE(h.dock().btn_epoch->is_disabled()) << "nothing to wait for: no lock";
}

TEST(MainUi, WithADioramaThePressesCallItAndTheNewLandscapeReportsItsProgress) {
    Harness h;
    h.ui->set_undo_available(true);
    h.click("btn_undo");
    EXPECT_EQ(h.diorama.undos, 1);
    h.click("btn_mist");
    h.click("btn_humidity_low");
    EXPECT_EQ(h.diorama.humidities, std::vector<float>{ActionDock::HUMIDITY_LOW});
    h.click("btn_collapse");
    h.click("btn_new_shape");
    // The loading screen is up before the work begins, since click has let no time pass. This
    // first text is the coordinator's own; the diorama's replaces it once the landscape has been
    // started.
    EXPECT_EQ(h.ui->loading_status(), "Sculpting new mountain massif...");
    EXPECT_FLOAT_EQ(h.ui->loading_progress(), 0.15f);
    EXPECT_EQ(h.diorama.landscapes, 0) << "it starts 0.08 s later";
    h.frame(0.1);
    h.frame(0.0);
    EXPECT_EQ(h.diorama.landscapes, 1);
    EXPECT_EQ(h.ui->loading_status(), "Carving monolithic mountain stone...");
    EXPECT_TRUE(h.events.empty()) << "no fallback event with a diorama";
}

TEST(MainUi, TheDockFollowsTheWindowAndStaysWholeAndCentredOnIt) {
    Harness h;
    // The layout is redone for each measurement, and the transform is applied to the panel's box,
    // so a scaled dock is measured as it appears in the window.
    const auto drawn = [&] {
        h.ui->ui().layout();
        const engine::ui::Control& d = *h.ui->action_dock;
        return d.global_transform().bounds_of({glm::vec2(0.0f), d.size()});
    };
    for (const glm::ivec2 size :
         {glm::ivec2(480, 480), glm::ivec2(540, 960), glm::ivec2(240, 240), glm::ivec2(960, 960)}) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        h.ui->resize(size);
        for (const char* bar : {"btn_seed", "btn_collapse"}) {  // the main bar, then the narrower seed bar
            // Each size ends with the collapse press, which brings back the bar holding btn_seed,
            // the one the next size clicks first.
            h.click(bar);
            const engine::ui::Rect r = drawn();
            EXPECT_GE(r.position.x, 11.5f);
            EXPECT_LE(r.end().x, static_cast<float>(size.x) - 11.5f);
            EXPECT_NEAR(r.position.x + r.size.x * 0.5f, size.x * 0.5f, 1.0f);
            EXPECT_GT(r.position.y, 0.0f);
            // For a window 480 high the bottom must lie near 444, and for 960 near 924.
            EXPECT_NEAR(r.end().y, static_cast<float>(size.y) - 36.0f, 1.0f) << "its bottom stays 36 px up";
        }
    }
}

TEST(MainUi, OpenedInTheDioramaTheDockWaitsForTheFirstLandscapeAndTheBlurShowsExactlyAtHigh) {
    // Built without the harness, because readiness and fidelity must be set before MainUI is
    // constructed. The scheduler and diorama are declared first, so they outlive it.
    engine::Scheduler scheduler;
    FakeDiorama d;
    d.ready = false;
    d.fidelity = 2;
    MainUI ui(scheduler, &d, {960, 960}, MainUI::StartScreen::Diorama);
    EXPECT_FALSE(ui.home_menu->is_visible()) << "the menu is gone";
    EXPECT_TRUE(ui.tilt_shift_rect->visible);
    ui.frame_update(0.1);
    EXPECT_FALSE(ui.action_dock->is_visible());
    d.ready = true;
    // Readiness is picked up in frame_update: no signal announces it here, and a step of zero is
    // enough.
    ui.frame_update(0.0);
    EXPECT_TRUE(ui.action_dock->is_visible());
    EXPECT_EQ(ui.action_dock->opacity(), 1.0f) << "shown without its entrance";
    // No tween is running, so the dock isn't merely opaque while an entrance still moves it.
    EXPECT_EQ(ui.ui().tweener().running_count(), 0u);
    for (int level : {0, 1, 2}) {
        // Only the signal is sent; d.fidelity stays at 2, so the blur must follow the emitted
        // level and not ask the diorama again.
        d.fidelity_signal.emit(level);
        EXPECT_EQ(ui.tilt_shift_rect->visible, level == 2) << level;
    }
}

}  // namespace
}  // namespace verdantia::game::main_ui_test
