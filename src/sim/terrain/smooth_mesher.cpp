#include "sim/terrain/smooth_mesher.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <limits>
#include <memory>
#include <vector>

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
    tbb::parallel_for(0, v.depth, [&](int z) {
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

// ---- Step 1: cell vertices ------------------------------------------------------------------------

// Cell vertices live in flat arrays indexed like the grid: cell (x, y, z) at x + width × (y + height × z).
// `flag` is 1 where the cell has a vertex; `pos` is meaningful only there.
// `flag` is HAS_VERTEX where the cell has a vertex, plus ON_BOUNDARY when a coordinate of the vertex
// equals one of its cell's bounding planes; `pos` and `id` are meaningful only where flagged.
//
// Only boundary vertices can share a position with a vertex of another cell: a vertex is
// p = fl(m × scale) with the mean m inside its closed cell, so if two cells meet at plane b on an axis,
// m1 ≤ b ≤ m2 there, and rounding is monotone, fl(m1 × scale) = fl(m2 × scale) forces both to equal
// fl(b × scale). The weld therefore looks up positions for boundary vertices only.
constexpr uint8_t HAS_VERTEX = 1;
constexpr uint8_t ON_BOUNDARY = 2;

struct CellVertices {
    std::unique_ptr<float[]> pos;    // 3 floats per cell, rock local space
    std::unique_ptr<uint32_t[]> id;  // vertex number once welded; NO_ID until then
    std::vector<uint8_t> flag;
    size_t vertex_count = 0;    // number of flagged cells
    size_t boundary_count = 0;  // number of those on a cell boundary

    [[nodiscard]] glm::vec3 at(size_t cell) const { return {pos[3 * cell], pos[3 * cell + 1], pos[3 * cell + 2]}; }
};

// The twelve edges of a cell in their fixed order: end corners as (dx + 2 dy + 4 dz), and the axis.
// `off` is the first end's offset from the cell's lowest corner.
struct CellEdge {
    uint8_t c1, c2, axis;
    float off[3];
};
constexpr CellEdge edge(uint8_t c1, uint8_t c2, uint8_t axis) {
    return {c1, c2, axis, {static_cast<float>(c1 & 1), static_cast<float>((c1 >> 1) & 1), static_cast<float>(c1 >> 2)}};
}
constexpr CellEdge CELL_EDGES[12] = {
    edge(0, 1, 0), edge(2, 3, 0), edge(4, 5, 0), edge(6, 7, 0),  // along x
    edge(0, 2, 1), edge(1, 3, 1), edge(4, 6, 1), edge(5, 7, 1),  // along y
    edge(0, 4, 2), edge(1, 5, 2), edge(2, 6, 2), edge(3, 7, 2),  // along z
};

// For each of the 256 solidity patterns of a cell's corners, the bit set of its edges that cross.
constexpr std::array<uint16_t, 256> make_crossed_edges() {
    std::array<uint16_t, 256> table{};
    for (int pattern = 0; pattern < 256; ++pattern)
        for (int e = 0; e < 12; ++e)
            if (((pattern >> CELL_EDGES[e].c1) & 1) != ((pattern >> CELL_EDGES[e].c2) & 1))
                table[pattern] |= static_cast<uint16_t>(1u << e);
    return table;
}
constexpr std::array<uint16_t, 256> CROSSED_EDGES = make_crossed_edges();

// Mean of the crossings on the cell's edges, in edge order, times scale; the cell must have a crossing.
// A crossing is p1 + (p2 − p1) t with t = d1 / (d1 − d2); since p2 − p1 is a unit axis vector, that is
// p1 with t added on the edge's axis (bit-identical: the other components gain an exact 0 × t).
glm::vec3 cell_vertex(const VoxelData& v, int x, int y, int z, float scale) {
    const size_t sy = static_cast<size_t>(v.width), sz = static_cast<size_t>(v.width) * v.height;
    const float* base = v.data.data() + static_cast<size_t>(x) + y * sy + z * sz;
    const float d[8] = {base[0],  base[1],      base[sy],      base[sy + 1],
                        base[sz], base[sz + 1], base[sy + sz], base[sy + sz + 1]};
    unsigned pattern = 0;
    for (int c = 0; c < 8; ++c) pattern |= static_cast<unsigned>(d[c] > 0.0f) << c;
    const float corner[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    float sum[3] = {0.0f, 0.0f, 0.0f};
    int count = 0;
    for (unsigned crossed = CROSSED_EDGES[pattern]; crossed; crossed &= crossed - 1) {
        const CellEdge& e = CELL_EDGES[std::countr_zero(crossed)];
        const float d1 = d[e.c1], d2 = d[e.c2];
        float t = d1 / (d1 - d2);
        // Only a non-finite density (NaN counts as air, ±inf as extreme) leaves [0, 1]; keep the crossing
        // on its edge rather than let a NaN into the mesh.
        if (!(t >= 0.0f && t <= 1.0f)) t = 0.5f;
        // Selects rather than p[axis] += t keep the point in registers; adding 0.0 is exact.
        sum[0] += corner[0] + e.off[0] + (e.axis == 0 ? t : 0.0f);
        sum[1] += corner[1] + e.off[1] + (e.axis == 1 ? t : 0.0f);
        sum[2] += corner[2] + e.off[2] + (e.axis == 2 ? t : 0.0f);
        ++count;
    }
    const auto n = static_cast<float>(count);
    return {sum[0] / n * scale, sum[1] / n * scale, sum[2] / n * scale};
}

CellVertices build_cell_vertices(const VoxelData& v, const SolidRows& rows, float scale) {
    CellVertices cells;
    const size_t n = v.voxel_count();
    cells.pos = std::make_unique_for_overwrite<float[]>(3 * n);
    cells.id = std::make_unique_for_overwrite<uint32_t[]>(n);
    cells.flag.assign(n, 0);
    const int words = rows.words;
    std::vector<uint64_t> mask(words);
    for (int k = 0; k < words; ++k) mask[k] = range_mask(k, 0, v.width - 2);
    std::vector<std::pair<size_t, size_t>> per_z(std::max(v.depth - 1, 0));
    tbb::parallel_for(0, v.depth - 1, [&](int z) {
        size_t found = 0, on_boundary = 0;
        for (int y = 0; y < v.height - 1; ++y) {
            const uint64_t* r00 = rows.row(y, z);
            const uint64_t* r10 = rows.row(y + 1, z);
            const uint64_t* r01 = rows.row(y, z + 1);
            const uint64_t* r11 = rows.row(y + 1, z + 1);
            for (int k = 0; k < words; ++k) {
                // Per voxel column x: "mixed" when its four voxels (y..y+1, z..z+1) disagree, "all" when all
                // four are solid. Cell x is crossed unless columns x and x + 1 are uniform and agree.
                const uint64_t any_k = r00[k] | r10[k] | r01[k] | r11[k];
                const uint64_t all_k = r00[k] & r10[k] & r01[k] & r11[k];
                const uint64_t any_n = next_bits(r00, k, words) | next_bits(r10, k, words) | next_bits(r01, k, words) |
                                       next_bits(r11, k, words);
                const uint64_t all_n = next_bits(r00, k, words) & next_bits(r10, k, words) & next_bits(r01, k, words) &
                                       next_bits(r11, k, words);
                uint64_t crossed = ((any_k ^ all_k) | (any_n ^ all_n) | (all_k ^ all_n)) & mask[k];
                while (crossed) {
                    const int x = 64 * k + std::countr_zero(crossed);
                    crossed &= crossed - 1;
                    const size_t cell = static_cast<size_t>(v.get_index(x, y, z));
                    const glm::vec3 p = cell_vertex(v, x, y, z, scale);
                    cells.pos[3 * cell] = p.x;
                    cells.pos[3 * cell + 1] = p.y;
                    cells.pos[3 * cell + 2] = p.z;
                    const auto on_plane = [&](float value, int lower) {
                        return value == static_cast<float>(lower) * scale ||
                               value == static_cast<float>(lower + 1) * scale;
                    };
                    const bool boundary = on_plane(p.x, x) || on_plane(p.y, y) || on_plane(p.z, z);
                    cells.id[cell] = NO_ID;
                    cells.flag[cell] = boundary ? HAS_VERTEX | ON_BOUNDARY : HAS_VERTEX;
                    ++found;
                    on_boundary += boundary;
                }
            }
        }
        per_z[z] = {found, on_boundary};
    });
    for (const auto& [found, on_boundary] : per_z) {
        cells.vertex_count += found;
        cells.boundary_count += on_boundary;
    }
    return cells;
}

// ---- Steps 2 and 3: quads, split into triangles ---------------------------------------------------

inline float squared_length(const glm::vec3& a) {
    return a.x * a.x + a.y * a.y + a.z * a.z;
}

// Appends the two triangles of quad (q[0], q[1], q[2], q[3]) (cell indices), split along the shorter
// diagonal, as six cell indices.
inline void emit_quad(const CellVertices& cells, const size_t q[4], std::vector<uint32_t>& out) {
    const glm::vec3 v1 = cells.at(q[0]), v2 = cells.at(q[1]), v3 = cells.at(q[2]), v4 = cells.at(q[3]);
    const auto c = [&](int i) { return static_cast<uint32_t>(q[i]); };
    const size_t at = out.size();
    out.resize(at + 6);
    uint32_t* t = out.data() + at;
    if (squared_length(v1 - v3) <= squared_length(v2 - v4)) {
        t[0] = c(0), t[1] = c(3), t[2] = c(2), t[3] = c(0), t[4] = c(2), t[5] = c(1);
    } else {
        t[0] = c(0), t[1] = c(3), t[2] = c(1), t[3] = c(1), t[4] = c(3), t[5] = c(2);
    }
}

// Triangle corners as cell indices, in the order of the quads: voxels z, then y, then x, each with its
// edges toward +x, +y, +z.
std::vector<uint32_t> build_corners(const VoxelData& v, const SolidRows& rows, const CellVertices& cells) {
    const int words = rows.words;
    std::vector<uint64_t> mask(words);
    for (int k = 0; k < words; ++k) mask[k] = range_mask(k, 1, v.width - 2);
    const size_t sy = static_cast<size_t>(v.width), sz = static_cast<size_t>(v.width) * v.height;
    const int slabs = std::max(v.depth - 2, 0);
    std::vector<std::vector<uint32_t>> per_z(slabs);
    tbb::parallel_for(0, slabs, [&](int slab) {
        const int z = slab + 1;
        std::vector<uint32_t>& out = per_z[slab];
        for (int y = 1; y < v.height - 1; ++y) {
            const uint64_t* r = rows.row(y, z);
            const uint64_t* ry = rows.row(y + 1, z);
            const uint64_t* rz = rows.row(y, z + 1);
            for (int k = 0; k < words; ++k) {
                const uint64_t ex = r[k] ^ next_bits(r, k, words);
                const uint64_t ey = r[k] ^ ry[k];
                const uint64_t ez = r[k] ^ rz[k];
                uint64_t any = (ex | ey | ez) & mask[k];
                while (any) {
                    const int b = std::countr_zero(any);
                    any &= any - 1;
                    const int x = 64 * k + b;
                    const bool solid = (r[k] >> b) & 1;
                    const size_t a = static_cast<size_t>(v.get_index(x, y, z));
                    const auto add = [&](size_t ca, size_t cb, size_t cc, size_t cd) {
                        if (!cells.flag[ca] || !cells.flag[cb] || !cells.flag[cc] || !cells.flag[cd]) return;
                        const size_t fwd[4] = {ca, cb, cc, cd};
                        const size_t rev[4] = {cd, cc, cb, ca};
                        emit_quad(cells, solid ? fwd : rev, out);
                    };
                    if ((ex >> b) & 1) add(a, a - sy, a - sy - sz, a - sz);
                    if ((ey >> b) & 1) add(a, a - sz, a - 1 - sz, a - 1);
                    if ((ez >> b) & 1) add(a, a - 1, a - 1 - sy, a - sy);
                }
            }
        }
    });
    size_t total = 0;
    for (const auto& s : per_z) total += s.size();
    std::vector<uint32_t> corners;
    corners.reserve(total);
    for (const auto& s : per_z) corners.insert(corners.end(), s.begin(), s.end());
    return corners;
}

// ---- Welding ----------------------------------------------------------------------------------------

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

inline uint64_t hash_position(const glm::vec3& p) {
    uint64_t h = mix((static_cast<uint64_t>(float_key(p.x)) << 32) | float_key(p.y));
    return mix(h ^ float_key(p.z));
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

struct Welded {
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
};

// Step 4: merges corners of identical position, numbering vertices in order of first appearance. Corners
// of the same cell are identical by construction and take the cell's number; the first corner of a
// boundary cell also consults the position table, which catches distinct cells that share a position.
Welded weld_corners(const std::vector<uint32_t>& corners, CellVertices& cells) {
    Welded w;
    w.indices.resize(corners.size());
    w.positions.reserve(cells.vertex_count);
    IdTable table(cells.boundary_count);
    for (size_t k = 0; k < corners.size(); ++k) {
        const uint32_t cell = corners[k];
        uint32_t id = cells.id[cell];
        if (id == NO_ID) {
            const glm::vec3 p = cells.at(cell);
            id = static_cast<uint32_t>(w.positions.size());
            if (cells.flag[cell] & ON_BOUNDARY)
                id =
                    table.find_or_insert(hash_position(p), id, [&](uint32_t other) { return w.positions[other] == p; });
            if (id == w.positions.size()) w.positions.push_back(p);
            cells.id[cell] = id;
        }
        w.indices[k] = id;
    }
    return w;
}

// ---- Step 5: normals --------------------------------------------------------------------------------

// Unit vector of v, or zero when v has no usable length.
inline glm::vec3 unit_or_zero(const glm::vec3& v) {
    const float len = std::sqrt(squared_length(v));
    if (!(len > 0.0f) || !std::isfinite(len)) return glm::vec3(0.0f);
    return v / len;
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
        tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 2048), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i) {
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

// std::round for the values a vertex can take (|v| well below 2^23), inline: the voxel of a point is its
// coordinates / scale rounded half away from zero (as voxel_of_local_point), and this runs per vertex.
inline int round_half_away(float v) {
    if (!(std::abs(v) < 8388608.0f)) return static_cast<int>(std::clamp(std::round(v), -2147483520.0f, 2147483520.0f));
    const int whole = static_cast<int>(v);             // truncates toward zero
    const float rest = v - static_cast<float>(whole);  // exact below 2^23
    // Comparisons as integers rather than branches: the rest is as likely above one half as below.
    return whole + static_cast<int>(rest >= 0.5f) - static_cast<int>(rest <= -0.5f);
}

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
    CellVertices cells = build_cell_vertices(voxels, rows, scale);
    if (cells.vertex_count == 0) return {};
    const std::vector<uint32_t> corners = build_corners(voxels, rows, cells);
    if (corners.empty()) return {};
    Welded welded = weld_corners(corners, cells);

    // Step 6: material and crack of the voxel each vertex lies in.
    const size_t n = welded.positions.size();
    std::vector<float> material(n), crack(n);
    for (size_t i = 0; i < n; ++i) {
        const glm::vec3 q = welded.positions[i] / scale;
        const int index = voxels.get_index(round_half_away(q.x), round_half_away(q.y), round_half_away(q.z));
        material[i] = index < 0 ? 0.0f : static_cast<float>(voxels.material_type[index]);
        crack[i] = index < 0 ? 0.0f : static_cast<float>(voxels.cracks[index]) / 255.0f;
    }

    const int passes = relaxation_passes(fast_mode, mobile);
    if (passes > 0) {
        const NeighbourLists nb = build_neighbour_lists(welded.indices, n);
        relax(welded.positions, material, crack, nb, passes);
    }

    std::vector<glm::vec4> colors(n);
    for (size_t i = 0; i < n; ++i) colors[i] = glm::vec4(material[i], crack[i], 0.0f, 1.0f);

    if (passes > 0)
        return smooth_mesher_detail::rebuild(std::move(welded.positions), std::move(colors), std::move(welded.indices));

    // Without relaxation the rebuild is the identity: positions are already unique, a vertex's colour
    // follows from its position, and the first weld numbered vertices in order of their first use in the
    // index list. Only the normals remain, one per vertex.
    TriangleMesh mesh;
    mesh.normals = vertex_normals(welded.positions, welded.indices, nullptr, n);
    mesh.positions = std::move(welded.positions);
    mesh.colors = std::move(colors);
    mesh.indices = std::move(welded.indices);
    return mesh;
}

}  // namespace verdantia::sim
