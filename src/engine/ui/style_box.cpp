/*
 * Paints rounded boxes with borders and soft shadows through Cairo, keeping finished results for
 * reuse. `draw` builds a key from the look and rectangle and asks the raster cache for the
 * picture; if that declines, it paints directly. The direct path layers shadow, background and
 * border, taking the shadow's coverage from a separate mask cache shared by all boxes. Corner
 * radii are fitted to the box before either the mask or the outlines use them, so both follow the
 * same shape.
 */
#include "engine/ui/style_box.hpp"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ui/raster_cache.hpp"

namespace verdantia::engine::ui {
namespace {

// Bezier approximation of a quarter ellipse: control points at this fraction of the radius.
constexpr double KAPPA = 0.5522847498;
// The mask cache drops its least recently used entry once it would exceed this count.
constexpr size_t SHADOW_CACHE_SIZE = 96;
// Shadow masks are keyed by geometry rounded to a quarter pixel.
constexpr float MASK_QUANTUM = 4.0f;

int g_masks_built = 0;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Colour and offset are absent because a mask holds coverage only; shadows differing just in those
// share one mask.
struct MaskKey {
    int w, h, size, tl, tr, br, bl;  // quarter pixels
    friend bool operator==(const MaskKey&, const MaskKey&) = default;
};

// `pad` stays with the surface because the caller needs it to line the mask up with the box.
struct Mask {
    MaskKey key;
    SurfacePtr surface;  // A8, the box at (pad, pad)
    float pad;
};

// Signed distance from `p` to a rounded box centred at the origin with half extent `half`, each
// quadrant with its own radius (Quilez, "2D distance functions").
float rounded_box_distance(glm::vec2 p, glm::vec2 half, const Corners& r) {
    // The quadrant of `p` selects the radius, y pointing down. The result is negative inside the
    // box and positive outside: with half extent (10, 10), radius 0 and `p` at (13, 14), `q` is
    // (3, 4) and the distance is 5.
    float radius = p.x < 0.0f ? (p.y < 0.0f ? r.top_left : r.bottom_left) : (p.y < 0.0f ? r.top_right : r.bottom_right);
    const glm::vec2 q = glm::abs(p) - half + glm::vec2(radius);
    const glm::vec2 qp = glm::max(q, glm::vec2(0.0f));
    return std::sqrt(qp.x * qp.x + qp.y * qp.y) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

SurfacePtr build_mask(glm::vec2 size, const Corners& radius, float spread, float pad) {
    const int w = static_cast<int>(std::ceil(size.x + 2.0f * pad));
    const int h = static_cast<int>(std::ceil(size.y + 2.0f * pad));
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
        log_error("[UI] cairo_image_surface_create (shadow {}x{}): {}", w, h,
                  cairo_status_to_string(cairo_surface_status(s.get())));
        return nullptr;
    }
    // Cairo requires a flush before its pixels are touched directly and `cairo_surface_mark_dirty`
    // afterwards, or it may work from stale contents.
    cairo_surface_flush(s.get());
    unsigned char* data = cairo_image_surface_get_data(s.get());
    // Cairo may pad rows for alignment, so rows must be stepped by the stride and not by `w`.
    const int stride = cairo_image_surface_get_stride(s.get());
    const glm::vec2 half = size * 0.5f;
    const glm::vec2 centre = glm::vec2(pad) + half;
    for (int y = 0; y < h; ++y) {
        unsigned char* row = data + static_cast<size_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            // Sampling at pixel centres, half a pixel in, keeps the mask symmetric about the box.
            const glm::vec2 p = glm::vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) - centre;
            const float d = rounded_box_distance(p, half, radius);
            float a;
            if (d <= 0.0f) {
                a = 1.0f;
            } else if (d >= spread) {
                a = 0.0f;
            } else {
                const float t = 1.0f - d / spread;
                // Halfway through a spread of 10, at distance 5, `t` is 0.5 and so is the
                // coverage, stored as 128. The curve is flat at both ends, so neither the box edge
                // nor the outer limit shows a visible crease.
                a = t * t * (3.0f - 2.0f * t);
            }
            row[x] = static_cast<unsigned char>(std::lround(a * 255.0f));
        }
    }
    cairo_surface_mark_dirty(s.get());
    ++g_masks_built;
    return s;
}

// Returns a pointer owned by the cache, or null if the surface could not be created. Use it before
// asking for another mask, since a later call may evict it. Sizes that round to the same quarter
// pixel, such as 10.0 and 10.1, share the mask built for the first.
const Mask* shadow_mask(glm::vec2 size, const Corners& radius, float spread) {
    static std::list<Mask> cache;  // most recently used first
    auto q = [](float v) { return static_cast<int>(std::lround(v * MASK_QUANTUM)); };
    const MaskKey key{q(size.x),
                      q(size.y),
                      q(spread),
                      q(radius.top_left),
                      q(radius.top_right),
                      q(radius.bottom_right),
                      q(radius.bottom_left)};
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->key == key) {
            // Splicing relinks the node without copying it, so the mask and its surface stay in
            // place.
            cache.splice(cache.begin(), cache, it);
            return &cache.front();
        }
    }
    // The extra pixel leaves a fully transparent ring around the fade, so the mask's edge cannot
    // cut it off visibly.
    const float pad = spread + 1.0f;
    SurfacePtr s = build_mask(size, radius, spread, pad);
    if (!s) return nullptr;
    cache.push_front(Mask{key, std::move(s), pad});
    // The new entry is at the front, so trimming the back cannot remove the mask about to be
    // returned.
    if (cache.size() > SHADOW_CACHE_SIZE) cache.pop_back();
    return &cache.front();
}

void set_color(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

}  // namespace

Sides StyleBox::margins() const {
    return {content_margin.left >= 0.0f ? content_margin.left : border.left,
            content_margin.top >= 0.0f ? content_margin.top : border.top,
            content_margin.right >= 0.0f ? content_margin.right : border.right,
            content_margin.bottom >= 0.0f ? content_margin.bottom : border.bottom};
}

Rect StyleBox::visual_rect(const Rect& rect) const {
    if (shadow_size <= 0.0f || shadow_color.a <= 0.0f) return rect;
    const Rect shadow{rect.position + shadow_offset - glm::vec2(shadow_size),
                      rect.size + glm::vec2(2.0f * shadow_size)};
    // An offset can tuck the shadow under one side of the box, so the union is taken. For a box
    // spanning 0 to 100 on both axes, size 10 and offset (0, 4) give x from -10 to 110 and y from
    // -6 to 114.
    const glm::vec2 lo = glm::min(rect.position, shadow.position);
    const glm::vec2 hi = glm::max(rect.end(), shadow.end());
    return {lo, hi - lo};
}

// For a 100 by 20 box with radii of 30, the short sides need 60 but have 20, so the factor is 1/3
// and each radius becomes 10. Negative radii count as 0.
Corners fitted_corners(const Corners& c, glm::vec2 size) {
    Corners r{std::max(0.0f, c.top_left), std::max(0.0f, c.top_right), std::max(0.0f, c.bottom_right),
              std::max(0.0f, c.bottom_left)};
    // One factor for all corners keeps a pill a pill: the tightest side decides.
    float f = 1.0f;
    auto limit = [&](float a, float b, float side) {
        if (a + b > side && a + b > 0.0f) f = std::min(f, side / (a + b));
    };
    limit(r.top_left, r.top_right, size.x);
    limit(r.bottom_left, r.bottom_right, size.x);
    limit(r.top_left, r.bottom_left, size.y);
    limit(r.top_right, r.bottom_right, size.y);
    f = std::max(f, 0.0f);
    return {r.top_left * f, r.top_right * f, r.bottom_right * f, r.bottom_left * f};
}

void rounded_rect_path(cairo_t* cr, const Rect& rect, const float rx[4], const float ry[4]) {
    const double x0 = rect.position.x, y0 = rect.position.y;
    const double x1 = x0 + rect.size.x, y1 = y0 + rect.size.y;
    const double k = KAPPA;
    // The outline is added to whatever path exists, which lets the border combine an outer and an
    // inner outline in one fill.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, x0 + rx[0], y0);
    cairo_line_to(cr, x1 - rx[1], y0);
    if (rx[1] > 0 || ry[1] > 0) cairo_curve_to(cr, x1 - rx[1] * (1 - k), y0, x1, y0 + ry[1] * (1 - k), x1, y0 + ry[1]);
    cairo_line_to(cr, x1, y1 - ry[2]);
    if (rx[2] > 0 || ry[2] > 0) cairo_curve_to(cr, x1, y1 - ry[2] * (1 - k), x1 - rx[2] * (1 - k), y1, x1 - rx[2], y1);
    cairo_line_to(cr, x0 + rx[3], y1);
    if (rx[3] > 0 || ry[3] > 0) cairo_curve_to(cr, x0 + rx[3] * (1 - k), y1, x0, y1 - ry[3] * (1 - k), x0, y1 - ry[3]);
    cairo_line_to(cr, x0, y0 + ry[0]);
    if (rx[0] > 0 || ry[0] > 0) cairo_curve_to(cr, x0, y0 + ry[0] * (1 - k), x0 + rx[0] * (1 - k), y0, x0 + rx[0], y0);
    cairo_close_path(cr);
}

void rounded_rect_path(cairo_t* cr, const Rect& rect, const Corners& radius) {
    const Corners r = fitted_corners(radius, rect.size);
    const float rr[4] = {r.top_left, r.top_right, r.bottom_right, r.bottom_left};
    rounded_rect_path(cr, rect, rr, rr);
}

void StyleBox::draw(cairo_t* cr, const Rect& rect) const {
    if (rect.size.x <= 0.0f || rect.size.y <= 0.0f) return;
    // Scan-converting the rounded outlines costs a pixman call per row and span, which for a dock of
    // round buttons is most of a frame; the composited picture is a single blit.
    RasterKey key("StyleBox");
    // Look and rectangle together identify the picture; leaving out something that affects drawing
    // would bring back a wrong cached one.
    add_look(key);
    key.add(rect);
    // One pixel more than the visual rectangle: the shadow mask's outer ring is blank but is blitted.
    if (draw_cached(cr, key, visual_rect(rect).grown(1.0f), [&](cairo_t* pc) { _draw_direct(pc, rect); })) return;
    _draw_direct(cr, rect);
}

// `content_margin` is left out because drawing does not read it. A new field that changes the
// painted result must be added here, or boxes differing only in it would share one picture.
void StyleBox::add_look(RasterKey& key) const {
    key.add(bg_color).add(draw_center).add(border_color);
    key.add(border.left).add(border.top).add(border.right).add(border.bottom);
    key.add(corner_radius.top_left).add(corner_radius.top_right);
    key.add(corner_radius.bottom_right).add(corner_radius.bottom_left);
    key.add(shadow_color).add(shadow_size).add(shadow_offset.x).add(shadow_offset.y);
}

void StyleBox::_draw_direct(cairo_t* cr, const Rect& rect) const {
    const Corners r = fitted_corners(corner_radius, rect.size);
    // Antialiasing, source colour and fill rule are changed below; the matching restore hands the
    // caller's state back.
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);

    if (shadow_size > 0.0f && shadow_color.a > 0.0f) {
        // If no mask can be made, the shadow is skipped and the rest of the box is still drawn.
        if (const Mask* m = shadow_mask(rect.size, r, shadow_size)) {
            set_color(cr, shadow_color);
            // The box sits `pad` pixels inside the mask, so the mask's origin moves up and left by
            // that much.
            const glm::vec2 at = rect.position + shadow_offset - glm::vec2(m->pad);
            cairo_mask_surface(cr, m->surface.get(), at.x, at.y);
        }
    }

    const bool has_border =
        (border.left > 0 || border.top > 0 || border.right > 0 || border.bottom > 0) && border_color.a > 0.0f;
    // Inner edge of the border: inset per side; each corner's inner ellipse loses the adjacent widths.
    const Rect inner{rect.position + glm::vec2(border.left, border.top),
                     glm::max(rect.size - border.total(), glm::vec2(0.0f))};
    const float orad[4] = {r.top_left, r.top_right, r.bottom_right, r.bottom_left};
    // A radius of 8 beside a left border of 2 and a top border of 3 leaves an inner corner of 6 by
    // 5. A border at least as wide as the radius gives 0 on that axis.
    const float irx[4] = {std::max(0.0f, r.top_left - border.left), std::max(0.0f, r.top_right - border.right),
                          std::max(0.0f, r.bottom_right - border.right), std::max(0.0f, r.bottom_left - border.left)};
    const float iry[4] = {std::max(0.0f, r.top_left - border.top), std::max(0.0f, r.top_right - border.top),
                          std::max(0.0f, r.bottom_right - border.bottom),
                          std::max(0.0f, r.bottom_left - border.bottom)};

    if (draw_center && bg_color.a > 0.0f) {
        // With a border the background stops at its inner edge, so a translucent border is not
        // tinted by the fill beneath it.
        if (has_border)
            rounded_rect_path(cr, inner, irx, iry);
        else
            rounded_rect_path(cr, rect, orad, orad);
        set_color(cr, bg_color);
        cairo_fill(cr);
    }
    if (has_border) {
        rounded_rect_path(cr, rect, orad, orad);
        // Under the even-odd rule the inner outline cuts a hole and leaves a ring. If the borders
        // use up the whole box there is no inner outline, and the border colour fills everything.
        if (inner.size.x > 0.0f && inner.size.y > 0.0f) rounded_rect_path(cr, inner, irx, iry);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        set_color(cr, border_color);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

int shadow_masks_built() {
    return g_masks_built;
}

}  // namespace verdantia::engine::ui
