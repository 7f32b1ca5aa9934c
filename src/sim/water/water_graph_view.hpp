#pragma once
// What the water solvers read of the surface graph: its node count and its fixed geometry, as read-only
// views. The arrays belong to the caller (the graph, or a tick's snapshot of it) and must outlive the call.

#include <algorithm>
#include <cstdint>
#include <glm/vec3.hpp>
#include <span>

#include "sim/terrain/neighbour_lists.hpp"
#include "sim/terrain/spatial_grid.hpp"

namespace verdantia::sim {

class SurfaceGraph;

struct WaterGraphView {
    /// Nodes to process. Every span below has at least this many entries, except `crevice`, which is used
    /// only when it has exactly `count` entries.
    int count = 0;
    std::span<const glm::vec3> positions;  // rock local space, y up
    std::span<const glm::vec3> normals;    // unit, out of the rock
    /// Neighbour lists in compressed rows; a node without a row has no neighbours, and neighbour indices
    /// at or above `count` are ignored by every solver.
    std::span<const uint32_t> edge_offsets;
    std::span<const int32_t> edge_ids;
    std::span<const float> crevice;  // 0..1
    /// Optional index over `positions` (any cell size). When given, the per-lip searches visit only the
    /// cells within reach instead of every node; the results are the same either way.
    const SpatialGrid* spatial_grid = nullptr;

    /// Neighbours of node i as stored (may include indices >= count).
    [[nodiscard]] std::span<const int32_t> neighbours(int i) const {
        if (static_cast<size_t>(i) + 1 >= edge_offsets.size()) return {};
        const uint32_t begin = edge_offsets[i], end = edge_offsets[i + 1];
        if (begin > end || end > edge_ids.size()) return {};
        return edge_ids.subspan(begin, end - begin);
    }
    [[nodiscard]] bool has_crevice() const { return crevice.size() == static_cast<size_t>(count); }

    /// A view of `graph`'s geometry up to its safe node count.
    [[nodiscard]] static WaterGraphView of(const SurfaceGraph& graph);
};

}  // namespace verdantia::sim
