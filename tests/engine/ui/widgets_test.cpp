// Widgets: toggles, check boxes, sliders, progress bars, fonts, tooltips, and tweens on controls.

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/button.hpp"
#include "engine/ui/check_box.hpp"
#include "engine/ui/control_tween.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/progress_bar.hpp"
#include "engine/ui/slider.hpp"
#include "engine/ui/theme.hpp"
#include "engine/ui/ui_root.hpp"
#include "engine/ui/ui_test_helpers.hpp"

namespace verdantia::engine::ui {
namespace {

using namespace testing;

TEST(Widgets, ToggleButtonsAndCheckBoxesFlipAndReport) {
    UiRoot ui(300, 100);
    // The box starts checked, so the first click reports false and the second true.
    auto* check = ui.root().add<CheckBox>("Cast Shadows", true);
    check->set_anchors_preset(AnchorPreset::TopLeft);
    std::vector<bool> seen;
    auto c = check->toggled.connect([&](bool on) { seen.push_back(on); });
    ui.layout();
    // The rectangle is known only after the layout above, so the centre must be read after it.
    const glm::vec2 at = check->rect().center();
    click(ui, at);
    click(ui, at);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_TRUE(check->is_pressed());
    check->set_pressed_no_signal(false);
    EXPECT_EQ(seen.size(), 2u);
    // The silent change left the box unchecked, so this is a real change and adds a third report.
    check->set_pressed(true);
    EXPECT_EQ(seen.back(), true);
    EXPECT_GT(check->minimum_size().x, check->minimum_size().y * 3);  // box, gap and text
}

TEST(Widgets, SliderValuesStayOnTheStepGridFromTheMinimum) {
    struct Case {
        double min, max, step, asked, expected;
    };
    // The grid starts at the minimum, not at zero: from 10 in steps of 3 it holds 10, 13, 16 and
    // 19, so 19.9 gives 19. Likewise 77.4 is 12.48 steps above 15, rounds to 12 and gives 75. A
    // step of 0 means no snapping, and values outside the range end at its limits.
    const Case cases[] = {
        {0.1, 10.0, 0.1, 3.5, 3.5},     {0.1, 10.0, 0.1, 3.47, 3.5},   {0.05, 1.2, 0.05, 1.0, 1.0},
        {15.0, 120.0, 5.0, 77.4, 75.0}, {15.0, 120.0, 5.0, 500, 120},  {15.0, 120.0, 5.0, -3, 15},
        {0.0, 1.0, 0.0, 0.123, 0.123},  {10.0, 20.0, 3.0, 19.9, 19.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "[" << c.min << ", " << c.max << "] step " << c.step << " ask " << c.asked);
        Slider s(c.min, c.max, c.step, c.min);
        s.set_value(c.asked);
        // Steps such as 0.1 have no exact binary form, so the result is compared with a small
        // tolerance.
        EXPECT_NEAR(s.value(), c.expected, 1e-9);
    }
}

TEST(Widgets, SliderReportsEveryChangeByCodeOrPointerAndNoOther) {
    UiRoot ui(240, 40);
    auto* s = ui.root().add<Slider>(0.0, 100.0, 1.0, 50.0);
    s->set_anchors_preset(AnchorPreset::FullRect);
    std::vector<double> seen;
    auto c = s->value_changed.connect([&](double v) { seen.push_back(v); });
    s->set_value(50.0);  // unchanged: no report
    s->set_value(60.0);
    // Changes the value but adds nothing to the list, so 61 is missing from the expected reports.
    s->set_value_no_signal(61.0);
    ui.layout();
    // Grabber travel runs from the radius to width − radius.
    const float r = default_theme().slider_grabber_radius;
    // The press alone moves the value to the minimum, as x = r is the left end of the travel. The
    // move then takes it to 100, and the release changes nothing and so reports nothing.
    press(ui, {r, 20});
    move(ui, {240 - r, 20});
    release(ui, {240 - r, 20});
    EXPECT_EQ(seen, (std::vector<double>{60.0, 0.0, 100.0}));
    // A focused slider steps with the arrow keys.
    EXPECT_TRUE(s->has_focus());
    ui.handle_input(InputEvent::key_event(SDLK_LEFT, true));
    // One step of 1 below the 100 left by the drag.
    EXPECT_EQ(s->value(), 99.0);
}

TEST(Widgets, ProgressBarClampsAndGivesItsRatio) {
    ProgressBar bar(0.0, 100.0, 25.0);
    EXPECT_DOUBLE_EQ(bar.ratio(), 0.25);
    bar.set_value(55.0);
    EXPECT_DOUBLE_EQ(bar.ratio(), 0.55);
    // Values beyond either end are held at the limit, so the ratio stays between 0 and 1.
    bar.set_value(140.0);
    EXPECT_DOUBLE_EQ(bar.value(), 100.0);
    bar.set_value(-1.0);
    EXPECT_DOUBLE_EQ(bar.value(), 0.0);
}

TEST(Widgets, FontsTakeTheFirstInstalledFamilyOfTheirList) {
    // These expectations depend on the fonts of the machine: Georgia must be absent, and Noto
    // Serif and DejaVu Sans installed.
    EXPECT_EQ(Font("Georgia, Noto Serif, Times New Roman, serif").resolved_family(), "Noto Serif");
    EXPECT_EQ(Font("No Such Family, DejaVu Sans, sans-serif").resolved_family(), "DejaVu Sans");
    EXPECT_FALSE(Font("Nothing At All").resolved_family().empty());  // falls back to something
    EXPECT_EQ(Font("").families(), "sans-serif");
    // Text drawn in a family list really uses the list: a serif and a sans label measure differently.
    Label serif("Passage of Time"), sans("Passage of Time");
    serif.set_font(Font("Noto Serif"));
    sans.set_font(Font("DejaVu Sans"));
    EXPECT_NE(serif.text_layout().size().x, sans.text_layout().size().x);
}

TEST(Widgets, TooltipShowsAfterTheMouseRestsAndHidesWhenItLeaves) {
    UiRoot ui(300, 200);
    auto* b = ui.root().add<Button>("Spring");
    b->set_anchors_preset(AnchorPreset::TopLeft, 10);
    b->set_tooltip_text("Mountain Spring Source");
    ui.layout();
    move(ui, b->rect().center());
    // The resting time adds up over updates: 0.3 s is too short and 0.6 s is enough.
    ui.update(0.3);
    EXPECT_EQ(ui.tooltip(), nullptr);
    ui.update(0.3);
    ASSERT_NE(ui.tooltip(), nullptr);
    EXPECT_EQ(ui.tooltip()->text(), "Mountain Spring Source");
    // Leaving hides the tooltip within the move itself, with no update needed.
    move(ui, {250, 150});
    EXPECT_EQ(ui.tooltip(), nullptr);
}

TEST(Widgets, TooltipStaysInsideTheWindowAndOffTheControlItExplains) {
    struct Case {
        const char* what;
        AnchorPreset where;
        glm::vec2 size;
        const char* side;  // where the tooltip is expected: "pointer", "above" or "below" the control
    };
    // The usual place is 12 right of and 18 below the pointer. For the 24 px high button at the
    // top the centre is at y 18, so the tooltip starts at 36, clear of the button's end at 30. For
    // the 56 px one it would start at 52, still over a button that ends at 62, so it goes below.
    // At the bottom edge only 6 px remain under the button, so it goes above.
    const Case cases[] = {
        {"small button at the top", AnchorPreset::TopLeft, {60, 24}, "pointer"},
        {"tall button at the top", AnchorPreset::TopLeft, {56, 56}, "below"},
        {"button of a bar along the bottom", AnchorPreset::CenterBottom, {56, 56}, "above"},
        {"button at the bottom right corner", AnchorPreset::BottomRight, {56, 56}, "above"},
    };
    for (const Case& c : cases) {
        UiRoot ui(400, 300);
        auto* b = ui.root().add<Button>();
        b->set_custom_minimum_size(c.size);
        b->set_anchors_preset(c.where, 6);
        b->set_tooltip_text("Mountain Spring Source (Tap stone to release stream)");
        ui.layout();
        const glm::vec2 pointer = b->rect().center();
        move(ui, pointer);
        ui.update(0.6);
        ASSERT_NE(ui.tooltip(), nullptr) << c.what;
        // The tooltip has just been created, so it needs a layout before its rectangle can be
        // read.
        ui.layout();
        // The tooltip itself is the text. Its parent is the box around it, and that is what must
        // stay inside the window.
        const Rect tip = ui.tooltip()->parent()->rect();
        const Rect btn = b->rect();
        EXPECT_GE(tip.position.x, 0.0f) << c.what;
        EXPECT_GE(tip.position.y, 0.0f) << c.what;
        EXPECT_LE(tip.end().x, 400.0f) << c.what;
        EXPECT_LE(tip.end().y, 300.0f) << c.what;
        const std::string side = c.side;
        if (side == "pointer") {
            EXPECT_EQ(tip.position, pointer + glm::vec2(12.0f, 18.0f)) << c.what;
        } else if (side == "above") {
            EXPECT_LE(tip.end().y, btn.position.y) << c.what;
        } else {
            EXPECT_GE(tip.position.y, btn.end().y) << c.what;
        }
    }
}

TEST(Widgets, ControlTweensAnimateTakeOverAndSurviveTheirControl) {
    UiRoot ui(100, 100);
    auto* c = ui.root().add<Control>();
    c->set_opacity(0.0f);
    animate(*c, ControlProperty::Opacity, 1.0f, {.seconds = 0.3, .transition = Transition::Sine, .ease = Ease::Out});
    ui.update(0.3);
    EXPECT_EQ(c->opacity(), 1.0f);

    animate(*c, ControlProperty::Scale, glm::vec2(0.91f), {.seconds = 0.1});
    ui.update(0.05);
    // Starts while the first scale tween is halfway and replaces it. If both ran on, the older one
    // could still pull the scale towards 0.91.
    auto up = animate(*c, ControlProperty::Scale, glm::vec2(1.0f),
                      {.seconds = 0.22, .transition = Transition::Back, .ease = Ease::Out});
    ui.update(0.22);
    EXPECT_EQ(c->scale(), glm::vec2(1.0f));
    EXPECT_TRUE(up->is_completed());

    auto spin = animate(*c, ControlProperty::Rotation, 6.28f, {.seconds = 1.0});
    ui.update(0.5);
    c->queue_free();
    // An update of zero seconds carries out the queued deletion without moving the tween on.
    ui.update(0.0);  // freed now
    ui.update(0.5);  // the tween must not touch it
    // Finished only says that the tween no longer runs. Completed also requires that it reached
    // its end value, which this one did not.
    EXPECT_TRUE(spin->is_finished());
    EXPECT_FALSE(spin->is_completed());

    // Outside any interface there is no time: the end value is set at once.
    Control loose;
    // The tween is already done when it is returned, so the callback given to then runs straight
    // away.
    animate(loose, ControlProperty::Translation, glm::vec2(0, 35), {.seconds = 0.45})->then([&] {
        loose.set_opacity(0.5f);
    });
    EXPECT_EQ(loose.translation(), glm::vec2(0, 35));
    EXPECT_EQ(loose.opacity(), 0.5f);
}

// A spinner as a loader would write it: turns by 2.2 radians a second while processing is on.
class Spinner : public Control {
public:
    // Frame updates are asked for here. Turning them off again, not hiding the control, is what
    // stops the rotation.
    Spinner() { set_process(true); }

protected:
    // Scaling by dt makes the speed independent of the frame rate: half a second gives 1.1
    // radians.
    void _process(double dt) override { set_rotation(rotation() + static_cast<float>(dt) * 2.2f); }
};

TEST(Widgets, FrameUpdatesRunForProcessingControlsShownOrHidden) {
    UiRoot ui(50, 50);
    auto* s = ui.root().add<Spinner>();
    ui.update(0.5);
    EXPECT_FLOAT_EQ(s->rotation(), 1.1f);
    s->hide();
    ui.update(0.5);
    EXPECT_FLOAT_EQ(s->rotation(), 2.2f);
    s->set_process(false);
    ui.update(0.5);
    EXPECT_FLOAT_EQ(s->rotation(), 2.2f);
}

}  // namespace
}  // namespace verdantia::engine::ui
