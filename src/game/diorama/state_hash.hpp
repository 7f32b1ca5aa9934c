#pragma once
// Hashes of the diorama's state, so that two runs can be compared bit for bit (`state_hash` in a
// scenario). 64-bit FNV-1a over the bytes of each array, in a fixed order, each preceded by its length.

#include <cstdint>

#include "sim/terrain/surface_graph.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::game {

/// The grid alone: its size, densities, materials and cracks.
[[nodiscard]] uint64_t hash_grid(const sim::VoxelData& grid);
/// The grid, then every state array of `graph`. The caller holds `sim_mutex` for a current graph.
[[nodiscard]] uint64_t hash_state(const sim::VoxelData& grid, const sim::SurfaceGraph& graph);

}  // namespace verdantia::game
