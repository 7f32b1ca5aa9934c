/*
 * Builds the developer overlay's controls and keeps them in step with a `DevPanelDiorama` that may
 * be null. The constructor creates the corner and the window first, then highlights the fidelity
 * level; the order matters because highlighting touches the window's buttons. User input runs
 * through handlers that read `diorama_` when they fire, so swapping the controller needs no
 * rewiring apart from the fidelity signal. In the other direction, `frame_update` polls the
 * controller each frame and moves the check boxes silently. Placement and height share one set of
 * constants, scaled by `s_`, and have to agree on them.
 */
#include "game/ui/dev_panel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/ui/grid_container.hpp"
#include "engine/ui/separator.hpp"
#include "engine/ui/theme.hpp"
#include "game/ui/zen_theme.hpp"
#include "sim/water/water_debug_vectors.hpp"

namespace verdantia::game {

using engine::ui::Button;
using engine::ui::ButtonState;
using engine::ui::CheckBox;
using engine::ui::Label;
using engine::ui::MouseFilter;
using W = sim::WaterDebugVectors;

namespace {

// Distances here are in pixels at scale 1; the code multiplies them by `s_` where it uses them.
constexpr float CORNER_TOP = 28.0f;
constexpr float CORNER_RIGHT = 24.0f;
constexpr float WINDOW_TOP = 76.0f;
constexpr float WINDOW_RIGHT = 24.0f;
constexpr float WINDOW_MIN_WIDTH = 340.0f;
// Despite its name this is also the upper limit: `_fit_height` only ever lowers the scrolling area
// from it.
constexpr float SCROLL_MIN_HEIGHT = 540.0f;
constexpr float INNER_X = 16.0f;  // the window's inner margins
constexpr float INNER_Y = 14.0f;
// Read by `_place_window` for the position and by `_fit_height` for the room left, so both follow
// a change here.
constexpr float DOCKED_BOTTOM = 96.0f;
// Room kept free between the window and the screen's far edge: below it the band of the action dock
// (its int(36 s) margin, its 56 s buttons in 8 s margins) and a little air; above it when docked.
constexpr float BOTTOM_RESERVE = 120.0f;
// Air kept above the docked window; the undocked calculation does not use it.
constexpr float SCREEN_GAP = 24.0f;
constexpr double FPS_WINDOW_SECONDS = 1.0;

// `size` arrives already multiplied by the interface scale, unlike the sizes given to
// `_add_check`, which scales them itself.
Label* add_label(engine::ui::Control& parent, const char* text, bool serif, float size) {
    auto* l = parent.add<Label>(text);
    l->set_font(ZenTheme::get_crisp_font(static_cast<int>(size), serif));
    l->set_font_size(size);
    l->set_font_color(ZenTheme::COLOR_TEXT_PRIMARY);
    return l;
}

engine::ui::Separator* add_separator(engine::ui::Control& parent) {
    auto* sep = parent.add<engine::ui::Separator>(engine::ui::Orientation::Horizontal);
    sep->set_color(ZenTheme::COLOR_HAIRLINE);
    return sep;
}

}  // namespace

// The table is built on the first call and shared afterwards. Its order is also the index into
// `layer_boxes`, so a row and its box always have the same position.
const std::array<DevPanel::Indicator, DevPanel::INDICATOR_COUNT>& DevPanel::indicators() {
    static const std::array<Indicator, INDICATOR_COUNT> table{{
        {"Springs", W::TYPE_SPRING, W::COLOR_SPRING, "chk_layer_springs"},
        {"Streams", W::TYPE_STREAM, W::COLOR_STREAM, "chk_layer_streams"},
        {"Waterfalls", W::TYPE_WATERFALL, W::COLOR_WATERFALL, "chk_layer_waterfalls"},
        {"Pools", W::TYPE_POOL, W::COLOR_POOL, "chk_layer_pools"},
        {"Moisture", W::TYPE_MOISTURE, W::COLOR_MOISTURE, "chk_layer_moisture"},
        {"Mist", W::TYPE_MIST, W::COLOR_MIST, "chk_layer_mist"},
    }};
    return table;
}

// Works pixel by pixel from the distance to the middle. Pixel (0, 0) is 6.36 away and stays
// untouched; pixel (0, 4) is 4.53 away, so an opaque colour gets alpha 5.25 - 4.53 = 0.72, stored
// as 184.
engine::Image DevPanel::make_color_circle(const glm::vec4& color) {
    constexpr int SIZE = 10;
    constexpr float R = 5.0f;
    engine::Image img(SIZE, SIZE);
    // Clamping comes before the cast, so a component above 1 gives 255 instead of wrapping round.
    // Halves round up: 0.5 becomes 127.5 and then 128.
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            // The added half measures from the pixel's centre, which makes the disc symmetric
            // about 5 in a 10-pixel image.
            const float dx = static_cast<float>(x) + 0.5f - R;
            const float dy = static_cast<float>(y) + 0.5f - R;
            const float d = std::sqrt(dx * dx + dy * dy);
            float alpha = 0.0f;
            if (d <= R - 0.75f)
                alpha = color.a;
            else if (d <= R + 0.25f)
                alpha = std::clamp(R + 0.25f - d, 0.0f, 1.0f) * color.a;
            else
                continue;  // transparent black
            uint8_t* p = img.pixel(x, y);
            p[0] = byte(color.r);
            p[1] = byte(color.g);
            p[2] = byte(color.b);
            p[3] = byte(alpha);
        }
    }
    return img;
}

// The scale is read once here, and every later size uses that stored value. A later change of
// interface scale therefore does not reach a panel already built.
DevPanel::DevPanel(DevPanelDiorama* diorama) : diorama_(diorama), s_(ZenTheme::get_ui_scale()) {
    set_name("dev_panel_layer");
    // The panel fills the screen and lets the pointer through; its pill, button and window catch it.
    set_anchors_preset(engine::ui::AnchorPreset::FullRect);
    set_mouse_filter(MouseFilter::Ignore);
    _build_corner();
    _build_window();
    own(resized.connect([this] { _fit_height(); }));
    _connect_fidelity();
    // Must follow `_build_window`, because `_highlight` dereferences the three fidelity buttons.
    // Passing false keeps construction from writing the level back to the controller or raising
    // `fidelity_changed`.
    set_fidelity(diorama_ ? diorama_->current_visual_fidelity().value_or(1) : 1, false);
    set_process(true);
    // Hidden at first, without an announcement.
    dev_pill->hide();
    // `current_mode_` already starts as HIDDEN, so hiding the controls directly leaves them in
    // agreement with it. `set_mode` would emit `mode_changed`.
    win_margin->hide();
    ZenTheme::set_btn_active_state(dev_btn, false);
}

DevPanel::~DevPanel() = default;

void DevPanel::_build_corner() {
    const float s = s_;
    corner = add<engine::ui::HBoxContainer>(10.0f * s);
    corner->set_name("dev_corner");
    corner->set_mouse_filter(MouseFilter::Ignore);
    corner->set_anchors_preset(engine::ui::AnchorPreset::TopRight);
    // Left equals right and top equals bottom, so the offsets name a point, 24 s in from the right
    // edge and 28 s down, not an area.
    corner->set_offsets(-CORNER_RIGHT * s, CORNER_TOP * s, -CORNER_RIGHT * s, CORNER_TOP * s);

    dev_pill =
        corner->add<engine::ui::PanelContainer>(ZenTheme::create_glass_panel_style(static_cast<int>(18.0f * s), 0.7f));
    dev_pill->set_name("dev_pill");
    dev_pill->set_v_size_flags(engine::ui::SizeFlags::shrink_center());
    auto* pill_margin =
        dev_pill->add<engine::ui::MarginContainer>(engine::ui::Sides{12.0f * s, 4.0f * s, 12.0f * s, 4.0f * s});
    pill_margin->set_mouse_filter(MouseFilter::Pass);
    // The inner cast drops the fraction, so the size is a whole number: at s = 1.25, 16.25 becomes
    // 16. The window's labels round instead.
    dev_pill_label = add_label(*pill_margin, "FPS: 60", false, static_cast<float>(static_cast<int>(13.0f * s)));
    dev_pill_label->set_name("dev_pill_label");

    dev_btn = corner->add_child(ZenTheme::create_zen_icon_btn(
        ZenIconView::Type::DEV, "Developer Overlay (Toggle Hidden / Min / Max)", glm::vec2(38.0f * s)));
    dev_btn->set_name("dev_btn");
    dev_btn->own(dev_btn->pressed.connect([this] { cycle_mode(); }));
}

// `min_height` and `text_size` are given at scale 1 and scaled here, then rounded to whole pixels:
// a text size of 13 at s = 1.5 is 19.5 and becomes 20. Callers must not scale them beforehand.
CheckBox* DevPanel::_add_check(engine::ui::Control& parent, const char* text, const char* name, float min_height,
                               float text_size, bool ticked) {
    auto* c = parent.add<CheckBox>(text, ticked);
    c->set_name(name);
    c->set_font(ZenTheme::get_crisp_font(static_cast<int>(text_size)));
    c->set_font_size(std::round(text_size * s_));
    c->set_box_size(std::round(engine::ui::default_theme().check_size * s_));
    c->set_custom_minimum_size({0.0f, std::round(min_height * s_)});
    c->set_focus_mode(engine::ui::FocusMode::None);
    // The same colour ticked or not; darker under the pointer.
    c->set_font_color(ButtonState::Normal, ZenTheme::COLOR_TEXT_PRIMARY);
    c->set_font_color(ButtonState::Pressed, ZenTheme::COLOR_TEXT_PRIMARY);
    c->set_font_color(ButtonState::Hover, ZenTheme::COLOR_TEXT_ACTIVE);
    return c;
}

void DevPanel::_build_window() {
    const float s = s_;
    win_margin = add<engine::ui::MarginContainer>();
    win_margin->set_name("win_margin");
    win_margin->set_mouse_filter(MouseFilter::Ignore);
    // Only the position is set here. The height waits for `_fit_height`, which needs `scroll` and
    // the panel's real size.
    _place_window();

    engine::ui::StyleBox glass = ZenTheme::create_glass_panel_style(static_cast<int>(24.0f * s), 0.9f);
    // `_fit_height` repeats the rounded vertical margin to work out the frame's height. If one
    // expression changes, the other must too, or the window's height limit is off.
    glass.content_margin = engine::ui::Sides{std::round(INNER_X * s), std::round(INNER_Y * s), std::round(INNER_X * s),
                                             std::round(INNER_Y * s)};
    dev_panel = win_margin->add<engine::ui::PanelContainer>(glass);
    dev_panel->set_name("dev_panel");
    dev_panel->set_custom_minimum_size({WINDOW_MIN_WIDTH * s, 0.0f});

    scroll = dev_panel->add<engine::ui::ScrollContainer>(false, true);
    scroll->set_name("dev_scroll");
    // Starts at full height; the first resize with a known screen height shortens it where needed.
    scroll->set_custom_minimum_size({0.0f, SCROLL_MIN_HEIGHT * s});
    // Room on the right for the scroll bar, so that it never runs over the controls.
    auto* gutter = scroll->add<engine::ui::MarginContainer>(engine::ui::Sides{0.0f, 0.0f, std::round(10.0f * s), 0.0f});
    gutter->set_mouse_filter(MouseFilter::Pass);
    column = gutter->add<engine::ui::VBoxContainer>(std::round(10.0f * s));
    column->set_name("dev_column");
    column->set_mouse_filter(MouseFilter::Pass);

    add_label(*column, "DIORAMA TELEMETRY", true, std::round(14.0f * s));
    fps_label = add_label(*column, "FPS: 60", false, std::round(13.0f * s));
    fps_label->set_name("fps_label");
    profiler_label = add_label(*column, "", false, std::round(12.0f * s));
    profiler_label->set_name("profiler_label");

    // The tick is only a starting value. Once a controller reports its own state, `frame_update`
    // corrects the box.
    chk_render_moss = _add_check(*column, "Render Botanical Moss", "chk_render_moss", 32.0f, 13.0f, true);
    chk_render_moss->own(chk_render_moss->toggled.connect([this](bool on) {
        if (diorama_) diorama_->set_moss_visible(on);
    }));
    chk_cast_shadows = _add_check(*column, "Cast Shadows", "chk_cast_shadows", 32.0f, 13.0f, true);
    chk_cast_shadows->own(chk_cast_shadows->toggled.connect([this](bool on) {
        if (diorama_) diorama_->set_rock_casts_shadow(on);
    }));

    add_separator(*column);
    add_label(*column, "VISUAL FIDELITY LEVEL", true, std::round(11.0f * s));
    auto* fidelity_row = column->add<engine::ui::HBoxContainer>(std::round(6.0f * s));
    fidelity_row->set_mouse_filter(MouseFilter::Pass);
    // The press handler copies `level`, because it outlives this helper and its arguments. Presses
    // pass true, so they reach the controller and raise `fidelity_changed`.
    auto fidelity_button = [&](const char* text, const char* name, int level) {
        auto* b = fidelity_row->add<Button>(text);
        b->set_name(name);
        b->set_font(ZenTheme::get_crisp_font(12));
        b->set_font_size(std::round(12.0f * s));
        b->set_custom_minimum_size({0.0f, std::round(30.0f * s)});
        b->set_h_size_flags(engine::ui::SizeFlags::expand_fill());
        b->set_focus_mode(engine::ui::FocusMode::None);
        b->own(b->pressed.connect([this, level] { set_fidelity(level, true); }));
        return b;
    };
    btn_fidelity_low = fidelity_button("Low", "btn_fidelity_low", 0);
    btn_fidelity_mid = fidelity_button("Mid", "btn_fidelity_mid", 1);
    btn_fidelity_high = fidelity_button("High", "btn_fidelity_high", 2);

    add_separator(*column);
    add_label(*column, "WATER & MOISTURE INDICATORS", true, std::round(11.0f * s));
    auto* grid = column->add<engine::ui::GridContainer>(2, std::round(6.0f * s), std::round(2.0f * s));
    grid->set_mouse_filter(MouseFilter::Pass);
    for (size_t i = 0; i < indicators().size(); ++i) {
        const Indicator& ind = indicators()[i];
        // The label is a `string_view`, which need not end in a null character, while `_add_check`
        // takes a C string. The named string keeps the text alive through the call.
        const std::string text = fmt::format(" {}", ind.label);
        CheckBox* box = _add_check(*grid, text.c_str(), std::string(ind.name).c_str(), 26.0f, 12.0f, false);
        box->set_icon(make_color_circle(ind.color), glm::vec2(std::round(10.0f * s)));
        box->set_h_size_flags(engine::ui::SizeFlags::expand_fill());
        const int layer = ind.layer;
        box->own(box->toggled.connect([this, layer](bool on) {
            if (diorama_) diorama_->set_debug_layer(layer, on);
        }));
        layer_boxes[i] = box;
    }

    btn_fast_forward = column->add<Button>("Advance Ecosystem (50 Ticks)");
    btn_fast_forward->set_name("btn_fast_forward");
    btn_fast_forward->set_font(ZenTheme::get_crisp_font(13));
    btn_fast_forward->set_custom_minimum_size({0.0f, std::round(42.0f * s)});
    const int ff_radius = static_cast<int>(std::round(14.0f * s));
    btn_fast_forward->set_style(ButtonState::Normal, ZenTheme::create_liquid_btn_style(false, ff_radius));
    btn_fast_forward->set_style(ButtonState::Hover, ZenTheme::create_liquid_btn_style(true, ff_radius));
    btn_fast_forward->set_style(ButtonState::Pressed, ZenTheme::create_liquid_btn_style(true, ff_radius));
    for (ButtonState st : {ButtonState::Normal, ButtonState::Hover, ButtonState::Pressed})
        btn_fast_forward->set_font_color(st, ZenTheme::COLOR_TEXT_PRIMARY);
    btn_fast_forward->set_focus_mode(engine::ui::FocusMode::None);
    // No tick count is passed on: the 50 in the caption is text only, and the controller decides
    // how far to advance.
    btn_fast_forward->own(btn_fast_forward->pressed.connect([this] {
        if (diorama_) diorama_->fast_forward();
    }));

    add_separator(*column);
    // The block receives its own copy of the pointer, so `set_diorama` has to hand it each new
    // controller.
    moss_controls = column->add<DevMossControls>(diorama_);
}

// The check boxes are not touched here. With a new controller the next `frame_update` aligns them;
// with null they keep their last ticks.
void DevPanel::set_diorama(DevPanelDiorama* diorama) {
    diorama_ = diorama;
    _connect_fidelity();
    set_fidelity(diorama_ ? diorama_->current_visual_fidelity().value_or(1) : 1, false);
    moss_controls->set_diorama(diorama_);
}

void DevPanel::_connect_fidelity() {
    // The old connection is let go before the new controller is asked for its signal, so a
    // replaced controller no longer moves the highlight, even when the new one is null or offers
    // no signal.
    fidelity_connection_ = {};
    engine::Signal<int>* changed = diorama_ ? diorama_->fidelity_signal() : nullptr;
    // The controller changing its level by itself moves the highlight, without `fidelity_changed`.
    if (changed) fidelity_connection_ = changed->connect([this](int level) { _highlight(level); });
}

// ---- modes ---------------------------------------------------------------------------------------

void DevPanel::set_mode(Mode mode) {
    // Stored first, so that code reached from the calls below already reads the new mode.
    current_mode_ = mode;
    // The pill must be visible before `frame_update(0.0)` runs below, since that call fills the
    // pill's text only when it is shown. A delta of zero refreshes the text without counting a
    // frame.
    dev_pill->set_visible(mode == Mode::MINIMIZED);
    win_margin->set_visible(mode == Mode::MAXIMIZED);
    ZenTheme::set_btn_active_state(dev_btn, mode == Mode::MAXIMIZED);
    // The pill shows its figures from its first frame.
    if (mode == Mode::MINIMIZED) frame_update(0.0);
    // Runs after the window is shown. Resetting the stored line afterwards stops an old one from
    // overwriting newer text at the next opening.
    if (mode == Mode::MAXIMIZED && pending_profiler_text_) {
        profiler_label->set_text(*pending_profiler_text_);
        pending_profiler_text_.reset();
    }
    // Emitted last, so a listener finds the mode, visibility and text already changed.
    mode_changed.emit(mode == Mode::MAXIMIZED);
}

void DevPanel::cycle_mode() {
    switch (current_mode_) {
        case Mode::HIDDEN:
            set_mode(Mode::MINIMIZED);
            break;
        case Mode::MINIMIZED:
            set_mode(Mode::MAXIMIZED);
            break;
        case Mode::MAXIMIZED:
            set_mode(Mode::HIDDEN);
            break;
    }
}

// ---- fidelity ------------------------------------------------------------------------------------

void DevPanel::set_fidelity(int level, bool trigger_diorama) {
    // `_highlight` clamps too, but the controller and the listeners below also need the limited
    // value: a level of 7 reaches them as 2.
    level = std::clamp(level, 0, 2);
    _highlight(level);
    if (!trigger_diorama) return;
    // A controller that answers with its own fidelity signal causes no loop, because that signal
    // leads only to `_highlight`. Without a controller `fidelity_changed` is still raised.
    if (diorama_) diorama_->set_visual_fidelity(level);
    fidelity_changed.emit(level);
}

void DevPanel::_highlight(int level) {
    current_fidelity_ = std::clamp(level, 0, 2);
    // The position in this array is the fidelity level. All three buttons are restyled each time,
    // which is how the previously lit one goes dark.
    Button* buttons[3] = {btn_fidelity_low, btn_fidelity_mid, btn_fidelity_high};
    for (int i = 0; i < 3; ++i) {
        Button* b = buttons[i];
        const bool on = i == current_fidelity_;
        const int radius = static_cast<int>(std::round(10.0f * s_));
        b->set_style(ButtonState::Normal, ZenTheme::create_liquid_btn_style(on, radius));
        // Hover and pressed use the lit style on every button, so only the normal style and the
        // text colour tell the chosen level apart.
        b->set_style(ButtonState::Hover, ZenTheme::create_liquid_btn_style(true, radius));
        b->set_style(ButtonState::Pressed, ZenTheme::create_liquid_btn_style(true, radius));
        const engine::ui::Color text = on ? ZenTheme::COLOR_TEXT_ACTIVE : ZenTheme::COLOR_TEXT_PRIMARY;
        for (ButtonState st : {ButtonState::Normal, ButtonState::Hover, ButtonState::Pressed})
            b->set_font_color(st, text);
        b->queue_redraw();
    }
}

// ---- placement -----------------------------------------------------------------------------------

void DevPanel::set_docked_above_bar(bool docked) {
    // The flag is set first because both calls read it: one for the anchors and one for the room
    // available.
    is_docked_above_bar_ = docked;
    _place_window();
    _fit_height();
}

void DevPanel::_place_window() {
    const float s = s_;
    if (is_docked_above_bar_) {
        win_margin->set_anchors_preset(engine::ui::AnchorPreset::CenterBottom);
        win_margin->set_offsets(0.0f, -DOCKED_BOTTOM * s, 0.0f, -DOCKED_BOTTOM * s);
    } else {
        win_margin->set_anchors_preset(engine::ui::AnchorPreset::TopRight);
        win_margin->set_offsets(-WINDOW_RIGHT * s, WINDOW_TOP * s, -WINDOW_RIGHT * s, WINDOW_TOP * s);
    }
}

// Takes the smaller of the full height and the room left. At s = 1 on a 720-pixel screen, undocked
// leaves 720 - 76 - 120 - 28 = 496, which is used; docked leaves 720 - 96 - 24 - 28 = 572, which
// is cut to 540.
void DevPanel::_fit_height() {
    if (!scroll) return;
    const float s = s_;
    const float screen = size().y;
    // Without a real size yet there is nothing to fit to, so the height set earlier stays.
    if (screen <= 0.0f) return;
    // What the window's frame takes around its scrolling area, and where the window begins.
    const float frame = 2.0f * std::round(INNER_Y * s);
    const float room = is_docked_above_bar_ ? screen - DOCKED_BOTTOM * s - SCREEN_GAP * s - frame
                                            : screen - WINDOW_TOP * s - BOTTOM_RESERVE * s - frame;
    // Rounding down keeps the area from exceeding the room by a fraction. The outer limit handles
    // tiny screens: 200 pixels undocked gives -24, which becomes 0.
    const float height = std::max(0.0f, std::min(SCROLL_MIN_HEIGHT * s, std::floor(room)));
    // The exact float comparison is enough, as equal inputs give the same result. It avoids
    // setting an unchanged size at each resize.
    if (scroll->custom_minimum_size().y != height) scroll->set_custom_minimum_size({0.0f, height});
}

// ---- every frame ---------------------------------------------------------------------------------

void DevPanel::frame_update(double delta) {
    // Zero, negative, NaN and infinite deltas are not counted, though the labels and boxes below
    // still refresh. One infinite value would spoil the running sum for good.
    if (delta > 0.0 && std::isfinite(delta)) {
        frame_deltas_.push_back(delta);
        window_seconds_ += delta;
        // Keep the frames of the last second of game time (a frame that ends exactly a second ago is out).
        while (frame_deltas_.size() > 1 && window_seconds_ - frame_deltas_.front() > FPS_WINDOW_SECONDS - 1e-9) {
            // With frames of 0.25 s, the fifth brings the sum to 1.25; taking off the oldest
            // leaves 1.0, so it goes and four frames over 1.0 s give 4. The small tolerance
            // absorbs rounding in the running sum. The newest frame always stays, so the division
            // below never meets zero: a single 2 s frame gives 0.5, rounded to 1.
            window_seconds_ -= frame_deltas_.front();
            frame_deltas_.pop_front();
        }
        // Frames a second: the frames kept over the time they took (a second once a second has passed).
        fps_ = static_cast<int>(std::lround(static_cast<double>(frame_deltas_.size()) / window_seconds_));
    }
    fps_label->set_text(fmt::format("FPS: {}", fps_));
    if (dev_pill->is_visible()) {
        // The count is asked for only while the pill is shown, and a controller that does not
        // offer it counts as 0.
        const int moss = diorama_ ? diorama_->moss_tuft_count().value_or(0) : 0;
        dev_pill_label->set_text(fmt::format("FPS: {}  |  Moss: {}", fps_, moss));
    }
    // Placed after the labels, so the frame rate works without a controller.
    if (!diorama_) return;
    // The boxes show what they switch, whoever switched it; they call nothing back.
    auto follow = [](CheckBox* box, std::optional<bool> state) {
        // An empty state means the controller does not report this switch, so the box keeps what
        // the user set. An equal state skips the redraw.
        if (!state || box->is_pressed() == *state) return;
        // A plain press change would fire `toggled`, whose handler writes to the controller the
        // value just read from it.
        box->set_pressed_no_signal(*state);
        box->queue_redraw();
    };
    follow(chk_render_moss, diorama_->moss_visible());
    follow(chk_cast_shadows, diorama_->rock_casts_shadow());
    for (size_t i = 0; i < indicators().size(); ++i)
        follow(layer_boxes[i], diorama_->debug_layer(indicators()[i].layer));
}

void DevPanel::set_profiler_text(std::string_view text) {
    // While the window is closed the line waits: a hidden label's new text would still lay out the tree.
    if (!win_margin->is_visible()) {
        // Copied into an owned string, since the caller's view may not last until the window
        // opens. Each new line replaces the one waiting.
        pending_profiler_text_ = std::string(text);
        return;
    }
    profiler_label->set_text(text);
}

}  // namespace verdantia::game
