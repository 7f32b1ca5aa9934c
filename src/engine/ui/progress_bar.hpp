#pragma once
// `ProgressBar`: a track with a fill from the left in proportion to value within [min, max], and,
// if asked, the percentage in its middle. The pointer passes through it.

#include "engine/ui/control.hpp"
#include "engine/ui/text_layout.hpp"

namespace verdantia::engine::ui {

class ProgressBar : public Control {
public:
    ProgressBar(double min = 0.0, double max = 100.0, double value = 0.0);

    void set_range(double min, double max);
    /// Clamped to the range.
    void set_value(double v);
    [[nodiscard]] double value() const { return _value; }
    /// 0 to 1.
    [[nodiscard]] double ratio() const;
    void set_show_percentage(bool show);
    void set_styles(const StyleBox& background, const StyleBox& fill);
    void set_font(const Font& font, float px, const Color& color);

protected:
    [[nodiscard]] glm::vec2 _get_minimum_size() const override;
    void _draw(Painter& painter) override;
    [[nodiscard]] Rect _visual_rect() const override;

private:
    double _min, _max, _value;
    bool _show_percentage = false;
    StyleBox _background;
    StyleBox _fill;
    TextLayout _label;
    Color _font_color;
};

}  // namespace verdantia::engine::ui
