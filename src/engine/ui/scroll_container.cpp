/*
 * Pans a single content child behind a clipped view, with all movement reduced to one scroll
 * offset. Layout measures the content, derives how far it overflows the view, and places the child
 * at the negated offset. Wheel steps, touch drags and callers go through `set_scroll`, which
 * clamps to the overflow found by the last layout and queues another layout to move the child. The
 * bar is drawn from the same stored sizes, so it agrees with the last layout.
 */
#include "engine/ui/scroll_container.hpp"

#include <algorithm>

#include "engine/ui/painter.hpp"
#include "engine/ui/theme.hpp"

namespace verdantia::engine::ui {
namespace {

// The content: the first visible child.
Control* content_of(const std::vector<Control*>& kids) {
    return kids.empty() ? nullptr : kids.front();
}

}  // namespace

ScrollContainer::ScrollContainer(bool horizontal, bool vertical)
    : _h(horizontal),
      _v(vertical),
      _bar_width(default_theme().scrollbar_width),
      _bar_color(default_theme().scrollbar_color),
      _step(default_theme().scroll_step) {
    set_clip_contents(true);
    set_name("ScrollContainer");
}

void ScrollContainer::set_scroll_enabled(bool horizontal, bool vertical) {
    _h = horizontal;
    _v = vertical;
    queue_layout();
}

// The limit is the one stored by the last layout, so a position requested before the first layout
// is clamped to 0.
void ScrollContainer::set_scroll(glm::vec2 scroll) {
    scroll = glm::clamp(scroll, glm::vec2(0.0f), _max_scroll);
    if (!_h) scroll.x = 0.0f;
    if (!_v) scroll.y = 0.0f;
    if (scroll == _scroll) return;
    _scroll = scroll;
    queue_layout();
    queue_redraw();
}

glm::vec2 ScrollContainer::_get_minimum_size() const {
    glm::vec2 m(0.0f);
    if (Control* c = content_of(layout_children())) {
        const glm::vec2 cm = c->minimum_size();
        // Only a fixed axis passes the content's need on; a scrolling axis asks for nothing
        // because overflow can be scrolled.
        if (!_h) m.x = cm.x;
        if (!_v) m.y = cm.y;
    }
    return m;
}

void ScrollContainer::_sort_children() {
    Control* c = content_of(layout_children());
    if (!c) {
        _max_scroll = glm::vec2(0.0f);
        _scroll = glm::vec2(0.0f);
        return;
    }
    const glm::vec2 view = size();
    const glm::vec2 cm = c->minimum_size();
    _content_size = {_h ? std::max(cm.x, view.x) : view.x, _v ? std::max(cm.y, view.y) : view.y};
    // With a view 300 high, content needing 1000 gives an overflow of 700; content needing 200 is
    // stretched to 300 and gives 0.
    _max_scroll = glm::max(glm::vec2(0.0f), _content_size - view);
    // Content that shrank or a view that grew may leave the old offset past the new limit, so it
    // is pulled back here.
    _scroll = glm::clamp(_scroll, glm::vec2(0.0f), _max_scroll);
    set_child_rect(*c, Rect{-_scroll, _content_size});
}

bool ScrollContainer::_pointer_event(const PointerEvent& e) {
    switch (e.action) {
        case PointerAction::Wheel: {
            glm::vec2 d(0.0f);
            const bool vertical_wheel = e.button == MouseButton::WheelUp || e.button == MouseButton::WheelDown;
            const float sign = (e.button == MouseButton::WheelUp || e.button == MouseButton::WheelLeft) ? -1.0f : 1.0f;
            // A vertical wheel falls through to the horizontal axis when the vertical one is
            // disabled or has no overflow.
            if (vertical_wheel && _v && _max_scroll.y > 0.0f)
                d.y = sign * _step;
            else if (_h && _max_scroll.x > 0.0f)
                d.x = sign * _step;
            if (d == glm::vec2(0.0f)) return false;
            set_scroll(_scroll + d);
            return true;
        }
        case PointerAction::Down:
            if (!e.touch || (_max_scroll.x <= 0.0f && _max_scroll.y <= 0.0f)) return false;
            _dragging = true;
            return true;
        case PointerAction::Move:
            if (!_dragging) return false;
            set_scroll(_scroll - e.relative);
            return true;
        case PointerAction::Up:
            _dragging = false;
            return true;
    }
    return false;
}

void ScrollContainer::_draw_over(Painter& painter) {
    if (!_v || _max_scroll.y <= 0.0f) return;
    const float track = size().y;
    // A track of 300 over content of 1000 gives a thumb of 90; at scroll 350 of 700 it starts at
    // 210 * 0.5 = 105. The floor of 16 keeps the thumb visible for very long content.
    const float thumb = std::max(16.0f, track * track / _content_size.y);
    const float y = (track - thumb) * (_scroll.y / _max_scroll.y);
    painter.fill_rounded_rect(Rect{{size().x - _bar_width - 2.0f, y}, {_bar_width, thumb}}, _bar_width * 0.5f,
                              _bar_color);
}

}  // namespace verdantia::engine::ui
