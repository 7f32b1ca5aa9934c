#pragma once
// The smooth mesher's first look at the grid: solidity as bit rows, and from them which cells the surface
// crosses and where each of the mesher's parallel passes writes its output.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim::smooth_mesher_detail {

// Bit x of row (y, z) is set when voxel (x, y, z) is solid. Rows are `words` 64-bit words long; bits at
// and beyond `width` are zero.
struct SolidRows {
    int words = 0;
    int height = 0;
    std::vector<uint64_t> bits;

    [[nodiscard]] const uint64_t* row(int y, int z) const {
        return bits.data() + static_cast<size_t>(y + height * z) * static_cast<size_t>(words);
    }
};

// Word k of the row shifted down by one bit, so bit x holds the row's bit x + 1.
inline uint64_t next_bits(const uint64_t* row, int k, int words) {
    return (row[k] >> 1) | (k + 1 < words ? row[k + 1] << 63 : 0);
}

// Word k of a mask with bits [lo, hi] set (inclusive), all others clear.
inline uint64_t range_mask(int k, int lo, int hi) {
    const int first = 64 * k;
    const int a = std::max(lo - first, 0);
    const int b = std::min(hi - first, 63);
    if (a > b) return 0;
    const uint64_t upto_b = b == 63 ? ~0ULL : ((1ULL << (b + 1)) - 1);
    return upto_b & ~((1ULL << a) - 1);
}

/// Solidity of every voxel of `v` as bit rows (one row per (y, z)); runs its slabs in parallel.
SolidRows build_solid_rows(const VoxelData& v);

// What the parallel passes need to know before they start: which cells the surface crosses and where
// each pass writes its output. Cells with a vertex get consecutive "slots" in cell order (z, y, x), so
// the vertex data can live in short, dense arrays; the quads of voxel slab z come after those of slab
// z − 1.
struct SurfaceLayout {
    int words = 0;                    // 64-bit words per row
    std::vector<uint64_t> cell_bits;  // bit x of cell row (y, z): cell (x, y, z) is crossed
    std::vector<uint32_t> row_slot;   // first slot of each cell row y + (height − 1) z; one extra at the end
    std::vector<size_t> slab_quad;    // first quad of voxel slab z (z = 1 .. depth − 2) at [z − 1]; one extra

    [[nodiscard]] size_t cell_count() const { return row_slot.back(); }
    [[nodiscard]] size_t quad_count() const { return slab_quad.back(); }
};

// Masks of the grid edges that the surface crosses from voxel row (y, z) toward +x, +y and +z, limited to
// voxels with x in [1, width − 2] (the caller keeps y and z in range), for word k.
struct EdgeBits {
    uint64_t ex, ey, ez;
};
inline EdgeBits crossed_edges(const SolidRows& rows, int y, int z, int k, uint64_t mask) {
    const uint64_t* r = rows.row(y, z);
    const uint64_t* ry = rows.row(y + 1, z);
    const uint64_t* rz = rows.row(y, z + 1);
    return {(r[k] ^ next_bits(r, k, rows.words)) & mask, (r[k] ^ ry[k]) & mask, (r[k] ^ rz[k]) & mask};
}

/// The crossed cells and each slab's share of slots and quads; runs its slabs in parallel.
SurfaceLayout plan_surface(const VoxelData& v, const SolidRows& rows);

}  // namespace verdantia::sim::smooth_mesher_detail
