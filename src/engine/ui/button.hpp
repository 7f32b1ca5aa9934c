#pragma once
// `Button`: a pressable control with a text, an optional small image before it, and one style per
// state. It takes the pointer (`Stop`). A press counts when the pointer goes down on the button and
// comes up over it; `button_down` and `button_up` report the pointer itself, for press feedback.
// In toggle mode each press flips `is_pressed()` and emits `toggled`. A focused button (focus mode
// `Click` or `All`) is also pressed by Space or Enter. Children (an icon view, say) lie inside it as in
// any control and are drawn over its style.

#include <optional>
#include <string>

#include "engine/image/image.hpp"
#include "engine/ui/control.hpp"
#include "engine/ui/text_layout.hpp"

namespace verdantia::engine::ui {

enum class ButtonState { Normal, Hover, Pressed, Disabled };

class Button : public Control {
public:
    explicit Button(std::string text = {});

    void set_text(std::string_view text);
    [[nodiscard]] const std::string& text() const { return _layout.text(); }
    void set_font(const Font& font);
    void set_font_size(float px);
    /// Text colour in `state`.
    void set_font_color(ButtonState state, const Color& c);
    [[nodiscard]] const Color& font_color(ButtonState state) const { return _font_color[static_cast<int>(state)]; }
    void set_text_alignment(HAlign a);
    /// A small picture before the text, drawn at `size` (its own size when zero).
    void set_icon(Image icon, glm::vec2 size = glm::vec2(0.0f));

    void set_style(ButtonState state, const StyleBox& style);
    [[nodiscard]] const StyleBox& style(ButtonState state) const { return _style[static_cast<int>(state)]; }
    /// Drawn over the state style while the button has focus.
    void set_focus_style(const StyleBox& style);
    /// A flat button draws no styles, only its content.
    void set_flat(bool flat);
    [[nodiscard]] bool is_flat() const { return _flat; }

    /// A disabled button ignores presses (but still takes them from what lies behind it).
    void set_disabled(bool disabled);
    [[nodiscard]] bool is_disabled() const { return _disabled; }
    void set_toggle_mode(bool toggle) { _toggle_mode = toggle; }
    [[nodiscard]] bool is_toggle_mode() const { return _toggle_mode; }
    /// Toggle state. Setting it emits `toggled` when it changes.
    void set_pressed(bool pressed);
    /// Sets the toggle state without `toggled`.
    void set_pressed_no_signal(bool pressed);
    [[nodiscard]] bool is_pressed() const { return _pressed; }
    /// A pointer is holding the button down now.
    [[nodiscard]] bool is_held() const { return _held; }

    /// Which style is drawn now.
    [[nodiscard]] ButtonState draw_state() const;

    Signal<> pressed;
    Signal<> button_down;
    Signal<> button_up;
    Signal<bool> toggled;

protected:
    [[nodiscard]] glm::vec2 _get_minimum_size() const override;
    void _draw(Painter& painter) override;
    [[nodiscard]] Rect _visual_rect() const override;
    bool _pointer_event(const PointerEvent& event) override;
    bool _key_event(const InputEvent& event) override;
    void _pointer_cancelled() override;
    [[nodiscard]] bool _look(RasterKey& key) const override;

    /// Room the content needs, and where it is drawn; check boxes change both.
    [[nodiscard]] virtual glm::vec2 _content_size() const;
    virtual void _draw_content(Painter& painter, const Rect& content);
    /// Text colour for the current state.
    [[nodiscard]] const Color& _current_font_color() const;
    [[nodiscard]] const TextLayout& _text() const { return _layout; }
    [[nodiscard]] const std::optional<Image>& _icon() const { return _icon_image; }
    [[nodiscard]] glm::vec2 _icon_draw_size() const;
    [[nodiscard]] float _icon_separation() const { return _icon_sep; }
    void _activate();

private:
    TextLayout _layout;
    HAlign _align = HAlign::Center;
    StyleBox _style[4];
    std::optional<StyleBox> _focus_style;
    Color _font_color[4];
    std::optional<Image> _icon_image;
    glm::vec2 _icon_size{0.0f};
    float _icon_sep;
    bool _flat = false;
    bool _disabled = false;
    bool _toggle_mode = false;
    bool _pressed = false;
    bool _held = false;
    bool _held_inside = false;
    int _held_pointer = -1;
};

}  // namespace verdantia::engine::ui
