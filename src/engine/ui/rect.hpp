#pragma once
// Rectangles of the interface: `Rect` in (fractional) pixels for layout and drawing, `PixelRect` in
// whole pixels for the damaged region of the interface image.

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <glm/vec2.hpp>

namespace verdantia::engine::ui {

/// Axis-aligned rectangle; `size` >= 0 in every use of the toolkit.
struct Rect {
    glm::vec2 position{0.0f};
    glm::vec2 size{0.0f};

    [[nodiscard]] glm::vec2 end() const { return position + size; }
    [[nodiscard]] glm::vec2 center() const { return position + size * 0.5f; }
    [[nodiscard]] bool has_point(glm::vec2 p) const {
        return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x && p.y < position.y + size.y;
    }
    /// Grown by `d` on every side (shrunk for negative `d`, never below zero size).
    [[nodiscard]] Rect grown(float d) const {
        Rect r{position - glm::vec2(d), size + glm::vec2(2.0f * d)};
        r.size = glm::max(r.size, glm::vec2(0.0f));
        return r;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// Whole-pixel rectangle, x to the right and y down; empty when width or height is 0 or less.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
    [[nodiscard]] int right() const { return x + width; }
    [[nodiscard]] int bottom() const { return y + height; }
    [[nodiscard]] long long area() const { return empty() ? 0 : static_cast<long long>(width) * height; }

    /// The smallest rectangle holding both; an empty operand is ignored.
    [[nodiscard]] PixelRect united(const PixelRect& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        const int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
        return {x0, y0, std::max(right(), o.right()) - x0, std::max(bottom(), o.bottom()) - y0};
    }
    /// The overlap of both; empty when they do not overlap.
    [[nodiscard]] PixelRect intersected(const PixelRect& o) const {
        const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        const int x1 = std::min(right(), o.right()), y1 = std::min(bottom(), o.bottom());
        if (x1 <= x0 || y1 <= y0) return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    [[nodiscard]] bool intersects(const PixelRect& o) const { return !intersected(o).empty(); }
    [[nodiscard]] bool contains(const PixelRect& o) const {
        return o.empty() || (!empty() && o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom());
    }
    /// Every pixel that `r` touches, even partly.
    [[nodiscard]] static PixelRect covering(const Rect& r) {
        if (r.size.x <= 0.0f || r.size.y <= 0.0f) return {};
        const int x0 = static_cast<int>(std::floor(r.position.x)), y0 = static_cast<int>(std::floor(r.position.y));
        const int x1 = static_cast<int>(std::ceil(r.position.x + r.size.x));
        const int y1 = static_cast<int>(std::ceil(r.position.y + r.size.y));
        return {x0, y0, x1 - x0, y1 - y0};
    }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace verdantia::engine::ui
