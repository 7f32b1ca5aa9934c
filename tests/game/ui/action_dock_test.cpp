// The action dock without GL: presses go through a UiRoot's real pointer path, the dock's events are
// logged in the order raised.

#include "game/ui/action_dock.hpp"

#include <SDL2/SDL_keycode.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/platform/platform.hpp"
#include "engine/ui/ui_root.hpp"
#include "engine/ui/ui_test_helpers.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game::dock_test {
namespace {

using engine::ui::Button;
using engine::ui::Control;
using Icon = ZenIconView::Type;
using SubMenu = ActionDock::SubMenu;

// An interface of `window` pixels holding one dock at the bottom centre, as the coordinator places it,
// built on a desktop or a phone, with every event of the dock written to `events`.
class DockHarness {
public:
    // The platform is set before the scale is read and the dock is built, because the scale
    // follows from the device: 1.0 on a desktop, 1.38 on a phone. The lift of 36 units is floored
    // to whole pixels, so a phone gets 49. The closing layout gives the dock a size before a test
    // reads it.
    explicit DockHarness(glm::vec2 window = {960, 960}, engine::DeviceKind device = engine::DeviceKind::Desktop)
        : ui(static_cast<int>(window.x), static_cast<int>(window.y)) {
        engine::set_platform(engine::make_platform(device, std::filesystem::temp_directory_path() / "verdantia_dock"));
        const float s = ZenTheme::get_ui_scale();
        dock = ui.root().add<ActionDock>();
        dock->set_anchors_preset(engine::ui::AnchorPreset::CenterBottom, std::floor(36.0f * s));
        dock->set_h_grow_direction(engine::ui::GrowDirection::Both);
        dock->fit_to(window);
        log_events();
        ui.layout();
    }
    // The platform is global state, so a phone harness has to put the desktop back or the next
    // test would measure at the phone's scale.
    ~DockHarness() { engine::set_platform(engine::make_platform(engine::DeviceKind::Desktop)); }
    DockHarness(const DockHarness&) = delete;
    DockHarness& operator=(const DockHarness&) = delete;

    // The centre of `c` in window pixels.
    glm::vec2 centre_of(const Control& c) {
        // Laying out first brings size and transform up to date after a rebuild. The transform
        // also carries the dock's fit scale, so the result is still the drawn centre when the dock
        // is shrunk into a narrow window.
        ui.layout();
        return c.global_transform().apply(c.size() * 0.5f);
    }
    // A left click at the centre of the visible control `name`; false if there is none or the press was
    // not consumed. The frame update after it frees what the press released, as the game's loop does.
    bool click(const std::string& name) {
        ui.layout();
        // The control is looked up by name at each press, because a choice rebuilds the sub-bar's
        // buttons and a pointer kept from an earlier press could be stale. For the same reason c
        // is not used again after the press.
        Control* c = dock->find_child(name);
        if (!c || !c->is_visible_in_tree()) {
            ADD_FAILURE() << "no visible control " << name;
            return false;
        }
        const bool taken = engine::ui::testing::click(ui, centre_of(*c));
        ui.update(0.0);
        return taken;
    }
    // Calls the dock's key handler directly rather than through the UiRoot, so the result says
    // whether the dock itself took the key.
    bool key(int32_t keycode, bool repeat = false) {
        engine::InputEvent e = engine::InputEvent::key_event(keycode, true);
        e.repeat = repeat;
        return dock->handle_key(e);
    }
    [[nodiscard]] Icon icon_of(const Button* b) const { return ZenTheme::get_zen_icon(*b)->icon_type(); }
    [[nodiscard]] float pulse_of(const Button* b) const { return ZenTheme::get_zen_icon(*b)->active_pulse(); }
    // Is `b` styled active (the theme's active liquid look)?
    [[nodiscard]] static bool looks_active(const Button* b) {
        return b->style(engine::ui::ButtonState::Normal) == ZenTheme::create_liquid_btn_style(
                                                                true, static_cast<int>(b->custom_minimum_size().y * 0.5f));
    }
    // The dock's rectangle as drawn (scaled), in window pixels.
    engine::ui::Rect drawn_rect() {
        ui.layout();
        // Two opposite corners go through the transform, which includes the fit scale. Taking
        // their minimum and absolute difference gives a proper rectangle whichever corner comes
        // out first.
        const glm::vec2 a = dock->global_transform().apply({0.0f, 0.0f});
        const glm::vec2 b = dock->global_transform().apply(dock->size());
        return {glm::min(a, b), glm::abs(b - a)};
    }

    engine::ui::UiRoot ui;
    // Points at a control added to ui's tree, so it must not be used once ui is gone.
    ActionDock* dock = nullptr;
    std::vector<std::string> events;

private:
    void log_events() {
        // The handlers capture this helper by value because they run long after log_events has
        // returned. The {:g} format drops trailing zeros, which is why a speed of 5.0 is logged as
        // "speed 5" and a humidity of 0.75 as "mist 0.75".
        auto on = [](bool b) { return b ? "on" : "off"; };
        dock->own(dock->home_requested.connect([this] { events.push_back("home"); }));
        dock->own(dock->speed_changed.connect([this](float v) { events.push_back(fmt::format("speed {:g}", v)); }));
        dock->own(dock->spring_toggled.connect([this, on](bool a) { events.push_back(fmt::format("spring {}", on(a))); }));
        // The species is logged with "off" too, so ending a seeding of 150 reads "seed off 150",
        // and a dock on which no species was chosen reports its default, 100.
        dock->own(dock->seed_toggled.connect(
            [this, on](bool a, int sp) { events.push_back(fmt::format("seed {} {}", on(a), sp)); }));
        dock->own(dock->punch_toggled.connect([this, on](bool a) { events.push_back(fmt::format("punch {}", on(a))); }));
        dock->own(dock->mist_changed.connect([this](float h) { events.push_back(fmt::format("mist {:g}", h)); }));
        dock->own(dock->epoch_requested.connect([this] { events.push_back("epoch"); }));
        dock->own(dock->recarve_requested.connect([this] { events.push_back("recarve"); }));
        dock->own(dock->photo_requested.connect([this] { events.push_back("photo"); }));
        dock->own(dock->undo_requested.connect([this] { events.push_back("undo"); }));
        dock->own(dock->redo_requested.connect([this] { events.push_back("redo"); }));
    }
};

TEST(ActionDock, StartsOnTheMainBarWithNoToolAndUndoDisabled) {
    DockHarness h;
    ActionDock& d = *h.dock;
    EXPECT_EQ(d.name(), "action_dock");
    EXPECT_TRUE(d.main_hbox->is_visible());
    EXPECT_FALSE(d.sub_hbox->is_visible());
    EXPECT_EQ(d.current_submenu(), SubMenu::NONE);
    EXPECT_TRUE(d.sub_buttons().empty());
    EXPECT_FALSE(d.is_any_tool_active());
    EXPECT_FLOAT_EQ(d.current_speed(), 1.0f);
    EXPECT_FLOAT_EQ(d.current_humidity(), 0.4f);
    EXPECT_EQ(d.selected_seed_species(), 100);
    // A disabled button is recognised by two things that have to agree: the flag that stops its
    // event and the opacity of 0.4 that shows it.
    for (Button* b : {d.btn_undo, d.btn_redo}) {
        EXPECT_TRUE(b->is_disabled()) << b->name();
        EXPECT_FLOAT_EQ(b->opacity(), 0.4f) << b->name();
    }
    EXPECT_EQ(h.icon_of(d.btn_mist), Icon::MIST_MID);
    EXPECT_EQ(h.icon_of(d.btn_time), Icon::TIME_FLOW);
    EXPECT_EQ(h.icon_of(d.btn_seed), Icon::SEED);
    EXPECT_TRUE(h.events.empty()) << "nothing is raised at construction";

    // The main bar in its order, each an action button with its tooltip and a name for scripts.
    const std::vector<std::pair<const char*, Icon>> order = {
        {"btn_home", Icon::HOME},        {"", Icon::HOME},         {"btn_time", Icon::TIME_FLOW},
        {"btn_spring", Icon::SPRING},    {"btn_seed", Icon::SEED}, {"btn_punch", Icon::CHISEL},
        {"btn_undo", Icon::UNDO},        {"btn_redo", Icon::REDO}, {"btn_mist", Icon::MIST_MID},
        {"btn_epoch", Icon::EPOCH},      {"", Icon::HOME},         {"btn_photo", Icon::CAMERA},
        {"btn_new_shape", Icon::RECARVE}};
    // An assertion rather than an expectation, since the loop below indexes the children by this
    // count: eleven buttons and two separators.
    ASSERT_EQ(d.main_hbox->child_count(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        Control* c = d.main_hbox->child(i);
        // An empty name marks a separator; the icon given in such a row is a filler and is not
        // checked.
        if (order[i].first[0] == '\0') {
            EXPECT_EQ(c->name(), "HairlineSeparator") << i;
            continue;
        }
        auto* b = dynamic_cast<Button*>(c);
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->name(), order[i].first);
        EXPECT_EQ(h.icon_of(b), order[i].second) << b->name();
        EXPECT_FALSE(b->tooltip_text().empty()) << b->name();
        // The size holds at the desktop scale of 1.0, which the default harness uses.
        EXPECT_EQ(b->size(), glm::vec2(56.0f)) << b->name();
    }
    EXPECT_EQ(d.btn_spring->tooltip_text(), "Mountain Spring Source (Tap stone to release stream)");
    EXPECT_EQ(d.btn_epoch->tooltip_text(), "Passage of Time \u2022 Long Geological Weathering Cycle");
}

// Presses by name through the pointer path ("@punch" and "@release" are the tool keys' calls), and the
// events they raise, in order.
struct PressCase {
    const char* what;
    std::vector<std::string> presses;
    // The complete log from the first press to the last, so an extra event fails the case just as
    // a missing one does.
    std::vector<std::string> events;
    // The bar and the tool expected once the last press is done, not after each step.
    SubMenu submenu;
    const char* tool;  // "spring", "seed", "punch" or "none"
};

// GoogleTest finds this function through the type's namespace and prints the case by its
// description instead of dumping the struct's bytes.
void PrintTo(const PressCase& c, std::ostream* os) {
    *os << c.what;
}

class ActionDockPresses : public ::testing::TestWithParam<PressCase> {};

TEST_P(ActionDockPresses, RaiseTheirEventsInOrder) {
    const PressCase& c = GetParam();
    DockHarness h;
    for (const std::string& p : c.presses) {
        if (p == "@punch")
            h.dock->toggle_punch();
        else if (p == "@release")
            h.dock->release_tools();
        else
            EXPECT_TRUE(h.click(p)) << p << " was not taken by the dock";
    }
    EXPECT_EQ(h.events, c.events);
    // The names are compared rather than the enum values, so a failure prints "SEED" or "NONE"
    // instead of a number.
    EXPECT_EQ(ActionDock::submenu_name(h.dock->current_submenu()), ActionDock::submenu_name(c.submenu));
    const ActionDock& d = *h.dock;
    EXPECT_EQ(d.active_tool_name(), c.tool);
    // The tools exclude one another: the three flags, added as 0 or 1, may not exceed one whatever
    // the sequence was.
    EXPECT_LE(int(d.is_spring_active()) + int(d.is_seed_active()) + int(d.is_punch_active()), 1);
    // The two bars swap places, so the main bar shows exactly when no sub-bar is open.
    EXPECT_EQ(h.dock->main_hbox->is_visible(), c.submenu == SubMenu::NONE);
    EXPECT_EQ(h.dock->sub_hbox->is_visible(), c.submenu != SubMenu::NONE);
}

// Turning a tool on raises three events, including "off" for tools that were not on. The order
// depends on the tool: a species reports itself first, then spring and punch off; spring and punch
// report the others off first and themselves last. Turning a tool off raises one event. So
// choosing 100 and then 200 logs two full groups of three with no "seed off" between them, while
// pressing the spring twice logs three events and then a single "spring off".
INSTANTIATE_TEST_SUITE_P(
    Sequences, ActionDockPresses,
    ::testing::Values(
        PressCase{"seed bar opens and raises nothing", {"btn_seed"}, {}, SubMenu::SEED, "none"},
        PressCase{"species 100 then 200",
                  {"btn_seed", "btn_species_100", "btn_species_200"},
                  {"seed on 100", "spring off", "punch off", "seed on 200", "spring off", "punch off"},
                  SubMenu::SEED,
                  "seed"},
        PressCase{"collapse ends seeding",
                  {"btn_seed", "btn_species_150", "btn_collapse"},
                  {"seed on 150", "spring off", "punch off", "seed off 150"},
                  SubMenu::NONE,
                  "none"},
        PressCase{"collapse without seeding raises nothing", {"btn_seed", "btn_collapse"}, {}, SubMenu::NONE, "none"},
        PressCase{"spring twice",
                  {"btn_spring", "btn_spring"},
                  {"seed off 100", "punch off", "spring on", "spring off"},
                  SubMenu::NONE,
                  "none"},
        PressCase{"punch while seeding",
                  {"btn_seed", "btn_species_100", "@punch"},
                  {"seed on 100", "spring off", "punch off", "seed off 100", "spring off", "punch on"},
                  SubMenu::SEED,
                  "punch"},
        PressCase{"spring then punch",
                  {"btn_spring", "btn_punch"},
                  {"seed off 100", "punch off", "spring on", "seed off 100", "spring off", "punch on"},
                  SubMenu::NONE,
                  "punch"},
        PressCase{"species while the spring is on",
                  {"btn_spring", "btn_seed", "btn_species_200"},
                  {"seed off 100", "punch off", "spring on", "seed on 200", "spring off", "punch off"},
                  SubMenu::SEED,
                  "seed"},
        PressCase{"humidity 0.75 keeps its bar open",
                  {"btn_mist", "btn_humidity_high"},
                  {"mist 0.75"},
                  SubMenu::MIST,
                  "none"},
        PressCase{"leaving the humidity bar keeps the choice",
                  {"btn_mist", "btn_humidity_low", "btn_collapse"},
                  {"mist 0.15"},
                  SubMenu::NONE,
                  "none"},
        PressCase{"speeds 5 then 0",
                  {"btn_time", "btn_speed_5", "btn_speed_0"},
                  {"speed 5", "speed 0"},
                  SubMenu::TIME,
                  "none"},
        PressCase{"the plain buttons",
                  {"btn_home", "btn_epoch", "btn_photo", "btn_new_shape"},
                  {"home", "epoch", "photo", "recarve"},
                  SubMenu::NONE,
                  "none"},
        PressCase{"undo and redo disabled: taken, raise nothing", {"btn_undo", "btn_redo"}, {}, SubMenu::NONE, "none"},
        PressCase{"releasing the tools closes the seed bar",
                  {"btn_seed", "btn_species_150", "@release"},
                  {"seed on 150", "spring off", "punch off", "seed off 150"},
                  SubMenu::NONE,
                  "none"},
        PressCase{"releasing the spring",
                  {"btn_spring", "@release"},
                  {"seed off 100", "punch off", "spring on", "spring off"},
                  SubMenu::NONE,
                  "none"}),
    [](const ::testing::TestParamInfo<PressCase>& param_info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, and the
        // names must differ within the suite. "species 100 then 200" becomes
        // "species_100_then_200", so two descriptions that differ only in punctuation would
        // collide. The cast to unsigned char is there because isalnum is undefined for negative
        // values.
        std::string n;
        for (const char* p = param_info.param.what; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

TEST(ActionDock, SubBarsHoldTheirThreeButtonsStyledByTheState) {
    DockHarness h;
    ActionDock& d = *h.dock;
    EXPECT_EQ(ActionDock::submenu_name(d.current_submenu()), "NONE");
    ASSERT_TRUE(h.click("btn_seed"));
    EXPECT_EQ(ActionDock::submenu_name(d.current_submenu()), "SEED");
    ASSERT_EQ(d.sub_buttons().size(), 3u);
    EXPECT_EQ(d.sub_buttons()[0]->name(), "btn_species_100");
    EXPECT_EQ(h.icon_of(d.sub_buttons()[2]), Icon::MOSS_SPHAGNUM);
    // Opening the bar does not choose anything: the selected species is 100 from the start, but
    // its button stays plain until seeding is on.
    for (Button* b : d.sub_buttons()) EXPECT_FALSE(DockHarness::looks_active(b)) << "seeding is off";
    ASSERT_TRUE(h.click("btn_species_150"));
    ASSERT_EQ(d.sub_buttons().size(), 3u) << "the rebuild replaces the three, never adds";
    // Checks the row as well as the list, since old buttons left in the row would still be drawn
    // and pressed even if the list had been renewed.
    EXPECT_EQ(d.sub_buttons_row->child_count(), 3u);
    EXPECT_FALSE(DockHarness::looks_active(d.sub_buttons()[0]));
    EXPECT_TRUE(DockHarness::looks_active(d.sub_buttons()[1]));
    EXPECT_EQ(d.sub_buttons()[1]->tooltip_text(),
              "Sheet Moss (Hypnum) \u2022 Creeping velvet mat for slopes & damp rock");

    EXPECT_EQ(d.next_species(), 200);  // the S key's choice: 100 → 150 → 200 → 100
    // Goes through the call behind the key instead of a press. It turns seeding on for 200 and
    // restyles the open bar, so the third button is the active one two lines below.
    d.select_species(d.next_species());
    EXPECT_EQ(d.next_species(), 100);
    EXPECT_TRUE(DockHarness::looks_active(d.sub_buttons()[2]));

    // The punch key while the seed bar is open: seeding ends, so no species shows as active.
    d.toggle_punch();
    // The list is fetched again after the change, because a rebuild may have replaced the buttons
    // seen earlier. The seed bar itself stays open; only its highlight goes.
    for (Button* b : d.sub_buttons()) EXPECT_FALSE(DockHarness::looks_active(b));

    ASSERT_TRUE(h.click("btn_collapse"));
    ASSERT_TRUE(h.click("btn_time"));
    EXPECT_EQ(ActionDock::submenu_name(d.current_submenu()), "TIME");
    EXPECT_TRUE(DockHarness::looks_active(d.sub_buttons()[1])) << "speed 1 from the start";
    ASSERT_TRUE(h.click("btn_collapse"));
    ASSERT_TRUE(h.click("btn_mist"));
    EXPECT_EQ(ActionDock::submenu_name(d.current_submenu()), "MIST");
    // The middle button matches the starting humidity, so the bar opens with a choice already
    // shown, unlike the seed bar, where the highlight also needs seeding to be on.
    EXPECT_TRUE(DockHarness::looks_active(d.sub_buttons()[1])) << "humidity 0.40 from the start";
    EXPECT_EQ(d.sub_buttons()[1]->name(), "btn_humidity_mid");

    // Opening "no sub-bar" goes back to the main bar rather than leaving an empty bar without Esc.
    d.expand(SubMenu::NONE);
    EXPECT_TRUE(d.main_hbox->is_visible());
    EXPECT_FALSE(d.sub_hbox->is_visible());
    EXPECT_TRUE(d.sub_buttons().empty());
}

// The main bar's icons after a choice on a sub-bar and back.
struct IndicatorCase {
    const char* open;
    const char* choice;
    // A pointer to member lets a row name a button before there is a dock; it is applied to the
    // new harness's dock in the loop.
    Button* ActionDock::*button;
    Icon icon;
};

TEST(ActionDock, MainBarIconsShowTheChoice) {
    const IndicatorCase cases[] = {
        {"btn_time", "btn_speed_0", &ActionDock::btn_time, Icon::TIME_STILLNESS},
        {"btn_time", "btn_speed_5", &ActionDock::btn_time, Icon::TIME_BLOOM},
        {"btn_time", "btn_speed_1", &ActionDock::btn_time, Icon::TIME_FLOW},
        {"btn_mist", "btn_humidity_low", &ActionDock::btn_mist, Icon::MIST_LOW},
        {"btn_mist", "btn_humidity_high", &ActionDock::btn_mist, Icon::MIST_HIGH},
        {"btn_mist", "btn_humidity_mid", &ActionDock::btn_mist, Icon::MIST_MID},
        {"btn_seed", "btn_species_150", &ActionDock::btn_seed, Icon::MOSS_SHEET},
        {"btn_seed", "btn_species_200", &ActionDock::btn_seed, Icon::MOSS_SPHAGNUM},
        {"btn_seed", "btn_species_100", &ActionDock::btn_seed, Icon::SEED},
    };
    for (const IndicatorCase& c : cases) {
        // A new dock for each row keeps one choice from leaking into the next. The rows for speed
        // 1, middle humidity and species 100 therefore check that choosing the starting value
        // keeps the starting icon.
        DockHarness h;
        ASSERT_TRUE(h.click(c.open));
        ASSERT_TRUE(h.click(c.choice));
        // The choice has to outlive the sub-bar. For a species, collapsing also ends seeding, yet
        // the seed button goes on showing the species chosen last.
        ASSERT_TRUE(h.click("btn_collapse"));
        EXPECT_EQ(h.icon_of(h.dock->*c.button), c.icon) << c.choice;
    }
}

TEST(ActionDock, EscClosesAnOpenSubBarAndIsOtherwiseLeftAlone) {
    DockHarness h;
    ActionDock& d = *h.dock;
    EXPECT_FALSE(h.key(SDLK_ESCAPE)) << "no sub-bar: left to other handlers";
    EXPECT_FALSE(d.handle_back());

    ASSERT_TRUE(h.click("btn_seed"));
    ASSERT_TRUE(h.click("btn_species_200"));
    // Without this rule, holding Esc would close the bar with the first press and hand the repeats
    // to whatever handles Esc next.
    EXPECT_FALSE(h.key(SDLK_ESCAPE, /*repeat=*/true)) << "a held key's repeats are ignored";
    EXPECT_FALSE(h.key(SDLK_a));
    EXPECT_EQ(d.current_submenu(), SubMenu::SEED);
    // The presses above have logged the three events of choosing a species; clearing them leaves
    // just what Esc raises.
    h.events.clear();
    EXPECT_TRUE(h.key(SDLK_ESCAPE));
    EXPECT_EQ(d.current_submenu(), SubMenu::NONE);
    EXPECT_TRUE(d.main_hbox->is_visible());
    EXPECT_EQ(h.events, std::vector<std::string>{"seed off 200"}) << "leaving the seed bar ends seeding";
    EXPECT_FALSE(h.key(SDLK_ESCAPE)) << "the second Esc is for the next handler";

    // The platform's back request closes a bar too; a key release does nothing.
    ASSERT_TRUE(h.click("btn_mist"));
    // The bar is still open here, so the refusal comes from the event being a release and not from
    // there being nothing to close.
    EXPECT_FALSE(d.handle_key(engine::InputEvent::key_event(SDLK_ESCAPE, false)));
    // SDL reports the Android back button under this key code, so it takes the same way as Esc.
    EXPECT_TRUE(h.key(SDLK_AC_BACK));
    EXPECT_EQ(d.current_submenu(), SubMenu::NONE);

    // Hidden (photo mode) with a bar open, the first Esc still closes the bar; the second is not taken.
    ASSERT_TRUE(h.click("btn_time"));
    d.hide();
    // The open sub-bar decides whether the key is taken, not the dock's visibility. Once the bar
    // is closed the next Esc is free for leaving photo mode.
    EXPECT_TRUE(h.key(SDLK_ESCAPE));
    EXPECT_FALSE(h.key(SDLK_ESCAPE));
}

TEST(ActionDock, UndoAndRedoFollowTheHistoryAndTheLock) {
    DockHarness h;
    ActionDock& d = *h.dock;
    d.set_undo_enabled(true);
    EXPECT_FALSE(d.btn_undo->is_disabled());
    EXPECT_FLOAT_EQ(d.btn_undo->opacity(), 1.0f);
    EXPECT_TRUE(d.btn_redo->is_disabled()) << "undo available says nothing about redo";
    // click returns true because the disabled button still takes the press; the empty log on the
    // next line shows that it went no further.
    ASSERT_TRUE(h.click("btn_redo"));
    EXPECT_TRUE(h.events.empty());
    ASSERT_TRUE(h.click("btn_undo"));
    d.set_redo_enabled(true);
    EXPECT_FALSE(d.btn_redo->is_disabled());
    EXPECT_FLOAT_EQ(d.btn_redo->opacity(), 1.0f);
    ASSERT_TRUE(h.click("btn_redo"));
    EXPECT_EQ(h.events, (std::vector<std::string>{"undo", "redo"}));

    // An epoch: the nine working buttons are off, home and speed still work.
    d.set_locked(true);
    for (Button* b : d.lockable_buttons()) {
        EXPECT_TRUE(b->is_disabled()) << b->name();
        EXPECT_FLOAT_EQ(b->opacity(), 0.4f) << b->name();
    }
    // The main bar has eleven buttons; leaving out home and speed gives nine. Undo and redo are
    // among them, which is why their history state has to be remembered apart from the lock.
    EXPECT_EQ(d.lockable_buttons().size(), 9u);
    EXPECT_FALSE(d.btn_home->is_disabled());
    EXPECT_FALSE(d.btn_time->is_disabled());
    h.events.clear();
    for (const char* name : {"btn_spring", "btn_undo", "btn_redo", "btn_epoch", "btn_new_shape"})
        EXPECT_TRUE(h.click(name)) << name << ": a disabled button still keeps the press from the rock";
    EXPECT_TRUE(h.events.empty());

    // The epoch's own snapshot is announced while locked (and clears redo): it must not free the undo
    // button early...
    d.set_undo_enabled(false);
    // Each setter is called with false and then true while locked, so the remembered value ends as
    // true although the buttons stay disabled throughout.
    d.set_undo_enabled(true);
    d.set_redo_enabled(false);
    d.set_redo_enabled(true);
    EXPECT_TRUE(d.btn_undo->is_disabled());
    EXPECT_TRUE(d.btn_redo->is_disabled());
    // ...and unlocking restores what the history last said.
    d.set_locked(false);
    EXPECT_FALSE(d.btn_undo->is_disabled());
    EXPECT_FALSE(d.btn_redo->is_disabled());
    EXPECT_FALSE(d.btn_spring->is_disabled());
    EXPECT_FLOAT_EQ(d.btn_spring->opacity(), 1.0f);

    // The opposite case: both were available before the lock and the history withdraws them during
    // it. An unlock that simply enabled all nine buttons, or restored the state from before the
    // lock, would fail here.
    d.set_locked(true);
    d.set_undo_enabled(false);
    d.set_redo_enabled(false);
    d.set_locked(false);
    for (Button* b : {d.btn_undo, d.btn_redo}) {
        EXPECT_TRUE(b->is_disabled()) << b->name() << ": nothing to take back or re-apply after the epoch";
        EXPECT_FLOAT_EQ(b->opacity(), 0.4f) << b->name();
    }
}

TEST(ActionDock, ButtonsDisabledFromOutsideFadeAtTheNextFrame) {
    DockHarness h;
    h.dock->btn_photo->set_disabled(true);
    // set_disabled on the button changes its flag but not its look; the dock's per-frame step
    // brings the opacity into line. The coordinator may therefore disable buttons directly, with
    // the fade following one frame later.
    h.dock->process_pulse(0.016);
    EXPECT_FLOAT_EQ(h.dock->btn_photo->opacity(), 0.4f);
    h.dock->btn_photo->set_disabled(false);
    h.dock->process_pulse(0.016);
    EXPECT_FLOAT_EQ(h.dock->btn_photo->opacity(), 1.0f);
}

TEST(ActionDock, PulseRunsOnTheActiveToolAndIsClearedWhenItGoesOff) {
    DockHarness h;
    ActionDock& d = *h.dock;
    // The clock advances 1.8 per second, so half a second brings it to 0.9, and it keeps that
    // value when a tool is switched on. The ring starts wherever the shared clock stands, not at
    // zero.
    d.process_pulse(0.5);  // no tool: the clock runs, no icon pulses
    EXPECT_FLOAT_EQ(h.pulse_of(d.btn_spring), 0.0f);
    ASSERT_TRUE(h.click("btn_spring"));
    d.process_pulse(0.25);  // pulse_time 0.9 + 0.45 = 1.35; pulse = fract(0.675)
    // The pulse is the fractional part of half the clock, which makes one ring last about 1.11
    // seconds. The clock is compared in double precision, the icon's pulse with a looser float
    // tolerance.
    EXPECT_NEAR(d.pulse_time(), 1.35, 1e-9);
    EXPECT_NEAR(h.pulse_of(d.btn_spring), 0.675f, 1e-5f);
    EXPECT_FLOAT_EQ(h.pulse_of(d.btn_punch), 0.0f);
    d.process_pulse(0.5);  // 2.25 → fract(1.125)
    // The clock is now 1.35 + 0.9 = 2.25, whose half is 1.125; the whole part is dropped, so the
    // ring has begun again.
    EXPECT_NEAR(h.pulse_of(d.btn_spring), 0.125f, 1e-5f);

    // Each way a tool goes off leaves its ring undrawn.
    ASSERT_TRUE(h.click("btn_spring"));
    EXPECT_FLOAT_EQ(h.pulse_of(d.btn_spring), 0.0f) << "spring pressed off";
    ASSERT_TRUE(h.click("btn_punch"));
    d.process_pulse(0.1);
    // Makes sure that the ring really was drawn, since the zero expected after the next press
    // would otherwise prove nothing. A step of 0.1 seconds moves the pulse by 0.09, from 0.125 to
    // about 0.215, well away from the wrap to zero.
    EXPECT_GT(h.pulse_of(d.btn_punch), 0.0f);
    ASSERT_TRUE(h.click("btn_spring"));
    EXPECT_FLOAT_EQ(h.pulse_of(d.btn_punch), 0.0f) << "punch turned off by the spring";
    d.process_pulse(0.1);
    ASSERT_TRUE(h.click("btn_seed"));
    ASSERT_TRUE(h.click("btn_species_100"));
    EXPECT_FLOAT_EQ(h.pulse_of(d.btn_spring), 0.0f) << "spring turned off by a species";
    d.process_pulse(0.1);
    EXPECT_GT(h.pulse_of(d.btn_seed), 0.0f);
    // Collapsing ends seeding, so it has to clear the ring on the main bar's seed button, a
    // different control from the species button that was pressed.
    ASSERT_TRUE(h.click("btn_collapse"));
    EXPECT_FLOAT_EQ(h.pulse_of(d.btn_seed), 0.0f) << "seeding ended by collapsing";
    d.toggle_punch();
    d.process_pulse(0.1);
    d.release_tools();
    EXPECT_FLOAT_EQ(h.pulse_of(d.btn_punch), 0.0f) << "released by a tool key";
}

TEST(ActionDock, PressesOnTheDockAreTakenAndBesideItAreNot) {
    DockHarness h;
    const engine::ui::Rect r = h.drawn_rect();
    // The gap between two buttons, the margin and the panel's rounded end are all the dock's.
    const glm::vec2 gap = (h.centre_of(*h.dock->btn_spring) + h.centre_of(*h.dock->btn_seed)) * 0.5f;
    // Halfway between the centres of two neighbouring buttons lies neither of them, so the press
    // has to be stopped by the dock itself; if it fell through, it would reach the rock behind.
    EXPECT_TRUE(engine::ui::testing::click(h.ui, gap));
    EXPECT_TRUE(engine::ui::testing::click(h.ui, r.position + glm::vec2(r.size.x * 0.5f, 3.0f)));
    // This point is 20 pixels above the dock's upper left corner; the next one is centred in the
    // 960-pixel window but far above the dock.
    EXPECT_FALSE(engine::ui::testing::click(h.ui, r.position - glm::vec2(0.0f, 20.0f)));
    EXPECT_FALSE(engine::ui::testing::click(h.ui, {480.0f, 300.0f}));
    EXPECT_TRUE(h.events.empty());
}

TEST(ActionDock, ShowsTheTooltipOfTheButtonUnderThePointer) {
    DockHarness h;
    engine::ui::testing::move(h.ui, h.centre_of(*h.dock->btn_mist));
    // The hover time adds up over the updates: 0.2 seconds is too short, and 0.6 in total is
    // enough. The pointer only moves and does not press.
    h.ui.update(0.2);
    EXPECT_EQ(h.ui.tooltip(), nullptr) << "not before the hover delay";
    h.ui.update(0.4);
    ASSERT_NE(h.ui.tooltip(), nullptr);
    EXPECT_EQ(h.ui.tooltip()->text(), "Air Humidity \u2022 Tap to adjust atmosphere");
}

// The dock's width at each scale, and where it is scaled down to stay on screen.
struct FitCase {
    const char* what;
    glm::vec2 window;
    engine::DeviceKind device;
    // Whether the dock's natural width plus a margin on both sides is wider than the window.
    bool scaled_down;
};

TEST(ActionDock, FitsInsideTheWindowScaledAboutItsBottomCentre) {
    // The desktop dock is about 816 wide and keeps 12 free on each side, so it needs 840: that
    // window just fits and 838 does not. At 480 it shrinks to 456, a scale of about 0.56. A
    // phone's margin is floor(12 × 1.38) = 16; with a width near 1084 the dock fits into 1280 but
    // has to shrink to 508 in a window of 540.
    const FitCase cases[] = {
        {"desktop 960", {960, 960}, engine::DeviceKind::Desktop, false},
        {"desktop 480", {480, 480}, engine::DeviceKind::Desktop, true},
        {"desktop 838, just over", {838, 600}, engine::DeviceKind::Desktop, true},
        {"desktop 840, just fits", {840, 600}, engine::DeviceKind::Desktop, false},
        {"phone portrait", {540, 960}, engine::DeviceKind::Phone, true},
        {"phone landscape", {1280, 720}, engine::DeviceKind::Phone, false},
    };
    for (const FitCase& c : cases) {
        DockHarness h(c.window, c.device);
        const float s = ZenTheme::get_ui_scale();
        const float edge = std::floor(12.0f * s);
        // The laid rectangle keeps its full size even when the dock is scaled down; the drawn one
        // has the scale applied. Comparing the two shows what the fit did.
        const engine::ui::Rect laid = h.dock->rect();
        const engine::ui::Rect drawn = h.drawn_rect();
        EXPECT_EQ(h.dock->fit_scale() < 1.0f, c.scaled_down) << c.what << ": width " << laid.size.x;
        EXPECT_GE(drawn.position.x, edge - 0.01f) << c.what;
        EXPECT_LE(drawn.position.x + drawn.size.x, c.window.x - edge + 0.01f) << c.what;
        EXPECT_GE(drawn.position.y, 0.0f) << c.what;
        // It stays centred and standing on its bottom edge.
        EXPECT_NEAR(drawn.position.x + drawn.size.x * 0.5f, c.window.x * 0.5f, 0.6f) << c.what;
        // The scaling leaves the bottom edge where the layout put it, so the shrunken dock keeps
        // its distance from the window's lower edge instead of floating up.
        EXPECT_NEAR(drawn.position.y + drawn.size.y, laid.position.y + laid.size.y, 0.5f) << c.what;
        if (c.scaled_down) {
            // A dock that had to shrink uses the full width between the margins, so a scale
            // smaller than needed fails as well.
            EXPECT_NEAR(drawn.size.x, c.window.x - 2.0f * edge, 0.5f) << c.what;
        }

        // The sub-bar is narrower; the dock keeps its scale and its place.
        ASSERT_TRUE(h.click("btn_seed")) << c.what;
        const engine::ui::Rect sub = h.drawn_rect();
        EXPECT_NEAR(sub.position.x + sub.size.x * 0.5f, c.window.x * 0.5f, 0.6f) << c.what;
        EXPECT_NEAR(sub.position.y + sub.size.y, drawn.position.y + drawn.size.y, 0.5f) << c.what;
        // The pointer position passes through the inverse of the same scale on its way to the
        // button, so drawing and hit testing have to agree.
        EXPECT_TRUE(h.click("btn_species_100")) << c.what << ": a scaled button is still pressed at its centre";
    }
}

TEST(ActionDock, MeasuresAboutItsDesignWidthAtBothScales) {
    {
        // The block ends this harness, and with it the desktop platform it set, before the phone
        // harness below sets its own.
        DockHarness h({1600, 900});
        EXPECT_NEAR(h.dock->rect().size.x, 816.0f, 4.0f);
    }
    {
        DockHarness h({1600, 900}, engine::DeviceKind::Phone);
        // The phone width is not 1.38 times the desktop one, which would be about 1126, so it is
        // checked as a number of its own.
        EXPECT_NEAR(h.dock->rect().size.x, 1084.0f, 4.0f);
    }
}

TEST(ActionDock, EntranceSlidesUpAndFadesIn) {
    DockHarness h;
    // Hidden first, so that being visible afterwards is the work of play_entrance.
    h.dock->hide();
    h.dock->play_entrance();
    EXPECT_TRUE(h.dock->is_visible());
    // The starting state holds at once, before any update: 35 pixels below its place and fully
    // transparent, so the dock does not flash in its final position for a frame.
    EXPECT_EQ(h.dock->translation(), glm::vec2(0.0f, 35.0f));
    EXPECT_FLOAT_EQ(h.dock->opacity(), 0.0f);
    h.ui.update(0.15);
    EXPECT_GT(h.dock->opacity(), 0.5f);
    EXPECT_LT(h.dock->translation().y, 35.0f);
    // Ten steps of 0.05 bring the total to 0.65 seconds, by which time both the slide and the fade
    // have to be finished.
    for (int i = 0; i < 10; ++i) h.ui.update(0.05);
    EXPECT_FLOAT_EQ(h.dock->opacity(), 1.0f);
    EXPECT_NEAR(h.dock->translation().y, 0.0f, 1e-4f);
}

}  // namespace
}  // namespace verdantia::game::dock_test
