/*
 * Draws a centred line whose thickness is also its minimum size across the line. A colour change
 * only queues a redraw, while a thickness change also queues a layout because the minimum size
 * depends on it.
 */
#include "engine/ui/separator.hpp"

#include <cmath>

#include "engine/ui/painter.hpp"
#include "engine/ui/theme.hpp"

namespace verdantia::engine::ui {

Separator::Separator(Orientation orientation, float thickness)
    : _orientation(orientation), _thickness(thickness), _color(default_theme().separator_color) {
    set_mouse_filter(MouseFilter::Ignore);
}

void Separator::set_color(const Color& c) {
    _color = c;
    queue_redraw();
}

void Separator::set_thickness(float px) {
    _thickness = px;
    queue_layout();
    queue_redraw();
}

glm::vec2 Separator::_get_minimum_size() const {
    return _orientation == Orientation::Horizontal ? glm::vec2(0.0f, _thickness) : glm::vec2(_thickness, 0.0f);
}

void Separator::_draw(Painter& painter) {
    // Whole-pixel placement keeps a 1-pixel line on one pixel row or column.
    if (_orientation == Orientation::Horizontal) {
        // For a height of 10 and a thickness of 1 the exact offset is 4.5; rounding down puts the
        // line at 4.
        const float y = std::floor((size().y - _thickness) * 0.5f);
        painter.fill_rect(Rect{{0.0f, y}, {size().x, _thickness}}, _color);
    } else {
        const float x = std::floor((size().x - _thickness) * 0.5f);
        painter.fill_rect(Rect{{x, 0.0f}, {_thickness, size().y}}, _color);
    }
}

}  // namespace verdantia::engine::ui
