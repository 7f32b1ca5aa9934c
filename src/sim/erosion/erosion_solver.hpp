#pragma once
// One epoch of weathering on a clone of the voxel grid, driven by what flowed and grew on the surface
// graph: streams cut channels and waterfalls scour plunge pools, thick moss rots the stone under it,
// sharp edges crumble, the loosened material settles as sand on calm water, and dry cliffs and damp
// crevices crack. Densities are only ever lowered; the grid shows the change once it is meshed again, and
// the per-node `sand` and `cracks` values reach the new graph by state transfer.
//
// The solver keeps no state. It draws no randomness: the same grid and arrays give the same result
// whatever the number of worker threads.

#include <vector>

#include "sim/erosion/erosion_graph_view.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim {

class SurfaceGraph;

struct ErosionResult {
    /// Density removed from the grid, with the share each step counts as loose material.
    double carved_sediment = 0.0;
    /// Sand added to calm nodes, counted in full even where a node's sand was already full.
    double deposited_sand = 0.0;
};

class ErosionSolver {
public:
    static constexpr float DEFAULT_CARVE_STRENGTH = 2.0f;
    /// The strength the Passage of Time erodes with.
    static constexpr float EPOCH_CARVE_STRENGTH = 2.2f;

    /// Runs one epoch on `grid` (a clone the caller installs whole afterwards) over the first
    /// min(graph.count, graph.positions.size()) nodes, in this order: channels with `carve_strength`,
    /// moss breakdown, softening of convex edges, a sand deposit of the sediment so far, channels again
    /// with 0.75 of the strength (with a second deposit of their own yield when it exceeds 0.1), then
    /// cracks. Writes per node into `sand` (extended with zeros to the node count when shorter) and
    /// `cracks` (resized to the node count, new entries 0, when its length differs), and into the grid's
    /// density, material and crack channels. A node's voxel is its position / `voxel_scale`, rounded half
    /// away from zero; nodes with a non-finite position are skipped.
    /// Returns zeros and changes nothing without a grid, without nodes, or with a non-positive or
    /// non-finite `voxel_scale` or a non-finite `carve_strength`.
    [[nodiscard]] ErosionResult simulate_epoch(VoxelData* grid, const ErosionGraphView& graph, std::vector<float>& sand,
                                               std::vector<float>& cracks, float voxel_scale,
                                               float carve_strength = DEFAULT_CARVE_STRENGTH) const;

    /// The same on a graph that the caller alone holds (a private copy, or one guarded by the caller's
    /// lock for the whole call): reads its arrays and writes its `sand` and `cracks`. Zeros and no change
    /// when `graph` is null.
    ErosionResult simulate_epoch(VoxelData* grid, SurfaceGraph* graph, float voxel_scale,
                                 float carve_strength = DEFAULT_CARVE_STRENGTH) const;
};

}  // namespace verdantia::sim
