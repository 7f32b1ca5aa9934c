#pragma once
// `ColorRect`: its rectangle filled with one colour. It takes the pointer (`Stop`), which makes it the
// usual full-screen backdrop that keeps presses from what lies behind.

#include "engine/ui/control.hpp"

namespace verdantia::engine::ui {

class ColorRect : public Control {
public:
    explicit ColorRect(const Color& color = Color(1.0f));

    void set_color(const Color& c);
    [[nodiscard]] const Color& color() const { return _color; }

protected:
    void _draw(Painter& painter) override;

private:
    Color _color;
};

}  // namespace verdantia::engine::ui
