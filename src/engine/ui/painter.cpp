/*
 * Draws shapes and images through a Cairo context that the painter does not own. The shape helpers
 * start a new path, build it, then set colour and stroke or fill, leaving those source and line
 * settings changed on the context. Each helper marks the painter as used before its early returns,
 * so a call that ends up drawing nothing still counts as use.
 */
#include "engine/ui/painter.hpp"

#include <numbers>

#include "engine/core/log.hpp"

namespace verdantia::engine::ui {

// Strokes the path the caller has just built; cairo_stroke also clears it, so nothing carries over
// to the next shape.
void Painter::_stroke(const Color& color, float width) const {
    cairo_set_source_rgba(_cr, color.r, color.g, color.b, color.a);
    cairo_set_line_width(_cr, width);
    cairo_set_line_cap(_cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(_cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(_cr);
}

void Painter::line(glm::vec2 a, glm::vec2 b, const Color& color, float width) const {
    _used = true;
    cairo_new_path(_cr);
    cairo_move_to(_cr, a.x, a.y);
    cairo_line_to(_cr, b.x, b.y);
    _stroke(color, width);
}

void Painter::polyline(std::span<const glm::vec2> points, const Color& color, float width, bool closed) const {
    _used = true;
    // One point makes no segment, and the read of points[0] below needs at least one.
    if (points.size() < 2) return;
    cairo_new_path(_cr);
    cairo_move_to(_cr, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(_cr, points[i].x, points[i].y);
    if (closed) cairo_close_path(_cr);
    _stroke(color, width);
}

void Painter::arc(glm::vec2 centre, float radius, float start, float end, const Color& color, float width) const {
    _used = true;
    if (radius <= 0.0f) return;
    cairo_new_path(_cr);
    // The sweep follows the sign of end - start. cairo_arc raises an end below start by full
    // turns, so going from 0 to -π/2 with it would draw three quarters of a circle instead of the
    // quarter turning back.
    if (end >= start)
        cairo_arc(_cr, centre.x, centre.y, radius, start, end);
    else
        cairo_arc_negative(_cr, centre.x, centre.y, radius, start, end);
    _stroke(color, width);
}

void Painter::circle(glm::vec2 centre, float radius, const Color& color, float width) const {
    _used = true;
    if (radius <= 0.0f) return;
    // Without a new path, cairo_arc would first draw a line from any leftover current point to the
    // start of the circle.
    cairo_new_path(_cr);
    cairo_arc(_cr, centre.x, centre.y, radius, 0.0, 2.0 * std::numbers::pi);
    cairo_close_path(_cr);
    _stroke(color, width);
}

void Painter::dot(glm::vec2 centre, float radius, const Color& color) const {
    _used = true;
    if (radius <= 0.0f) return;
    cairo_new_path(_cr);
    cairo_arc(_cr, centre.x, centre.y, radius, 0.0, 2.0 * std::numbers::pi);
    cairo_set_source_rgba(_cr, color.r, color.g, color.b, color.a);
    cairo_fill(_cr);
}

void Painter::fill_rect(const Rect& rect, const Color& color) const {
    _used = true;
    cairo_new_path(_cr);
    cairo_rectangle(_cr, rect.position.x, rect.position.y, rect.size.x, rect.size.y);
    cairo_set_source_rgba(_cr, color.r, color.g, color.b, color.a);
    cairo_fill(_cr);
}

void Painter::fill_rounded_rect(const Rect& rect, float radius, const Color& color) const {
    _used = true;
    cairo_new_path(_cr);
    rounded_rect_path(_cr, rect, Corners::all(radius));
    cairo_set_source_rgba(_cr, color.r, color.g, color.b, color.a);
    cairo_fill(_cr);
}

void Painter::stroke_rect(const Rect& rect, const Color& color, float width) const {
    _used = true;
    cairo_new_path(_cr);
    cairo_rectangle(_cr, rect.position.x, rect.position.y, rect.size.x, rect.size.y);
    cairo_set_source_rgba(_cr, color.r, color.g, color.b, color.a);
    cairo_set_line_width(_cr, width);
    // Mitred joins keep the corners square, unlike the round joins of _stroke. The line is centred
    // on the edge, so half of the width falls outside the rectangle.
    cairo_set_line_join(_cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(_cr);
}

void Painter::image(const Image& img, const Rect& dest) const {
    _used = true;
    if (img.empty() || dest.size.x <= 0.0f || dest.size.y <= 0.0f) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        log_error("[UI] cairo_image_surface_create ({}x{}): {}", img.width, img.height,
                  cairo_status_to_string(cairo_surface_status(s)));
        // Cairo returns an error surface rather than null, so it is checked by status and still
        // released here.
        cairo_surface_destroy(s);
        return;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.height; ++y) {
        // Rows are found by stride, which Cairo chooses and which may exceed width * 4.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.pixel(x, y);
            const uint32_t a = p[3];
            // Cairo's ARGB32 wants colour premultiplied by alpha; adding 127 rounds to nearest.
            // Channel 200 at alpha 128 gives 25727 / 255 = 100, and alpha 255 leaves a channel
            // unchanged.
            auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
            // Packed as a native 32-bit word with alpha in the top byte, as Cairo defines the
            // format, so no byte order handling is needed.
            row[x] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
        }
    }
    // Tells Cairo that the pixels were written behind its back; the flush above is the matching
    // step before direct access.
    cairo_surface_mark_dirty(s);
    cairo_save(_cr);
    // Translating before scaling keeps the destination offset in unscaled pixels. A 16-pixel image
    // into a width of 32 then scales by 2.
    cairo_translate(_cr, dest.position.x, dest.position.y);
    cairo_scale(_cr, dest.size.x / img.width, dest.size.y / img.height);
    cairo_set_source_surface(_cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(_cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(_cr);
    cairo_restore(_cr);
    cairo_surface_destroy(s);
}

}  // namespace verdantia::engine::ui
