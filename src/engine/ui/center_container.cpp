/*
 * Centres each visible child at its minimum size; the container's minimum is the largest child
 * width and the largest child height.
 */
#include "engine/ui/center_container.hpp"

#include <cmath>

namespace verdantia::engine::ui {

glm::vec2 CenterContainer::_get_minimum_size() const {
    glm::vec2 m(0.0f);
    for (Control* c : layout_children()) m = glm::max(m, c->minimum_size());
    return m;
}

void CenterContainer::_sort_children() {
    for (Control* c : layout_children()) {
        const glm::vec2 m = c->minimum_size();
        // A child larger than the container gets a negative position and overhangs both sides.
        const glm::vec2 at = glm::floor((size() - m) * 0.5f);
        fit_child_in_rect(*c, Rect{at, m});
    }
}

}  // namespace verdantia::engine::ui
