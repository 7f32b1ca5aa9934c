#pragma once
// `Font`: a system font chosen by a list of family names, as written ("Georgia, Noto Serif, serif").
// Pango with fontconfig takes the first family of the list that is installed, glyph by glyph, so a
// missing family falls through to the next. A font carries no size: the element that shows text sets
// its text size in pixels.
//
// Rendering: greyscale anti-aliasing, slight hinting of outlines, unhinted metrics and fractional
// (sub-pixel) glyph positions, so text keeps its shape and spacing at every interface scale. Glyphs
// are rasterised from their outlines at the size they appear on screen, which is what oversampling a
// glyph cache tries to approach.

#include <pango/pango.h>

#include <string>

namespace verdantia::engine::ui {

enum class FontWeight { Light = 300, Normal = 400, Medium = 500, Bold = 700 };
enum class FontStyle { Normal, Italic };

class Font {
public:
    /// `families`: comma-separated family names, tried in order; generic names ("serif", "sans-serif",
    /// "monospace") end the list. An empty list means "sans-serif".
    explicit Font(std::string families = "sans-serif", FontWeight weight = FontWeight::Normal,
                  FontStyle style = FontStyle::Normal);

    [[nodiscard]] const std::string& families() const { return _families; }
    [[nodiscard]] FontWeight weight() const { return _weight; }
    [[nodiscard]] FontStyle style() const { return _style; }
    void set_weight(FontWeight w) { _weight = w; }
    void set_style(FontStyle s) { _style = s; }

    /// The family that fontconfig picks for this list on this machine, e.g. "Noto Serif". Empty if
    /// fontconfig has no font at all.
    [[nodiscard]] std::string resolved_family() const;

    /// A new Pango description of this font at `pixel_size` (em size in pixels). The caller frees it
    /// with pango_font_description_free.
    [[nodiscard]] PangoFontDescription* make_description(float pixel_size) const;

    friend bool operator==(const Font&, const Font&) = default;

private:
    std::string _families;
    FontWeight _weight;
    FontStyle _style;
};

/// The Pango context that every text layout of this thread is made in, with the rendering options
/// above. Owned by the thread; never freed by the caller.
[[nodiscard]] PangoContext* shared_text_context();

}  // namespace verdantia::engine::ui
