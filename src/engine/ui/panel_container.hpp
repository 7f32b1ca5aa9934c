#pragma once
// `PanelContainer`: a styled panel (a `StyleBox`) whose children fill it inside the style's content
// margins. It takes the pointer over its area (`Stop`), so presses on a panel never reach what lies
// behind it. Without children it is a plain styled panel.

#include "engine/ui/container.hpp"

namespace verdantia::engine::ui {

class PanelContainer : public Container {
public:
    PanelContainer();
    explicit PanelContainer(const StyleBox& style);

    void set_style(const StyleBox& style);
    [[nodiscard]] const StyleBox& style() const { return _style; }

protected:
    [[nodiscard]] glm::vec2 _get_minimum_size() const override;
    void _sort_children() override;
    void _draw(Painter& painter) override;
    [[nodiscard]] Rect _visual_rect() const override;

private:
    StyleBox _style;
};

}  // namespace verdantia::engine::ui
