#pragma once
// `Painter`: what a control draws with. A thin layer over a Cairo context whose user space is the
// control's own: origin at its top-left corner, in pixels, with the control's scale and rotation
// already applied. Strokes are anti-aliased with round caps and joins. `cr()` gives the Cairo context
// itself for anything the helpers do not cover; leave its state as found (cairo_save/cairo_restore).
// A painter notes whether it was used at all, so the root knows which controls left the image untouched.

#include <cairo.h>

#include <glm/vec2.hpp>
#include <span>

#include "engine/image/image.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/rect.hpp"
#include "engine/ui/style_box.hpp"
#include "engine/ui/text_layout.hpp"

namespace verdantia::engine::ui {

class Painter {
public:
    /// Observing: `cr` belongs to the caller and outlives the painter.
    explicit Painter(cairo_t* cr) : _cr(cr) {}

    [[nodiscard]] cairo_t* cr() const {
        _used = true;
        return _cr;
    }
    /// Whether anything was drawn, or could have been: a helper was called or `cr()` was taken.
    [[nodiscard]] bool used() const { return _used; }

    void line(glm::vec2 a, glm::vec2 b, const Color& color, float width) const;
    /// Strokes through `points` in order; `closed` joins the last point back to the first.
    void polyline(std::span<const glm::vec2> points, const Color& color, float width, bool closed = false) const;
    /// Arc outline; angles in radians from +x towards +y (clockwise on the screen), from `start` to `end`.
    void arc(glm::vec2 centre, float radius, float start, float end, const Color& color, float width) const;
    void circle(glm::vec2 centre, float radius, const Color& color, float width) const;
    /// Filled disc.
    void dot(glm::vec2 centre, float radius, const Color& color) const;
    void fill_rect(const Rect& rect, const Color& color) const;
    void fill_rounded_rect(const Rect& rect, float radius, const Color& color) const;
    void stroke_rect(const Rect& rect, const Color& color, float width) const;
    void style_box(const StyleBox& style, const Rect& rect) const { style.draw(cr(), rect); }
    void text(const TextLayout& layout, glm::vec2 top_left, const Color& color) const {
        layout.draw(cr(), top_left, color);
    }
    /// Draws `image` (straight RGBA) scaled into `dest`. Converts on every call: meant for small icons.
    void image(const Image& image, const Rect& dest) const;

private:
    void _stroke(const Color& color, float width) const;
    cairo_t* _cr;
    mutable bool _used = false;
};

}  // namespace verdantia::engine::ui
