/*
 * Lays all its children over the same inner rectangle, so its minimum size is the largest child
 * minimum on each axis plus the margins.
 */
#include "engine/ui/margin_container.hpp"

namespace verdantia::engine::ui {

MarginContainer::MarginContainer(Sides margins) : _margins(margins) {}

void MarginContainer::set_margins(Sides margins) {
    _margins = margins;
    queue_layout();
}

glm::vec2 MarginContainer::_get_minimum_size() const {
    glm::vec2 m(0.0f);
    for (Control* c : layout_children()) m = glm::max(m, c->minimum_size());
    return m + _margins.total();
}

void MarginContainer::_sort_children() {
    // Clamped at zero: margins totalling 16 in a width of 10 would otherwise give -6.
    const Rect inner{glm::vec2(_margins.left, _margins.top), glm::max(glm::vec2(0.0f), size() - _margins.total())};
    for (Control* c : layout_children()) fit_child_in_rect(*c, inner);
}

}  // namespace verdantia::engine::ui
