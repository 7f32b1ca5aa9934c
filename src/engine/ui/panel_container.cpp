/*
 * Draws a style box over its whole area and fits its children inside that style's margins. The one
 * style drives minimum size, child placement, drawing and visual area, so replacing it can affect
 * layout as well as looks.
 */
#include "engine/ui/panel_container.hpp"

#include "engine/ui/painter.hpp"
#include "engine/ui/theme.hpp"

namespace verdantia::engine::ui {

PanelContainer::PanelContainer() : PanelContainer(default_theme().panel) {}

PanelContainer::PanelContainer(const StyleBox& style) : _style(style) {
    set_mouse_filter(MouseFilter::Stop);
}

void PanelContainer::set_style(const StyleBox& style) {
    if (style == _style) return;
    // Compared before _style is overwritten. A change of colour alone leaves the children where
    // they are and needs only a redraw.
    const bool margins_changed = !(style.margins() == _style.margins());
    _style = style;
    if (margins_changed) queue_layout();
    queue_redraw();
}

glm::vec2 PanelContainer::_get_minimum_size() const {
    glm::vec2 m(0.0f);
    for (Control* c : layout_children()) m = glm::max(m, c->minimum_size());
    return m + _style.minimum_size();
}

void PanelContainer::_sort_children() {
    const Sides mg = _style.margins();
    // A panel smaller than its margins gives its children a zero-sized rectangle, not a negative
    // one.
    const Rect inner{glm::vec2(mg.left, mg.top), glm::max(glm::vec2(0.0f), size() - mg.total())};
    for (Control* c : layout_children()) fit_child_in_rect(*c, inner);
}

void PanelContainer::_draw(Painter& painter) {
    painter.style_box(_style, Rect{glm::vec2(0.0f), size()});
}

Rect PanelContainer::_visual_rect() const {
    return _style.visual_rect(Rect{glm::vec2(0.0f), size()});
}

}  // namespace verdantia::engine::ui
