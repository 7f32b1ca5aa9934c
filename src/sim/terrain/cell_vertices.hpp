#pragma once
// Step 1 of the smooth mesher: the vertex of every cell the surface crosses, with the material and crack
// of the voxel it lies in.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sim/terrain/mesher_lanes.hpp"
#include "sim/terrain/surface_layout.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim::smooth_mesher_detail {

// One entry per crossed cell (a cell with a vertex), by slot.
//
// A vertex is on a boundary when a coordinate of it equals one of its cell's bounding planes. Only such a
// vertex can share a position with a vertex of another cell: a vertex is p = fl(m × scale) with the mean
// m inside its closed cell, so if two cells meet at plane b on an axis, m1 ≤ b ≤ m2 there, and rounding
// is monotone, fl(m1 × scale) = fl(m2 × scale) forces both to equal fl(b × scale). The weld therefore
// looks up positions for boundary vertices only.
constexpr uint32_t UNSEEN_BOUNDARY = NO_ID - 1;  // `id` of a boundary cell not yet welded

struct CellVertices {
    size_t count = 0;
    size_t boundary_count = 0;
    std::unique_ptr<Float4[]> pos;      // rock local space; lane 3 is 0
    std::unique_ptr<float[]> material;  // step 6: material byte of the voxel the vertex lies in, as a real
    std::unique_ptr<float[]> crack;     // step 6: crack fraction of that voxel
    std::unique_ptr<uint32_t[]> id;     // vertex number once welded: NO_ID or UNSEEN_BOUNDARY until then
};

/// Every crossed cell's vertex by slot, in rock local space (× `scale`); runs its slabs in parallel.
CellVertices build_cell_vertices(const VoxelData& v, const SurfaceLayout& layout, float scale);

}  // namespace verdantia::sim::smooth_mesher_detail
