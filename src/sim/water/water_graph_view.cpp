/*
 * Points spans at a surface graph's arrays; the view owns none of them.
 */
#include "sim/water/water_graph_view.hpp"

#include <algorithm>

#include "sim/terrain/surface_graph.hpp"

namespace verdantia::sim {

WaterGraphView WaterGraphView::of(const SurfaceGraph& g) {
    WaterGraphView v;
    v.count = g.get_safe_node_count();
    v.positions = g.positions;
    v.normals = g.normals;
    v.edge_offsets = g.edges.offsets;
    v.edge_ids = g.edges.ids;
    // Cut to the node count because has_crevice needs an exact match; a shorter array goes unused.
    v.crevice = std::span<const float>(g.crevice).first(std::min<size_t>(g.crevice.size(), v.count));
    v.spatial_grid = &g.spatial_grid;
    return v;
}

}  // namespace verdantia::sim
