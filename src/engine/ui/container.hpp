#pragma once
// `Container`: a control that places its children itself (boxes, margins, grids, ...). Children's
// anchors and offsets are ignored inside a container; their size flags and minimum sizes decide.
// Containers let the pointer pass by default.

#include "engine/ui/control.hpp"

namespace verdantia::engine::ui {

class Container : public Control {
public:
    Container() { set_mouse_filter(MouseFilter::Pass); }

protected:
    /// Places the visible children inside this container's own rectangle.
    virtual void _sort_children() = 0;
    void _layout_children() final { _sort_children(); }
};

}  // namespace verdantia::engine::ui
