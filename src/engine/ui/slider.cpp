/*
 * Maps pointer positions and arrow keys onto a bounded, optionally stepped value. Each change
 * after construction goes through `_set`, which snaps the value, stops if nothing changed, stores
 * it, queues a redraw and then emits the signal if asked. Drawing turns the value back into a
 * grabber position through `ratio`, using the same inset track as `_value_at`.
 */
#include "engine/ui/slider.hpp"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <cmath>

#include "engine/ui/painter.hpp"
#include "engine/ui/theme.hpp"

namespace verdantia::engine::ui {

Slider::Slider(double min, double max, double step, double value)
    : _min(min),
      _max(std::max(min, max)),
      _step(std::max(0.0, step)),
      _value(min),
      _track(default_theme().slider_track),
      _fill(default_theme().slider_fill),
      _grabber_radius(default_theme().slider_grabber_radius),
      _grabber_color(default_theme().slider_grabber_color),
      _grabber_border(default_theme().slider_grabber_border) {
    // Snapping reads the range and step, so it waits until they are initialised; assigning
    // directly emits no signal.
    _value = snapped(value);
    set_focus_mode(FocusMode::All);
}

void Slider::set_range(double min, double max, double step) {
    _min = min;
    _max = std::max(min, max);
    _step = std::max(0.0, step);
    // The old value may be off the new grid or outside the new range; if it moves, `value_changed`
    // is emitted.
    _set(_value, true);
    queue_redraw();
}

// With range 0 to 10 and step 4, 7 becomes 8, while 10 rounds to 12 and is clamped back to 10, so
// the maximum stays reachable off the grid. NaN and both infinities become the minimum.
double Slider::snapped(double v) const {
    if (!std::isfinite(v)) v = _min;
    if (_step > 0.0) v = _min + std::round((v - _min) / _step) * _step;
    return std::clamp(v, _min, _max);
}

double Slider::ratio() const {
    // A range of zero width would divide by zero, so it counts as being at the start.
    return _max > _min ? (_value - _min) / (_max - _min) : 0.0;
}

void Slider::set_value(double v) {
    _set(v, true);
}
void Slider::set_value_no_signal(double v) {
    _set(v, false);
}

void Slider::_set(double v, bool signal) {
    v = snapped(v);
    // Setting the same value again ends here, so a listener that writes the value back does not
    // cause an endless round of signals.
    if (v == _value) return;
    _value = v;
    queue_redraw();
    if (signal) value_changed.emit(_value);
}

void Slider::set_track_styles(const StyleBox& track, const StyleBox& fill) {
    _track = track;
    _fill = fill;
    queue_redraw();
}

void Slider::set_grabber(float radius, const Color& fill, const Color& border) {
    _grabber_radius = radius;
    _grabber_color = fill;
    _grabber_border = border;
    queue_layout();
    queue_redraw();
}

glm::vec2 Slider::_get_minimum_size() const {
    const float track_h = std::max(_track.minimum_size().y, 4.0f);
    return {_grabber_radius * 4.0f, std::max(track_h, _grabber_radius * 2.0f)};
}

// The grabber's centre travels from one radius inside the left edge to one radius inside the
// right. With width 120 and radius 10, x = 60 gives 50 / 100, the middle of the range. The floor
// of 1 keeps the divisor positive on a very narrow slider.
double Slider::_value_at(float x) const {
    const float usable = std::max(1.0f, size().x - 2.0f * _grabber_radius);
    const double t = std::clamp((x - _grabber_radius) / usable, 0.0f, 1.0f);
    return _min + t * (_max - _min);
}

void Slider::_draw(Painter& painter) {
    const float h = std::max(_track.minimum_size().y, 4.0f);
    const float cy = size().y * 0.5f;
    const Rect track{{0.0f, std::round(cy - h * 0.5f)}, {size().x, h}};
    painter.style_box(_track, track);
    const float gx = _grabber_radius + static_cast<float>(ratio()) * (size().x - 2.0f * _grabber_radius);
    if (gx > 0.0f) painter.style_box(_fill, Rect{track.position, {gx, h}});
    const Color dim = is_hovered() || _dragging ? Color(1.0f) : Color(1, 1, 1, 0.92f);
    painter.dot({gx, cy}, _grabber_radius, _grabber_color * dim);
    painter.circle({gx, cy}, _grabber_radius - 0.75f, _grabber_border, has_focus() ? 2.0f : 1.5f);
}

Rect Slider::_visual_rect() const {
    const Rect r{glm::vec2(0.0f), size()};
    return _fill.visual_rect(_track.visual_rect(r)).grown(2.0f);
}

bool Slider::_pointer_event(const PointerEvent& e) {
    const bool primary = e.touch || e.button == MouseButton::Left;
    switch (e.action) {
        case PointerAction::Down:
            if (!primary) return false;
            _dragging = true;
            _set(_value_at(e.position.x), true);
            return true;
        case PointerAction::Move:
            if (!_dragging) return false;
            _set(_value_at(e.position.x), true);
            return true;
        case PointerAction::Up:
            if (!_dragging) return false;
            _dragging = false;
            queue_redraw();
            return true;
        case PointerAction::Wheel:
            return false;
    }
    return false;
}

bool Slider::_key_event(const InputEvent& e) {
    if (!e.pressed) return false;
    // A slider without a step moves by a hundredth of its range per key press.
    const double step = _step > 0.0 ? _step : (_max - _min) / 100.0;
    if (e.key == SDLK_LEFT || e.key == SDLK_DOWN) {
        _set(_value - step, true);
        return true;
    }
    if (e.key == SDLK_RIGHT || e.key == SDLK_UP) {
        _set(_value + step, true);
        return true;
    }
    return false;
}

}  // namespace verdantia::engine::ui
