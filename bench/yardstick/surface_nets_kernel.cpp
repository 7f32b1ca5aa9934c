/*
 * Turns a density grid into a triangle mesh on one thread: cells the surface crosses each get a
 * point, and crossed grid edges become quads joining the points of the four cells around them.
 * Material and crack values are then read from the voxels under the unrelaxed points, optional
 * relaxation smooths both positions and values, and normals come last, from the final positions.
 * The order of the steps matters: vertex numbers follow first use in the quad loop, and neighbour
 * lists, sums and in-place smoothing all depend on that numbering.
 */
#include "yardstick/surface_nets_kernel.hpp"

#include <cmath>
#include <vector>

namespace verdantia::bench {
namespace {

// The cross product (a - c) x (a - b) points towards a viewer who sees a, b, c run clockwise. A
// degenerate or overflowing triangle gives zero, so it adds nothing to its vertices' sums.
glm::vec3 face_normal(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const glm::vec3 u = a - c, w = a - b;
    const glm::vec3 n(u.y * w.z - w.y * u.z, u.z * w.x - w.z * u.x, u.x * w.y - w.x * u.y);
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(len > 0.0f) || !std::isfinite(len)) return glm::vec3(0.0f);
    return n * (1.0f / len);
}

// The negated test also catches a NaN length, so the result is never NaN; such vectors, and zero
// ones, become +Y.
glm::vec3 unit_or_up(const glm::vec3& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(len > 0.0f) || !std::isfinite(len)) return {0.0f, 1.0f, 0.0f};
    const glm::vec3 n = v / len;
    return n == glm::vec3(0.0f) ? glm::vec3(0.0f, 1.0f, 0.0f) : n;
}

}  // namespace

sim::TriangleMesh straightforward_surface_nets(const sim::VoxelData& g, float scale, int relax_passes) {
    // Samples are stored with x fastest, then y, then z. Cells lie between samples, so there is
    // one fewer along each axis and their ids use W - 1 and H - 1 as strides.
    const int W = g.width, H = g.height, D = g.depth;
    const auto density = [&](int x, int y, int z) { return g.data[x + W * (y + H * z)]; };
    const auto cell_id = [&](int x, int y, int z) { return x + (W - 1) * (y + (H - 1) * z); };

    // Cell vertices: the mean of the crossings on the cell's twelve edges; uniform cells are skipped.
    std::vector<int> cell_vertex(static_cast<size_t>(W - 1) * (H - 1) * (D - 1), -1);
    std::vector<glm::vec3> cell_pos;
    // Each row holds two corner numbers and the axis the edge runs along. Bits 0, 1 and 2 of a
    // corner number are its x, y and z offsets, and the lower end comes first: {2, 3, 0} runs
    // along x from (0, 1, 0) to (1, 1, 0).
    static constexpr int EDGES[12][3] = {{0, 1, 0}, {2, 3, 0}, {4, 5, 0}, {6, 7, 0}, {0, 2, 1}, {1, 3, 1},
                                         {4, 6, 1}, {5, 7, 1}, {0, 4, 2}, {1, 5, 2}, {2, 6, 2}, {3, 7, 2}};
    for (int z = 0; z < D - 1; ++z)
        for (int y = 0; y < H - 1; ++y)
            for (int x = 0; x < W - 1; ++x) {
                float d[8];
                int mask = 0;
                for (int c = 0; c < 8; ++c) {
                    d[c] = density(x + (c & 1), y + ((c >> 1) & 1), z + (c >> 2));
                    // Solid means strictly above zero, so a density of exactly 0 counts as empty
                    // here and in the quad loop; the two tests must agree.
                    mask |= (d[c] > 0.0f) << c;
                }
                // A mixed mask has at least one crossed edge, so the division by crossings below
                // is never by zero. Skipped cells keep -1.
                if (mask == 0 || mask == 255) continue;
                glm::vec3 sum(0.0f);
                int crossings = 0;
                for (const auto& e : EDGES) {
                    if (((mask >> e[0]) & 1) == ((mask >> e[1]) & 1)) continue;
                    // Linear interpolation to density zero: ends of 0.25 and -0.75 give t = 0.25.
                    // Infinite densities can make this NaN, which the next line turns into the
                    // midpoint.
                    float t = d[e[0]] / (d[e[0]] - d[e[1]]);
                    if (!(t >= 0.0f && t <= 1.0f)) t = 0.5f;
                    glm::vec3 p(static_cast<float>(x + (e[0] & 1)), static_cast<float>(y + ((e[0] >> 1) & 1)),
                                static_cast<float>(z + (e[0] >> 2)));
                    p[e[2]] += t;
                    sum += p;
                    ++crossings;
                }
                cell_vertex[cell_id(x, y, z)] = static_cast<int>(cell_pos.size());
                cell_pos.push_back(sum / static_cast<float>(crossings) * scale);
            }

    // Quads around every crossed grid edge, split along the shorter diagonal; a cell's vertex is numbered
    // at its first use.
    std::vector<int> vertex_of_cell(cell_pos.size(), -1);
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
    // Takes a cell id, not a vertex number; the cell must have a vertex, as its entry is used as
    // an index.
    const auto corner = [&](int cell) {
        int& id = vertex_of_cell[cell_vertex[cell]];
        if (id < 0) {
            id = static_cast<int>(positions.size());
            positions.push_back(cell_pos[cell_vertex[cell]]);
        }
        indices.push_back(static_cast<uint32_t>(id));
    };
    const auto squared = [](const glm::vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; };
    // Starting at 1 keeps the x - 1, y - 1 and z - 1 cells in the grid, and stopping before the
    // last sample keeps the + 1 reads in it. The surface is therefore left open at the border, and
    // an axis with fewer than three samples yields no mesh.
    for (int z = 1; z < D - 1; ++z)
        for (int y = 1; y < H - 1; ++y)
            for (int x = 1; x < W - 1; ++x) {
                const bool solid = density(x, y, z) > 0.0f;
                const bool far[3] = {density(x + 1, y, z) > 0.0f, density(x, y + 1, z) > 0.0f,
                                     density(x, y, z + 1) > 0.0f};
                if (far[0] == solid && far[1] == solid && far[2] == solid) continue;
                // Row a lists, in order around it, the four cells sharing the grid edge that
                // leaves (x, y, z) along axis a.
                const int quads[3][4] = {
                    {cell_id(x, y, z), cell_id(x, y - 1, z), cell_id(x, y - 1, z - 1), cell_id(x, y, z - 1)},
                    {cell_id(x, y, z), cell_id(x, y, z - 1), cell_id(x - 1, y, z - 1), cell_id(x - 1, y, z)},
                    {cell_id(x, y, z), cell_id(x - 1, y, z), cell_id(x - 1, y - 1, z), cell_id(x, y - 1, z)},
                };
                for (int a = 0; a < 3; ++a) {
                    if (far[a] == solid) continue;
                    const int* q = quads[a];
                    if (cell_vertex[q[0]] < 0 || cell_vertex[q[1]] < 0 || cell_vertex[q[2]] < 0 ||
                        cell_vertex[q[3]] < 0)
                        continue;
                    // Reversing the order when the far end is the solid one keeps the winding such
                    // that face_normal points from solid to empty.
                    const int v[4] = {solid ? q[0] : q[3], solid ? q[1] : q[2], solid ? q[2] : q[1],
                                      solid ? q[3] : q[0]};
                    const glm::vec3 p1 = cell_pos[cell_vertex[v[0]]], p2 = cell_pos[cell_vertex[v[1]]];
                    const glm::vec3 p3 = cell_pos[cell_vertex[v[2]]], p4 = cell_pos[cell_vertex[v[3]]];
                    // Both splits keep the quad's winding: the first shares the diagonal
                    // v[0]-v[2], the second v[1]-v[3]. A tie takes the first.
                    static constexpr int SHORT13[6] = {0, 3, 2, 0, 2, 1};
                    static constexpr int SHORT24[6] = {0, 3, 1, 1, 3, 2};
                    const int* pick = squared(p1 - p3) <= squared(p2 - p4) ? SHORT13 : SHORT24;
                    for (int k = 0; k < 6; ++k) corner(v[pick[k]]);
                }
            }
    if (indices.empty()) return {};

    // Material and crack of the voxel each vertex lies in.
    const size_t n = positions.size();
    std::vector<float> material(n), crack(n);
    for (size_t i = 0; i < n; ++i) {
        // Undoes the scale to get grid coordinates; halves round away from zero, so 2.5 reads
        // voxel 3.
        const glm::vec3 q = positions[i] / scale;
        const int voxel = g.get_index(static_cast<int>(std::round(q.x)), static_cast<int>(std::round(q.y)),
                                      static_cast<int>(std::round(q.z)));
        material[i] = voxel < 0 ? 0.0f : static_cast<float>(g.material_type[voxel]);
        crack[i] = voxel < 0 ? 0.0f : static_cast<float>(g.cracks[voxel]) / 255.0f;
    }

    if (relax_passes > 0) {
        // Neighbours: the other ends of each vertex's triangle sides, in order of first occurrence.
        std::vector<std::vector<uint32_t>> neighbours(n);
        // Adds one direction only, hence the paired calls below. The linear search keeps
        // first-occurrence order, which fixes the order of the float sums.
        const auto link = [&](uint32_t a, uint32_t b) {
            if (a == b) return;
            for (uint32_t w : neighbours[a])
                if (w == b) return;
            neighbours[a].push_back(b);
        };
        for (size_t t = 0; t + 2 < indices.size(); t += 3) {
            const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
            link(a, b), link(b, a), link(b, c), link(c, b), link(c, a), link(a, c);
        }
        // Relaxation: positions from the start of each pass, material and crack in place.
        std::vector<glm::vec3> next(n);
        for (int pass = 0; pass < relax_passes; ++pass) {
            for (size_t i = 0; i < n; ++i) {
                const auto& list = neighbours[i];
                if (list.empty()) {
                    next[i] = positions[i];
                    continue;
                }
                glm::vec3 sum(0.0f);
                for (uint32_t j : list) sum += positions[j];
                const auto count = static_cast<float>(list.size());
                // Moves 45% of the way to the neighbours' mean: 1.0 with a mean of 2.0 becomes
                // 1.45.
                next[i] = positions[i] + (sum / count - positions[i]) * 0.45f;
            }
            // Lower-numbered neighbours already hold this pass's values here, so the result
            // depends on vertex order. A material of 100 among neighbours averaging 200 becomes
            // 135.
            for (size_t i = 0; i < n; ++i) {
                const auto& list = neighbours[i];
                if (list.empty()) continue;
                float m = 0.0f, c = 0.0f;
                for (uint32_t j : list) {
                    m += material[j];
                    c += crack[j];
                }
                const auto count = static_cast<float>(list.size());
                material[i] = material[i] + (m / count - material[i]) * 0.35f;
                crack[i] = crack[i] + (c / count - crack[i]) * 0.25f;
            }
            positions.swap(next);
        }
    }

    // Normals: the normalised sum of the face normals of each vertex's triangles.
    std::vector<glm::vec3> sum(n, glm::vec3(0.0f));
    // Face normals have unit length, so large and small triangles weigh the same.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const glm::vec3 f = face_normal(positions[indices[t]], positions[indices[t + 1]], positions[indices[t + 2]]);
        for (int k = 0; k < 3; ++k) sum[indices[t + k]] += f;
    }
    sim::TriangleMesh mesh;
    mesh.normals.resize(n);
    mesh.colors.resize(n);
    for (size_t i = 0; i < n; ++i) {
        mesh.normals[i] = unit_or_up(sum[i]);
        mesh.colors[i] = glm::vec4(material[i], crack[i], 0.0f, 1.0f);
    }
    mesh.positions = std::move(positions);
    mesh.indices = std::move(indices);
    return mesh;
}

}  // namespace verdantia::bench
