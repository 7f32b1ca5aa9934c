#include "sim/terrain/smooth_mesher.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <limits>
#include <memory>
#include <vector>

#include "sim/core/parallel.hpp"
#include "sim/terrain/neighbour_lists.hpp"

// Surface-nets style meshing (Gibson 1998, "Constrained elastic surface nets"): one vertex per cell that
// the surface crosses, one quad per crossed grid edge. Every parallel loop below writes only elements of
// its own index range and does the same arithmetic in the same order as a plain loop would, so the mesh
// is bit-identical at any thread count (the library is built with -ffp-contract=off).

namespace verdantia::sim {
namespace {

constexpr uint32_t NO_ID = 0xFFFFFFFFu;
// Hot loops read vertex arrays as packed floats.
static_assert(sizeof(glm::vec3) == 3 * sizeof(float));
// Normal of a vertex whose triangles are all degenerate (zero area): straight up, out of a floor.
constexpr glm::vec3 FALLBACK_NORMAL{0.0f, 1.0f, 0.0f};

// ---- Solidity as bit rows -------------------------------------------------------------------------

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

// ---- Four-lane vectors ------------------------------------------------------------------------------

// GCC/Clang vector extensions (SSE on x86-64, NEON on Arm). Each lane does the very IEEE operation the
// scalar formula does, so a lane's result is bit-identical to the scalar one; horizontal sums are taken
// lane by lane in the scalar order.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef float Float2 __attribute__((vector_size(8)));

inline Float4 splat(float v) {
    return Float4{v, v, v, v};
}

// Two adjacent floats.
inline Float2 load2(const float* p) {
    Float2 r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

// v where the mask lane is set, +0 elsewhere.
inline Float4 keep(Float4 v, Int4 mask) {
    return __builtin_bit_cast(Float4, __builtin_bit_cast(Int4, v) & mask);
}

// a.x² + a.y² + a.z², summed in that order.
inline float squared_length(Float4 a) {
    const Float4 s = a * a;
    return s[0] + s[1] + s[2];
}

// Number of set bits. Counted by hand: the baseline x86-64 instruction set has no popcount instruction,
// and std::popcount becomes a library call there. Used once per row, not per voxel.
inline int bit_count(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ULL);
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((v * 0x0101010101010101ULL) >> 56);
}

// ---- Layout of the surface --------------------------------------------------------------------------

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

// ---- Step 1: cell vertices ------------------------------------------------------------------------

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

// ---- Step 2: quads, in order -----------------------------------------------------------------------

// A quad as the slots of its four cells, already in the order (A, B, C, D) or (D, C, B, A).
struct Quad {
    uint32_t slot[4];
};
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

// ---- Step 4: weld -----------------------------------------------------------------------------------

// Bit pattern of a float with −0 folded into +0, so that values equal under == hash alike.
inline uint32_t float_key(float f) {
    const float canonical = f + 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &canonical, sizeof bits);
    return bits;
}

inline uint64_t mix(uint64_t h) {
    // splitmix64 finaliser
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return h;
}

inline uint64_t hash_position(float x, float y, float z) {
    uint64_t h = mix((static_cast<uint64_t>(float_key(x)) << 32) | float_key(y));
    return mix(h ^ float_key(z));
}
inline uint64_t hash_position(const glm::vec3& p) {
    return hash_position(p.x, p.y, p.z);
}

// Open-addressing set of ids whose keys the caller compares; sized once for at most `capacity` ids.
class IdTable {
public:
    explicit IdTable(size_t capacity) {
        const size_t slots = std::bit_ceil(std::max<size_t>(16, 2 * capacity));
        _mask = slots - 1;
        _ids.assign(slots, NO_ID);
    }
    /// The id already stored whose key equals the probe's (`same(id)`), or `new_id` after storing it.
    template <class Same>
    uint32_t find_or_insert(uint64_t hash, uint32_t new_id, Same&& same) {
        for (size_t i = hash & _mask;; i = (i + 1) & _mask) {
            const uint32_t id = _ids[i];
            if (id == NO_ID) {
                _ids[i] = new_id;
                return new_id;
            }
            if (same(id)) return id;
        }
    }

private:
    size_t _mask = 0;
    std::vector<uint32_t> _ids;
};

// Unit face normal (a − c) × (a − b) of a triangle, or zero when it has no usable length (zero area).
inline Float4 face_normal(Float4 a, Float4 b, Float4 c) {
    const Float4 u = a - c, w = a - b;
    const Float4 n = __builtin_shufflevector(u, u, 1, 2, 0, 3) * __builtin_shufflevector(w, w, 2, 0, 1, 3) -
                     __builtin_shufflevector(w, w, 1, 2, 0, 3) * __builtin_shufflevector(u, u, 2, 0, 1, 3);
    const float len = std::sqrt(squared_length(n));
    if (!(len > 0.0f) || !(len <= std::numeric_limits<float>::max())) return Float4{};
    return n * splat(1.0f / len);
}

// The welded mesh before step 6 and on: vertices numbered in order of first use, by their cells' slots.
struct Welded {
    size_t vertex_count = 0;
    std::unique_ptr<uint32_t[]> slot;  // slot of each vertex's (first) cell
    std::vector<uint32_t> indices;
    std::unique_ptr<Float4[]> normal_sum;  // sum of the unit face normals per vertex, when asked for
};

// Steps 3 and 4: splits each quad along its shorter diagonal and numbers the corners' vertices in order of
// first appearance, merging corners of identical position. Corners of the same cell are identical by
// construction and take the cell's number; the first corner of a boundary cell also consults a position
// table, which catches distinct cells that share a position. With NORMALS it also sums the unit face
// normals of each vertex's triangles in triangle order (step 5 without the final normalising), which
// fast mode needs from these very positions.
//
// Sequential by nature (numbers depend on everything before), so it does no more than it must per quad,
// and without branches the predictor could not guess.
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

// ---- Step 5: normals --------------------------------------------------------------------------------

inline float squared_length(const glm::vec3& a) {
    return a.x * a.x + a.y * a.y + a.z * a.z;
}

// Unit vector of v, or zero when v has no usable length.
inline glm::vec3 unit_or_zero(const glm::vec3& v) {
    const float len = std::sqrt(squared_length(v));
    if (!(len > 0.0f) || !std::isfinite(len)) return glm::vec3(0.0f);
    return v / len;
}

// The vertex normal from a sum of face normals, as in vertex_normals: the sum divided by its length, or
// FALLBACK_NORMAL when that leaves nothing usable.
inline glm::vec3 unit_normal(Float4 sum) {
    const float len = std::sqrt(squared_length(sum));
    if (!(len > 0.0f) || !std::isfinite(len)) return FALLBACK_NORMAL;
    const Float4 n = sum / splat(len);
    if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) return FALLBACK_NORMAL;
    return {n[0], n[1], n[2]};
}

// Vertex normals: for each group of vertices at one position (`group[v]`, numbered 0 .. groups − 1; the
// vertex itself when `group` is null), the normalised sum of the unit face normals (a − c) × (a − b) of
// every triangle using one of them, summed in triangle order. Zero-area triangles add nothing; a group
// whose triangles all have zero area gets FALLBACK_NORMAL.
std::vector<glm::vec3> vertex_normals(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices,
                                      const uint32_t* group, size_t groups) {
    // Plain floats: this loop runs once per triangle and GLM temporaries here cost store-to-load stalls.
    std::vector<float> sum(3 * groups, 0.0f);
    const float* p = &positions[0].x;
    const size_t triangle_count = indices.size() / 3;
    for (size_t t = 0; t < triangle_count; ++t) {
        const uint32_t ia = indices[3 * t], ib = indices[3 * t + 1], ic = indices[3 * t + 2];
        const float* a = p + 3 * ia;
        const float* b = p + 3 * ib;
        const float* c = p + 3 * ic;
        const float ux = a[0] - c[0], uy = a[1] - c[1], uz = a[2] - c[2];
        const float vx = a[0] - b[0], vy = a[1] - b[1], vz = a[2] - b[2];
        float nx = uy * vz - vy * uz, ny = uz * vx - vz * ux, nz = ux * vy - vx * uy;
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (!(len > 0.0f) || !(len <= std::numeric_limits<float>::max())) continue;
        const float inv = 1.0f / len;
        nx *= inv;
        ny *= inv;
        nz *= inv;
        for (const uint32_t corner : {ia, ib, ic}) {
            float* s = sum.data() + 3 * (group ? group[corner] : corner);
            s[0] += nx;
            s[1] += ny;
            s[2] += nz;
        }
    }
    std::vector<glm::vec3> normals(positions.size());
    for (size_t v = 0; v < positions.size(); ++v) {
        const float* s = sum.data() + 3 * (group ? group[v] : v);
        const glm::vec3 n = unit_or_zero(glm::vec3(s[0], s[1], s[2]));
        normals[v] = n == glm::vec3(0.0f) ? FALLBACK_NORMAL : n;
    }
    return normals;
}

// ---- Step 7: relaxation -----------------------------------------------------------------------------

void relax(std::vector<glm::vec3>& positions, std::vector<float>& material, std::vector<float>& crack,
           const NeighbourLists& nb, int passes) {
    const size_t n = positions.size();
    std::vector<glm::vec3> next(n);
    for (int pass = 0; pass < passes; ++pass) {
        // Positions: Jacobi, every vertex from the positions at the start of the pass. Plain floats keep
        // the sums in registers.
        const float* p = &positions[0].x;
        float* out = &next[0].x;
        parallel_for(size_t{0}, n, size_t{2048}, [&](size_t range_begin, size_t range_end) {
            for (size_t i = range_begin; i != range_end; ++i) {
                const auto list = nb[i];
                const float px = p[3 * i], py = p[3 * i + 1], pz = p[3 * i + 2];
                if (list.empty()) {
                    out[3 * i] = px, out[3 * i + 1] = py, out[3 * i + 2] = pz;
                    continue;
                }
                float sx = 0.0f, sy = 0.0f, sz = 0.0f;
                for (int32_t j : list) {
                    sx += p[3 * j];
                    sy += p[3 * j + 1];
                    sz += p[3 * j + 2];
                }
                const auto count = static_cast<float>(list.size());
                const float rate = SmoothMesher::RELAX_POSITION_RATE;
                out[3 * i] = px + (sx / count - px) * rate;
                out[3 * i + 1] = py + (sy / count - py) * rate;
                out[3 * i + 2] = pz + (sz / count - pz) * rate;
            }
        });
        // Material and crack: Gauss-Seidel in vertex order, each vertex seeing the values its earlier
        // neighbours already took in this pass. Inherently sequential; cheap next to the rest.
        for (size_t i = 0; i < n; ++i) {
            const auto list = nb[i];
            if (list.empty()) continue;
            float m = 0.0f, c = 0.0f;
            for (int32_t j : list) {
                m += material[j];
                c += crack[j];
            }
            const auto count = static_cast<float>(list.size());
            material[i] = material[i] + (m / count - material[i]) * SmoothMesher::RELAX_MATERIAL_RATE;
            crack[i] = crack[i] + (c / count - crack[i]) * SmoothMesher::RELAX_CRACK_RATE;
        }
        positions.swap(next);
    }
}

// ---- Step 9: rebuild ------------------------------------------------------------------------------

}  // namespace

TriangleMesh smooth_mesher_detail::rebuild(std::vector<glm::vec3> positions, std::vector<glm::vec4> colors,
                                           std::vector<uint32_t> indices) {
    TriangleMesh mesh;
    const size_t n = positions.size();
    if (colors.size() != n || indices.empty()) return mesh;
    for (uint32_t i : indices)
        if (i >= n) return mesh;

    // Group the vertices by position first: vertices at one position share one normal.
    std::vector<uint32_t> group(n);
    std::vector<uint32_t> group_first;  // first vertex of each group
    group_first.reserve(n);
    {
        IdTable groups(n);
        for (size_t v = 0; v < n; ++v) {
            const glm::vec3 p = positions[v];
            const auto next = static_cast<uint32_t>(group_first.size());
            const uint32_t id = groups.find_or_insert(hash_position(p), next,
                                                      [&](uint32_t g) { return positions[group_first[g]] == p; });
            if (id == next) group_first.push_back(static_cast<uint32_t>(v));
            group[v] = id;
        }
    }

    bool first_use_order = true;  // vertex k is first used right after vertices 0 .. k − 1
    uint32_t next_new = 0;
    for (uint32_t i : indices) {
        if (i > next_new) {
            first_use_order = false;
            break;
        }
        if (i == next_new) ++next_new;
    }
    if (group_first.size() == n && first_use_order && next_new == n) {
        // No two vertices share a position, so the weld merges nothing, and the vertices already stand in
        // order of first use: the rebuild keeps everything as it is. This is the common case.
        mesh.normals = vertex_normals(positions, indices, nullptr, n);
        mesh.positions = std::move(positions);
        mesh.colors = std::move(colors);
        mesh.indices = std::move(indices);
        return mesh;
    }

    // General case: weld corners of equal position and colour in order of first use. Welding per vertex
    // at its first use is the same as welding per corner, since a vertex's corners are all alike.
    std::vector<uint32_t> remap(n, NO_ID);
    std::vector<uint32_t> new_group;
    IdTable table(n);
    mesh.indices.resize(indices.size());
    for (size_t k = 0; k < indices.size(); ++k) {
        const uint32_t old = indices[k];
        if (remap[old] == NO_ID) {
            const glm::vec3 p = positions[old];
            const glm::vec4 c = colors[old];
            const uint64_t h = mix(hash_position(p) ^ (static_cast<uint64_t>(float_key(c.x)) << 32 | float_key(c.y)) ^
                                   (static_cast<uint64_t>(float_key(c.z)) << 32 | float_key(c.w)));
            const auto next = static_cast<uint32_t>(mesh.positions.size());
            const uint32_t id = table.find_or_insert(
                h, next, [&](uint32_t other) { return mesh.positions[other] == p && mesh.colors[other] == c; });
            if (id == next) {
                mesh.positions.push_back(p);
                mesh.colors.push_back(c);
                new_group.push_back(group[old]);
            }
            remap[old] = id;
        }
        mesh.indices[k] = remap[old];
    }
    mesh.normals = vertex_normals(mesh.positions, mesh.indices, new_group.data(), group_first.size());
    return mesh;
}

namespace {

bool grid_is_consistent(const VoxelData& v) {
    if (v.width <= 0 || v.height <= 0 || v.depth <= 0) return false;
    const size_t n = static_cast<size_t>(v.width) * v.height * v.depth;
    // Cell indices are stored as 32-bit values.
    if (n >= NO_ID) return false;
    return v.data.size() == n && v.material_type.size() == n && v.cracks.size() == n;
}

}  // namespace

TriangleMesh SmoothMesher::generate_mesh(const VoxelData& voxels, float scale, bool fast_mode, bool mobile) {
    // A grid needs three voxels per axis for an interior voxel. The scale check keeps every position
    // (at most the largest dimension × scale) finite.
    if (!grid_is_consistent(voxels) || voxels.width < 3 || voxels.height < 3 || voxels.depth < 3) return {};
    const float largest = static_cast<float>(std::max({voxels.width, voxels.height, voxels.depth}));
    if (!(scale > 0.0f) || !std::isfinite(scale * largest)) return {};

    const SolidRows rows = build_solid_rows(voxels);
    const SurfaceLayout layout = plan_surface(voxels, rows);
    if (layout.cell_count() == 0 || layout.quad_count() == 0) return {};
    CellVertices cells = build_cell_vertices(voxels, layout, scale);
    const std::unique_ptr<Quad[]> quads = list_quads(voxels, rows, layout);

    const int passes = relaxation_passes(fast_mode, mobile);
    if (passes == 0) {
        // Without relaxation the rebuild is the identity: positions are already unique, a vertex's colour
        // follows from its position, and the weld numbered vertices in order of their first use in the
        // index list. Only the normals remain, one per vertex, summed during the weld.
        Welded welded = weld_quads<true>(layout, quads.get(), cells);
        const size_t n = welded.vertex_count;
        TriangleMesh mesh;
        mesh.positions.resize(n);
        mesh.normals.resize(n);
        mesh.colors.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const uint32_t slot = welded.slot[i];
            const Float4 p = cells.pos[slot];
            mesh.positions[i] = glm::vec3(p[0], p[1], p[2]);
            mesh.colors[i] = glm::vec4(cells.material[slot], cells.crack[slot], 0.0f, 1.0f);
            mesh.normals[i] = unit_normal(welded.normal_sum[i]);
        }
        mesh.indices = std::move(welded.indices);
        return mesh;
    }

    Welded welded = weld_quads<false>(layout, quads.get(), cells);
    const size_t n = welded.vertex_count;
    std::vector<glm::vec3> positions(n);
    std::vector<float> material(n), crack(n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t slot = welded.slot[i];
        const Float4 p = cells.pos[slot];
        positions[i] = glm::vec3(p[0], p[1], p[2]);
        material[i] = cells.material[slot];
        crack[i] = cells.crack[slot];
    }
    const NeighbourLists nb = build_neighbour_lists(welded.indices, n);
    relax(positions, material, crack, nb, passes);
    std::vector<glm::vec4> colors(n);
    for (size_t i = 0; i < n; ++i) colors[i] = glm::vec4(material[i], crack[i], 0.0f, 1.0f);
    return smooth_mesher_detail::rebuild(std::move(positions), std::move(colors), std::move(welded.indices));
}

}  // namespace verdantia::sim
