#pragma once
// Step 7 of the smooth mesher: relaxation passes over the welded vertices.

#include <glm/vec3.hpp>
#include <vector>

#include "sim/terrain/neighbour_lists.hpp"

namespace verdantia::sim::smooth_mesher_detail {

/// `passes` passes: positions move toward their neighbours' mean all at once (from the positions at the
/// start of the pass); material and crack in place, in vertex order.
void relax(std::vector<glm::vec3>& positions, std::vector<float>& material, std::vector<float>& crack,
           const NeighbourLists& nb, int passes);

}  // namespace verdantia::sim::smooth_mesher_detail
