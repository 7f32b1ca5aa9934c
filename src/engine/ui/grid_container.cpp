/*
 * Lays out visible children row by row in a fixed number of columns. Measuring and placing derive
 * the same column widths and row heights from the children's minimum sizes; placing then shares
 * spare room among expanding lines, turns sizes into running positions and fits each child in its
 * cell. The two passes must keep the same index arithmetic, or the reported minimum would not
 * match the placement.
 */
#include "engine/ui/grid_container.hpp"

#include <algorithm>
#include <cmath>

namespace verdantia::engine::ui {
namespace {

// Spare room shared equally among the expanding lines; a line keeps at least its minimum.
void share(std::vector<float>& sizes, const std::vector<bool>& expand, float total) {
    float used = 0.0f;
    for (float s : sizes) used += s;
    float spare = total - used;
    std::vector<bool> open = expand;
    // With no spare room the minimum sizes stand, even if their sum exceeds the total.
    while (spare > 0.0f) {
        int n = static_cast<int>(std::count(open.begin(), open.end(), true));
        if (n == 0) break;
        // Equal final sizes for the open lines; lines already larger than that close and keep their size.
        float open_sum = 0.0f;
        for (size_t i = 0; i < sizes.size(); ++i)
            if (open[i]) open_sum += sizes[i];
        // Sizes 50, 10, 10, all expanding in 100: the target is 100 / 3 = 33.3, so 50 closes; the
        // next round gives (20 + 30) / 2 = 25 each, and 50 + 25 + 25 fills the total.
        const float target = (open_sum + spare) / static_cast<float>(n);
        bool closed_one = false;
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (open[i] && sizes[i] > target) {
                open[i] = false;
                closed_one = true;
            }
        }
        // Closing a line changes the target, so it is worked out again; each repeat closes at
        // least one line, which bounds the loop.
        if (closed_one) continue;
        for (size_t i = 0; i < sizes.size(); ++i)
            if (open[i]) sizes[i] = target;
        break;
    }
}

}  // namespace

GridContainer::GridContainer(int columns, float h_separation, float v_separation)
    : _columns(std::max(1, columns)), _h_sep(h_separation), _v_sep(v_separation) {}

void GridContainer::set_columns(int columns) {
    _columns = std::max(1, columns);
    queue_layout();
}

void GridContainer::set_separation(float h, float v) {
    _h_sep = h;
    _v_sep = v;
    queue_layout();
}

glm::vec2 GridContainer::_get_minimum_size() const {
    const std::vector<Control*> kids = layout_children();
    if (kids.empty()) return glm::vec2(0.0f);
    // Columns without a child get neither width nor separation: two children in a four-column grid
    // make two columns.
    const int cols = std::min<int>(_columns, static_cast<int>(kids.size()));
    // Rounds up, so five children in two columns need three rows.
    const int rows = (static_cast<int>(kids.size()) + _columns - 1) / _columns;
    std::vector<float> w(cols, 0.0f), h(rows, 0.0f);
    for (size_t i = 0; i < kids.size(); ++i) {
        const glm::vec2 m = kids[i]->minimum_size();
        w[i % _columns] = std::max(w[i % _columns], m.x);
        h[i / _columns] = std::max(h[i / _columns], m.y);
    }
    glm::vec2 s(0.0f);
    for (float v : w) s.x += v;
    for (float v : h) s.y += v;
    s.x += _h_sep * static_cast<float>(cols - 1);
    s.y += _v_sep * static_cast<float>(rows - 1);
    return s;
}

void GridContainer::_sort_children() {
    const std::vector<Control*> kids = layout_children();
    if (kids.empty()) return;
    const int cols = std::min<int>(_columns, static_cast<int>(kids.size()));
    const int rows = (static_cast<int>(kids.size()) + _columns - 1) / _columns;
    std::vector<float> w(cols, 0.0f), h(rows, 0.0f);
    std::vector<bool> wx(cols, false), hx(rows, false);
    for (size_t i = 0; i < kids.size(); ++i) {
        const size_t c = i % _columns, r = i / _columns;
        const glm::vec2 m = kids[i]->minimum_size();
        w[c] = std::max(w[c], m.x);
        h[r] = std::max(h[r], m.y);
        // One expanding child is enough to make its whole column expand, and likewise its row.
        wx[c] = wx[c] || kids[i]->h_size_flags().expand;
        hx[r] = hx[r] || kids[i]->v_size_flags().expand;
    }
    share(w, wx, size().x - _h_sep * static_cast<float>(cols - 1));
    share(h, hx, size().y - _v_sep * static_cast<float>(rows - 1));
    std::vector<float> x(cols, 0.0f), y(rows, 0.0f);
    for (int c = 1; c < cols; ++c) x[c] = x[c - 1] + w[c - 1] + _h_sep;
    for (int r = 1; r < rows; ++r) y[r] = y[r - 1] + h[r - 1] + _v_sep;
    for (size_t i = 0; i < kids.size(); ++i) {
        const size_t c = i % _columns, r = i / _columns;
        // Both edges are rounded rather than the width, so neighbours meet without gaps: three
        // columns of 33.3 without separation have edges 0, 33, 67, 100 and widths 33, 34, 33.
        const float x0 = std::round(x[c]), y0 = std::round(y[r]);
        fit_child_in_rect(*kids[i], Rect{{x0, y0}, {std::round(x[c] + w[c]) - x0, std::round(y[r] + h[r]) - y0}});
    }
}

}  // namespace verdantia::engine::ui
