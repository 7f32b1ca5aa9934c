#include "sim/terrain/surface_layout.hpp"

#include <cstring>

#include "sim/core/parallel.hpp"
#include "sim/terrain/mesher_lanes.hpp"

namespace verdantia::sim::smooth_mesher_detail {

SolidRows build_solid_rows(const VoxelData& v) {
    SolidRows rows;
    rows.words = (v.width + 63) / 64;
    rows.height = v.height;
    rows.bits.assign(static_cast<size_t>(rows.words) * v.height * v.depth, 0);
    const int width = v.width, height = v.height, words = rows.words;
    parallel_for_each_index(0, v.depth, [&](int z) {
        for (int y = 0; y < height; ++y) {
            uint64_t* out = rows.bits.data() + static_cast<size_t>(y + height * z) * words;
            const float* density = v.data.data() + static_cast<size_t>(width) * (y + static_cast<size_t>(height) * z);
            for (int k = 0; k < words; ++k) {
                // One byte per voxel into a local block first (a loop the compiler vectorises), then eight
                // bytes at a time into bits.
                alignas(8) uint8_t solid[64] = {};
                const int count = std::min(64, width - 64 * k);
                for (int b = 0; b < count; ++b) solid[b] = density[64 * k + b] > 0.0f;
                uint64_t word = 0;
                for (int b = 0; b < 8; ++b) {
                    uint64_t bytes;
                    std::memcpy(&bytes, solid + 8 * b, 8);
                    // Byte i (0 or 1) of `bytes` lands on bit 56 + i; no two products overlap, so no carries.
                    word |= ((bytes * 0x0102040810204080ULL) >> 56) << (8 * b);
                }
                out[k] = word;
            }
        }
    });
    return rows;
}

SurfaceLayout plan_surface(const VoxelData& v, const SolidRows& rows) {
    SurfaceLayout layout;
    const int words = rows.words;
    const int cell_rows_y = v.height - 1, slabs = v.depth - 1;
    layout.words = words;
    layout.cell_bits.resize(static_cast<size_t>(words) * cell_rows_y * slabs);
    std::vector<uint32_t> row_cells(static_cast<size_t>(cell_rows_y) * slabs);
    std::vector<size_t> slab_quads(slabs, 0);
    std::vector<uint64_t> cell_mask(words), quad_mask(words);
    for (int k = 0; k < words; ++k) {
        cell_mask[k] = range_mask(k, 0, v.width - 2);
        quad_mask[k] = range_mask(k, 1, v.width - 2);
    }
    parallel_for_each_index(0, slabs, [&](int z) {
        size_t quads = 0;
        for (int y = 0; y < cell_rows_y; ++y) {
            const uint64_t* r00 = rows.row(y, z);
            const uint64_t* r10 = rows.row(y + 1, z);
            const uint64_t* r01 = rows.row(y, z + 1);
            const uint64_t* r11 = rows.row(y + 1, z + 1);
            const size_t row = static_cast<size_t>(y) + static_cast<size_t>(cell_rows_y) * z;
            int cells = 0;
            for (int k = 0; k < words; ++k) {
                // Per voxel column x: "mixed" when its four voxels (y..y+1, z..z+1) disagree, "all" when all
                // four are solid. Cell x is crossed unless columns x and x + 1 are uniform and agree.
                const uint64_t any_k = r00[k] | r10[k] | r01[k] | r11[k];
                const uint64_t all_k = r00[k] & r10[k] & r01[k] & r11[k];
                const uint64_t n00 = next_bits(r00, k, words), n10 = next_bits(r10, k, words);
                const uint64_t n01 = next_bits(r01, k, words), n11 = next_bits(r11, k, words);
                const uint64_t any_n = n00 | n10 | n01 | n11, all_n = n00 & n10 & n01 & n11;
                const uint64_t crossed = ((any_k ^ all_k) | (any_n ^ all_n) | (all_k ^ all_n)) & cell_mask[k];
                layout.cell_bits[row * words + k] = crossed;
                cells += bit_count(crossed);
                if (y >= 1 && z >= 1 && z <= v.depth - 2 && y <= v.height - 2) {
                    const EdgeBits e = crossed_edges(rows, y, z, k, quad_mask[k]);
                    quads += static_cast<size_t>(bit_count(e.ex) + bit_count(e.ey) + bit_count(e.ez));
                }
            }
            row_cells[row] = static_cast<uint32_t>(cells);
        }
        slab_quads[z] = quads;
    });
    layout.row_slot.resize(row_cells.size() + 1);
    layout.row_slot[0] = 0;
    for (size_t r = 0; r < row_cells.size(); ++r) layout.row_slot[r + 1] = layout.row_slot[r] + row_cells[r];
    // Voxel slabs run from z = 1 to depth − 2; slab_quads[0] and slab_quads[depth − 1] stay 0.
    const int voxel_slabs = std::max(v.depth - 2, 0);
    layout.slab_quad.resize(voxel_slabs + 1);
    layout.slab_quad[0] = 0;
    for (int s = 0; s < voxel_slabs; ++s) layout.slab_quad[s + 1] = layout.slab_quad[s] + slab_quads[s + 1];
    return layout;
}

}  // namespace verdantia::sim::smooth_mesher_detail
