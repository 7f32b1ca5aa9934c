#pragma once
// `Container`: a control that places its children itself (boxes, margins, grids, ...). Children's
// anchors and offsets are ignored inside a container; their size flags and minimum sizes decide.
// Containers let the pointer pass by default; hover and focus never change how one looks.

#include "engine/ui/control.hpp"

namespace verdantia::engine::ui {

class Container : public Control {
public:
    Container() { set_mouse_filter(MouseFilter::Pass); }

protected:
    /// Places the visible children inside this container's own rectangle.
    virtual void _sort_children() = 0;
    void _layout_children() final { _sort_children(); }
    /// A container looks the same hovered or focused as not (a panel's style has no hover state): the
    /// pointer passing over the rows of a bar, or a button rebuilt under the pointer leaving it over the
    /// row, repaints the buttons, not the rows and margins round them.
    void _state_changed() override {}
};

}  // namespace verdantia::engine::ui
