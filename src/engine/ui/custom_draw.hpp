#pragma once
// `CustomDraw`: a control drawn by a function of the caller's, in the control's own space. Call
// `queue_redraw()` when what the function draws changes; set an overhang if it paints outside the
// rectangle. The pointer passes through it unless its filter is changed.

#include <functional>

#include "engine/ui/control.hpp"

namespace verdantia::engine::ui {

class CustomDraw : public Control {
public:
    using DrawFn = std::function<void(Painter& painter, glm::vec2 size)>;

    explicit CustomDraw(DrawFn fn = {}, glm::vec2 min_size = glm::vec2(0.0f));

    void set_draw_function(DrawFn fn);
    /// Pixels it may paint outside its rectangle on every side.
    void set_overhang(float px);

protected:
    void _draw(Painter& painter) override;
    [[nodiscard]] Rect _visual_rect() const override;

private:
    DrawFn _fn;
    float _overhang = 0.0f;
};

}  // namespace verdantia::engine::ui
