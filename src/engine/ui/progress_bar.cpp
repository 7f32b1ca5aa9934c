/*
 * Keeps a value inside a range and draws it as a fill over a background, with an optional
 * percentage on top. The range and value setters hold the minimum at or below the maximum and the
 * value between them, which keeps the ratio between 0 and 1. A new value needs only a redraw,
 * because the minimum size does not depend on it; style, font and percentage changes also queue
 * layout.
 */
#include "engine/ui/progress_bar.hpp"

#include <algorithm>
#include <cmath>

#include "engine/ui/painter.hpp"
#include "engine/ui/theme.hpp"

namespace verdantia::engine::ui {

ProgressBar::ProgressBar(double min, double max, double value)
    : _min(min),
      _max(std::max(min, max)),
      _value(std::clamp(value, min, std::max(min, max))),
      _background(default_theme().progress_background),
      _fill(default_theme().progress_fill),
      _font_color(default_theme().font_color) {
    set_mouse_filter(MouseFilter::Ignore);
    _label.set_font(default_theme().font);
    _label.set_pixel_size(default_theme().font_size);
}

void ProgressBar::set_range(double min, double max) {
    _min = min;
    _max = std::max(min, max);
    set_value(_value);
    // Needed even if set_value returns early: a value of 50 stays 50 when the range grows from
    // 0..100 to 0..200, but its ratio drops from 0.5 to 0.25.
    queue_redraw();
}

void ProgressBar::set_value(double v) {
    // NaN would pass through std::clamp and never compare equal to itself, so any non-finite
    // input, +infinity included, becomes the minimum.
    v = std::isfinite(v) ? std::clamp(v, _min, _max) : _min;
    if (v == _value) return;
    _value = v;
    queue_redraw();
}

double ProgressBar::ratio() const {
    // An empty range gives 0 instead of dividing by zero.
    return _max > _min ? (_value - _min) / (_max - _min) : 0.0;
}

void ProgressBar::set_show_percentage(bool show) {
    _show_percentage = show;
    queue_layout();
    queue_redraw();
}

void ProgressBar::set_styles(const StyleBox& background, const StyleBox& fill) {
    _background = background;
    _fill = fill;
    queue_layout();
    queue_redraw();
}

void ProgressBar::set_font(const Font& font, float px, const Color& color) {
    _label.set_font(font);
    _label.set_pixel_size(px);
    _font_color = color;
    queue_layout();
    queue_redraw();
}

glm::vec2 ProgressBar::_get_minimum_size() const {
    glm::vec2 m = glm::max(_background.minimum_size(), _fill.minimum_size());
    if (_show_percentage) {
        // Measures a fixed text in a separate layout, as _label is set only while drawing and
        // cannot be changed in this const method. Only the height is reserved.
        TextLayout probe;
        probe.set_font(_label.font());
        probe.set_pixel_size(_label.pixel_size());
        probe.set_text("100%");
        m.y = std::max(m.y, std::ceil(probe.size().y));
    }
    return m;
}

void ProgressBar::_draw(Painter& painter) {
    const Rect r{glm::vec2(0.0f), size()};
    painter.style_box(_background, r);
    const float w = static_cast<float>(ratio()) * size().x;
    if (w > 0.0f) {
        // Never narrower than the fill's rounded ends, so a small value still reads as a bar.
        const float min_w = std::min(
            size().x, std::max(_fill.minimum_size().x, std::min(size().y, 2.0f * _fill.corner_radius.top_left)));
        painter.style_box(_fill, Rect{glm::vec2(0.0f), {std::max(w, min_w), size().y}});
    }
    if (_show_percentage) {
        _label.set_text(std::to_string(static_cast<int>(std::lround(ratio() * 100.0))) + "%");
        const glm::vec2 t = _label.size();
        painter.text(_label, glm::round((size() - t) * 0.5f), _font_color);
    }
}

Rect ProgressBar::_visual_rect() const {
    const Rect r{glm::vec2(0.0f), size()};
    // The fill is measured at full width, so the result does not vary with the current value.
    const Rect a = _background.visual_rect(r), b = _fill.visual_rect(r);
    const glm::vec2 lo = glm::min(a.position, b.position), hi = glm::max(a.end(), b.end());
    return {lo, hi - lo};
}

}  // namespace verdantia::engine::ui
