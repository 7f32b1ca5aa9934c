#pragma once
// 2D affine transforms of controls (position, rotation and scale about a pivot), laid out like
// Cairo's matrix: a point p maps to (xx p.x + xy p.y + x0, yx p.x + yy p.y + y0).

#include <algorithm>
#include <cmath>
#include <glm/vec2.hpp>

#include "engine/ui/rect.hpp"

namespace verdantia::engine::ui {

struct Transform2D {
    float xx = 1.0f, yx = 0.0f, xy = 0.0f, yy = 1.0f, x0 = 0.0f, y0 = 0.0f;

    [[nodiscard]] static Transform2D translation(glm::vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    [[nodiscard]] static Transform2D scaling(glm::vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
    /// Rotation by `radians`, clockwise on the screen (y points down).
    [[nodiscard]] static Transform2D rotation(float radians) {
        const float c = std::cos(radians), s = std::sin(radians);
        return {c, s, -s, c, 0, 0};
    }

    [[nodiscard]] glm::vec2 apply(glm::vec2 p) const { return {xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0}; }
    /// `*this` after `inner`: (a * b).apply(p) == a.apply(b.apply(p)).
    [[nodiscard]] Transform2D operator*(const Transform2D& b) const {
        return {xx * b.xx + xy * b.yx, yx * b.xx + yy * b.yx,      xx * b.xy + xy * b.yy,
                yx * b.xy + yy * b.yy, xx * b.x0 + xy * b.y0 + x0, yx * b.x0 + yy * b.y0 + y0};
    }
    [[nodiscard]] float determinant() const { return xx * yy - xy * yx; }
    /// False for a transform that collapses the plane (a scale of 0): it has no inverse.
    [[nodiscard]] bool invertible() const { return std::abs(determinant()) > 1e-12f; }
    /// The inverse; only meaningful when `invertible()`.
    [[nodiscard]] Transform2D inverse() const {
        const float d = determinant();
        if (std::abs(d) <= 1e-12f) return {};
        const float ixx = yy / d, ixy = -xy / d, iyx = -yx / d, iyy = xx / d;
        return {ixx, iyx, ixy, iyy, -(ixx * x0 + ixy * y0), -(iyx * x0 + iyy * y0)};
    }
    /// The axis-aligned box around `r` after the transform.
    [[nodiscard]] Rect bounds_of(const Rect& r) const {
        const glm::vec2 c[4] = {apply(r.position), apply({r.position.x + r.size.x, r.position.y}),
                                apply({r.position.x, r.position.y + r.size.y}), apply(r.end())};
        glm::vec2 lo = c[0], hi = c[0];
        for (const glm::vec2& p : c) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        return {lo, hi - lo};
    }
    friend bool operator==(const Transform2D&, const Transform2D&) = default;
};

}  // namespace verdantia::engine::ui
