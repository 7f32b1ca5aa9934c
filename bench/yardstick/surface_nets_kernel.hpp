#pragma once
// A straightforward surface-nets mesher as a careful peer would write it from the algorithm alone: one pass
// over the cells that skips uniform ones by their corner mask, a vertex index per cell, the quads straight
// from the grid, a vector of neighbours per vertex, plain loops and no threads. Built -O3 -march=native, it
// is the yardstick bench_mesher holds the project's mesher against.
//
// It does the least a mesher of this output can do: it numbers each cell's vertex at its first use and
// takes the relaxed vertices as they stand, without the position welds that merge distinct cells whose
// vertices coincide. On grids with no such coincidence, like the benchmark's, that is the very same mesh,
// which bench_mesher checks bit for bit before it times anything.

#include "sim/terrain/triangle_mesh.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::bench {

/// The mesh of `voxels` with `relax_passes` relaxation passes (0 is the fast mode), positions × `scale`.
[[nodiscard]] sim::TriangleMesh straightforward_surface_nets(const sim::VoxelData& voxels, float scale,
                                                             int relax_passes);

}  // namespace verdantia::bench
