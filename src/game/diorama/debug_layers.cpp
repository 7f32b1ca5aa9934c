/*
 * Keeps one switch per marker type and rebuilds the line mesh from the markers held in the frame
 * sync. Layer changes derive the shared show flag and the node's visibility from the layers, while
 * the overall switch sets both directly. Both routes end in a redraw, which `frame_update` repeats
 * when new markers arrive.
 */
#include "game/diorama/debug_layers.hpp"

#include <algorithm>

namespace verdantia::game {

void DebugLayers::set_debug_layer(int layer, bool on) {
    if (layer < 0 || layer >= sim::WaterDebugVectors::TYPE_COUNT) return;
    layers_[static_cast<size_t>(layer)] = on;
    _sync_visibility();
}

void DebugLayers::set_debug_pools_wf(bool on) {
    layers_[sim::WaterDebugVectors::TYPE_POOL] = on;
    layers_[sim::WaterDebugVectors::TYPE_WATERFALL] = on;
    _sync_visibility();
}

void DebugLayers::_on_water_vectors_toggled(bool on) {
    // Holds until the next layer change, which sets the flag from the layers again.
    frame_sync_.show_water_vectors = on;
    if (nodes_.water_debug_im) nodes_.water_debug_im->visible = on;
    _redraw_lines();
}

void DebugLayers::frame_update() {
    if (frame_sync_.show_water_vectors && frame_sync_.debug_data_arrived) _redraw_lines();
}

void DebugLayers::_sync_visibility() {
    const bool any = std::any_of(layers_.begin(), layers_.end(), [](bool b) { return b; });
    frame_sync_.show_water_vectors = any;
    if (nodes_.water_debug_im) nodes_.water_debug_im->visible = any;
    _redraw_lines();
}

void DebugLayers::_redraw_lines() {
    engine::LineMesh* im = nodes_.water_debug_im.get();
    if (!im) return;
    // Cleared before the flag is checked, so hiding also drops the old lines.
    im->clear();
    if (!frame_sync_.show_water_vectors) return;
    const sim::DebugLines lines = sim::build_debug_lines(frame_sync_.debug_positions, frame_sync_.debug_vectors,
                                                         frame_sync_.debug_types, layers_);
    // Vertices are read in pairs; `i + 1 < size` also avoids unsigned wraparound on an empty list.
    for (size_t i = 0; i + 1 < lines.vertices.size(); i += 2)
        im->add_line(lines.vertices[i], lines.vertices[i + 1], lines.colors[i], lines.colors[i + 1]);
}

}  // namespace verdantia::game
