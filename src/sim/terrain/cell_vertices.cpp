#include "sim/terrain/cell_vertices.hpp"

#include <algorithm>
#include <bit>
#include <vector>

#include "sim/core/parallel.hpp"

namespace verdantia::sim::smooth_mesher_detail {

// std::round for the values a vertex can take (|v| well below 2^23), inline: the voxel of a point is its
// coordinates / scale rounded half away from zero (as voxel_of_local_point), and this runs per vertex.
inline int round_half_away(float v) {
    if (!(std::abs(v) < 8388608.0f)) return static_cast<int>(std::clamp(std::round(v), -2147483520.0f, 2147483520.0f));
    const int whole = static_cast<int>(v);             // truncates toward zero
    const float rest = v - static_cast<float>(whole);  // exact below 2^23
    // Comparisons as integers rather than branches: the rest is as likely above one half as below.
    return whole + static_cast<int>(rest >= 0.5f) - static_cast<int>(rest <= -0.5f);
}

// round_half_away for four values below 2^23 in magnitude (the caller checks).
inline Int4 round_half_away(Float4 v) {
    const Int4 whole = __builtin_convertvector(v, Int4);  // truncates toward zero
    const Float4 rest = v - __builtin_convertvector(whole, Float4);
    return whole - (rest >= splat(0.5f)) + (rest <= splat(-0.5f));  // a true lane compares as −1
}

// Step 1 for four cells at once, one cell per lane: the twelve edges are visited in their fixed order and
// every lane does exactly the scalar arithmetic of its cell, so the lanes' results are the scalar ones.
//
// The edges, by the cell's corners (dx + 2 dy + 4 dz): along x 0–1, 2–3, 4–5, 6–7; along y 0–2, 1–3, 4–6,
// 5–7; along z 0–4, 1–5, 2–6, 3–7. An edge whose ends differ in solidity has a crossing p1 + (p2 − p1) t
// with t = d1 / (d1 − d2); since p2 − p1 is a unit axis vector, that is p1 with t added on the edge's
// axis (bit-identical: the other components gain an exact 0 × t). The vertex is the mean of the
// crossings, summed in edge order, times scale. An edge without a crossing adds +0, which changes no
// sum, since every coordinate is ≥ 0.
struct CellBatch {
    static constexpr int LANES = 4;
    int count = 0;
    const float* density[LANES];  // the density of each cell's lowest corner
    Float4 x{}, y{}, z{};         // each cell's lowest corner
    Int4 voxel_x{}, voxel_y{}, voxel_z{};

    void add(const float* d, int cx, int cy, int cz) {
        density[count] = d;
        x[count] = static_cast<float>(cx);
        y[count] = static_cast<float>(cy);
        z[count] = static_cast<float>(cz);
        ++count;
    }
};

struct CellBatchResult {
    Float4 px, py, pz;
    Int4 boundary;  // lanes set where the vertex lies on one of its cell's planes
};

inline CellBatchResult batch_vertices(const CellBatch& batch, size_t sy, size_t sz, float scale) {
    // Corner densities, one vector per corner, one lane per cell.
    Float4 lo[4], hi[4];
    for (int i = 0; i < 4; ++i) {
        const float* d = batch.density[i];
        lo[i] = __builtin_shufflevector(load2(d), load2(d + sy), 0, 1, 2, 3);
        hi[i] = __builtin_shufflevector(load2(d + sz), load2(d + sy + sz), 0, 1, 2, 3);
    }
    Float4 corner[8];
    for (int half = 0; half < 2; ++half) {
        const Float4* r = half ? hi : lo;
        const Float4 t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5),
                     t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
        const Float4 t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5),
                     t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
        corner[4 * half + 0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        corner[4 * half + 1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        corner[4 * half + 2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        corner[4 * half + 3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    }
    const Float4 zero{}, one = splat(1.0f), half = splat(0.5f);
    Int4 solid[8];
    for (int c = 0; c < 8; ++c) solid[c] = corner[c] > zero;
    // The lowest corner's coordinates plus 0 or 1, per axis.
    const Float4 base_x[2] = {batch.x, batch.x + one}, base_y[2] = {batch.y, batch.y + one},
                 base_z[2] = {batch.z, batch.z + one};
    Float4 sx{}, sy_{}, sz_{};
    Int4 crossings{};
    const auto edge = [&](int c1, int c2, int axis) {
        const Int4 crossed = solid[c1] ^ solid[c2];
        const Float4 d1 = corner[c1], d2 = corner[c2];
        Float4 t = d1 / (d1 - d2);
        // Only a non-finite density (NaN counts as air, ±inf as extreme) leaves [0, 1]; keep the crossing
        // on its edge rather than let a NaN into the mesh.
        t = ((t >= zero) & (t <= one)) ? t : half;
        const Float4 px = base_x[c1 & 1], py = base_y[(c1 >> 1) & 1], pz = base_z[c1 >> 2];
        sx += keep(axis == 0 ? px + t : px, crossed);
        sy_ += keep(axis == 1 ? py + t : py, crossed);
        sz_ += keep(axis == 2 ? pz + t : pz, crossed);
        crossings += crossed;
    };
    edge(0, 1, 0), edge(2, 3, 0), edge(4, 5, 0), edge(6, 7, 0);
    edge(0, 2, 1), edge(1, 3, 1), edge(4, 6, 1), edge(5, 7, 1);
    edge(0, 4, 2), edge(1, 5, 2), edge(2, 6, 2), edge(3, 7, 2);
    const Float4 count = __builtin_convertvector(-crossings, Float4);
    const Float4 s = splat(scale);
    CellBatchResult r;
    r.px = sx / count * s;
    r.py = sy_ / count * s;
    r.pz = sz_ / count * s;
    r.boundary = (r.px == base_x[0] * s) | (r.px == base_x[1] * s) | (r.py == base_y[0] * s) | (r.py == base_y[1] * s) |
                 (r.pz == base_z[0] * s) | (r.pz == base_z[1] * s);
    return r;
}

CellVertices build_cell_vertices(const VoxelData& v, const SurfaceLayout& layout, float scale) {
    CellVertices cells;
    const size_t n = layout.cell_count();
    cells.count = n;
    cells.pos = std::make_unique_for_overwrite<Float4[]>(n);
    cells.material = std::make_unique_for_overwrite<float[]>(n);
    cells.crack = std::make_unique_for_overwrite<float[]>(n);
    cells.id = std::make_unique_for_overwrite<uint32_t[]>(n);
    const int words = layout.words, cell_rows_y = v.height - 1;
    const size_t sy = static_cast<size_t>(v.width), sz = static_cast<size_t>(v.width) * v.height;
    std::vector<size_t> per_z(std::max(v.depth - 1, 0));
    parallel_for_each_index(0, v.depth - 1, [&](int z) {
        size_t on_boundary = 0;
        // The slab's cells have consecutive slots; each batch fills the next four.
        uint32_t slot = layout.row_slot[static_cast<size_t>(cell_rows_y) * z];
        CellBatch batch;
        const auto finish = [&] {
            const int count = batch.count;
            for (int i = count; i < CellBatch::LANES; ++i) batch.add(batch.density[0], 0, 0, 0);  // unused lanes
            const CellBatchResult r = batch_vertices(batch, sy, sz, scale);
            // Step 6: the voxel each vertex lies in (its position / scale, rounded).
            const Float4 s = splat(scale);
            const Float4 qx = r.px / s, qy = r.py / s, qz = r.pz / s;
            const Float4 limit = splat(8388608.0f);
            const Int4 small =
                (qx < limit) & (qx > -limit) & (qy < limit) & (qy > -limit) & (qz < limit) & (qz > -limit);
            Int4 rx, ry, rz;
            if ((small[0] & small[1] & small[2] & small[3]) != 0) {
                rx = round_half_away(qx), ry = round_half_away(qy), rz = round_half_away(qz);
            } else {
                for (int i = 0; i < 4; ++i) {
                    rx[i] = round_half_away(qx[i]), ry[i] = round_half_away(qy[i]), rz[i] = round_half_away(qz[i]);
                }
            }
            for (int i = 0; i < count; ++i) {
                const int voxel = v.get_index(rx[i], ry[i], rz[i]);
                const bool boundary = r.boundary[i] != 0;
                cells.pos[slot + i] = Float4{r.px[i], r.py[i], r.pz[i], 0.0f};
                cells.material[slot + i] = voxel < 0 ? 0.0f : static_cast<float>(v.material_type[voxel]);
                cells.crack[slot + i] = voxel < 0 ? 0.0f : static_cast<float>(v.cracks[voxel]) / 255.0f;
                cells.id[slot + i] = boundary ? UNSEEN_BOUNDARY : NO_ID;
                on_boundary += boundary;
            }
            slot += count;
            batch.count = 0;
        };
        for (int y = 0; y < cell_rows_y; ++y) {
            const size_t row = static_cast<size_t>(y) + static_cast<size_t>(cell_rows_y) * z;
            const float* row_density = v.data.data() + static_cast<size_t>(y) * sy + static_cast<size_t>(z) * sz;
            for (int k = 0; k < words; ++k) {
                for (uint64_t crossed = layout.cell_bits[row * words + k]; crossed; crossed &= crossed - 1) {
                    const int x = 64 * k + std::countr_zero(crossed);
                    batch.add(row_density + x, x, y, z);
                    if (batch.count == CellBatch::LANES) finish();
                }
            }
        }
        if (batch.count > 0) finish();
        per_z[z] = on_boundary;
    });
    for (const size_t b : per_z) cells.boundary_count += b;
    return cells;
}

}  // namespace verdantia::sim::smooth_mesher_detail
