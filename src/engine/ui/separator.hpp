#pragma once
// `Separator`: a thin line across a row (vertical) or a column (horizontal), centred in its rectangle.
// Its minimum size is the line's thickness across it. The pointer passes through it.

#include "engine/ui/box_container.hpp"

namespace verdantia::engine::ui {

class Separator : public Control {
public:
    /// `orientation` is the direction the line runs; the colour is the theme's separator colour.
    explicit Separator(Orientation orientation, float thickness = 1.0f);

    void set_color(const Color& c);
    void set_thickness(float px);
    [[nodiscard]] const Color& color() const { return _color; }
    [[nodiscard]] float thickness() const { return _thickness; }
    [[nodiscard]] Orientation orientation() const { return _orientation; }

protected:
    [[nodiscard]] glm::vec2 _get_minimum_size() const override;
    void _draw(Painter& painter) override;

private:
    Orientation _orientation;
    float _thickness;
    Color _color;
};

}  // namespace verdantia::engine::ui
