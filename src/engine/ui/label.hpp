#pragma once
// `Label`: one text, in a font and size, aligned inside its rectangle. Its minimum size is the text's.
// Lines break only at line breaks in the text. The shaped text is kept until text, font or size change.
// The pointer passes through a label (`Ignore`).

#include <string>

#include "engine/ui/control.hpp"
#include "engine/ui/text_layout.hpp"

namespace verdantia::engine::ui {

class Label : public Control {
public:
    explicit Label(std::string text = {});

    void set_text(std::string_view text);
    [[nodiscard]] const std::string& text() const { return _layout.text(); }
    void set_font(const Font& font);
    [[nodiscard]] const Font& font() const { return _layout.font(); }
    /// Em size in pixels.
    void set_font_size(float px);
    [[nodiscard]] float font_size() const { return _layout.pixel_size(); }
    void set_font_color(const Color& c);
    [[nodiscard]] const Color& font_color() const { return _color; }
    void set_horizontal_alignment(HAlign a);
    void set_vertical_alignment(VAlign a);
    [[nodiscard]] const TextLayout& text_layout() const { return _layout; }

protected:
    [[nodiscard]] glm::vec2 _get_minimum_size() const override;
    void _draw(Painter& painter) override;
    [[nodiscard]] Rect _visual_rect() const override;

private:
    [[nodiscard]] glm::vec2 _text_origin() const;

    TextLayout _layout;
    Color _color;
    HAlign _h = HAlign::Left;
    VAlign _v = VAlign::Top;
};

}  // namespace verdantia::engine::ui
