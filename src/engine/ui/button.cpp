/*
 * Reduces pointer, key and setter input to one of four draw states, then measures and paints text
 * and picture in the style for that state. Pointer events set the held flags, draw_state() derives
 * the state from them, and _draw(), _look() and _current_font_color() all ask it, so they agree. A
 * release inside the button or an accepted key ends in _activate(), which emits the signals.
 * Setters that can change the minimum size queue a layout as well as a redraw.
 */
#include "engine/ui/button.hpp"

#include <SDL2/SDL_keycode.h>

#include <cmath>
#include <typeinfo>

#include "engine/ui/painter.hpp"
#include "engine/ui/theme.hpp"

namespace verdantia::engine::ui {
namespace {

// The value, 0 for Normal to 3 for Disabled, is the slot in the four-element _style and
// _font_color arrays, so a new state needs both enlarged.
int index(ButtonState s) {
    return static_cast<int>(s);
}

}  // namespace

Button::Button(std::string text) : _icon_sep(default_theme().button_icon_separation) {
    const Theme& t = default_theme();
    _style[index(ButtonState::Normal)] = t.button_normal;
    _style[index(ButtonState::Hover)] = t.button_hover;
    _style[index(ButtonState::Pressed)] = t.button_pressed;
    _style[index(ButtonState::Disabled)] = t.button_disabled;
    _focus_style = t.button_focus;
    for (int i = 0; i < 4; ++i) _font_color[i] = t.font_color;
    _font_color[index(ButtonState::Disabled)] = t.font_disabled_color;
    _layout.set_font(t.font);
    _layout.set_pixel_size(t.font_size);
    _layout.set_text(text);
    set_focus_mode(FocusMode::All);
}

void Button::set_text(std::string_view text) {
    if (text == _layout.text()) return;
    _layout.set_text(text);
    queue_layout();
    queue_redraw();
}

void Button::set_font(const Font& font) {
    _layout.set_font(font);
    queue_layout();
    queue_redraw();
}

void Button::set_font_size(float px) {
    _layout.set_pixel_size(px);
    queue_layout();
    queue_redraw();
}

void Button::set_font_color(ButtonState state, const Color& c) {
    _font_color[index(state)] = c;
    queue_redraw();
}

void Button::set_text_alignment(HAlign a) {
    _align = a;
    queue_redraw();
}

void Button::set_icon(Image icon, glm::vec2 size) {
    // An empty picture is stored as none, so the measuring and drawing code only has to test the
    // optional.
    if (icon.empty())
        _icon_image.reset();
    else
        _icon_image = std::move(icon);
    _icon_size = size;
    queue_layout();
    queue_redraw();
}

void Button::set_style(ButtonState state, const StyleBox& style) {
    _style[index(state)] = style;
    // A style for a state not shown now still matters to layout, because _get_minimum_size() takes
    // the largest of all four.
    queue_layout();
    queue_redraw();
}

void Button::set_focus_style(const StyleBox& style) {
    _focus_style = style;
    queue_redraw();
}

void Button::set_flat(bool flat) {
    _flat = flat;
    queue_redraw();
}

void Button::set_disabled(bool disabled) {
    if (_disabled == disabled) return;
    _disabled = disabled;
    if (disabled) {
        // Dropping the hold makes the later release of that pointer count as not held, so a button
        // disabled in mid-press does not activate.
        _held = false;
        _held_pointer = -1;
    }
    queue_redraw();
}

void Button::set_pressed(bool p) {
    if (_pressed == p) return;
    _pressed = p;
    queue_redraw();
    // Emitted last, so a handler that reads is_pressed() sees the new value.
    toggled.emit(p);
}

void Button::set_pressed_no_signal(bool p) {
    if (_pressed == p) return;
    _pressed = p;
    queue_redraw();
}

// The first match wins. A toggled-on button stays Pressed when the holding pointer slides off it,
// while a plain one falls back to Hover or Normal.
ButtonState Button::draw_state() const {
    if (_disabled) return ButtonState::Disabled;
    if (_held && _held_inside) return ButtonState::Pressed;
    if (_toggle_mode && _pressed) return ButtonState::Pressed;
    if (is_hovered()) return ButtonState::Hover;
    return ButtonState::Normal;
}

const Color& Button::_current_font_color() const {
    return _font_color[index(draw_state())];
}

glm::vec2 Button::_icon_draw_size() const {
    if (!_icon_image) return glm::vec2(0.0f);
    // Both sides must be positive: a size of {16, 0} falls back to the picture's own width and
    // height.
    if (_icon_size.x > 0.0f && _icon_size.y > 0.0f) return _icon_size;
    return {static_cast<float>(_icon_image->width), static_cast<float>(_icon_image->height)};
}

glm::vec2 Button::_content_size() const {
    // Text is rounded up to whole pixels: 40.3 by 15.2 counts as 41 by 16. With a 16 by 16 picture
    // and a separation of 4 the result is 61 by 16; without text the separation is left out.
    glm::vec2 s = _layout.text().empty() ? glm::vec2(0.0f) : glm::ceil(_layout.size());
    const glm::vec2 icon = _icon_draw_size();
    if (icon.x > 0.0f) {
        s.x += icon.x + (s.x > 0.0f ? _icon_sep : 0.0f);
        s.y = std::max(s.y, icon.y);
    }
    return s;
}

// Taking the maximum over all states keeps the layout still when the button is hovered or pressed.
// _content_size() is virtual, so a subclass's extra room is counted here.
glm::vec2 Button::_get_minimum_size() const {
    glm::vec2 style_min(0.0f);
    for (const StyleBox& s : _style) style_min = glm::max(style_min, s.minimum_size());
    return _content_size() + style_min;
}

// Joins the reach of every state's style and the focus style to the button's own rectangle, so the
// result does not depend on the current state or focus.
Rect Button::_visual_rect() const {
    const Rect r{glm::vec2(0.0f), size()};
    Rect v = r;
    auto merge = [&v](const Rect& o) {
        const glm::vec2 lo = glm::min(v.position, o.position), hi = glm::max(v.end(), o.end());
        v = {lo, hi - lo};
    };
    if (!_flat)
        for (const StyleBox& s : _style) merge(s.visual_rect(r));
    if (_focus_style) merge(_focus_style->visual_rect(r));
    return v;
}

void Button::_draw(Painter& painter) {
    const Rect r{glm::vec2(0.0f), size()};
    const ButtonState st = draw_state();
    if (!_flat) painter.style_box(_style[index(st)], r);
    // Margins apply to a flat button too, so its content sits where the style would have put it.
    const Sides m = _style[index(st)].margins();
    const Rect content{glm::vec2(m.left, m.top), glm::max(glm::vec2(0.0f), size() - m.total())};
    _draw_content(painter, content);
    if (has_focus() && _focus_style) painter.style_box(*_focus_style, r);
}

// Adds the values that decide the picture _draw() makes. Anything new that affects drawing must be
// added as well, or buttons that look different would give equal keys.
bool Button::_look(RasterKey& key) const {
    // Subclasses draw more than this knows of; a picture is not keyed; a text of several lines has an
    // alignment of its own.
    if (typeid(*this) != typeid(Button) || _icon_image || _layout.text().find('\n') != std::string::npos) return false;
    const ButtonState st = draw_state();
    key.add(static_cast<int>(st)).add(_flat);
    if (!_flat) _style[index(st)].add_look(key);
    const Sides m = _style[index(st)].margins();
    key.add(m.left).add(m.top).add(m.right).add(m.bottom);
    const Font& font = _layout.font();
    key.add(_layout.text())
        .add(font.families())
        .add(static_cast<int>(font.weight()))
        .add(static_cast<int>(font.style()));
    key.add(_layout.pixel_size()).add(static_cast<int>(_align)).add(_current_font_color());
    // The same test as in _draw(); the flag is added even when false.
    const bool ring = has_focus() && _focus_style;
    key.add(ring);
    if (ring) _focus_style->add_look(key);
    return true;
}

void Button::_draw_content(Painter& painter, const Rect& content) {
    const glm::vec2 need = Button::_content_size();  // text and image only, whatever a subclass adds
    float x = content.position.x;
    // With 100 pixels of room and a need of 61 the content starts at round(19.5) = 20. If the need
    // exceeds the room the offset is negative and the content overhangs both sides.
    if (_align == HAlign::Center) x += std::round((content.size.x - need.x) * 0.5f);
    if (_align == HAlign::Right) x += content.size.x - need.x;
    const float cy = content.position.y + content.size.y * 0.5f;
    const glm::vec2 icon = _icon_draw_size();
    if (icon.x > 0.0f) {
        painter.image(*_icon_image, Rect{{x, std::round(cy - icon.y * 0.5f)}, icon});
        x += icon.x + _icon_sep;
    }
    if (!_layout.text().empty())
        painter.text(_layout, {x, std::round(cy - _layout.size().y * 0.5f)}, _current_font_color());
}

void Button::_activate() {
    if (_toggle_mode) {
        // The flip comes before both signals, and toggled before pressed, so handlers of either
        // read the new state.
        _pressed = !_pressed;
        queue_redraw();
        toggled.emit(_pressed);
    }
    pressed.emit();
}

bool Button::_pointer_event(const PointerEvent& e) {
    const bool primary = e.touch || e.button == MouseButton::Left;
    switch (e.action) {
        case PointerAction::Down:
            // One pointer holds the button at a time; a second finger going down meanwhile is
            // refused.
            if (!primary || _disabled || _held) return false;
            _held = true;
            _held_inside = true;
            _held_pointer = e.pointer;
            queue_redraw();
            button_down.emit();
            return true;
        case PointerAction::Move:
            if (!_held || e.pointer != _held_pointer) return false;
            if (_held_inside != e.inside) {
                _held_inside = e.inside;
                queue_redraw();
            }
            return true;
        case PointerAction::Up: {
            // Another pointer, or a secondary mouse button of the holding one, does not end the
            // hold.
            if (!_held || e.pointer != _held_pointer || !primary) return false;
            _held = false;
            _held_pointer = -1;
            queue_redraw();
            // The token is taken before the signal because afterwards this object may be gone;
            // life is therefore tested first, before _disabled is read.
            const std::weak_ptr<void> life = life_token();
            button_up.emit();
            // A handler of button_up may have freed or disabled the button.
            if (!life.expired() && e.inside && !_disabled) _activate();
            return true;
        }
        case PointerAction::Wheel:
            return false;
    }
    return false;
}

// Ends the hold with button_up to match the earlier button_down, but never activates.
void Button::_pointer_cancelled() {
    if (!_held) return;
    _held = false;
    _held_pointer = -1;
    queue_redraw();
    button_up.emit();
}

bool Button::_key_event(const InputEvent& e) {
    // Refusing repeats makes a key held down press the button once.
    if (_disabled || e.repeat) return false;
    if (e.key != SDLK_SPACE && e.key != SDLK_RETURN && e.key != SDLK_KP_ENTER) return false;
    if (e.pressed) _activate();
    // The key's release is reported as handled too, though only the press activates.
    return true;
}

}  // namespace verdantia::engine::ui
