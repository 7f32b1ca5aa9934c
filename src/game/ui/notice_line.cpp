/*
 * Times and paints a single line of text over a pill-shaped glass background. `show_notice` resets
 * the clock and turns processing on; `_process` then adds the frame's time and derives the opacity
 * from the total, until 7.6 seconds have passed and the control hides and stops processing. A
 * notice that arrives early takes over the opacity reached so far, and `_opacity_at` starts its
 * fade-in there.
 */
#include "game/ui/notice_line.hpp"

#include <algorithm>
#include <cmath>

#include "engine/ui/painter.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game {
namespace {

constexpr int FONT_SIZE = 15;

float smooth(double x) {
    const float t = static_cast<float>(std::clamp(x, 0.0, 1.0));
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace

NoticeLine::NoticeLine() : pill_(ZenTheme::create_glass_panel_style(0, 0.72f)) {
    const float s = ZenTheme::get_ui_scale();
    set_name("notice_line");
    // Label already lets the pointer through; said again, since the player acts beneath it.
    set_mouse_filter(engine::ui::MouseFilter::Ignore);
    set_font(ZenTheme::get_crisp_font(FONT_SIZE));
    set_font_size(std::round(static_cast<float>(FONT_SIZE) * s));
    set_font_color(ZenTheme::COLOR_TEXT_PRIMARY);
    set_horizontal_alignment(engine::ui::HAlign::Center);
    set_vertical_alignment(engine::ui::VAlign::Center);
    padding_ = glm::vec2(std::round(20.0f * s), std::round(9.0f * s));
    set_anchors_preset(engine::ui::AnchorPreset::CenterTop, std::floor(TOP_MARGIN * s));
    set_opacity(0.0f);
    hide();
}

void NoticeLine::show_notice(std::string_view text) {
    // A notice still on screen hands its opacity on; a hidden one starts from nothing.
    from_opacity_ = is_visible() ? opacity() : 0.0f;
    elapsed_ = 0.0;
    set_text(text);
    set_opacity(from_opacity_);
    show();
    set_process(true);
}

// With `from_opacity_` at 0.4, t = 0.3 gives smooth(0.5) = 0.5 and so 0.4 + 0.6 * 0.5 = 0.7. At t
// = 7.1 the fade-out is half done and the result is 0.5.
float NoticeLine::_opacity_at(double t) const {
    if (t < FADE_IN_SECONDS) return from_opacity_ + (1.0f - from_opacity_) * smooth(t / FADE_IN_SECONDS);
    t -= FADE_IN_SECONDS;
    if (t < HOLD_SECONDS) return 1.0f;
    t -= HOLD_SECONDS;
    return 1.0f - smooth(t / FADE_OUT_SECONDS);
}

void NoticeLine::_process(double dt) {
    if (!is_visible()) {
        set_process(false);
        return;
    }
    // A negative step counts as zero, so the clock cannot run backwards between frames.
    elapsed_ += std::max(0.0, dt);
    if (elapsed_ >= FADE_IN_SECONDS + HOLD_SECONDS + FADE_OUT_SECONDS) {
        set_opacity(0.0f);
        hide();
        set_process(false);
        return;
    }
    set_opacity(_opacity_at(elapsed_));
}

// The padding applies on both sides, hence twice `padding_` on top of the label's own minimum.
glm::vec2 NoticeLine::_get_minimum_size() const {
    return Label::_get_minimum_size() + 2.0f * padding_;
}

void NoticeLine::_draw(engine::ui::Painter& painter) {
    // A pill: the corners are half the height, whatever the text's size.
    engine::ui::StyleBox pill = pill_;
    pill.set_corner_radius_all(std::floor(size().y * 0.5f));
    painter.style_box(pill, engine::ui::Rect{glm::vec2(0.0f), size()});
    Label::_draw(painter);
}

engine::ui::Rect NoticeLine::_visual_rect() const {
    return pill_.visual_rect(engine::ui::Rect{glm::vec2(0.0f), size()});
}

}  // namespace verdantia::game
