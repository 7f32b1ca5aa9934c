/*
 * Makes the styles, sizes and ready-built controls of the flat interface from fixed colours and
 * one interface scale. The scale comes from the override or the platform and is read when a size
 * is computed, so an override has to be set before the controls it should affect are built. An
 * icon button is created with its inactive look, and set_btn_active_state() later swaps its styles
 * and recolours the icon, which it finds by name. Both paths share one helper for the button
 * styles, so a button switched back to inactive gets the styles it was built with.
 */
#include "game/ui/zen_theme.hpp"

#include <cmath>

#include "engine/anim/tween.hpp"
#include "engine/platform/platform.hpp"
#include "engine/ui/control_tween.hpp"

namespace verdantia::game {

using engine::ui::Button;
using engine::ui::ButtonState;
using engine::ui::Color;
using engine::ui::StyleBox;

namespace {

constexpr Color SHADOW_COLOR{0.12f, 0.18f, 0.16f, 1.0f};  // alpha set per style

StyleBox flat(const Color& bg, const Color& border, const engine::ui::Sides& widths, int radius, float shadow_alpha,
              float shadow_size, glm::vec2 shadow_offset) {
    StyleBox s;
    s.bg_color = bg;
    s.border_color = border;
    s.border = widths;
    s.set_corner_radius_all(static_cast<float>(radius));
    s.shadow_color = engine::ui::with_alpha(SHADOW_COLOR, shadow_alpha);
    s.shadow_size = shadow_size;
    s.shadow_offset = shadow_offset;
    return s;
}

// Both liquid looks of a button for `active`: normal, and hover (also pressed).
void apply_liquid_styles(Button& btn, bool active, int radius) {
    const StyleBox normal = ZenTheme::create_liquid_btn_style(active, radius);
    const StyleBox hover = ZenTheme::create_liquid_btn_hover_style(active, radius);
    // Each of the four states is written on every call, so a switch between active and inactive
    // leaves none of them with the earlier look.
    btn.set_style(ButtonState::Normal, normal);
    btn.set_style(ButtonState::Hover, hover);
    btn.set_style(ButtonState::Pressed, hover);
    // A disabled icon button keeps its look; its owner fades it (the dock's undo at 40 %).
    btn.set_style(ButtonState::Disabled, normal);
}

}  // namespace

bool ZenTheme::is_mobile() {
    return engine::platform().is_phone_or_tablet();
}

float ZenTheme::get_ui_scale() {
    if (_ui_scale_override > 0.0f) return _ui_scale_override;
    return is_mobile() ? SCALE_MOBILE : SCALE_PC;
}

void ZenTheme::set_ui_scale_override(float val) {
    // Every value that is not above 0 is stored as -1, so ui_scale_override() reports a single "no
    // override" value, even after a call with 0 or -3.
    _ui_scale_override = val > 0.0f ? val : -1.0f;
}

glm::vec2 ZenTheme::get_action_btn_size() {
    const float s = get_ui_scale();
    // On a phone this is 56 · 1.38 = 77.28 pixels. The 56 equals the icon's design box, so an icon
    // filling the button is drawn at exactly the interface scale.
    return {56.0f * s, 56.0f * s};
}

engine::ui::Font ZenTheme::get_crisp_font(int, bool is_serif) {
    return engine::ui::Font(is_serif ? SERIF_FAMILIES : SANS_FAMILIES);
}

StyleBox ZenTheme::create_glass_panel_style(int radius, float alpha) {
    // Only the background follows `alpha`; the border keeps 0.95, so the panel's edge still shows
    // when the fill is faint.
    return flat({1.0f, 1.0f, 1.0f, alpha}, {1.0f, 1.0f, 1.0f, 0.95f}, engine::ui::Sides::all(1.0f), radius, 0.08f,
                18.0f, {0.0f, 5.0f});
}

StyleBox ZenTheme::create_liquid_btn_style(bool active, int radius) {
    if (active)
        return flat({0.35f, 0.7f, 0.85f, 0.38f}, {0.55f, 0.9f, 1.0f, 0.9f}, {1.0f, 2.0f, 1.0f, 1.0f}, radius, 0.04f,
                    8.0f, {0.0f, 2.0f});
    return flat({1.0f, 1.0f, 1.0f, 0.42f}, {1.0f, 1.0f, 1.0f, 0.85f}, engine::ui::Sides::all(1.0f), radius, 0.04f, 8.0f,
                {0.0f, 2.0f});
}

StyleBox ZenTheme::create_liquid_btn_hover_style(bool active, int radius) {
    // Starting from the normal style keeps the corners, border widths and shadow equal, so only
    // colours change under the pointer. The active variant keeps its border colour too.
    StyleBox s = create_liquid_btn_style(active, radius);
    if (active) {
        s.bg_color = {0.4f, 0.75f, 0.9f, 0.48f};
    } else {
        s.bg_color = {1.0f, 1.0f, 1.0f, 0.65f};
        s.border_color = {1.0f, 1.0f, 1.0f, 0.95f};
    }
    return s;
}

std::unique_ptr<Button> ZenTheme::create_zen_icon_btn(ZenIconView::Type icon_type, std::string tooltip_text,
                                                      glm::vec2 size) {
    // Only exactly (0, 0) selects the default; a size with one zero side is used as given.
    if (size == glm::vec2(0.0f)) size = get_action_btn_size();
    auto btn = std::make_unique<Button>();
    btn->set_name("ZenIconButton");
    btn->set_tooltip_text(std::move(tooltip_text));
    btn->set_custom_minimum_size(size);
    btn->set_flat(false);
    btn->set_focus_mode(engine::ui::FocusMode::None);
    btn->set_mouse_filter(engine::ui::MouseFilter::Stop);
    // The press animation scales about this point, so the button shrinks towards its middle and
    // not towards a corner.
    btn->set_pivot_offset(size * 0.5f);

    // Half the height, cut to a whole number: 56 gives 28, and 77.28 gives 38. A button wider than
    // it is high becomes a pill.
    apply_liquid_styles(*btn, false, static_cast<int>(size.y * 0.5f));

    auto* icon = btn->add<ZenIconView>(icon_type, COLOR_TEXT_PRIMARY);
    // get_zen_icon searches for this name; without it set_btn_active_state would restyle the
    // button but leave the icon's colour alone.
    icon->set_name(ZEN_ICON_KEY);
    icon->set_anchors_preset(engine::ui::AnchorPreset::FullRect);

    // The handlers capture the raw pointer because `btn` is moved out on return, while the button
    // itself stays at the same address. The button owns both connections, which ties them to its
    // own lifetime.
    Button* b = btn.get();
    btn->own(btn->button_down.connect([b] {
        engine::ui::animate(*b, engine::ui::ControlProperty::Scale, glm::vec2(0.91f),
                            {.seconds = 0.1, .transition = engine::Transition::Cubic, .ease = engine::Ease::Out});
    }));
    btn->own(btn->button_up.connect([b] {
        // The back curve overshoots 1.0 before it settles, which gives the release a small bounce.
        engine::ui::animate(*b, engine::ui::ControlProperty::Scale, glm::vec2(1.0f),
                            {.seconds = 0.22, .transition = engine::Transition::Back, .ease = engine::Ease::Out});
    }));
    return btn;
}

void ZenTheme::set_btn_active_state(Button* btn, bool active) {
    if (!btn) return;
    // Uses the minimum size, which create_zen_icon_btn sets, and not the laid-out size, so it also
    // works before layout. A button without a minimum height falls back to 28, half of the
    // 56-pixel button.
    int radius = static_cast<int>(btn->custom_minimum_size().y * 0.5f);
    if (radius == 0) radius = 28;
    apply_liquid_styles(*btn, active, radius);
    if (ZenIconView* icon = get_zen_icon(*btn)) icon->set_icon_color(active ? COLOR_TEXT_ACTIVE : COLOR_TEXT_PRIMARY);
}

ZenIconView* ZenTheme::get_zen_icon(const engine::ui::Control& btn) {
    // The cast also gives null when the child of that name is some other kind of control.
    return dynamic_cast<ZenIconView*>(btn.find_child(ZEN_ICON_KEY, false));
}

std::unique_ptr<engine::ui::Separator> ZenTheme::create_hairline_separator(float height) {
    const float h = height > 0.0f ? height : 24.0f * get_ui_scale();
    auto sep = std::make_unique<engine::ui::Separator>(engine::ui::Orientation::Vertical, 1.0f);
    sep->set_name("HairlineSeparator");
    sep->set_color(COLOR_HAIRLINE);
    // Cut down to whole pixels: the default on a phone is 24 · 1.38 = 33.12, so 33. A height
    // passed in is not multiplied by the interface scale.
    sep->set_custom_minimum_size({1.0f, std::floor(h)});
    sep->set_v_size_flags(engine::ui::SizeFlags::shrink_center());
    return sep;
}

}  // namespace verdantia::game
