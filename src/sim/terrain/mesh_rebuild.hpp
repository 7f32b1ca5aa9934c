#pragma once
// Step 9 of the smooth mesher for its own relaxed vertices (the general rebuild is
// smooth_mesher_detail::rebuild in smooth_mesher.hpp).

#include <cstdint>
#include <vector>

#include "sim/terrain/mesher_lanes.hpp"
#include "sim/terrain/triangle_mesh.hpp"

namespace verdantia::sim::smooth_mesher_detail {

/// The rebuild of relaxed vertices that the weld numbered in order of first use (`positions` in rock local
/// space, lane 3 zero; one material and crack per vertex): the same mesh as `rebuild` gives for them, at
/// the cost of the normals alone when no two positions are equal, which is the common case.
TriangleMesh rebuild_relaxed(std::vector<Float4> positions, const std::vector<float>& material,
                             const std::vector<float>& crack, std::vector<uint32_t> indices);

}  // namespace verdantia::sim::smooth_mesher_detail
