/*
 * Builds the built-in look on first use and keeps it in one function-local static that both public
 * functions go through. Setting a theme assigns into that same object, so a reference obtained
 * earlier from `default_theme` reads the new values afterwards.
 */
#include "engine/ui/theme.hpp"

namespace verdantia::engine::ui {
namespace {

// The two margins fill the four sides in turn: 12 and 6 become {12, 6, 12, 6}. Border width and
// corner radius are the same on all sides.
StyleBox box(const Color& bg, const Color& border, float border_width, float radius, float margin_h, float margin_v) {
    StyleBox s;
    s.bg_color = bg;
    s.border_color = border;
    s.set_border_width_all(border_width);
    s.set_corner_radius_all(radius);
    s.content_margin = {margin_h, margin_v, margin_h, margin_v};
    return s;
}

// Fields not assigned here keep the initialisers in `Theme`, such as the font size of 16.
Theme make_builtin() {
    Theme t;
    t.panel = box({0.97f, 0.98f, 0.975f, 0.92f}, {1, 1, 1, 1}, 1, 8, 8, 8);
    t.button_normal = box({0.96f, 0.97f, 0.965f, 1.0f}, {0.72f, 0.77f, 0.76f, 1.0f}, 1, 6, 12, 6);
    t.button_hover = box({1.0f, 1.0f, 1.0f, 1.0f}, {0.55f, 0.66f, 0.66f, 1.0f}, 1, 6, 12, 6);
    t.button_pressed = box({0.86f, 0.91f, 0.92f, 1.0f}, {0.45f, 0.60f, 0.64f, 1.0f}, 1, 6, 12, 6);
    t.button_disabled = box({0.94f, 0.95f, 0.945f, 0.6f}, {0.80f, 0.83f, 0.82f, 0.6f}, 1, 6, 12, 6);
    t.button_focus = box({0, 0, 0, 0}, {0.24f, 0.56f, 0.68f, 0.9f}, 2, 6, 12, 6);
    // The focus style is laid over the state style, so just its border may paint.
    t.button_focus.draw_center = false;
    t.slider_track = box({0.18f, 0.24f, 0.22f, 0.12f}, {0, 0, 0, 0}, 0, 3, 0, 3);
    t.slider_fill = box({0.35f, 0.7f, 0.85f, 0.85f}, {0, 0, 0, 0}, 0, 3, 0, 3);
    t.progress_background = box({0.18f, 0.24f, 0.22f, 0.08f}, {0, 0, 0, 0}, 0, 4, 0, 4);
    t.progress_fill = box({0.35f, 0.7f, 0.85f, 0.85f}, {0, 0, 0, 0}, 0, 4, 0, 4);
    t.tooltip_panel = box({1.0f, 1.0f, 1.0f, 0.94f}, {1, 1, 1, 1}, 1, 8, 10, 5);
    t.tooltip_panel.shadow_color = {0.12f, 0.18f, 0.16f, 0.10f};
    t.tooltip_panel.shadow_size = 8;
    t.tooltip_panel.shadow_offset = {0, 2};
    return t;
}

Theme& current() {
    static Theme theme = make_builtin();
    return theme;
}

}  // namespace

const Theme& default_theme() {
    return current();
}
void set_default_theme(Theme theme) {
    current() = std::move(theme);
}

}  // namespace verdantia::engine::ui
