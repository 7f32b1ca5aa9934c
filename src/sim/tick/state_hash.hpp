#pragma once
// Hashes for comparing runs bit for bit: the grid (density, material and cracks; the humidity channel is
// a solver's scratch and left out) and the grid followed by every state array of the surface graph, in
// the list's order. 64-bit FNV-1a over the values' bytes, each array preceded by its length, so two runs
// agree exactly when every value does.

#include <cstdint>

#include "sim/terrain/surface_graph.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim {

[[nodiscard]] uint64_t hash_grid(const VoxelData& grid);
/// The grid's hash (none when null) continued over the graph's node count and every state array.
[[nodiscard]] uint64_t hash_state(const VoxelData* grid, const SurfaceGraph& graph);

}  // namespace verdantia::sim
