/*
 * Turns a family list, weight and style into Pango descriptions, and keeps one Pango context per
 * thread for measuring and drawing text. Looking up the resolved family goes through that same
 * context, so its answer matches what is drawn.
 */
#include "engine/ui/font.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>

#include "engine/core/log.hpp"

namespace verdantia::engine::ui {
namespace {

// Fontconfig names the generic sans family "sans-serif"; Pango accepts "sans-serif" and "sans" alike.
std::string normalised_list(std::string families) {
    // A list of nothing but separators, such as " , ", names no family and counts as empty.
    if (families.find_first_not_of(" \t,") == std::string::npos) return "sans-serif";
    return families;
}

struct ContextDeleter {
    void operator()(PangoContext* c) const { g_object_unref(c); }
};

}  // namespace

Font::Font(std::string families, FontWeight weight, FontStyle style)
    : _families(normalised_list(std::move(families))), _weight(weight), _style(style) {}

PangoFontDescription* Font::make_description(float pixel_size) const {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, _families.c_str());
    pango_font_description_set_weight(d, static_cast<PangoWeight>(static_cast<int>(_weight)));
    pango_font_description_set_style(d, _style == FontStyle::Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Pango counts in 1/1024 of a unit, so 16 pixels become 16384; an absolute size is not scaled
    // by the font map's resolution.
    pango_font_description_set_absolute_size(d, static_cast<double>(pixel_size) * PANGO_SCALE);
    return d;
}

std::string Font::resolved_family() const {
    // Ask Pango, which applies the same fallback rules that drawing uses.
    PangoFontDescription* d = make_description(16.0f);
    PangoFont* font =
        pango_font_map_load_font(pango_context_get_font_map(shared_text_context()), shared_text_context(), d);
    pango_font_description_free(d);
    if (!font) {
        log_error("[UI] no font found for the family list \"{}\"", _families);
        return {};
    }
    PangoFontDescription* got = pango_font_describe(font);
    // The name belongs to the description, so it is copied into the string before the description
    // is freed.
    std::string family = pango_font_description_get_family(got) ? pango_font_description_get_family(got) : "";
    pango_font_description_free(got);
    g_object_unref(font);
    return family;
}

PangoContext* shared_text_context() {
    // Built on the thread's first call and released when the thread ends; Pango's default cairo
    // font map is also per thread, so the context must not be passed to another.
    thread_local std::unique_ptr<PangoContext, ContextDeleter> context = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* ctx = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
        // The context takes its own copy of the options, which is why they can be destroyed right
        // after.
        pango_cairo_context_set_font_options(ctx, options);
        cairo_font_options_destroy(options);
        // Pango otherwise rounds glyph positions to whole units, which would undo the unhinted
        // metrics set above.
        pango_context_set_round_glyph_positions(ctx, FALSE);
        return std::unique_ptr<PangoContext, ContextDeleter>(ctx);
    }();
    return context.get();
}

}  // namespace verdantia::engine::ui
