#pragma once
// Step 7 of the smooth mesher: relaxation passes over the welded vertices.

#include <cstddef>
#include <vector>

#include "sim/terrain/mesher_lanes.hpp"
#include "sim/terrain/neighbour_lists.hpp"

namespace verdantia::sim::smooth_mesher_detail {

/// `passes` passes over `positions` (rock local space, lane 3 zero), `material` and `crack`, one entry per
/// vertex of `nb`: each position moves toward its neighbours' mean, all from the positions at the start of
/// the pass (lane for lane the scalar formula); material and crack in place, in vertex order, so a vertex
/// sees the values its earlier neighbours took in the same pass. A vertex without neighbours keeps all.
void relax(std::vector<Float4>& positions, std::vector<float>& material, std::vector<float>& crack,
           const NeighbourLists& nb, int passes);

}  // namespace verdantia::sim::smooth_mesher_detail
