/*
 * Shapes text with Pango on demand and paints it through the raster cache. Setters only record a
 * real change and mark the layout dirty; the measuring calls and `draw` run `_ensure`, which
 * reshapes once and stores the size, ink rectangle and baseline. Several setters in a row
 * therefore cost a single shaping. `draw` keys the picture by all its inputs and falls back to
 * `_show` on the target itself when the cache declines.
 */
#include "engine/ui/text_layout.hpp"

#include <pango/pangocairo.h>

#include <utility>

#include "engine/ui/raster_cache.hpp"

namespace verdantia::engine::ui {
namespace {

// Pixels around the ink rectangle that a cached text keeps: Pango measures ink from unhinted outlines,
// while the glyphs are drawn with slight hinting and anti-aliased into the neighbouring pixels.
constexpr float INK_SLACK = 2.0f;

}  // namespace

TextLayout::~TextLayout() {
    if (_layout) g_object_unref(_layout);
}

// Takes over the Pango layout and its measurements, so the text need not be shaped again.
TextLayout::TextLayout(TextLayout&& o) noexcept
    : _text(std::move(o._text)),
      _font(std::move(o._font)),
      _pixel_size(o._pixel_size),
      _align(o._align),
      _layout(std::exchange(o._layout, nullptr)),
      _dirty(o._dirty),
      _size(o._size),
      _ink(o._ink),
      _baseline(o._baseline),
      _shape_count(o._shape_count) {
    // The source no longer has a layout, so marking it dirty makes its next use build a new one.
    o._dirty = true;
}

TextLayout& TextLayout::operator=(TextLayout&& o) noexcept {
    // Without this check, moving an object onto itself would release its own layout.
    if (this != &o) {
        if (_layout) g_object_unref(_layout);
        _text = std::move(o._text);
        _font = std::move(o._font);
        _pixel_size = o._pixel_size;
        _align = o._align;
        _layout = std::exchange(o._layout, nullptr);
        _dirty = o._dirty;
        _size = o._size;
        _ink = o._ink;
        _baseline = o._baseline;
        _shape_count = o._shape_count;
        o._dirty = true;
    }
    return *this;
}

void TextLayout::set_text(std::string_view text) {
    if (_text == text) return;
    _text = std::string(text);
    _dirty = true;
}

void TextLayout::set_font(const Font& font) {
    if (_font == font) return;
    _font = font;
    _dirty = true;
}

void TextLayout::set_pixel_size(float px) {
    // Written as a negation so that NaN is rejected along with zero and negative sizes.
    if (!(px > 0.0f) || _pixel_size == px) return;
    _pixel_size = px;
    _dirty = true;
}

void TextLayout::set_alignment(HAlign align) {
    if (_align == align) return;
    _align = align;
    _dirty = true;
}

// Must run before `_layout` or a stored measurement is read. It is const because the results are a
// cache of the text and font settings.
void TextLayout::_ensure() const {
    if (!_dirty) return;
    if (!_layout) _layout = pango_layout_new(shared_text_context());
    PangoFontDescription* desc = _font.make_description(_pixel_size);
    pango_layout_set_font_description(_layout, desc);
    // Pango keeps its own copy of the description, so this one can be freed at once.
    pango_font_description_free(desc);
    pango_layout_set_text(_layout, _text.c_str(), static_cast<int>(_text.size()));
    // No width is set here, so lines break only where the text has breaks, and alignment places
    // shorter lines against the longest.
    pango_layout_set_alignment(_layout, _align == HAlign::Left     ? PANGO_ALIGN_LEFT
                                        : _align == HAlign::Center ? PANGO_ALIGN_CENTER
                                                                   : PANGO_ALIGN_RIGHT);
    PangoRectangle ink, logical;
    pango_layout_get_extents(_layout, &ink, &logical);
    // Pango reports extents in units of 1/1024 pixel, so 2048 units become 2 pixels.
    const float s = 1.0f / PANGO_SCALE;
    // Logical extents may start left of 0 for centred multi-line text; measure from the layout origin.
    _size =
        glm::vec2(static_cast<float>(logical.x + logical.width), static_cast<float>(logical.y + logical.height)) * s;
    _ink = Rect{glm::vec2(static_cast<float>(ink.x), static_cast<float>(ink.y)) * s,
                glm::vec2(static_cast<float>(ink.width), static_cast<float>(ink.height)) * s};
    _baseline = static_cast<float>(pango_layout_get_baseline(_layout)) * s;
    _dirty = false;
    ++_shape_count;
}

glm::vec2 TextLayout::size() const {
    _ensure();
    return _size;
}

Rect TextLayout::ink_rect() const {
    _ensure();
    return _ink;
}

float TextLayout::baseline() const {
    _ensure();
    return _baseline;
}

void TextLayout::draw(cairo_t* cr, glm::vec2 top_left, const Color& color) const {
    // Empty or fully transparent text returns before any shaping or cache lookup.
    if (_text.empty() || color.a <= 0.0f) return;
    _ensure();
    // Pango walks runs and glyphs and Cairo composites glyph by glyph; the finished text is one blit.
    RasterKey key("TextLayout");
    // Text, font, size, alignment, colour and position all affect the pixels, so each is in the
    // key; a new setting that changes the drawing belongs here too.
    key.add(std::string_view(_text)).add(std::string_view(_font.families()));
    key.add(static_cast<int>(_font.weight())).add(static_cast<int>(_font.style()));
    key.add(_pixel_size).add(static_cast<int>(_align)).add(color).add(top_left.x).add(top_left.y);
    // The measured ink is relative to the layout's origin, so it is shifted to the drawing
    // position to bound the cached picture.
    const Rect ink{_ink.position + top_left, _ink.size};
    if (draw_cached(cr, key, ink.grown(INK_SLACK), [&](cairo_t* pc) { _show(pc, top_left, color); })) return;
    _show(cr, top_left, color);
}

// Uses `_layout` as it stands, so the caller must have run `_ensure` first, as `draw` does.
void TextLayout::_show(cairo_t* cr, glm::vec2 top_left, const Color& color) const {
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    // Pango draws with the layout's top-left corner at the current point, not its baseline.
    cairo_move_to(cr, top_left.x, top_left.y);
    pango_cairo_show_layout(cr, _layout);
}

}  // namespace verdantia::engine::ui
