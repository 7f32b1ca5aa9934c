#pragma once
// `Slider`: a horizontal slider over [min, max]. Its value always lies on the step grid counted from
// the minimum (clamped to the range); a step of 0 allows any value. Pressing on it jumps the value
// there and dragging moves it; a focused slider steps with the arrow keys. `value_changed` is emitted
// whenever the value changes, by the player or by `set_value`.

#include "engine/ui/control.hpp"

namespace verdantia::engine::ui {

class Slider : public Control {
public:
    Slider(double min = 0.0, double max = 100.0, double step = 1.0, double value = 0.0);

    /// Sets the range and step (max below min is raised to min) and re-snaps the value.
    void set_range(double min, double max, double step);
    void set_value(double v);
    /// Sets the value without `value_changed`.
    void set_value_no_signal(double v);
    [[nodiscard]] double value() const { return _value; }
    [[nodiscard]] double min() const { return _min; }
    [[nodiscard]] double max() const { return _max; }
    [[nodiscard]] double step() const { return _step; }
    /// Where `v` lands on the grid.
    [[nodiscard]] double snapped(double v) const;
    /// 0 at the minimum, 1 at the maximum.
    [[nodiscard]] double ratio() const;

    void set_track_styles(const StyleBox& track, const StyleBox& fill);
    void set_grabber(float radius, const Color& fill, const Color& border);

    Signal<double> value_changed;

protected:
    [[nodiscard]] glm::vec2 _get_minimum_size() const override;
    void _draw(Painter& painter) override;
    [[nodiscard]] Rect _visual_rect() const override;
    bool _pointer_event(const PointerEvent& event) override;
    bool _key_event(const InputEvent& event) override;
    void _pointer_cancelled() override { _dragging = false; }

private:
    void _set(double v, bool signal);
    [[nodiscard]] double _value_at(float x) const;

    double _min, _max, _step, _value;
    StyleBox _track;
    StyleBox _fill;
    float _grabber_radius;
    Color _grabber_color;
    Color _grabber_border;
    bool _dragging = false;
};

}  // namespace verdantia::engine::ui
