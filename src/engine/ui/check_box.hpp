#pragma once
// `CheckBox`: a toggle button drawn as a tick box, then its optional image, then its text, from the
// left. Its styles default to none (no panel behind it); text colours per state as for any button.

#include "engine/ui/button.hpp"

namespace verdantia::engine::ui {

class CheckBox : public Button {
public:
    explicit CheckBox(std::string text = {}, bool checked = false);

    /// Colours of the tick box: its fill and border when off, its fill when on, and the tick.
    void set_box_colors(const Color& box, const Color& border, const Color& on, const Color& mark);
    void set_box_size(float px);

protected:
    [[nodiscard]] glm::vec2 _content_size() const override;
    void _draw_content(Painter& painter, const Rect& content) override;

private:
    float _box_size;
    float _box_sep;
    Color _box;
    Color _border;
    Color _on;
    Color _mark;
};

}  // namespace verdantia::engine::ui
