// The developer panel and its moss controls against a recording fake of the controller's hooks (or
// none), and in the interface coordinator: its modes, F3 and the three-finger tap, the telemetry copy.

#include "game/ui/dev_panel.hpp"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/async/scheduler.hpp"
#include "engine/input/input_router.hpp"
#include "engine/platform/platform.hpp"
#include "engine/ui/ui_root.hpp"
#include "game/ui/main_ui.hpp"
#include "game/ui/zen_theme.hpp"
#include "sim/water/water_debug_vectors.hpp"

namespace verdantia::game::dev_panel_test {
namespace {

using engine::InputEvent;
using Mode = DevPanel::Mode;
using W = sim::WaterDebugVectors;

// The controller's hooks, recording every call; its state can also change "elsewhere".
class RecordingDiorama : public DevPanelDiorama {
public:
    // Matches the level the panel lights when it has no controller, so a test starts with the
    // middle button highlighted either way.
    int fidelity = 1;
    engine::Signal<int> fidelity_events;
    std::vector<std::string> calls;
    bool moss_shown = true;
    bool shadow = true;
    sim::WaterDebugLayers layers{};
    int tufts = 0;
    int seeded = 0;
    bool offers_config = true;
    sim::MossConfig config;
    std::string telemetry = "Sim Tick:   4ms | Moss: 12 | Lakes: 1 | Falls: 2";

    [[nodiscard]] std::optional<int> current_visual_fidelity() const override { return fidelity; }
    engine::Signal<int>* fidelity_signal() override { return &fidelity_events; }
    // Emits from inside the call, so the panel's own listener runs while its button press is still
    // being handled. The tests expect that press to give one recorded call and one announcement,
    // not an echo for each.
    bool set_visual_fidelity(int level) override {
        calls.push_back("fidelity " + std::to_string(level));
        fidelity = level;
        fidelity_events.emit(level);
        return true;
    }
    [[nodiscard]] std::optional<int> moss_tuft_count() const override { return tufts; }
    [[nodiscard]] std::optional<bool> moss_visible() const override { return moss_shown; }
    bool set_moss_visible(bool v) override {
        calls.push_back(std::string("moss ") + (v ? "on" : "off"));
        moss_shown = v;
        return true;
    }
    [[nodiscard]] std::optional<bool> rock_casts_shadow() const override { return shadow; }
    bool set_rock_casts_shadow(bool on) override {
        calls.push_back(std::string("shadow ") + (on ? "on" : "off"));
        shadow = on;
        return true;
    }
    // The layer number indexes the array unchecked, so callers must pass a valid sim layer. This
    // is the simulation's numbering, not the position of a box in the panel.
    [[nodiscard]] std::optional<bool> debug_layer(int layer) const override {
        return layers[static_cast<size_t>(layer)];
    }
    bool set_debug_layer(int layer, bool on) override {
        calls.push_back("layer " + std::to_string(layer) + (on ? " on" : " off"));
        layers[static_cast<size_t>(layer)] = on;
        return true;
    }
    bool fast_forward() override {
        calls.push_back("fast_forward");
        return true;
    }
    // Hands out the address of the live member, so whatever the controls write shows up in
    // `config` at once. Null stands for a controller that has no configuration to offer.
    sim::MossConfig* get_moss_config() override { return offers_config ? &config : nullptr; }
    // Answers with `seeded` whether or not a configuration is offered; the two hooks are
    // independent.
    std::optional<int> seed_all_damp_surfaces() override {
        calls.push_back("seed_damp");
        return seeded;
    }
    std::optional<std::string> telemetry_line() override { return telemetry; }
};

// The platform and the scale override outlive a test, so this runs before a panel is built rather
// than letting it inherit what an earlier test set.
void use_desktop() {
    engine::set_platform(engine::make_platform(engine::DeviceKind::Desktop));
    ZenTheme::set_ui_scale_override(-1.0f);
}

// A panel alone in an interface of `size`.
struct PanelHarness {
    // `d` may be null. The listeners are connected after the panel is built and laid out, so the
    // two vectors hold only what happens from then on. The lambdas capture `this`, so a harness
    // must stay where it was constructed.
    explicit PanelHarness(DevPanelDiorama* d, glm::ivec2 size = {960, 960}) : ui(size.x, size.y) {
        panel = ui.root().add<DevPanel>(d);
        ui.layout();
        fidelity_conn = panel->fidelity_changed.connect([this](int l) { fidelity_events.push_back(l); });
        mode_conn = panel->mode_changed.connect([this](bool m) { modes.push_back(m); });
    }
    // The update lets the panel read the controller's state and refresh its labels; the layout
    // after it settles the sizes that those changes affect, so a test can measure straight away.
    void frame() {
        ui.update(1.0 / 60.0);
        ui.layout();
    }
    // The interface holds the panel, and `panel` is only a pointer into it. Members are destroyed
    // in reverse order, so the connections go before the vectors they write to and before the
    // interface.
    engine::ui::UiRoot ui;
    DevPanel* panel = nullptr;
    std::vector<int> fidelity_events;
    std::vector<bool> modes;
    engine::Connection fidelity_conn, mode_conn;
};

// The fidelity buttons show the chosen level through their text colour alone, so the tests read
// the highlight from here.
engine::ui::Color normal_text(const engine::ui::Button* b) {
    return b->font_color(engine::ui::ButtonState::Normal);
}

TEST(DevPanel, ThreePressesRunThroughMinimisedMaximisedAndHidden) {
    use_desktop();
    RecordingDiorama d;
    PanelHarness h(&d);
    DevPanel& p = *h.panel;
    EXPECT_EQ(p.current_mode(), Mode::HIDDEN);
    EXPECT_TRUE(p.dev_btn->is_visible_in_tree());  // there from the start
    EXPECT_FALSE(p.dev_pill->is_visible_in_tree());
    EXPECT_FALSE(p.dev_panel->is_visible_in_tree());
    const Mode expected[3] = {Mode::MINIMIZED, Mode::MAXIMIZED, Mode::HIDDEN};
    for (Mode m : expected) {
        // Emitting the signal runs the button's handler directly, with no pointer event or hit
        // test, so it works at whatever size or visibility the button has.
        p.dev_btn->pressed.emit();
        EXPECT_EQ(p.current_mode(), m);
        EXPECT_EQ(p.dev_pill->is_visible_in_tree(), m == Mode::MINIMIZED);
        EXPECT_EQ(p.dev_panel->is_visible_in_tree(), m == Mode::MAXIMIZED);
        // Compares two truth values: the icon must have the active colour when maximised and must
        // not have it in the other two modes.
        EXPECT_EQ(ZenTheme::get_zen_icon(*p.dev_btn)->icon_color() == ZenTheme::COLOR_TEXT_ACTIVE,
                  m == Mode::MAXIMIZED);
    }
    // The signal carries whether the window is maximised, not the mode itself, so minimised and
    // hidden both report false.
    EXPECT_EQ(h.modes, (std::vector<bool>{false, true, false}));
}

TEST(DevPanel, EveryControlReachesTheController) {
    use_desktop();
    RecordingDiorama d;
    PanelHarness h(&d);
    DevPanel& p = *h.panel;
    p.set_mode(Mode::MAXIMIZED);

    // The box starts ticked because the fake shows moss, which makes this a real change. Setting a
    // box to the state it already has would not test the hook.
    p.chk_render_moss->set_pressed(false);
    p.chk_cast_shadows->set_pressed(false);
    p.chk_cast_shadows->set_pressed(true);
    // Boxes are in display order and layers in the simulation's order. The calls expected below
    // pin the mapping: boxes 0 to 5 switch layers 5, 0, 1, 4, 2 and 3, so box 1 coming off again
    // reads "layer 0 off".
    for (size_t i = 0; i < DevPanel::INDICATOR_COUNT; ++i) p.layer_boxes[i]->set_pressed(true);
    p.layer_boxes[1]->set_pressed(false);  // streams off again
    p.btn_fast_forward->pressed.emit();
    EXPECT_EQ(d.calls,
              (std::vector<std::string>{"moss off", "shadow off", "shadow on", "layer 5 on", "layer 0 on", "layer 1 on",
                                        "layer 4 on", "layer 2 on", "layer 3 on", "layer 0 off", "fast_forward"}));

    // Fidelity: a press tells the controller and announces the level; without the trigger only the
    // highlight moves.
    d.calls.clear();
    p.btn_fidelity_high->pressed.emit();
    EXPECT_EQ(d.calls, (std::vector<std::string>{"fidelity 2"}));
    EXPECT_EQ(h.fidelity_events, (std::vector<int>{2}));
    EXPECT_EQ(normal_text(p.btn_fidelity_high), ZenTheme::COLOR_TEXT_ACTIVE);
    EXPECT_EQ(normal_text(p.btn_fidelity_mid), ZenTheme::COLOR_TEXT_PRIMARY);
    // The fake still holds level 2 after this, so panel and controller disagree until the signal
    // is emitted below. The unchanged counts show that neither was told.
    p.set_fidelity(0, false);
    EXPECT_EQ(d.calls.size(), 1u);
    EXPECT_EQ(h.fidelity_events.size(), 1u);
    EXPECT_EQ(p.current_fidelity(), 0);
    EXPECT_EQ(normal_text(p.btn_fidelity_low), ZenTheme::COLOR_TEXT_ACTIVE);
    EXPECT_EQ(normal_text(p.btn_fidelity_high), ZenTheme::COLOR_TEXT_PRIMARY);

    // The controller changing its level by itself moves the highlight without `fidelity_changed`.
    d.fidelity_events.emit(1);
    // The fake's signal is emitted by hand, without `set_visual_fidelity`, so the panel can only
    // have learned the level from the signal's argument.
    EXPECT_EQ(p.current_fidelity(), 1);
    EXPECT_EQ(normal_text(p.btn_fidelity_mid), ZenTheme::COLOR_TEXT_ACTIVE);
    EXPECT_EQ(h.fidelity_events.size(), 1u);
}

TEST(DevPanel, TheBoxesFollowWhatTheySwitchWithoutCallingBack) {
    use_desktop();
    RecordingDiorama d;
    PanelHarness h(&d);
    DevPanel& p = *h.panel;
    // Changed elsewhere: a `debug_layer` command, a new rock, undo, a fidelity change.
    d.layers[W::TYPE_STREAM] = true;
    d.moss_shown = false;
    d.shadow = false;
    // Nothing has told the panel about these changes; it finds them by reading the hooks during
    // its update.
    h.frame();
    EXPECT_TRUE(p.layer_boxes[1]->is_pressed());  // Streams
    // The neighbouring box must stay off, which catches a mapping that is shifted by one or lights
    // every box.
    EXPECT_FALSE(p.layer_boxes[0]->is_pressed());
    EXPECT_FALSE(p.chk_render_moss->is_pressed());
    EXPECT_FALSE(p.chk_cast_shadows->is_pressed());
    d.layers[W::TYPE_STREAM] = false;
    d.moss_shown = true;
    h.frame();
    EXPECT_FALSE(p.layer_boxes[1]->is_pressed());
    EXPECT_TRUE(p.chk_render_moss->is_pressed());
    // Setting a box from the controller's state must bypass its toggle handler. Otherwise each
    // refresh would send the value back as if the user had clicked, and this list would not be
    // empty.
    EXPECT_TRUE(d.calls.empty());
}

// With a null controller the controls must still accept presses. The fidelity level is the
// exception to "nothing happens": the panel keeps it itself and still announces it.
TEST(DevPanel, WithoutAControllerNothingHappensMidIsLitAndThePillCountsNoMoss) {
    use_desktop();
    PanelHarness h(nullptr);
    DevPanel& p = *h.panel;
    EXPECT_EQ(p.current_fidelity(), 1);
    EXPECT_EQ(normal_text(p.btn_fidelity_mid), ZenTheme::COLOR_TEXT_ACTIVE);
    p.set_mode(Mode::MINIMIZED);
    h.frame();
    // One frame of 1/60 s gives 60, and a missing tuft count is shown as 0 instead of leaving the
    // text out.
    EXPECT_EQ(p.dev_pill_label->text(), "FPS: 60  |  Moss: 0");
    p.set_mode(Mode::MAXIMIZED);
    p.chk_render_moss->set_pressed(false);
    for (auto* box : p.layer_boxes) box->set_pressed(true);
    p.btn_fast_forward->pressed.emit();
    p.moss_controls->btn_preset_strict->pressed.emit();
    p.moss_controls->btn_seed_damp->pressed.emit();
    p.btn_fidelity_low->pressed.emit();
    EXPECT_EQ(p.current_fidelity(), 0);
    // The announcement does not depend on a controller having accepted the level, so other
    // listeners still hear of it.
    EXPECT_EQ(h.fidelity_events, (std::vector<int>{0}));
    EXPECT_EQ(p.moss_controls->lbl_status->text(), "");
    EXPECT_EQ(p.profiler_label->text(), "");
}

TEST(DevPanel, ThePillCountsEveryTuftAndTheFrameRateTheLastSecondOfGameTime) {
    use_desktop();
    RecordingDiorama d;
    d.tufts = 1234;  // all three species, every level of detail
    PanelHarness h(&d);
    DevPanel& p = *h.panel;
    p.set_mode(Mode::MINIMIZED);
    // No frame has run yet: the count starts at 60, and opening the pill is enough to fill its
    // text.
    EXPECT_EQ(p.dev_pill_label->text(), "FPS: 60  |  Moss: 1234");
    // The step is passed in, so the rate is worked out from game time and the result does not
    // depend on how fast the test runs. 120 frames of 1/60 s fill two seconds.
    for (int i = 0; i < 120; ++i) p.frame_update(1.0 / 60.0);
    EXPECT_EQ(p.fps(), 60);
    // Slow frames: the count drops to what the last second held.
    for (int i = 0; i < 40; ++i) p.frame_update(1.0 / 20.0);
    EXPECT_EQ(p.fps(), 20);
    EXPECT_EQ(p.fps_label->text(), "FPS: 20");
    EXPECT_EQ(p.dev_pill_label->text(), "FPS: 20  |  Moss: 1234");
}

// The edge fades over one pixel: full alpha up to 4.25 from the centre, none from 5.25. Pixel (2,
// 1) has its centre at (2.5, 1.5), so d = sqrt(2.5² + 3.5²) = 4.30, and (5.25 - 4.30) x 0.8 x 255
// rounds to 194.
TEST(DevPanel, TheColourCircleIsAnAntiAliasedDisc) {
    const glm::vec4 colour{1.0f, 0.5f, 0.0f, 0.8f};
    const engine::Image img = DevPanel::make_color_circle(colour);
    ASSERT_EQ(img.width, 10);
    ASSERT_EQ(img.height, 10);
    // Points are chosen on both sides of the centre, so a disc centred half a pixel off would give
    // the left and right edges different alphas.
    struct Case {
        const char* name;
        int x, y;
        int alpha;  // distance of the pixel's centre from (5, 5): alpha = (5.25 - d) x 0.8 on the ring
    };
    constexpr Case cases[] = {
        {"centre", 4, 4, 204},             // d 0.71: the full colour
        {"inside the ring", 4, 1, 204},    // d 3.54
        {"ring, edge middle", 0, 4, 147},  // d 4.53
        {"ring, same on the right", 9, 5, 147},
        {"ring, diagonal", 2, 1, 194},  // d 4.30
        {"ring, faint", 1, 1, 61},      // d 4.95
        {"corner", 0, 0, 0},            // d 6.36: transparent
        {"far corner", 9, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t* px = img.pixel(c.x, c.y);
        EXPECT_EQ(px[3], c.alpha);
        // The colour is not multiplied by the alpha: even the faint ring pixel at 61 keeps red 255
        // and green 128, which is 0.5 x 255 rounded up. Only fully transparent pixels have their
        // colour cleared.
        if (c.alpha > 0) {
            EXPECT_EQ(px[0], 255);
            EXPECT_EQ(px[1], 128);
            EXPECT_EQ(px[2], 0);
        } else {
            // The channels are unsigned, so a sum of zero means that each one is zero.
            EXPECT_EQ(px[0] + px[1] + px[2], 0);
        }
    }
}

TEST(DevPanel, TheWindowNeverRunsOffTheScreen) {
    struct Case {
        const char* name;
        engine::DeviceKind device;
        glm::ivec2 size;
        // -1 marks the cases where the list has to shrink; its height is then not checked, only
        // that the window fits.
        float scroll_height;  // 540 s where it fits
    };
    const Case cases[] = {
        {"desktop 960", engine::DeviceKind::Desktop, {960, 960}, 540.0f},
        {"desktop 480", engine::DeviceKind::Desktop, {480, 480}, -1.0f},
        {"phone", engine::DeviceKind::Phone, {540, 960}, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::set_platform(engine::make_platform(c.device));
        ZenTheme::set_ui_scale_override(-1.0f);
        // The scale follows the device just set, so it is read after the switch and before the
        // panel is built. The limits below are multiplied by it to hold on each device.
        const float s = ZenTheme::get_ui_scale();
        PanelHarness h(nullptr, c.size);
        DevPanel& p = *h.panel;
        p.set_mode(Mode::MAXIMIZED);
        h.frame();
        // Measured through the global transform, so any scaling or offset from the parents is part
        // of the rectangle compared with the screen.
        const engine::ui::Rect r = p.dev_panel->global_transform().bounds_of({glm::vec2(0.0f), p.dev_panel->size()});
        EXPECT_GE(r.position.y, 0.0f);
        // Above the dock's band at the bottom too.
        EXPECT_LE(r.position.y + r.size.y, static_cast<float>(c.size.y) - 108.0f * s);
        EXPECT_GE(r.position.x, 0.0f);
        // The window may lose height on a small screen but not width; half a pixel is allowed for
        // rounding.
        EXPECT_GE(r.size.x, 340.0f * s - 0.5f);
        if (c.scroll_height > 0.0f) {
            EXPECT_FLOAT_EQ(p.scroll->size().y, c.scroll_height);
        }
        // Docked above the bar, the window stays on the screen too.
        p.set_docked_above_bar(true);
        h.frame();
        const engine::ui::Rect d = p.dev_panel->global_transform().bounds_of({glm::vec2(0.0f), p.dev_panel->size()});
        EXPECT_GE(d.position.y, 0.0f);
        // When docked the bottom edge is a fixed position, 96 units above the screen's, not just a
        // limit as before. The window is also centred across the width.
        EXPECT_NEAR(d.position.y + d.size.y, static_cast<float>(c.size.y) - 96.0f * s, 1.0f);
        EXPECT_NEAR(d.position.x + d.size.x * 0.5f, static_cast<float>(c.size.x) * 0.5f, 1.0f);
    }
    // The last case leaves the phone platform in place, and that setting is shared by the tests
    // that follow.
    use_desktop();
}

// ---- the moss controls ---------------------------------------------------------------------------

TEST(DevMossControls, ShowTheDefaultsAndEachPresetBitForBit) {
    use_desktop();
    RecordingDiorama d;
    // The controls work on their own, without a parent or a layout pass; only the hooks are
    // needed.
    DevMossControls m(&d);
    EXPECT_EQ(m.lbl_spore->text(), "Spore Rate: 3.5x");
    EXPECT_EQ(m.lbl_growth->text(), "Growth Speed: 1.00");
    EXPECT_EQ(m.lbl_spread_mass->text(), "Spread Maturity: 75");
    EXPECT_EQ(m.lbl_spread_mult->text(), "Spread Rate: 2.4x");
    EXPECT_TRUE(m.chk_permissive->is_pressed());
    // Building the controls sets every slider, and this shows that doing so left the configuration
    // at its defaults.
    EXPECT_EQ(d.config, sim::MossConfig{});

    struct Case {
        const char* key;
        engine::ui::Button* button;
        // The same preset function is applied to a fresh configuration below, so the test holds no
        // copy of the preset's numbers and stays right when they are tuned.
        void (sim::MossConfig::*preset)();
        const char* status;
    };
    const Case cases[] = {
        {"strict", m.btn_preset_strict, &sim::MossConfig::preset_strict, "Preset applied: Strict"},
        {"lush", m.btn_preset_lush, &sim::MossConfig::preset_responsive, "Preset applied: Lush"},
        {"balanced", m.btn_preset_bal, &sim::MossConfig::preset_balanced, "Preset applied: Balanced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        d.config.growth_rate = 0.77f;  // a slider moved before: the preset sets every field
        c.button->pressed.emit();
        sim::MossConfig expected;
        (expected.*c.preset)();
        EXPECT_EQ(d.config, expected);
        for (int i = 0; i < DevMossControls::ROW_COUNT; ++i) {
            const DevMossControls::Row& row = DevMossControls::rows()[static_cast<size_t>(i)];
            // The row's member pointer ties slider, label and field together by index. The
            // tolerance covers a float field compared with the slider's double.
            EXPECT_NEAR(m.sliders[static_cast<size_t>(i)]->value(), expected.*row.field, 1e-6);
            EXPECT_EQ(m.labels[static_cast<size_t>(i)]->text(), DevMossControls::row_label(i, expected.*row.field));
        }
        EXPECT_EQ(m.chk_permissive->is_pressed(), expected.permissive_niches);
        EXPECT_EQ(m.lbl_status->text(), c.status);
    }
    // The loop ended on the balanced preset, so this press has to change the box and the label
    // again.
    m.btn_preset_strict->pressed.emit();
    EXPECT_FALSE(m.chk_permissive->is_pressed());
    EXPECT_EQ(m.lbl_spread_mass->text(), "Spread Maturity: 80");
}

TEST(DevMossControls, SlidersAndTheBoxWriteTheLiveConfigurationButShowingItNeverDoes) {
    use_desktop();
    RecordingDiorama d;
    // If showing a value also stored it, opening the panel would round this to 0.10 and change the
    // running simulation without any input. The label shows the rounded slider value while the
    // field keeps 0.123.
    d.config.growth_rate = 0.123f;  // off the slider's grid
    DevMossControls m(&d);
    EXPECT_EQ(d.config.growth_rate, 0.123f);
    EXPECT_EQ(m.lbl_growth->text(), "Growth Speed: 0.10");
    // 0.47 lies 0.02 from 0.45 and 0.03 from 0.50, so the nearer grid point wins. The exact
    // comparison below needs the stored float to be the same as the literal.
    m.slider_growth->set_value(0.47);  // snapped to 0.45
    EXPECT_EQ(d.config.growth_rate, 0.45f);
    EXPECT_EQ(m.lbl_growth->text(), "Growth Speed: 0.45");
    // Snapped to the nearest multiple of 5: 33 is 2 away from 35 and 3 away from 30.
    m.slider_spread_mass->set_value(33.0);
    EXPECT_EQ(d.config.spread_min_moss, 35.0f);
    EXPECT_EQ(m.lbl_spread_mass->text(), "Spread Maturity: 35");
    m.slider_spore->set_value(7.0);
    EXPECT_EQ(m.lbl_spore->text(), "Spore Rate: 7.0x");
    m.chk_permissive->set_pressed(false);
    EXPECT_FALSE(d.config.permissive_niches);

    // Seeding reports what the controller seeded; a dry rock seeds 0.
    m.btn_seed_damp->pressed.emit();
    EXPECT_EQ(m.lbl_status->text(), "Seeded 0 damp nodes!");
    d.seeded = 42;
    m.btn_seed_damp->pressed.emit();
    EXPECT_EQ(m.lbl_status->text(), "Seeded 42 damp nodes!");
}

// Both ways of having no configuration, a null controller and a null answer from it, must look the
// same to the user.
TEST(DevMossControls, WithoutAConfigurationTheGenericLabelsStayAndNothingChanges) {
    use_desktop();
    for (bool with_controller : {false, true}) {
        SCOPED_TRACE(with_controller ? "a controller without a configuration" : "no controller");
        RecordingDiorama d;
        d.offers_config = false;
        DevMossControls m(with_controller ? &d : nullptr);
        EXPECT_EQ(m.lbl_spore->text(), "Spore Rate: 3.5x");
        EXPECT_EQ(m.lbl_growth->text(), "Growth Speed: 1.00");
        // Without a configuration this label starts in a general two-decimal form, unlike the "75"
        // shown when there is one.
        EXPECT_EQ(m.lbl_spread_mass->text(), "Spread Maturity: 75.00");
        EXPECT_EQ(m.lbl_spread_mult->text(), "Spread Rate: 2.4x");
        EXPECT_TRUE(m.chk_permissive->is_pressed());
        // A preset that could not be applied must not claim success, so the status stays empty.
        m.btn_preset_strict->pressed.emit();
        EXPECT_EQ(m.lbl_status->text(), "");
        EXPECT_EQ(m.lbl_spread_mass->text(), "Spread Maturity: 75.00");
        m.slider_spread_mass->set_value(100.0);  // moved: its own form
        EXPECT_EQ(m.lbl_spread_mass->text(), "Spread Maturity: 100");
        // Skipped for the controller without a configuration, because the fake still answers a
        // seeding request and a status would rightly appear.
        if (!with_controller) {
            m.btn_seed_damp->pressed.emit();
            EXPECT_EQ(m.lbl_status->text(), "");
        }
        EXPECT_EQ(d.config, sim::MossConfig{});
    }
}

// ---- in the coordinator --------------------------------------------------------------------------

engine::Task done_task() {
    // The keyword alone makes this a coroutine, so callers get a real task that has no work in it.
    co_return;
}

// The diorama as the coordinator sees it, with the panel's hooks.
class PanelDiorama final : public UiDiorama {
public:
    // One set of hooks serves both the coordinator and the panel, so a level set through the panel
    // is the one `visual_fidelity` reports.
    RecordingDiorama hooks;
    [[nodiscard]] bool is_diorama_ready() const override { return true; }
    void set_ambient_humidity(float) override {}
    engine::Task generate_new_landscape_with_loading(Progress) override { return done_task(); }
    engine::Task trigger_long_cycle(std::function<void()> on_done) override {
        // Called before the task is even returned, so the caller must cope with the cycle
        // finishing inside its own call.
        on_done();
        return done_task();
    }
    void undo_last_action() override {}
    void redo_last_undo() override {}
    [[nodiscard]] int visual_fidelity() const override { return hooks.fidelity; }
    // The same signal the panel listens to; one emit reaches everything connected to it.
    engine::Signal<int>& visual_fidelity_changed() override { return hooks.fidelity_events; }
    engine::Signal<>& epoch_night_reached() override { return night; }
    engine::Signal<>& epoch_day_starting() override { return day; }
    DevPanelDiorama* dev_panel_hooks() override { return &hooks; }
    engine::Signal<> night, day;
};

struct CoordinatorHarness {
    CoordinatorHarness() {
        use_desktop();
        // The interface is built here and not in an initialiser because the platform has to be set
        // first.
        ui.emplace(scheduler, &diorama, glm::ivec2(960, 960), MainUI::StartScreen::Diorama);
        ui->connect_input(router);
        // A frame without time and then a full second, so work started during construction can run
        // before a test sends input.
        frame(0.0);
        frame(1.0);
    }
    void frame(double dt) {
        // Scheduled tasks go first, so the interface sees what they changed in the same frame.
        scheduler.run_frame(dt);
        ui->frame_update(dt);
    }
    DevPanel& panel() { return *ui->developer_panel(); }
    void touch(int finger, bool down, glm::vec2 at) { router.route(InputEvent::touch(finger, down, at)); }

    // The interface is given the scheduler and the diorama, so both are declared before it and
    // outlive it.
    engine::Scheduler scheduler;
    PanelDiorama diorama;
    std::optional<MainUI> ui;
    engine::InputRouter router;
};

TEST(DevPanelInMainUi, F3AndTheThreeFingerTapPressTheCornerButtonOnlyInTheDiorama) {
    struct Case {
        const char* name;
        bool repeat;
        const char* cover;  // "menu", "loading" or none
        bool photo;
        bool pressed;
    };
    constexpr Case cases[] = {
        {"in the diorama", false, nullptr, false, true},
        {"a repeat", true, nullptr, false, false},
        {"under the home menu", false, "menu", false, false},
        {"under the loading card", false, "loading", false, false},
        {"in photo mode", false, nullptr, true, false},
    };
    for (const Case& c : cases) {
        for (bool tap : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (tap ? ", tap" : ", F3"));
            if (tap && c.repeat) continue;  // a touch has no repeats
            // A new coordinator for each case, since a mode or a half-finished gesture left over
            // would change the next result.
            CoordinatorHarness h;
            if (c.cover) {
                if (std::string(c.cover) == "menu") {
                    h.ui->show_home_menu();
                } else {
                    h.ui->show_loading_screen("Generating...", 0.15f);
                }
            }
            if (c.photo) {
                // Photo mode is imitated by its two effects, the flag and the hidden panel,
                // without going through its own entry.
                h.ui->is_in_photo_mode = true;
                h.ui->dev_panel_comp->hide();
            }
            if (tap) {
                for (int f = 0; f < 3; ++f) {
                    h.touch(f, true, {300.0f + 40.0f * f, 500.0f});
                    // Time moves on between the fingers: downs at 0, 0.05 and 0.10 s and all ups
                    // at 0.15 s, well inside the limits of a tap.
                    h.frame(0.05);
                }
                for (int f = 0; f < 3; ++f) h.touch(f, false, {300.0f + 40.0f * f, 500.0f});
            } else {
                InputEvent e = InputEvent::key_event(SDLK_F3, true);
                e.repeat = c.repeat;
                h.router.route(e);
            }
            // One press from hidden gives minimised. A gesture that fired twice would reach
            // maximised, so this catches a double press as well as a missing one.
            EXPECT_EQ(h.panel().current_mode(), c.pressed ? Mode::MINIMIZED : Mode::HIDDEN);
        }
    }
}

TEST(DevPanelInMainUi, ATapIsThreeStillFingersDownWithinAThirdOfASecondAndUpWithinHalfOfOne) {
    struct Case {
        const char* name;
        int fingers;
        double between_downs;  // seconds between one finger and the next
        double held;           // seconds from the last down to the ups
        float moved;           // pixels the middle finger slides
        bool pressed;
    };
    // Each rejected case breaks one rule only. Fingers 0.2 s apart put the last down at 0.4 s,
    // past a third of a second, yet the ups come at 0.45 s. The long hold has its downs within 0.1
    // s, but its ups only at 0.6 s.
    constexpr Case cases[] = {
        {"a quick tap", 3, 0.05, 0.1, 0.0f, true},      {"two fingers", 2, 0.05, 0.1, 0.0f, false},
        {"four fingers", 4, 0.02, 0.1, 0.0f, false},    {"fingers too far apart in time", 3, 0.2, 0.05, 0.0f, false},
        {"held too long", 3, 0.05, 0.5, 0.0f, false},   {"a swipe", 3, 0.05, 0.1, 80.0f, false},
        {"a slight tremble", 3, 0.05, 0.1, 5.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        for (int f = 0; f < c.fingers; ++f) {
            h.touch(f, true, {300.0f + 40.0f * f, 500.0f});
            // No frame follows the last down, so `held` is counted from that moment.
            if (f + 1 < c.fingers) h.frame(c.between_downs);
        }
        h.frame(c.held);
        // Finger 1 went down at x = 340. The event carries both the new position and the distance
        // moved, and the two must agree.
        if (c.moved > 0.0f) h.router.route(InputEvent::touch_drag(1, {340.0f + c.moved, 500.0f}, {c.moved, 0.0f}));
        // The moved finger is lifted where it ended, so the release adds no jump of its own.
        for (int f = 0; f < c.fingers; ++f) h.touch(f, false, {300.0f + 40.0f * f + (f == 1 ? c.moved : 0.0f), 500.0f});
        EXPECT_EQ(h.panel().current_mode(), c.pressed ? Mode::MINIMIZED : Mode::HIDDEN);
    }
}

TEST(DevPanelInMainUi, TheTelemetryLineIsCopiedEveryFrameAndAFidelityPressReachesTheBlur) {
    CoordinatorHarness h;
    int vectors = 0;
    std::vector<int> levels;
    engine::Connection c1 = h.ui->water_vectors_toggled.connect([&](bool) { ++vectors; });
    engine::Connection c2 = h.ui->fidelity_changed.connect([&](int l) { levels.push_back(l); });
    // Closed, the window shows the last line as it opens; open, every frame's.
    h.frame(1.0 / 60.0);
    h.panel().set_mode(Mode::MAXIMIZED);
    // No frame has run since the window opened, so the text comes from opening it and not from the
    // next update.
    EXPECT_EQ(h.panel().profiler_label->text(), h.diorama.hooks.telemetry);
    h.diorama.hooks.telemetry = "Sim Tick:  12ms | Moss: 99 | Lakes: 0 | Falls: 0";
    h.frame(1.0 / 60.0);
    EXPECT_EQ(h.panel().profiler_label->text(), h.diorama.hooks.telemetry);
    h.panel().set_mode(Mode::HIDDEN);

    // The handler works while the panel is hidden, so this tests the path to the blur and not the
    // panel's visibility. The highest level shows the blur and the lowest removes it.
    h.panel().btn_fidelity_high->pressed.emit();
    EXPECT_TRUE(h.ui->tilt_shift_rect->visible);
    EXPECT_EQ(levels, (std::vector<int>{2}));
    h.panel().btn_fidelity_low->pressed.emit();
    EXPECT_FALSE(h.ui->tilt_shift_rect->visible);
    // No control of the panel raises the water vectors' event.
    for (auto* box : h.panel().layer_boxes) box->set_pressed(true);
    h.panel().chk_render_moss->set_pressed(false);
    EXPECT_EQ(vectors, 0);

    // Photo mode hides the panel, which comes back in its mode.
    h.panel().set_mode(Mode::MAXIMIZED);
    // Hiding the whole component leaves the window's own state alone. That is why visibility is
    // asked of the tree, and why showing the component is enough to bring the window back.
    h.ui->dev_panel_comp->hide();
    EXPECT_FALSE(h.panel().dev_panel->is_visible_in_tree());
    h.ui->dev_panel_comp->show();
    EXPECT_TRUE(h.panel().dev_panel->is_visible_in_tree());
    EXPECT_EQ(h.panel().current_mode(), Mode::MAXIMIZED);
}

}  // namespace
}  // namespace verdantia::game::dev_panel_test
