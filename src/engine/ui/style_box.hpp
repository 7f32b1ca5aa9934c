#pragma once
// `StyleBox`: the flat look of a panel or a button state. A rounded rectangle filled with a colour,
// with a border whose width may differ per side, and a soft drop shadow. Styles are plain values: a
// control keeps its own copy, so changing a copy never changes another control.
//
// Shadow: the rectangle moved by `shadow_offset`, in `shadow_color`, fading to nothing over
// `shadow_size` pixels outside its edge (a smoothstep of the distance), and drawn under the whole
// box, so a translucent background shows it faintly. Masks are computed from the exact distance to
// the rounded rectangle and cached by size. The finished box (shadow, fill and border) is kept in the
// raster cache, so a redraw of an unchanged box is one blit.

#include <cairo.h>

#include <glm/vec2.hpp>

#include "engine/ui/color.hpp"
#include "engine/ui/raster_cache.hpp"
#include "engine/ui/rect.hpp"

namespace verdantia::engine::ui {

/// Four values, one per side.
struct Sides {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    [[nodiscard]] static Sides all(float v) { return {v, v, v, v}; }
    [[nodiscard]] glm::vec2 total() const { return {left + right, top + bottom}; }
    friend bool operator==(const Sides&, const Sides&) = default;
};

/// Four corner radii in pixels: top-left, top-right, bottom-right, bottom-left.
struct Corners {
    float top_left = 0.0f, top_right = 0.0f, bottom_right = 0.0f, bottom_left = 0.0f;
    [[nodiscard]] static Corners all(float v) { return {v, v, v, v}; }
    friend bool operator==(const Corners&, const Corners&) = default;
};

struct StyleBox {
    Color bg_color{0.6f, 0.6f, 0.6f, 1.0f};
    bool draw_center = true;
    Color border_color{0.8f, 0.8f, 0.8f, 1.0f};
    Sides border;  // widths in pixels, >= 0
    Corners corner_radius;
    Color shadow_color{0.0f, 0.0f, 0.0f, 0.6f};
    float shadow_size = 0.0f;  // pixels the shadow reaches outside the box; 0 draws none
    glm::vec2 shadow_offset{0.0f};
    /// Space between the box's edge and its content; a negative side uses that side's border width.
    Sides content_margin = Sides::all(-1.0f);

    void set_border_width_all(float w) { border = Sides::all(w); }
    void set_corner_radius_all(float r) { corner_radius = Corners::all(r); }
    void set_content_margin_all(float m) { content_margin = Sides::all(m); }

    /// The content margins in force (border widths where no margin is set).
    [[nodiscard]] Sides margins() const;
    /// The smallest size a box can take: its margins.
    [[nodiscard]] glm::vec2 minimum_size() const { return margins().total(); }
    /// Where drawing `rect` may paint: the box and its shadow.
    [[nodiscard]] Rect visual_rect(const Rect& rect) const;
    /// Draws the box over `rect` in `cr`'s user space. Where that space is a whole-pixel translation of
    /// the target, the box comes from the raster cache (rasterised once per look, size and phase).
    void draw(cairo_t* cr, const Rect& rect) const;
    /// Adds every field that decides how the box looks to `key`.
    void add_look(RasterKey& key) const;

    friend bool operator==(const StyleBox&, const StyleBox&) = default;

private:
    // Rasterises shadow, fill and border straight onto `cr`.
    void _draw_direct(cairo_t* cr, const Rect& rect) const;
};

/// Radii shrunk so that neighbouring corners never overlap on a side of `size`.
[[nodiscard]] Corners fitted_corners(const Corners& c, glm::vec2 size);

/// Adds a rounded rectangle to `cr`'s path. Each corner is elliptical with radii `rx[i]`, `ry[i]` in the
/// order top-left, top-right, bottom-right, bottom-left; zero radii give square corners.
void rounded_rect_path(cairo_t* cr, const Rect& rect, const float rx[4], const float ry[4]);
/// The same with circular corners.
void rounded_rect_path(cairo_t* cr, const Rect& rect, const Corners& radius);

/// Shadow masks computed so far (the cache holds a bounded number); for tests and benchmarks.
[[nodiscard]] int shadow_masks_built();

}  // namespace verdantia::engine::ui
