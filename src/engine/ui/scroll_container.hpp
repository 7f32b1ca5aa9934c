#pragma once
// `ScrollContainer`: shows a part of one child (its content) and scrolls it with the wheel, a touch
// drag on the content, or `set_scroll`. Along a scrolling axis the content takes its minimum size
// (at least the container's) and the container needs no room; along a fixed axis the content fills
// the container. A thin bar shows the position while the content overflows. Clips its content.

#include "engine/ui/container.hpp"

namespace verdantia::engine::ui {

class ScrollContainer : public Container {
public:
    ScrollContainer(bool horizontal = false, bool vertical = true);

    void set_scroll_enabled(bool horizontal, bool vertical);
    /// Scroll position in pixels, clamped to the content's overflow.
    void set_scroll(glm::vec2 scroll);
    [[nodiscard]] glm::vec2 scroll() const { return _scroll; }
    /// How far the content reaches past the view, per axis (>= 0), as of the last layout.
    [[nodiscard]] glm::vec2 max_scroll() const { return _max_scroll; }

protected:
    [[nodiscard]] glm::vec2 _get_minimum_size() const override;
    void _sort_children() override;
    bool _pointer_event(const PointerEvent& event) override;
    void _draw_over(Painter& painter) override;

private:
    bool _h;
    bool _v;
    glm::vec2 _scroll{0.0f};
    glm::vec2 _max_scroll{0.0f};
    glm::vec2 _content_size{0.0f};
    bool _dragging = false;
    float _bar_width;
    Color _bar_color;
    float _step;
};

}  // namespace verdantia::engine::ui
