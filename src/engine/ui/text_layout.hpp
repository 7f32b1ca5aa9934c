#pragma once
// `TextLayout`: one piece of text shaped by Pango, kept between frames. Shaping runs only when the
// text, the font, the size or the alignment changed, so drawing a label again costs only the glyph
// blits. Lines break only where the text has a line break.

#include <cairo.h>
#include <pango/pango.h>

#include <glm/vec2.hpp>
#include <string>
#include <string_view>

#include "engine/ui/color.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/rect.hpp"

namespace verdantia::engine::ui {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

class TextLayout {
public:
    TextLayout() = default;
    ~TextLayout();
    TextLayout(TextLayout&& o) noexcept;
    TextLayout& operator=(TextLayout&& o) noexcept;
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    /// Each setter marks the layout for shaping only when the value differs.
    void set_text(std::string_view text);
    void set_font(const Font& font);
    /// Em size in pixels, > 0.
    void set_pixel_size(float px);
    /// Alignment of the lines of a multi-line text against each other.
    void set_alignment(HAlign align);

    [[nodiscard]] const std::string& text() const { return _text; }
    [[nodiscard]] const Font& font() const { return _font; }
    [[nodiscard]] float pixel_size() const { return _pixel_size; }

    /// Logical size in pixels: the advance width of the longest line and the height of all lines.
    /// Zero width (but one line of height) for an empty text.
    [[nodiscard]] glm::vec2 size() const;
    /// Where ink falls, relative to the layout's top-left corner; may reach outside `size()`.
    [[nodiscard]] Rect ink_rect() const;
    /// Distance from the top to the first line's baseline, in pixels.
    [[nodiscard]] float baseline() const;

    /// Draws with the top-left corner of the logical box at `top_left` in `cr`'s user space. Where that
    /// space is a whole-pixel translation of the target, the text comes from the raster cache.
    void draw(cairo_t* cr, glm::vec2 top_left, const Color& color) const;

    /// How many times this layout was shaped; for tests of the cache.
    [[nodiscard]] int shape_count() const { return _shape_count; }

private:
    void _ensure() const;
    // Shows the shaped text straight onto `cr`; sets `cr`'s source and current point.
    void _show(cairo_t* cr, glm::vec2 top_left, const Color& color) const;

    std::string _text;
    Font _font;
    float _pixel_size = 16.0f;
    HAlign _align = HAlign::Left;
    mutable PangoLayout* _layout = nullptr;  // owned; made on first use
    mutable bool _dirty = true;
    mutable glm::vec2 _size{0.0f};
    mutable Rect _ink;
    mutable float _baseline = 0.0f;
    mutable int _shape_count = 0;
};

}  // namespace verdantia::engine::ui
