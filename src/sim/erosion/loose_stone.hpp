#pragma once
// Stone that the erosion cut loose from the rock. A stream through the neck of a knob leaves the knob
// hanging in the air; the water carries such pieces off, so that the rock stays one piece.

#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim {

/// Keeps the largest face-connected piece of solid voxels (the first in index order of equally large
/// ones) and turns every other solid voxel into air (−1.0). Returns the number of voxels cleared; 0 for a
/// grid of one piece or none.
int clear_loose_stone(VoxelData& grid);

}  // namespace verdantia::sim
