/*
 * Builds a column of widgets that edits a live `sim::MossConfig`: three preset buttons, one
 * labelled slider per entry of a fixed table, a check box, a seeding button and a status line. The
 * table drives the sliders, giving each its range, its title and the config field it writes. Edits
 * go from a widget straight into the config, while `show_config` carries values the other way
 * after a preset or a change of diorama. `showing_` is raised during that reverse pass so that a
 * refresh cannot write back into the config.
 */
#include "game/ui/dev_moss_controls.hpp"

#include <fmt/format.h>

#include <cmath>

#include "engine/ui/theme.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game {

using engine::ui::Button;
using engine::ui::ButtonState;
using engine::ui::Label;

namespace {

// The status line's green.
constexpr engine::ui::Color STATUS_GREEN{0.16f, 0.52f, 0.3f, 1.0f};

// A size of the block in pixels at desktop scale, grown with the interface scale on phones.
float px(float v) {
    // Rounded to whole pixels, halves away from zero: at a scale of 1.5, 11 gives 16.5 and so 17.
    return std::round(v * ZenTheme::get_ui_scale());
}

// The two sizes are in different units: `radius_px` is in desktop pixels and is scaled here, while
// `text_size` is used as given, so callers pass it through `px` first. A `text_size` of zero or
// less leaves the button's font size alone.
void style_button(Button& b, float radius_px, float text_size) {
    const int radius = static_cast<int>(px(radius_px));
    b.set_style(ButtonState::Normal, ZenTheme::create_liquid_btn_style(false, radius));
    b.set_style(ButtonState::Hover, ZenTheme::create_liquid_btn_style(true, radius));
    b.set_style(ButtonState::Pressed, ZenTheme::create_liquid_btn_style(true, radius));
    b.set_font(ZenTheme::get_crisp_font(12));
    if (text_size > 0.0f) b.set_font_size(text_size);
    for (ButtonState s : {ButtonState::Normal, ButtonState::Hover, ButtonState::Pressed})
        b.set_font_color(s, ZenTheme::COLOR_TEXT_PRIMARY);
    b.set_focus_mode(engine::ui::FocusMode::None);
}

}  // namespace

// The order of the entries is a contract: the row constants used in `row_label`, the widget name
// arrays in the constructor and the `labels` and `sliders` arrays all use the same index. A new or
// moved entry means changing those too. The four numbers are minimum, maximum, step and starting
// value.
const std::array<DevMossControls::Row, DevMossControls::ROW_COUNT>& DevMossControls::rows() {
    static const std::array<Row, ROW_COUNT> table{{
        {"spore_rate_mult", "Spore Rate", 0.1, 10.0, 0.1, 3.5, &sim::MossConfig::spore_rate_mult, true},
        {"growth_rate", "Growth Speed", 0.05, 1.2, 0.05, 1.0, &sim::MossConfig::growth_rate, false},
        {"spread_min_moss", "Spread Maturity", 15.0, 120.0, 5.0, 75.0, &sim::MossConfig::spread_min_moss, false},
        {"spread_rate_mult", "Spread Rate", 0.1, 10.0, 0.1, 2.4, &sim::MossConfig::spread_rate_mult, true},
    }};
    return table;
}

// Exact, case-sensitive match on the config field's name, so "growth_rate" gives 1; an unknown
// name gives an empty result.
std::optional<int> DevMossControls::row_of(std::string_view param) {
    for (int i = 0; i < ROW_COUNT; ++i)
        if (rows()[static_cast<size_t>(i)].param == param) return i;
    return std::nullopt;
}

// `row` is not range-checked. The text depends on the row: growth has two decimals, the spread
// maturity is a whole number (75.0 reads "Spread Maturity: 75"), and the multipliers have one
// decimal and an "x" (3.5 reads "Spore Rate: 3.5x").
std::string DevMossControls::row_label(int row, double value) {
    const Row& r = rows()[static_cast<size_t>(row)];
    switch (row) {
        case GROWTH:
            return fmt::format("{}: {:.2f}", r.title, value);
        case SPREAD_MASS:
            return fmt::format("{}: {}", r.title, std::lround(value));
        default:
            return fmt::format("{}: {:.1f}x", r.title, value);
    }
}

// Chooses the format by the `rate` flag alone, so 75.0 in the maturity row reads "Spread Maturity:
// 75.00". The constructor uses it for the first text, which stays until `show_config` finds a
// config or the slider moves.
std::string DevMossControls::generic_label(int row, double value) {
    const Row& r = rows()[static_cast<size_t>(row)];
    if (r.rate) return fmt::format("{}: {:.1f}x", r.title, value);
    return fmt::format("{}: {:.2f}", r.title, value);
}

DevMossControls::DevMossControls(DevPanelDiorama* diorama) : VBoxContainer(px(6.0f)), diorama_(diorama) {
    set_name("dev_moss_controls");
    set_mouse_filter(engine::ui::MouseFilter::Pass);

    heading = add<Label>("MOSS ECOLOGY CONTROLS");
    heading->set_font(ZenTheme::get_crisp_font(11, true));
    heading->set_font_size(px(11.0f));
    heading->set_font_color(ZenTheme::COLOR_TEXT_PRIMARY);

    auto* presets = add<engine::ui::HBoxContainer>(px(4.0f));
    presets->set_mouse_filter(engine::ui::MouseFilter::Pass);
    // The inner handler copies `key` because it runs long after this lambda's locals are gone; the
    // pointer stays valid since the callers pass string literals.
    auto preset_button = [&](const char* text, const char* name, const char* key) {
        auto* b = presets->add<Button>(text);
        b->set_name(name);
        style_button(*b, 8.0f, px(11.0f));
        b->set_custom_minimum_size({0.0f, px(26.0f)});
        b->set_h_size_flags(engine::ui::SizeFlags::expand_fill());
        b->own(b->pressed.connect([this, key] { apply_preset(key); }));
        return b;
    };
    btn_preset_lush = preset_button("Lush", "btn_preset_lush", "lush");
    btn_preset_bal = preset_button("Balanced", "btn_preset_bal", "balanced");
    btn_preset_strict = preset_button("Strict", "btn_preset_strict", "strict");

    static constexpr const char* LABEL_NAMES[ROW_COUNT] = {"lbl_spore", "lbl_growth", "lbl_spread_mass",
                                                           "lbl_spread_mult"};
    static constexpr const char* SLIDER_NAMES[ROW_COUNT] = {"slider_spore", "slider_growth", "slider_spread_mass",
                                                            "slider_spread_mult"};
    for (int i = 0; i < ROW_COUNT; ++i) {
        const Row& r = rows()[static_cast<size_t>(i)];
        auto* row = add<engine::ui::VBoxContainer>(px(1.0f));
        row->set_mouse_filter(engine::ui::MouseFilter::Pass);
        Label* label = row->add<Label>(generic_label(i, r.start));
        label->set_name(LABEL_NAMES[i]);
        label->set_font(ZenTheme::get_crisp_font(12));
        label->set_font_size(px(11.0f));
        label->set_font_color(ZenTheme::COLOR_TEXT_PRIMARY);
        auto* slider = row->add<engine::ui::Slider>(r.min, r.max, r.step, r.start);
        slider->set_name(SLIDER_NAMES[i]);
        slider->set_custom_minimum_size({0.0f, px(18.0f)});
        slider->set_focus_mode(engine::ui::FocusMode::None);
        // `i` is captured by value, so each slider keeps its own row index after the loop ends.
        slider->own(slider->value_changed.connect([this, i](double v) { _on_slider(i, v); }));
        labels[static_cast<size_t>(i)] = label;
        sliders[static_cast<size_t>(i)] = slider;
    }

    chk_permissive = add<engine::ui::CheckBox>(" Permissive Niches (Flat Rock)", true);
    chk_permissive->set_name("chk_permissive");
    chk_permissive->set_font(ZenTheme::get_crisp_font(12));
    chk_permissive->set_font_size(px(11.0f));
    chk_permissive->set_box_size(px(engine::ui::default_theme().check_size));
    chk_permissive->set_custom_minimum_size({0.0f, px(24.0f)});
    chk_permissive->set_focus_mode(engine::ui::FocusMode::None);
    // The same text colour ticked or not; darker under the pointer.
    chk_permissive->set_font_color(ButtonState::Normal, ZenTheme::COLOR_TEXT_PRIMARY);
    chk_permissive->set_font_color(ButtonState::Pressed, ZenTheme::COLOR_TEXT_PRIMARY);
    chk_permissive->set_font_color(ButtonState::Hover, ZenTheme::COLOR_TEXT_ACTIVE);
    // A tick changes the config at once, except while `show_config` is running.
    chk_permissive->own(chk_permissive->toggled.connect([this](bool on) {
        if (showing_) return;
        if (sim::MossConfig* c = _config()) c->permissive_niches = on;
    }));

    btn_seed_damp = add<Button>("Seed Damp Surfaces");
    btn_seed_damp->set_name("btn_seed_damp");
    style_button(*btn_seed_damp, 10.0f, px(11.0f));
    btn_seed_damp->set_custom_minimum_size({0.0f, px(32.0f)});
    btn_seed_damp->own(btn_seed_damp->pressed.connect([this] { seed_damp_surfaces(); }));

    // Requested at size 10 and drawn at the interface's default text size.
    lbl_status = add<Label>();
    lbl_status->set_name("lbl_status");
    lbl_status->set_font(ZenTheme::get_crisp_font(10));
    lbl_status->set_font_color(STATUS_GREEN);

    // Must come last: it goes through the sliders, labels and check box, which have to exist by
    // now. With no config the starting values from the table remain on display.
    show_config();
}

// With no config behind the new diorama, the controls keep showing the previous values.
void DevMossControls::set_diorama(DevPanelDiorama* diorama) {
    diorama_ = diorama;
    show_config();
}

// The label follows the slider even with no config to write to. Otherwise the value is narrowed to
// float and stored through the row's member pointer: moving the first slider to 2.0 sets
// `spore_rate_mult` to 2.0f.
void DevMossControls::_on_slider(int row, double value) {
    labels[static_cast<size_t>(row)]->set_text(row_label(row, value));
    if (showing_) return;
    if (sim::MossConfig* c = _config()) c->*(rows()[static_cast<size_t>(row)].field) = static_cast<float>(value);
}

void DevMossControls::show_config() {
    const sim::MossConfig* c = _config();
    if (!c) return;
    showing_ = true;
    for (int i = 0; i < ROW_COUNT; ++i) {
        engine::ui::Slider* s = sliders[static_cast<size_t>(i)];
        s->set_value_no_signal(static_cast<double>(c->*(rows()[static_cast<size_t>(i)].field)));
        // The text is made from the value read back from the slider, not from the config, so the
        // label agrees with the handle.
        labels[static_cast<size_t>(i)]->set_text(row_label(i, s->value()));
    }
    chk_permissive->set_pressed_no_signal(c->permissive_niches);
    chk_permissive->queue_redraw();
    showing_ = false;
}

// Returns false and changes nothing if there is no config or the key is unknown. Keys are lower
// case, and "lush" selects the config's `preset_responsive`.
bool DevMossControls::apply_preset(std::string_view key) {
    sim::MossConfig* c = _config();
    if (!c) return false;
    std::string_view shown;
    if (key == "lush") {
        c->preset_responsive();
        shown = "Lush";
    } else if (key == "balanced") {
        c->preset_balanced();
        shown = "Balanced";
    } else if (key == "strict") {
        c->preset_strict();
        shown = "Strict";
    } else {
        return false;
    }
    // The preset changed the config directly, so the widgets have to be refreshed from it.
    show_config();
    lbl_status->set_text(fmt::format("Preset applied: {}", shown));
    return true;
}

// An empty result from the diorama counts as failure and leaves the status line as it was; a count
// of zero is a success and reads "Seeded 0 damp nodes!".
bool DevMossControls::seed_damp_surfaces() {
    if (!diorama_) return false;
    const std::optional<int> seeded = diorama_->seed_all_damp_surfaces();
    if (!seeded) return false;
    lbl_status->set_text(fmt::format("Seeded {} damp nodes!", *seeded));
    return true;
}

}  // namespace verdantia::game
