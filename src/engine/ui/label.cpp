/*
 * Shows one piece of text by keeping it in a text layout that serves for measuring, placing and
 * drawing alike. Setters that can change the text's measurements request a layout pass as well as
 * a redraw, while colour and alignment request only a redraw. Drawing and the reported visual area
 * share one origin calculation, so they agree on where the text sits.
 */
#include "engine/ui/label.hpp"

#include <cmath>

#include "engine/ui/painter.hpp"
#include "engine/ui/theme.hpp"

namespace verdantia::engine::ui {

Label::Label(std::string text) : _color(default_theme().font_color) {
    set_mouse_filter(MouseFilter::Ignore);
    _layout.set_font(default_theme().font);
    _layout.set_pixel_size(default_theme().font_size);
    _layout.set_text(text);
}

void Label::set_text(std::string_view text) {
    if (text == _layout.text()) return;
    _layout.set_text(text);
    queue_layout();
    queue_redraw();
}

void Label::set_font(const Font& font) {
    _layout.set_font(font);
    queue_layout();
    queue_redraw();
}

void Label::set_font_size(float px) {
    _layout.set_pixel_size(px);
    queue_layout();
    queue_redraw();
}

void Label::set_font_color(const Color& c) {
    if (c == _color) return;
    _color = c;
    queue_redraw();
}

void Label::set_horizontal_alignment(HAlign a) {
    _h = a;
    _layout.set_alignment(a);
    queue_redraw();
}

void Label::set_vertical_alignment(VAlign a) {
    _v = a;
    queue_redraw();
}

glm::vec2 Label::_get_minimum_size() const {
    const glm::vec2 s = _layout.size();
    // Rounded up to whole pixels: text 40.2 wide asks for 41, so it is never granted less than it
    // measures.
    return {std::ceil(s.x), std::ceil(s.y)};
}

glm::vec2 Label::_text_origin() const {
    const glm::vec2 t = _layout.size();
    // Negative when the text is larger than the control; centred text then overhangs both sides.
    // Centring rounds to whole pixels: width 100 with text 61 leaves 39, giving an offset of 20.
    const glm::vec2 room = size() - t;
    glm::vec2 o(0.0f);
    if (_h == HAlign::Center) o.x = std::round(room.x * 0.5f);
    if (_h == HAlign::Right) o.x = room.x;
    if (_v == VAlign::Center) o.y = std::round(room.y * 0.5f);
    if (_v == VAlign::Bottom) o.y = room.y;
    return o;
}

void Label::_draw(Painter& painter) {
    painter.text(_layout, _text_origin(), _color);
}

Rect Label::_visual_rect() const {
    const Rect ink = _layout.ink_rect();
    const glm::vec2 o = _text_origin();
    // The union of the control's rectangle and the ink, since glyphs can reach outside: ink
    // starting at -2 with origin 0 moves the left edge to -2.
    const glm::vec2 lo = glm::min(glm::vec2(0.0f), o + ink.position);
    const glm::vec2 hi = glm::max(size(), o + ink.end());
    return {lo, hi - lo};
}

}  // namespace verdantia::engine::ui
