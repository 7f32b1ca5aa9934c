/*
 * Builds a check box on the toggle button by overriding only the measuring and the drawing of the
 * content. Input, toggling and signals stay with Button, and is_pressed() is the checked state.
 * Both overrides reserve the box and its separation on the left, then call the Button version for
 * picture and text, so the two must use the same widths.
 */
#include "engine/ui/check_box.hpp"

#include <cmath>

#include "engine/ui/painter.hpp"
#include "engine/ui/theme.hpp"

namespace verdantia::engine::ui {

CheckBox::CheckBox(std::string text, bool checked)
    : Button(std::move(text)),
      _box_size(default_theme().check_size),
      _box_sep(default_theme().check_separation),
      _box(default_theme().check_box_color),
      _border(default_theme().check_border_color),
      _on(default_theme().check_on_color),
      _mark(default_theme().check_mark_color) {
    set_toggle_mode(true);
    // The starting state is set without emitting toggled.
    set_pressed_no_signal(checked);
    StyleBox none;
    none.draw_center = false;
    none.border_color = Color(0.0f);
    none.set_content_margin_all(2.0f);
    for (ButtonState s : {ButtonState::Normal, ButtonState::Hover, ButtonState::Pressed, ButtonState::Disabled})
        set_style(s, none);
    set_text_alignment(HAlign::Left);
}

void CheckBox::set_box_colors(const Color& box, const Color& border, const Color& on, const Color& mark) {
    _box = box;
    _border = border;
    _on = on;
    _mark = mark;
    queue_redraw();
}

void CheckBox::set_box_size(float px) {
    _box_size = px;
    queue_layout();
    queue_redraw();
}

glm::vec2 CheckBox::_content_size() const {
    const glm::vec2 rest = Button::_content_size();
    // The separation counts only when something follows: a box of 18 and separation of 6 with text
    // 50 wide need 74, the box alone 18.
    return {_box_size + (rest.x > 0.0f ? _box_sep + rest.x : 0.0f), std::max(_box_size, rest.y)};
}

void CheckBox::_draw_content(Painter& painter, const Rect& content) {
    const float cy = content.position.y + content.size.y * 0.5f;
    const Rect box{{content.position.x, std::round(cy - _box_size * 0.5f)}, glm::vec2(_box_size)};
    const float radius = std::round(_box_size * 0.25f);
    const Color dim = is_disabled() ? Color(1, 1, 1, 0.5f) : Color(1.0f);
    if (is_pressed()) {
        painter.fill_rounded_rect(box, radius, _on * dim);
        // A tick: short stroke down to the bottom third, long stroke up to the right.
        const glm::vec2 o = box.position;
        // The points are fractions of the box side, so the tick scales with it: at 20 the corner
        // lies at (8.6, 13.8) and the stroke is 2.4 wide, never below 1.5.
        const float s = _box_size;
        const glm::vec2 pts[3] = {o + glm::vec2(0.26f, 0.52f) * s, o + glm::vec2(0.43f, 0.69f) * s,
                                  o + glm::vec2(0.75f, 0.33f) * s};
        painter.polyline(pts, _mark * dim, std::max(1.5f, s * 0.12f));
    } else {
        painter.fill_rounded_rect(box, radius, _box * dim);
        cairo_t* cr = painter.cr();
        cairo_new_path(cr);
        // The path is drawn in by half a pixel so that the one-pixel stroke stays inside the box.
        rounded_rect_path(cr, box.grown(-0.5f), Corners::all(radius - 0.5f));
        const Color b = is_hovered() ? scaled_alpha(_border, 1.25f) : _border;
        cairo_set_source_rgba(cr, b.r, b.g, b.b, b.a * dim.a);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
    }
    Rect rest = content;
    rest.position.x += _box_size + _box_sep;
    rest.size.x = std::max(0.0f, rest.size.x - _box_size - _box_sep);
    Button::_draw_content(painter, rest);
}

}  // namespace verdantia::engine::ui
