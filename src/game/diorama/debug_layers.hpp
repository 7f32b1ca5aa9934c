#pragma once
// The water's debug markers for the developer, one layer per marker type (`sim::WaterDebugVectors::TYPE_*`:
// streams, waterfalls, moisture, mist, pools, springs), drawn from the last markers the ticks published
// (or an edit redrew) onto the marker node. Main thread only.

#include "game/diorama/diorama_nodes.hpp"
#include "game/diorama/frame_sync.hpp"
#include "sim/water/water_debug_vectors.hpp"

namespace verdantia::game {

class DebugLayers {
public:
    DebugLayers(FrameSync& frame_sync, DioramaNodes& nodes) : frame_sync_(frame_sync), nodes_(nodes) {}

    /// Switching a layer shows the marker node while any layer is on, hides and clears it when none is,
    /// and redraws; other layer numbers change nothing.
    void set_debug_layer(int layer, bool on);
    /// Pools and waterfalls together.
    void set_debug_pools_wf(bool on);
    /// The interface's switch of the markers as a whole: shows or hides them, the layers stay as they are.
    void _on_water_vectors_toggled(bool on);
    /// Which layers are on, indexed by marker type; all off at start.
    [[nodiscard]] const sim::WaterDebugLayers& layers() const { return layers_; }
    /// After the frame sync: redraws when new markers arrived and they are shown.
    void frame_update();

private:
    /// The marker node's visibility follows the layers; then the markers are redrawn.
    void _sync_visibility();
    /// The last markers, those of the layers that are on; cleared when none is shown.
    void _redraw_lines();

    FrameSync& frame_sync_;
    DioramaNodes& nodes_;
    sim::WaterDebugLayers layers_{};
};

}  // namespace verdantia::game
