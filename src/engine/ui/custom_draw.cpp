/*
 * Hands a control's painting to a stored function; both setters queue a redraw because the root's
 * own comparison covers only moves, fades and transforms.
 */
#include "engine/ui/custom_draw.hpp"

#include "engine/ui/painter.hpp"

namespace verdantia::engine::ui {

CustomDraw::CustomDraw(DrawFn fn, glm::vec2 min_size) : _fn(std::move(fn)) {
    set_mouse_filter(MouseFilter::Ignore);
    set_custom_minimum_size(min_size);
}

void CustomDraw::set_draw_function(DrawFn fn) {
    _fn = std::move(fn);
    queue_redraw();
}

void CustomDraw::set_overhang(float px) {
    _overhang = px;
    queue_redraw();
}

void CustomDraw::_draw(Painter& painter) {
    // Calling an empty std::function would throw, so without one nothing is painted.
    if (_fn) _fn(painter, size());
}

Rect CustomDraw::_visual_rect() const {
    return Rect{glm::vec2(0.0f), size()}.grown(_overhang);
}

}  // namespace verdantia::engine::ui
