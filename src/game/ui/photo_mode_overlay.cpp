/*
 * Builds the photo-mode screen once, in the constructor, and then only shows, hides and animates
 * its parts: the framing marks with their two bars, a toast, a white-out flash and, on demand, a
 * permission dialog. The buttons do no work here; they raise `shutter_pressed` and `exit_pressed`,
 * and `MainUI` answers by calling back for the flash, the toast or the dialog. The dialog alone is
 * created and destroyed each time, and `perm_dialog` is non-null exactly while one is open, which
 * `MainUI` polls to notice a cancellation.
 */
#include "game/ui/photo_mode_overlay.hpp"

#include <cmath>

#include "engine/ui/box_container.hpp"
#include "engine/ui/control_tween.hpp"
#include "engine/ui/margin_container.hpp"
#include "engine/ui/painter.hpp"
#include "game/ui/zen_icon_view.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game {
namespace {

using engine::ui::AnchorPreset;
using engine::ui::MouseFilter;
using Icon = ZenIconView::Type;

// The font is requested at the unscaled `size`, while the drawn size is scaled and rounded to a
// whole number: 13 at a scale of 1.5 is 19.5 and becomes 20. The label ignores the pointer, so
// text inside a bar or dialog does not catch a press itself.
engine::ui::Label* add_text(engine::ui::Control& parent, const char* text, const engine::ui::Color& color, int size,
                            bool serif, float s) {
    auto* label = parent.add<engine::ui::Label>(text);
    label->set_font(ZenTheme::get_crisp_font(size, serif));
    label->set_font_size(std::round(static_cast<float>(size) * s));
    label->set_font_color(color);
    label->set_horizontal_alignment(engine::ui::HAlign::Center);
    label->set_mouse_filter(MouseFilter::Ignore);
    return label;
}

// `x` pads left and right, `y` top and bottom. Callers give Ignore inside panels that only display
// something and Pass inside those that hold buttons.
engine::ui::MarginContainer* add_margin(engine::ui::Control& parent, float x, float y, MouseFilter filter) {
    auto* m = parent.add<engine::ui::MarginContainer>(engine::ui::Sides{x, y, x, y});
    m->set_mouse_filter(filter);
    return m;
}

}  // namespace

PhotoModeOverlay::ViewfinderBrackets::ViewfinderBrackets() {
    set_name("viewfinder_brackets");
    set_anchors_preset(AnchorPreset::FullRect);
    set_mouse_filter(MouseFilter::Ignore);
    // The bracket positions are computed from the control's size, so a resize must trigger a new
    // drawing.
    own(resized.connect([this] { queue_redraw(); }));
}

void PhotoModeOverlay::ViewfinderBrackets::_draw(engine::ui::Painter& painter) {
    const glm::vec2 size = this->size();
    const float l = INSET, t = INSET, r = size.x - INSET, b = size.y - INSET;
    // At each corner of the inset rectangle, one horizontal and one vertical arm running inward.
    const struct {
        glm::vec2 corner;
        glm::vec2 inward;
    } corners[] = {{{l, t}, {1.0f, 1.0f}}, {{r, t}, {-1.0f, 1.0f}}, {{l, b}, {1.0f, -1.0f}}, {{r, b}, {-1.0f, -1.0f}}};
    // `inward` holds the signs that turn both arms towards the centre. At the top right it is (-1,
    // 1), so the arms end at (r - ARM, t) and (r, t + ARM).
    for (const auto& c : corners) {
        painter.line(c.corner, c.corner + glm::vec2(ARM * c.inward.x, 0.0f), COLOR, LINE_WIDTH);
        painter.line(c.corner, c.corner + glm::vec2(0.0f, ARM * c.inward.y), COLOR, LINE_WIDTH);
    }
}

PhotoModeOverlay::PhotoModeOverlay() {
    const float s = ZenTheme::get_ui_scale();
    scale_ = s;
    set_name("photo_mode_overlay");
    set_anchors_preset(AnchorPreset::FullRect);
    set_mouse_filter(MouseFilter::Ignore);

    // The order of the `add` calls is the stacking order: the viewfinder lies lowest, then the
    // toast, then the flash over both. A permission dialog is added later, when asked for, and so
    // comes above them all.
    viewfinder_layer = add<engine::ui::Control>();
    viewfinder_layer->set_name("viewfinder_layer");
    viewfinder_layer->set_anchors_preset(AnchorPreset::FullRect);
    viewfinder_layer->set_mouse_filter(MouseFilter::Ignore);
    brackets = viewfinder_layer->add<ViewfinderBrackets>();

    top_bar = viewfinder_layer->add<engine::ui::PanelContainer>(
        ZenTheme::create_glass_panel_style(static_cast<int>(18.0f * s), 0.75f));
    top_bar->set_name("top_bar");
    top_bar->set_mouse_filter(MouseFilter::Ignore);
    top_bar->set_anchors_preset(AnchorPreset::CenterTop);
    top_bar->set_h_grow_direction(engine::ui::GrowDirection::Both);
    // Top and bottom offsets are equal, which leaves the bar no height of its own: it hangs 20
    // scaled pixels below the top edge and takes its size from its content, growing to both sides
    // to stay centred.
    top_bar->set_offsets(0.0f, 20.0f * s, 0.0f, 20.0f * s);
    {
        auto* m = add_margin(*top_bar, 18.0f * s, 6.0f * s, MouseFilter::Ignore);
        auto* col = m->add<engine::ui::VBoxContainer>(1.0f);
        col->set_mouse_filter(MouseFilter::Ignore);
        add_text(*col, "PHOTOGRAPHY", ZenTheme::COLOR_TEXT_ACTIVE, 13, true, s);
        engine::ui::Color hint = ZenTheme::COLOR_TEXT_PRIMARY;
        // `hint` is a copy, so dimming it leaves the shared theme colour as it was.
        hint.a *= 0.75f;
        add_text(*col, "Orbit & pinch to frame \u2022 Tap shutter to capture", hint, 11, false, s);
    }

    bottom_bar = viewfinder_layer->add<engine::ui::PanelContainer>(
        ZenTheme::create_glass_panel_style(static_cast<int>(32.0f * s), 0.85f));
    bottom_bar->set_name("bottom_bar");
    // Stop keeps a press that lands between the buttons on the bar, so it does not go on to the
    // scene and move the view while the player is aiming for the shutter.
    bottom_bar->set_mouse_filter(MouseFilter::Stop);
    bottom_bar->set_anchors_preset(AnchorPreset::CenterBottom);
    bottom_bar->set_h_grow_direction(engine::ui::GrowDirection::Both);
    bottom_bar->set_v_grow_direction(engine::ui::GrowDirection::Begin);
    bottom_bar->set_offsets(0.0f, -72.0f * s, 0.0f, -72.0f * s);
    {
        auto* m = add_margin(*bottom_bar, 16.0f * s, 8.0f * s, MouseFilter::Pass);
        auto* row = m->add<engine::ui::HBoxContainer>(16.0f * s);
        row->set_alignment(engine::ui::BoxContainer::Alignment::Center);
        row->set_mouse_filter(MouseFilter::Pass);
        btn_exit = row->add_child(ZenTheme::create_zen_icon_btn(Icon::COLLAPSE, "Return to Diorama (Esc)",
                                                                ZenTheme::get_action_btn_size()));
        btn_exit->set_name("btn_exit");
        btn_exit->set_v_size_flags(engine::ui::SizeFlags::shrink_center());
        row->add_child(ZenTheme::create_hairline_separator());
        btn_shutter = row->add_child(ZenTheme::create_zen_icon_btn(
            Icon::CAMERA, "Capture Photograph (Space / Enter)", ZenTheme::get_action_btn_size() * 1.15f));
        btn_shutter->set_name("btn_shutter");
        btn_shutter->set_v_size_flags(engine::ui::SizeFlags::shrink_center());
    }
    // Both presses are passed on as the overlay's own signals, which lets the owner connect
    // without knowing the buttons.
    own(btn_exit->pressed.connect([this] { exit_pressed.emit(); }));
    own(btn_shutter->pressed.connect([this] { shutter_pressed.emit(); }));

    toast_panel =
        add<engine::ui::PanelContainer>(ZenTheme::create_glass_panel_style(static_cast<int>(20.0f * s), 0.92f));
    toast_panel->set_name("toast_panel");
    toast_panel->set_mouse_filter(MouseFilter::Ignore);
    toast_panel->set_anchors_preset(AnchorPreset::CenterTop);
    toast_panel->set_h_grow_direction(engine::ui::GrowDirection::Both);
    // The toast waits at its resting offset, fully transparent rather than hidden; since it
    // ignores the pointer, it blocks nothing there.
    toast_panel->set_translation({0.0f, toast_rest_y()});
    toast_panel->set_opacity(0.0f);
    {
        auto* m = add_margin(*toast_panel, 20.0f * s, 8.0f * s, MouseFilter::Ignore);
        toast_label = add_text(*m, "", ZenTheme::COLOR_TEXT_ACTIVE, 13, false, s);
        toast_label->set_name("toast_label");
    }

    flash_rect = add<engine::ui::ColorRect>(FLASH_COLOR);
    flash_rect->set_name("flash_rect");
    flash_rect->set_anchors_preset(AnchorPreset::FullRect);
    flash_rect->set_mouse_filter(MouseFilter::Ignore);
    flash_rect->hide();

    hide();
}

PhotoModeOverlay::~PhotoModeOverlay() = default;

// The opacity is set to zero before the tween starts, so the bottom bar fades in afresh on each
// entry, whatever value the last one left.
void PhotoModeOverlay::show_photo_mode() {
    show();
    viewfinder_layer->show();
    bottom_bar->set_opacity(0.0f);
    engine::ui::animate(*bottom_bar, engine::ui::ControlProperty::Opacity, 1.0f,
                        {.seconds = 0.3, .transition = engine::Transition::Back, .ease = engine::Ease::Out});
}

void PhotoModeOverlay::hide_photo_mode() {
    hide();
}

void PhotoModeOverlay::play_shutter_flash() {
    flash_rect->show();
    flash_rect->set_opacity(1.0f);
    auto tween = engine::ui::animate(*flash_rect, engine::ui::ControlProperty::Opacity, 0.0f,
                                     {.seconds = FLASH_SECONDS, .transition = engine::Transition::Cubic,
                                      .ease = engine::Ease::Out});
    // The tween's callback holds a raw pointer to the rectangle, so it also carries the
    // rectangle's life token and does nothing once that has expired. Hiding at the end takes the
    // transparent rectangle out of drawing until the next flash.
    std::weak_ptr<void> life = flash_rect->life_token();
    engine::ui::ColorRect* flash = flash_rect;
    tween->then([flash, life] {
        if (!life.expired()) flash->hide();
    });
}

void PhotoModeOverlay::show_toast(const std::string& message) {
    toast_label->set_text(message);
    // The running tween has to end first, or its delayed exit would pull the new message away
    // early. A new toast replaces the old one and plays its entrance from the start; messages are
    // not queued here.
    if (toast_tween) toast_tween->kill();
    toast_panel->show();
    toast_panel->set_translation({0.0f, toast_rest_y()});
    toast_panel->set_opacity(0.0f);
    toast_tween = toast_panel->create_tween();
    using engine::ui::ControlProperty;
    const engine::TweenTiming in{.seconds = TOAST_IN_SECONDS, .transition = engine::Transition::Back,
                                 .ease = engine::Ease::Out};
    engine::ui::animate(*toast_tween, *toast_panel, ControlProperty::Translation, glm::vec2(0.0f, toast_shown_y()), in);
    engine::ui::animate(*toast_tween, *toast_panel, ControlProperty::Opacity, 1.0f,
                        {.seconds = TOAST_FADE_SECONDS, .transition = engine::Transition::Back,
                         .ease = engine::Ease::Out});
    // The delay covers the entrance as well as the hold, because all four animations belong to one
    // tween and the exit's delay counts from its start. Slide and fade share it, so they begin to
    // leave together.
    const double out_at = TOAST_IN_SECONDS + TOAST_HOLD_SECONDS;
    engine::ui::animate(*toast_tween, *toast_panel, ControlProperty::Translation, glm::vec2(0.0f, toast_rest_y()),
                        {.seconds = TOAST_IN_SECONDS, .transition = engine::Transition::Cubic,
                         .ease = engine::Ease::In, .delay = out_at});
    engine::ui::animate(*toast_tween, *toast_panel, ControlProperty::Opacity, 0.0f,
                        {.seconds = TOAST_FADE_SECONDS, .transition = engine::Transition::Cubic,
                         .ease = engine::Ease::In, .delay = out_at});
}

void PhotoModeOverlay::show_permission_modal(std::function<void()> on_confirmed) {
    // Closing any earlier dialog first keeps at most one open. The earlier one's callback is
    // dropped without being called.
    _close_modal();
    const float s = scale_;
    perm_dialog =
        add<engine::ui::PanelContainer>(ZenTheme::create_glass_panel_style(static_cast<int>(24.0f * s), 0.95f));
    perm_dialog->set_name("perm_dialog");
    perm_dialog->set_mouse_filter(MouseFilter::Stop);
    perm_dialog->set_anchors_preset(AnchorPreset::Center);
    perm_dialog->set_h_grow_direction(engine::ui::GrowDirection::Both);
    perm_dialog->set_v_grow_direction(engine::ui::GrowDirection::Both);
    auto* m = add_margin(*perm_dialog, 24.0f * s, 20.0f * s, MouseFilter::Pass);
    auto* col = m->add<engine::ui::VBoxContainer>(14.0f * s);
    col->set_mouse_filter(MouseFilter::Pass);
    add_text(*col, "Gallery Permission", ZenTheme::COLOR_TEXT_ACTIVE, 16, true, s);
    add_text(*col, "Allow Verdantia to save diorama\nphotographs to your device gallery?", ZenTheme::COLOR_TEXT_PRIMARY,
             13, false, s);
    auto* row = col->add<engine::ui::HBoxContainer>(14.0f * s);
    row->set_alignment(engine::ui::BoxContainer::Alignment::Center);
    row->set_mouse_filter(MouseFilter::Pass);
    auto* cancel = row->add<engine::ui::Button>("Cancel");
    cancel->set_name("btn_perm_cancel");
    auto* allow = row->add<engine::ui::Button>("Allow Access");
    allow->set_name("btn_perm_allow");
    // Each connection is owned by its button, so it goes away with the dialog instead of piling up
    // on the overlay with every request. Cancel calls nothing back: `MainUI` finds `perm_dialog`
    // null while its request is still marked as open and records the cancellation.
    cancel->own(cancel->pressed.connect([this] { _close_modal(); }));
    allow->own(allow->pressed.connect([this, on_confirmed = std::move(on_confirmed)] {
        // The modal goes once this press has been handled; the callback runs after it is removed.
        const std::function<void()> confirmed = on_confirmed;
        _close_modal();
        // Calling an empty `std::function` throws, hence the check. The callback runs within the
        // same press, so `MainUI` clears its request before its next poll and does not take the
        // closed dialog for a cancellation.
        if (confirmed) confirmed();
    }));
}

// Does nothing when no dialog is open. The removal is queued because the call can come from a
// button inside the dialog, whose handler is still running; the pointer is cleared at once, so the
// dialog counts as closed from here on.
void PhotoModeOverlay::_close_modal() {
    if (!perm_dialog) return;
    perm_dialog->queue_free();
    perm_dialog = nullptr;
}

}  // namespace verdantia::game
