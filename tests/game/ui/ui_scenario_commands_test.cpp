// The interface's scenario commands on a scene of their own: a host with a small interface, its input
// path the interface alone, a count of what went past it.

#include "game/ui/ui_scenario_commands.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/ui/button.hpp"
#include "engine/ui/control_tween.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/progress_bar.hpp"
#include "engine/ui/slider.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game::ui_commands_test {
namespace {

using namespace engine::ui;

// A button, a layer over the right half of it, a disabled icon button, a label, a bar and a slider.
class Host final : public UiScenarioHost {
public:
    UiRoot ui{400, 300};
    // Counts button events only, so a tap on empty space adds two, its press and its release, and
    // pointer moves add nothing.
    int missed = 0;  // pointer events no control took
    Button* button;
    Button* off;

    // Later children lie above earlier ones, so the veil covers the button where they overlap. The
    // names set here are what the commands look controls up by.
    Host() {
        button = ui.root().add<Button>("Go \"now\"");
        button->set_name("go");
        button->set_position({20, 20});
        button->set_size({100, 40});
        auto* layer = ui.root().add<Control>();
        layer->set_name("veil");
        // The button spans x from 20 to 120, so its centre is (70, 40), exactly on the veil's left
        // edge. That edge counts as inside, which is why a click on the centre lands on the veil
        // while a tap at (30, 30) reaches the button.
        layer->set_position({70, 0});
        layer->set_size({200, 100});
        off = ui.root().add_child(ZenTheme::create_zen_icon_btn(ZenIconView::Type::UNDO, "Undo"));
        off->set_name("off");
        off->set_position({200, 200});
        off->set_disabled(true);
        auto* label = ui.root().add<Label>("Still water");
        label->set_name("caption");
        label->set_position({20, 150});
        auto* bar = ui.root().add<ProgressBar>(0.0, 1.0, 0.15);
        bar->set_name("progress");
        bar->set_position({20, 250});
        bar->set_size({100, 10});
        auto* slider = ui.root().add<Slider>(0.0, 10.0, 0.5, 2.5);
        slider->set_name("level");
        slider->set_position({150, 250});
        slider->set_size({100, 20});
        // Hidden but still in the tree: ui_state can report it, while ui_click refuses it.
        slider->hide();
    }
    UiRoot* scenario_ui() override { return &ui; }
    void route_scenario_input(const engine::InputEvent& e) override {
        if (!ui.handle_input(e) && e.type == engine::InputType::MouseButton) ++missed;
    }
    // Hides the root, so controls beneath it stop counting as visible although their own flags are
    // unchanged.
    void set_scenario_ui_visible(bool visible) override { ui.root().set_visible(visible); }

    // Runs one command and returns what it printed (or its error, after "error: ").
    std::string run(const std::string& line) {
        // The size given to the parser matches the interface, 400 × 300, so that the taps in the
        // table lie within it.
        const engine::ScenarioParseResult r = engine::parse_scenario(line, 400, 300, ui_scenario_commands());
        EXPECT_TRUE(r.ok()) << r.error;
        // The function returns a string, so it cannot use ASSERT, which needs a void function.
        // This return keeps a failed parse from reaching steps.at(0).
        if (!r.ok()) return {};
        ::testing::internal::CaptureStdout();
        // Only the command runs between capture and release, so nothing else gets into the
        // compared text.
        const std::optional<engine::ScenarioOutcome> outcome = run_ui_scenario_command(*this, r.steps.at(0).action);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(outcome.has_value());
        if (outcome && !outcome->error.empty()) return "error: " + outcome->error;
        // Drops the closing newline so that the table can hold bare lines.
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
};

TEST(UiScenarioCommands, EachPrintsItsLine) {
    Host h;
    int pressed = 0;
    // The connection must be kept in a variable for as long as presses are to be counted.
    engine::Connection counted = h.button->pressed.connect([&] { ++pressed; });
    // The rows run in order on one host and depend on it: the click that fails on 'off' needs the
    // ui_visible off before it, and the last row brings the interface back.
    const struct {
        const char* line;
        const char* printed;
    } cases[] = {
        // The button's centre lies under the layer: the layer takes the press, the button sees none.
        {"ui_click go", "ui_click go -> veil"},
        {"ui_tap 30 30", "ui_tap 30 30 -> go"},
        {"ui_click off", "ui_click off -> off (disabled)"},
        {"ui_tap 390 290", "ui_tap 390 290 -> scene"},
        {"ui_state go",
         "ui_state go visible 1 enabled 1 active 0 opacity 1.00 rect 20 20 100 40 text \"Go \\\"now\\\"\""},
        {"ui_state off", "ui_state off visible 1 enabled 0 active 0 opacity 1.00 rect 200 200 56 56 text \"\""},
        {"ui_state progress",
         "ui_state progress visible 1 enabled 1 active 0 opacity 1.00 rect 20 250 100 10 value 0.15"},
        {"ui_state level", "ui_state level visible 0 enabled 1 active 0 opacity 1.00 rect 150 250 100 20 value 2.5"},
        {"ui_click level", "error: no visible control is named 'level'"},
        {"ui_state nothing", "error: no control is named 'nothing'"},
        {"ui_visible off", "ui_visible off"},
        {"ui_click off", "error: no visible control is named 'off'"},
        {"ui_visible on", "ui_visible on"},
    };
    for (const auto& c : cases) EXPECT_EQ(h.run(c.line), c.printed) << c.line;
    EXPECT_EQ(pressed, 1) << "only the tap beside the layer pressed the button";
    // Commands that end in an error send no input, so only the tap at (390, 290) counts here.
    EXPECT_EQ(h.missed, 2) << "the tap on nothing went past the interface, press and release";
    const std::string caption = h.run("ui_state caption");
    // rfind from position 0 matches the start of the line only. Together with the ending checked
    // below, it leaves out just the label's width and height, which depend on the font.
    EXPECT_EQ(caption.rfind("ui_state caption visible 1 enabled 1 active 0 opacity 1.00 rect 20 150 ", 0), 0u)
        << caption;
    EXPECT_TRUE(caption.ends_with(" text \"Still water\"")) << caption;
}

TEST(UiScenarioCommands, WaitUiHoldsWhileAnAnimationRuns) {
    Host h;
    const engine::ScenarioParseResult r = engine::parse_scenario("wait_ui", 400, 300, ui_scenario_commands());
    ASSERT_TRUE(r.ok());
    const auto wait = run_ui_scenario_command(h, r.steps.at(0).action);
    // The command does not block. It hands back a condition for the caller to poll, and that
    // condition reads the interface afresh at each call, so it turns false again once an animation
    // starts.
    ASSERT_TRUE(wait && wait->wait_until);
    EXPECT_TRUE(wait->wait_until());
    animate(*h.button, ControlProperty::Opacity, 0.5f, {.seconds = 0.2});
    EXPECT_FALSE(wait->wait_until());
    h.ui.update(0.1);
    EXPECT_FALSE(wait->wait_until());
    // 0.1 + 0.15 = 0.25 s, past the 0.2 s animation.
    h.ui.update(0.15);
    EXPECT_TRUE(wait->wait_until());
}

TEST(UiScenarioCommands, OtherCommandsAreLeftToTheScene) {
    Host h;
    engine::ScenarioAction a;
    a.kind = engine::ScenarioAction::Kind::Command;
    a.command = "state_hash";
    // An empty result means the command is not the interface's, which differs from an outcome
    // carrying an error: the caller may still try it elsewhere.
    EXPECT_FALSE(run_ui_scenario_command(h, a).has_value());
}

}  // namespace
}  // namespace verdantia::game::ui_commands_test
