#include "sim/terrain/quad_weld.hpp"

#include "sim/core/parallel.hpp"

namespace verdantia::sim::smooth_mesher_detail {

typedef uint32_t Slots4 __attribute__((vector_size(16)));

inline Slots4 oriented(Slots4 abcd, Slots4 reversed_mask) {
    const Slots4 dcba = __builtin_shufflevector(abcd, abcd, 3, 2, 1, 0);
    return (abcd & ~reversed_mask) | (dcba & reversed_mask);
}

// Quads in their order: voxels z, then y, then x, each with its edges toward +x, +y, +z. Each voxel slab
// writes its own range, so the slabs run in parallel.
//
// A crossed grid edge is an edge of each of its four cells, so all four have a vertex: a test
// that they do would always pass, so there is none. Their slots are their ranks among the crossed
// cells of their rows: for cell row c and voxel x, R_c = first slot of the row + the number of crossed
// cells before x. The edges of voxel (x, y, z) need cell rows (y, z), (y − 1, z), (y − 1, z − 1) and
// (y, z − 1), at x and at x − 1, whose slot is R_c − 1 whenever that cell is one of the four.
std::unique_ptr<Quad[]> list_quads(const VoxelData& v, const SolidRows& rows, const SurfaceLayout& layout) {
    const int slabs = std::max(v.depth - 2, 0);
    auto quads = std::make_unique_for_overwrite<Quad[]>(layout.quad_count() + slabs);
    const int words = rows.words;
    std::vector<uint64_t> mask(words);
    for (int k = 0; k < words; ++k) mask[k] = range_mask(k, 1, v.width - 2);
    const size_t cell_rows_y = static_cast<size_t>(v.height - 1);
    parallel_for_each_index(0, slabs, [&](int slab) {
        const int z = slab + 1;
        // The slab's range is followed by one spare entry, which takes the appends' last, uncounted write
        // so that it never lands in the next slab's range (written by another thread).
        Quad* out = quads.get() + layout.slab_quad[slab] + slab;
        for (int y = 1; y < v.height - 1; ++y) {
            const uint64_t* r = rows.row(y, z);
            // Cell rows (y, z), (y − 1, z), (y − 1, z − 1), (y, z − 1).
            const size_t cell_row[4] = {y + cell_rows_y * z, y - 1 + cell_rows_y * z, y - 1 + cell_rows_y * (z - 1),
                                        y + cell_rows_y * (z - 1)};
            uint32_t base[4];
            for (int c = 0; c < 4; ++c) base[c] = layout.row_slot[cell_row[c]];
            for (int k = 0; k < words; ++k) {
                const EdgeBits e = crossed_edges(rows, y, z, k, mask[k]);
                uint64_t cell_bits[4];
                for (int c = 0; c < 4; ++c) cell_bits[c] = layout.cell_bits[cell_row[c] * words + k];
                for (uint64_t any = e.ex | e.ey | e.ez; any; any &= any - 1) {
                    const int b = std::countr_zero(any);
                    const uint64_t below = (uint64_t{1} << b) - 1;
                    const uint32_t r0 = base[0] + bit_count(cell_bits[0] & below);
                    const uint32_t r1 = base[1] + bit_count(cell_bits[1] & below);
                    const uint32_t r2 = base[2] + bit_count(cell_bits[2] & below);
                    const uint32_t r3 = base[3] + bit_count(cell_bits[3] & below);
                    const uint32_t air = ((r[k] >> b) & 1) - 1;  // all ones when the voxel is air
                    const Slots4 reversed{air, air, air, air};
                    // Appends without branches: every edge is written, and the cursor moves past it only
                    // when it is crossed (whether an edge is crossed is as good as random to a predictor).
                    const Slots4 qx = oriented(Slots4{r0, r1, r2, r3}, reversed);
                    const Slots4 qy = oriented(Slots4{r0, r3, r3 - 1, r0 - 1}, reversed);
                    const Slots4 qz = oriented(Slots4{r0, r0 - 1, r1 - 1, r1}, reversed);
                    std::memcpy(out, &qx, sizeof qx);
                    out += (e.ex >> b) & 1;
                    std::memcpy(out, &qy, sizeof qy);
                    out += (e.ey >> b) & 1;
                    std::memcpy(out, &qz, sizeof qz);
                    out += (e.ez >> b) & 1;
                }
                for (int c = 0; c < 4; ++c) base[c] += static_cast<uint32_t>(bit_count(cell_bits[c]));
            }
        }
    });
    return quads;
}

template <bool NORMALS>
Welded weld_quads(const SurfaceLayout& layout, const Quad* quads, CellVertices& cells) {
    Welded w;
    w.slot = std::make_unique_for_overwrite<uint32_t[]>(cells.count + 1);
    if constexpr (NORMALS) w.normal_sum = std::make_unique_for_overwrite<Float4[]>(cells.count + 1);
    w.indices.resize(6 * layout.quad_count());

    IdTable table(cells.boundary_count);
    uint32_t next = 0;
    const auto vertex_of = [&](uint32_t slot) {
        uint32_t id = cells.id[slot];
        if (id == UNSEEN_BOUNDARY) [[unlikely]] {
            const Float4 p = cells.pos[slot];
            id = table.find_or_insert(hash_position(p[0], p[1], p[2]), next, [&](uint32_t other) {
                const Float4 o = cells.pos[w.slot[other]];
                return o[0] == p[0] && o[1] == p[1] && o[2] == p[2];
            });
            if (id == next) id = NO_ID;  // no other vertex there: a new one like any other
        }
        // The entries at `next` are written every time and kept only for a new vertex.
        const bool fresh = id == NO_ID;
        id = fresh ? next : id;
        w.slot[next] = slot;
        if constexpr (NORMALS) w.normal_sum[next] = Float4{};
        next += fresh;
        cells.id[slot] = id;
        return id;
    };

    uint32_t* out = w.indices.data();
    const int slabs = static_cast<int>(layout.slab_quad.size()) - 1;
    for (int slab = 0; slab < slabs; ++slab) {
        // Each slab's range is followed by one spare entry (see list_quads).
        const Quad* end = quads + layout.slab_quad[slab + 1] + slab;
        for (const Quad* q = quads + layout.slab_quad[slab] + slab; q != end; ++q) {
            const uint32_t* s = q->slot;
            const Float4 p[4] = {cells.pos[s[0]], cells.pos[s[1]], cells.pos[s[2]], cells.pos[s[3]]};
            // Quad (v1, v2, v3, v4) splits into (v1, v4, v3), (v1, v3, v2) when |v1 − v3|² ≤ |v2 − v4|², else
            // into (v1, v4, v2), (v2, v4, v3). Either way the cells first appear as v1, v4, then the
            // third and the fourth below.
            const bool short13 = squared_length(p[0] - p[2]) <= squared_length(p[1] - p[3]);
            const uint32_t third = short13 ? s[2] : s[1], fourth = short13 ? s[1] : s[2];
            const uint32_t i0 = vertex_of(s[0]), i1 = vertex_of(s[3]), i2 = vertex_of(third), i3 = vertex_of(fourth);
            out[0] = i0;
            out[1] = i1;
            out[2] = i2;
            out[3] = short13 ? i0 : i2;
            out[4] = short13 ? i2 : i1;
            out[5] = i3;
            if constexpr (NORMALS) {
                // Positions by slot rather than by selecting among p[]: scalar selects and loads from L1 keep
                // the vector code free of branches.
                const Float4 first = face_normal(p[0], p[3], cells.pos[third]);
                const Float4 second = face_normal(cells.pos[short13 ? s[0] : third], cells.pos[short13 ? third : s[3]],
                                                  cells.pos[fourth]);
                w.normal_sum[i0] += first;
                w.normal_sum[i1] += first;
                w.normal_sum[i2] += first;
                w.normal_sum[out[3]] += second;
                w.normal_sum[out[4]] += second;
                w.normal_sum[i3] += second;
            }
            out += 6;
        }
    }
    w.vertex_count = next;
    return w;
}

template Welded weld_quads<false>(const SurfaceLayout&, const Quad*, CellVertices&);
template Welded weld_quads<true>(const SurfaceLayout&, const Quad*, CellVertices&);

}  // namespace verdantia::sim::smooth_mesher_detail
