/*
 * Measures and places children along one main axis, chosen by the orientation, with the other as
 * the cross axis. Indexing vectors by main and cross lets the same code serve rows and columns.
 * Sorting starts from the children's minimum sizes, shares out spare room among those that expand,
 * then walks the list once to place the cells.
 */
#include "engine/ui/box_container.hpp"

#include <cmath>

namespace verdantia::engine::ui {

BoxContainer::BoxContainer(Orientation orientation, float separation)
    : _orientation(orientation), _separation(separation) {}

void BoxContainer::set_separation(float px) {
    // Spacing enters both the minimum size and the cell offsets, so the layout has to be queued
    // again.
    _separation = px;
    queue_layout();
}

void BoxContainer::set_alignment(Alignment a) {
    _alignment = a;
    queue_layout();
}

// Sums along the main axis and takes the largest across it: children 20 and 30 wide with
// separation 4 need 54.
glm::vec2 BoxContainer::_get_minimum_size() const {
    const int main = _orientation == Orientation::Horizontal ? 0 : 1;
    const int cross = 1 - main;
    glm::vec2 m(0.0f);
    int n = 0;
    for (Control* c : layout_children()) {
        const glm::vec2 cm = c->minimum_size();
        m[main] += cm[main];
        m[cross] = std::max(m[cross], cm[cross]);
        ++n;
    }
    if (n > 1) m[main] += _separation * static_cast<float>(n - 1);
    return m;
}

void BoxContainer::_sort_children() {
    const int main = _orientation == Orientation::Horizontal ? 0 : 1;
    const int cross = 1 - main;
    const std::vector<Control*> kids = layout_children();
    if (kids.empty()) return;

    struct Item {
        Control* c;
        float min;
        float final;
        bool stretch;
    };
    std::vector<Item> items;
    float min_total = 0.0f;
    float ratio_total = 0.0f;
    float stretch_room = 0.0f;  // what expanding children share: their minimums plus the spare room
    for (Control* c : kids) {
        const float mn = c->minimum_size()[main];
        // A child flagged to expand but with a stretch ratio of zero is treated as fixed.
        const bool expand = (main == 0 ? c->h_size_flags() : c->v_size_flags()).expand && c->stretch_ratio() > 0.0f;
        items.push_back({c, mn, mn, expand});
        min_total += mn;
        if (expand) {
            ratio_total += c->stretch_ratio();
            stretch_room += mn;
        }
    }
    // The early return for an empty list matters here, since size() - 1 is unsigned and would wrap
    // around.
    const float seps = _separation * static_cast<float>(kids.size() - 1);
    // Clamped at zero: in a box that is too small, nothing is squeezed below its minimum and the
    // row runs past the end.
    const float spare = std::max(0.0f, size()[main] - seps - min_total);
    stretch_room += spare;

    // Share the room by ratio; a child whose share is below its minimum keeps its minimum and drops out,
    // and the rest is shared again, until every remaining share fits.
    bool refit = ratio_total > 0.0f;
    while (refit) {
        refit = false;
        for (Item& it : items) {
            if (!it.stretch) continue;
            const float share = stretch_room * it.c->stretch_ratio() / ratio_total;
            if (share < it.min) {
                it.stretch = false;
                ratio_total -= it.c->stretch_ratio();
                stretch_room -= it.min;
                refit = ratio_total > 0.0f;
                break;
            }
            it.final = share;
        }
    }

    float ofs = 0.0f;
    bool any_expand = false;
    for (const Item& it : items) any_expand = any_expand || it.stretch;
    // Alignment counts only when no child stretches, because stretching children use up the spare
    // room. Centring 15 spare pixels starts at 7.
    if (!any_expand) {
        if (_alignment == Alignment::Center) ofs = std::floor(spare * 0.5f);
        if (_alignment == Alignment::End) ofs = spare;
    }
    for (const Item& it : items) {
        // Rounding both edges, not the width, keeps fractions from piling up: two cells of 33.5
        // with no separation cover 0 to 34 and 34 to 67.
        const float from = std::round(ofs);
        const float to = std::round(ofs + it.final);
        Rect cell;
        cell.position[main] = from;
        cell.size[main] = to - from;
        cell.position[cross] = 0.0f;
        cell.size[cross] = size()[cross];
        fit_child_in_rect(*it.c, cell);
        ofs += it.final + _separation;
    }
}

}  // namespace verdantia::engine::ui
