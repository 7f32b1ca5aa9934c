/*
 * Fills its whole rectangle with one colour, drawing nothing when the alpha is zero, and repaints
 * only when the colour changes.
 */
#include "engine/ui/color_rect.hpp"

#include "engine/ui/painter.hpp"

namespace verdantia::engine::ui {

ColorRect::ColorRect(const Color& color) : _color(color) {}

void ColorRect::set_color(const Color& c) {
    if (c == _color) return;
    _color = c;
    queue_redraw();
}

void ColorRect::_draw(Painter& painter) {
    if (_color.a > 0.0f) painter.fill_rect(Rect{glm::vec2(0.0f), size()}, _color);
}

}  // namespace verdantia::engine::ui
