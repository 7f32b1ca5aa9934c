/*
 * Builds small voxel grids, meshes them with SmoothMesher::generate_mesh and checks the result in
 * two ways: against a slow model made of maps and sets, and against properties such as closed
 * sides, unit normals and unique vertices. The model turns densities into cell vertices, joins
 * those into quads, welds equal positions, samples colours, relaxes, merges again and computes
 * normals last. Vertex numbers follow first use in the triangle list, so index lists can be
 * compared directly. Two further tests call the rebuild functions on hand-made meshes, and the
 * last one compares hashes of meshes built under different thread limits.
 */
#include "sim/terrain/smooth_mesher.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <array>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "sim/core/random_stream.hpp"
#include "sim/terrain/mesh_rebuild.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim {
namespace {

// A power of two, so multiplying or dividing a coordinate by it adds no rounding error and tests
// can go back to voxel units with p / SCALE.
constexpr float SCALE = 0.25f;

// ---- Fixtures ---------------------------------------------------------------------------------------

// A ball of signed distance (voxel units) around a centre off the grid points.
VoxelData ball_grid(int n, glm::vec3 centre, float radius) {
    // Density is the radius minus the distance, so it is positive inside: with radius 2.8, a voxel
    // 2 from the centre gets 0.8 and one 3 away gets -0.2.
    VoxelData v(n, n, n);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) v.set_density(x, y, z, radius - glm::length(glm::vec3(x, y, z) - centre));
    return v;
}

// Random densities inside a one-voxel air border: every kind of cell configuration, including
// non-manifold ones, plus random cracks and a sand corner.
VoxelData noisy_grid(int n, uint32_t seed) {
    // std::mt19937 gives the same numbers everywhere, but uniform_real_distribution may map them
    // differently in another standard library. Expected values should therefore be computed from
    // the grid, not written down as constants.
    VoxelData v(n, n, n);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> density(-1.0f, 1.0f), crack(0.0f, 1.0f);
    for (int z = 1; z < n - 1; ++z)
        for (int y = 1; y < n - 1; ++y)
            for (int x = 1; x < n - 1; ++x) {
                // Density and crack draw from one generator, so swapping these statements or
                // adding a draw changes the whole grid for a given seed.
                v.set_density(x, y, z, density(rng));
                v.set_crack(x, y, z, crack(rng));
                if (x < n / 2 && y < n / 2) v.set_material_type(x, y, z, MATERIAL_SAND);
            }
    return v;
}

// A slab of stone whose half x < split is sand.
VoxelData sand_slab_grid() {
    // Solid voxels are x 2 to 13, y 2 to 5 and z 2 to 9. The sand ends at x = 7 and the rock
    // begins at x = 8, so the border between them lies at 7.5.
    VoxelData v(16, 10, 12);
    for (int z = 2; z < 10; ++z)
        for (int y = 2; y < 6; ++y)
            for (int x = 2; x < 14; ++x) {
                v.set_density(x, y, z, 0.7f);
                if (x < 8) v.set_material_type(x, y, z, MATERIAL_SAND);
            }
    return v;
}

// A bar along x in a grid wider than one 64-voxel word of solidity bits, so rows span two words.
VoxelData long_bar_grid() {
    // Voxels 0 to 63 of a row fill the first word and 64 to 71 the second. The bar is solid from x
    // = 3 to x = 68, so it crosses from one word into the other.
    VoxelData v(72, 9, 10);
    for (int z = 0; z < v.depth; ++z)
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x) {
                // Distance inside the round cross-section. The sine added below makes the bar's
                // radius swing between 2.4 and 3.0 voxels, which keeps it clear of the grid's y
                // and z borders.
                const float across = 2.7f - std::hypot(y - 4.2f, z - 4.6f);
                const float along = std::min(x - 2.5f, 68.3f - x);
                // The smaller of two signed distances is positive only where both are, so this
                // cuts the endless round bar off at its two ends.
                v.set_density(x, y, z, std::min(across + 0.3f * std::sin(0.9f * x), along));
            }
    return v;
}

// Densities of exactly 0 (air) put crossings on grid points; in this grid two distinct cells get the very
// same vertex position, which the weld must merge.
VoxelData shared_vertex_grid() {
    // Stored with x running fastest, then y, then z, and shifted by one voxel into the 5-voxel
    // grid: inner[4] is x = 1, y = 1, z = 0 and lands on voxel (2, 2, 1).
    const float inner[27] = {0, 0, 0, 0, 1, 1, -1, 1, 1, -1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1};
    VoxelData v(5, 5, 5);
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) v.set_density(x + 1, y + 1, z + 1, inner[x + 3 * (y + 3 * z)]);
    return v;
}

// ---- An independent, straightforward model of the mesher ------------------------------------------

using Key3 = std::tuple<float, float, float>;
// Positions count as equal only when their coordinates compare equal, with no tolerance; 0 and -0
// are the same key. A NaN would break the ordering that std::map needs.
Key3 key_of(const glm::vec3& p) {
    return {p.x, p.y, p.z};
}

// Positions, normals and colours run in parallel, one entry per vertex, and three indices make a
// triangle. A colour holds the material in red and the crack in green.
struct ModelMesh {
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec4> colors;
    std::vector<uint32_t> indices;
};

// Normals: per position, the normalised sum of the unit face normals (a − c) × (a − b) of the triangles
// using a vertex there. A triangle whose corners welded together has no normal (normalising its zero
// cross product would give NaN and spoil its corners' normals) and adds nothing.
std::vector<glm::vec3> model_normals(const std::vector<glm::vec3>& pos, const std::vector<uint32_t>& idx) {
    // Keyed by position and not by vertex number, so that vertices kept apart by their colours
    // still share one normal and no shading seam appears between them.
    std::map<Key3, glm::vec3> sum;
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        const glm::vec3 a = pos[idx[t]], b = pos[idx[t + 1]], c = pos[idx[t + 2]];
        // This equals (c − a) × (b − a), the reverse of the usual order, so corners run clockwise
        // when seen from the side the normal points to. For a = (0, 0, 0), b = (0, 0, 1), c = (1,
        // 0, 0) it is (0, -1, 0).
        const glm::vec3 cross = glm::cross(a - c, a - b);
        if (glm::length(cross) == 0.0f) continue;
        const glm::vec3 n = glm::normalize(cross);
        for (int k = 0; k < 3; ++k) sum[key_of(pos[idx[t + k]])] += n;
    }
    std::vector<glm::vec3> out;
    for (const glm::vec3& p : pos) out.push_back(glm::normalize(sum[key_of(p)]));
    return out;
}

// Computes the expected mesh in the mesher's numbered steps, with `passes` rounds of relaxing. The
// z, y, x loop order and the corner order within a quad decide the vertex numbers, so changing
// either breaks the comparison of index lists. Colours must be sampled before relaxing moves the
// vertices, and normals need the final merged mesh.
ModelMesh model_mesh(const VoxelData& v, float scale, int passes) {
    // A density of exactly 0 is air. The crossing formula below relies on the two ends of a
    // changing edge having one density above 0 and one not above it.
    const auto solid = [&](glm::ivec3 p) { return v.get_density(p.x, p.y, p.z) > 0.0f; };
    const auto density = [&](glm::ivec3 p) { return v.get_density(p.x, p.y, p.z); };
    // Step 1.
    std::map<std::array<int, 3>, glm::vec3> cell_vertex;
    // A cell is the cube between voxel (x, y, z) and voxel (x + 1, y + 1, z + 1), so there is one
    // cell fewer than voxels along each axis.
    for (int z = 0; z < v.depth - 1; ++z)
        for (int y = 0; y < v.height - 1; ++y)
            for (int x = 0; x < v.width - 1; ++x) {
                const glm::ivec3 o(x, y, z);
                const glm::ivec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
                // The four edges along x, then those along y, then those along z. The crossings
                // are summed in this order, and the exact comparison without passes depends on it
                // because float sums change with order.
                const std::array<std::pair<glm::ivec3, glm::ivec3>, 12> edges = {{
                    {o, o + X},
                    {o + Y, o + Y + X},
                    {o + Z, o + Z + X},
                    {o + Y + Z, o + Y + Z + X},
                    {o, o + Y},
                    {o + X, o + X + Y},
                    {o + Z, o + Z + Y},
                    {o + X + Z, o + X + Z + Y},
                    {o, o + Z},
                    {o + X, o + X + Z},
                    {o + Y, o + Y + Z},
                    {o + X + Y, o + X + Y + Z},
                }};
                std::vector<glm::vec3> crossings;
                for (const auto& [p1, p2] : edges) {
                    if (solid(p1) == solid(p2)) continue;
                    // Fraction of the way from p1 to p2 at which the linearly interpolated density
                    // is 0: densities 0.6 and -1 give 0.6 / 1.6 = 0.375. The ends differ in
                    // solidity, so the divisor is not 0 for finite densities.
                    const float t = density(p1) / (density(p1) - density(p2));
                    crossings.push_back(glm::vec3(p1) + (glm::vec3(p2) - glm::vec3(p1)) * t);
                }
                // A cell that is wholly solid or wholly air gets no map entry, which also avoids
                // dividing by zero crossings.
                if (crossings.empty()) continue;
                glm::vec3 sum(0.0f);
                for (const glm::vec3& c : crossings) sum += c;
                // Takes the mean in voxel units and scales it last; another order of operations
                // could round differently and fail the exact comparison.
                cell_vertex[{x, y, z}] = sum / static_cast<float>(crossings.size()) * scale;
            }
    // Steps 2 and 3: triangles as corner positions.
    std::vector<glm::vec3> corners;
    // Starts at 1 because the rings below use cells at x − 1, y − 1 and z − 1, and stops one short
    // of the end because `far` looks one voxel ahead. Edges that start in a border plane at 0
    // therefore give no quad.
    for (int z = 1; z < v.depth - 1; ++z)
        for (int y = 1; y < v.height - 1; ++y)
            for (int x = 1; x < v.width - 1; ++x) {
                const bool s = solid({x, y, z});
                // For the edges leaving the voxel towards +x, +y and +z, the four cells around
                // each edge, in ring order so that consecutive cells share a face. Any other order
                // would give a self-crossing quad.
                const std::array<std::array<int, 3>, 4> around[3] = {
                    {{{x, y, z}, {x, y - 1, z}, {x, y - 1, z - 1}, {x, y, z - 1}}},
                    {{{x, y, z}, {x, y, z - 1}, {x - 1, y, z - 1}, {x - 1, y, z}}},
                    {{{x, y, z}, {x - 1, y, z}, {x - 1, y - 1, z}, {x, y - 1, z}}},
                };
                const glm::ivec3 far[3] = {{x + 1, y, z}, {x, y + 1, z}, {x, y, z + 1}};
                for (int e = 0; e < 3; ++e) {
                    if (solid(far[e]) == s) continue;
                    std::array<glm::vec3, 4> q;
                    bool complete = true;
                    for (int k = 0; k < 4; ++k) {
                        // A solid near voxel takes the ring forwards, an air one backwards (3, 2,
                        // 1, 0). That reverses the winding, so the triangles face from the solid
                        // end of the edge to the air end in both cases.
                        const auto it = cell_vertex.find(around[e][s ? k : 3 - k]);
                        if (it == cell_vertex.end())
                            complete = false;
                        else
                            q[k] = it->second;
                    }
                    if (!complete) continue;
                    // Splits the quad along its shorter diagonal, with squared lengths to avoid
                    // roots. A tie takes q[0] to q[2]; the tie rule matters because symmetric
                    // shapes produce many equal diagonals and the index lists must agree.
                    const glm::vec3 d13 = q[0] - q[2], d24 = q[1] - q[3];
                    if (glm::dot(d13, d13) <= glm::dot(d24, d24)) {
                        corners.insert(corners.end(), {q[0], q[3], q[2], q[0], q[2], q[1]});
                    } else {
                        // Shares the side q[1] to q[3] in place of q[0] to q[2], and winds both
                        // triangles the same way as the other split.
                        corners.insert(corners.end(), {q[0], q[3], q[1], q[1], q[3], q[2]});
                    }
                }
            }
    ModelMesh m;
    if (corners.empty()) return m;
    // Step 4.
    std::vector<glm::vec3> pos;
    std::vector<uint32_t> idx;
    std::map<Key3, uint32_t> ids;
    for (const glm::vec3& c : corners) {
        // The candidate number is used only if the position is new, so numbers follow first use:
        // corners A, B, A, C become 0, 1, 0, 2.
        const auto [it, added] = ids.try_emplace(key_of(c), static_cast<uint32_t>(pos.size()));
        if (added) pos.push_back(c);
        idx.push_back(it->second);
    }
    // Step 6.
    std::vector<float> mat, crack;
    for (const glm::vec3& p : pos) {
        // Back to voxel units and on to the nearest voxel; std::round takes halves away from zero,
        // so 2.5 becomes 3.
        const glm::ivec3 vox(std::round(p.x / scale), std::round(p.y / scale), std::round(p.z / scale));
        mat.push_back(v.get_material_type(vox.x, vox.y, vox.z));
        crack.push_back(v.get_crack(vox.x, vox.y, vox.z));
    }
    // Step 7.
    std::vector<std::set<uint32_t>> nb(pos.size());
    for (size_t t = 0; t < idx.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = idx[t + k], b = idx[t + (k + 1) % 3];
            // Welding can make two corners of a triangle the same vertex, which must not become
            // its own neighbour.
            if (a == b) continue;
            nb[a].insert(b);
            nb[b].insert(a);
        }
    for (int pass = 0; pass < passes; ++pass) {
        // Moved positions go into a copy, so each vertex in a pass sees its neighbours where they
        // stood before that pass.
        std::vector<glm::vec3> next = pos;
        for (size_t i = 0; i < pos.size(); ++i) {
            // Without neighbours there is no mean, and the division below would be by zero.
            if (nb[i].empty()) continue;
            glm::vec3 mean(0.0f);
            float mm = 0.0f, mc = 0.0f;
            for (uint32_t j : nb[i]) {
                mean += pos[j];
                mm += mat[j];
                mc += crack[j];
            }
            const auto count = static_cast<float>(nb[i].size());
            mean /= count;
            next[i] = pos[i] + 0.45f * (mean - pos[i]);
            // Unlike positions, material and crack change in place, so later vertices see values
            // already updated in this pass. Two mutual neighbours with 0 and 1 become 0.35 and
            // then 1 + 0.35 × (0.35 − 1) = 0.7725, not 0.65. The result therefore depends on
            // vertex order.
            mat[i] += 0.35f * (mm / count - mat[i]);
            crack[i] += 0.25f * (mc / count - crack[i]);
        }
        pos = next;
    }
    // Steps 8 and 9.
    std::map<std::tuple<float, float, float, float, float>, uint32_t> rebuilt;
    // Merges vertices that agree in position, material and crack; a shared position with another
    // colour stays a separate vertex. Walking the triangle list numbers the vertices by first use
    // again.
    for (uint32_t old : idx) {
        const auto key = std::make_tuple(pos[old].x, pos[old].y, pos[old].z, mat[old], crack[old]);
        const auto [it, added] = rebuilt.try_emplace(key, static_cast<uint32_t>(m.positions.size()));
        if (added) {
            m.positions.push_back(pos[old]);
            m.colors.emplace_back(mat[old], crack[old], 0.0f, 1.0f);
        }
        m.indices.push_back(it->second);
    }
    m.normals = model_normals(m.positions, m.indices);
    return m;
}

// Compares the distance between the points, not each coordinate. A NaN fails the check, since no
// comparison with NaN holds, and a tolerance of 0 asks for equal vectors.
void expect_near(const glm::vec3& a, const glm::vec3& b, float tol, size_t i, const char* what) {
    EXPECT_LE(glm::length(a - b), tol) << what << " " << i << ": (" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

// Mixes in the arrays' bytes one at a time, with multiplication wrapping modulo 2^64, so both
// values and order count. It works on bits: 0 and -0 compare equal as floats but hash differently.
uint64_t mesh_hash(const TriangleMesh& m) {
    uint64_t h = 1469598103934665603ULL;
    const auto add = [&](const void* data, size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    };
    add(m.positions.data(), m.positions.size() * sizeof(glm::vec3));
    add(m.normals.data(), m.normals.size() * sizeof(glm::vec3));
    add(m.colors.data(), m.colors.size() * sizeof(glm::vec4));
    add(m.indices.data(), m.indices.size() * sizeof(uint32_t));
    return h;
}

// ---- Tests ------------------------------------------------------------------------------------------

TEST(SmoothMesher, GridWithoutReachableSurfaceGivesEmptyMesh) {
    VoxelData all_air(8, 8, 8);
    VoxelData all_solid(8, 8, 8);
    // With no change of solidity between any two voxels there is no surface; the outside of the
    // grid does not count as air.
    std::fill(all_solid.data.begin(), all_solid.data.end(), 1.0f);
    // Solid only in the x = 0 border plane: its edges to x = 1 leave no interior voxel.
    VoxelData border_only(8, 8, 8);
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y) border_only.set_density(0, y, z, 1.0f);
    // Each of the eight voxels is 0.866 from the centre and so has density 0.134: all solid. A
    // grid this small has a single cell and no interior voxel either.
    VoxelData too_small = ball_grid(2, glm::vec3(0.5f), 1.0f);

    const std::pair<const char*, const VoxelData*> cases[] = {{"all air", &all_air},
                                                              {"all solid", &all_solid},
                                                              {"border plane only", &border_only},
                                                              {"two voxels a side", &too_small}};
    for (const auto& [name, grid] : cases) {
        SCOPED_TRACE(name);
        for (bool fast : {true, false}) {
            const TriangleMesh mesh = SmoothMesher::generate_mesh(*grid, SCALE, fast);
            EXPECT_FALSE(mesh.has_surface());
            EXPECT_TRUE(mesh.positions.empty() && mesh.indices.empty() && mesh.normals.empty());
        }
    }
}

// The same ball first meshes with a good scale, so a later empty mesh comes from the changed
// input. The scale 1e38 is finite itself, but a coordinate of 4 voxels would become 4e38, beyond
// the largest float of about 3.4e38.
TEST(SmoothMesher, RefusesBadScaleAndShortChannels) {
    const VoxelData ball = ball_grid(10, glm::vec3(4.6f, 4.3f, 5.1f), 2.8f);
    ASSERT_TRUE(SmoothMesher::generate_mesh(ball, SCALE).has_surface());
    for (float scale : {0.0f, -0.25f, NAN, INFINITY, 1e38f}) {
        SCOPED_TRACE(scale);
        EXPECT_FALSE(SmoothMesher::generate_mesh(ball, scale).has_surface());
    }
    VoxelData short_data = ball;
    short_data.data.pop_back();
    EXPECT_FALSE(SmoothMesher::generate_mesh(short_data, SCALE).has_surface());
    VoxelData short_cracks = ball;
    // Ten crack values for a grid of 1000 voxels.
    short_cracks.cracks.resize(10);
    EXPECT_FALSE(SmoothMesher::generate_mesh(short_cracks, SCALE).has_surface());
}

// One solid voxel has six edges to air, hence six quads and 12 triangles. Their 36 directed sides
// must pair up into 18 sides, which with 8 vertices fits a closed box: 8 − 18 + 12 = 2.
TEST(SmoothMesher, SingleInteriorVoxelGivesClosedOutwardBox) {
    VoxelData v(5, 5, 5);
    v.set_density(2, 2, 2, 0.6f);
    const glm::vec3 centre = glm::vec3(2.0f) * SCALE;
    for (int passes : {0, 1, 3}) {
        SCOPED_TRACE(passes);
        // The third argument asks for no relaxing and the fourth for a single pass; with both
        // false the mesher makes three, which is the count given to the model elsewhere.
        const TriangleMesh mesh = SmoothMesher::generate_mesh(v, SCALE, passes == 0, passes == 1);
        ASSERT_EQ(mesh.positions.size(), 8u);   // one vertex in each of the eight cells around the voxel
        ASSERT_EQ(mesh.triangle_count(), 12u);  // six quads
        // Closed and consistently oriented: every directed side occurs once and its reverse once.
        std::map<std::pair<uint32_t, uint32_t>, int> sides;
        for (size_t t = 0; t < mesh.indices.size(); t += 3) {
            for (int k = 0; k < 3; ++k) ++sides[{mesh.indices[t + k], mesh.indices[t + (k + 1) % 3]}];
            const glm::vec3 a = mesh.positions[mesh.indices[t]], b = mesh.positions[mesh.indices[t + 1]],
                            c = mesh.positions[mesh.indices[t + 2]];
            // The corner average minus the voxel's centre points outwards, so a positive dot
            // product means the triangle is wound to face the air. The cross product has the same
            // operand order as in model_normals.
            EXPECT_GT(glm::dot(glm::cross(a - c, a - b), (a + b + c) / 3.0f - centre), 0.0f) << "triangle " << t / 3;
        }
        for (const auto& [side, count] : sides) {
            EXPECT_EQ(count, 1);
            EXPECT_EQ(sides.count({side.second, side.first}), 1u);
        }
        for (size_t i = 0; i < mesh.positions.size(); ++i) {
            EXPECT_NEAR(glm::length(mesh.normals[i]), 1.0f, 1e-6f);
            // Each vertex sits on a cell diagonal of the voxel, so its normal points straight out.
            EXPECT_GT(glm::dot(mesh.normals[i], glm::normalize(mesh.positions[i] - centre)), 0.999f);
        }
    }
}

TEST(SmoothMesher, FastModeLeavesVerticesAtTheirCellsCrossingMean) {
    // Densities 0.6 at the voxel and −1 around: every crossing is 0.6 / 1.6 of a voxel out, so each
    // vertex is the mean of three such crossings, at 0.375 / 3 voxel along each axis from the voxel.
    VoxelData v(5, 5, 5);
    v.set_density(2, 2, 2, 0.6f);
    const TriangleMesh mesh = SmoothMesher::generate_mesh(v, SCALE, true);
    ASSERT_EQ(mesh.positions.size(), 8u);
    // 0.375 / 3 = 0.125 voxel. Each of the three crossings is displaced along one axis and
    // contributes 0 to the other two, which is why the mean divides by three.
    const float off = 0.6f / 1.6f / 3.0f;
    for (const glm::vec3& p : mesh.positions) {
        const glm::vec3 d = p / SCALE - glm::vec3(2.0f);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(std::abs(d[a]), off, 1e-6f);
    }
}

TEST(SmoothMesher, OnePassMovesEachVertexPartWayToItsNeighboursMean) {
    const VoxelData v = ball_grid(9, glm::vec3(4.3f, 3.8f, 4.1f), 2.6f);
    const TriangleMesh fast = SmoothMesher::generate_mesh(v, SCALE, true);
    const TriangleMesh relaxed = SmoothMesher::generate_mesh(v, SCALE, false, true);
    ASSERT_TRUE(fast.has_surface());
    // Equal index lists show that vertex i is the same vertex in both meshes, which the comparison
    // by number below depends on.
    ASSERT_EQ(relaxed.indices, fast.indices);
    std::vector<std::set<uint32_t>> nb(fast.positions.size());
    for (size_t t = 0; t < fast.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            nb[fast.indices[t + k]].insert(fast.indices[t + (k + 1) % 3]);
            nb[fast.indices[t + (k + 1) % 3]].insert(fast.indices[t + k]);
        }
    for (size_t i = 0; i < fast.positions.size(); ++i) {
        glm::vec3 mean(0.0f);
        for (uint32_t j : nb[i]) mean += fast.positions[j];
        mean /= static_cast<float>(nb[i].size());
        // The expected value uses unrelaxed positions only, so a mesher that read neighbours
        // already moved in the same pass would fail here.
        expect_near(relaxed.positions[i], fast.positions[i] + 0.45f * (mean - fast.positions[i]), 1e-6f, i, "position");
    }
}

// Each grid brings its own difficulty: noise gives irregular cells, the slab a material border,
// the shared vertex a weld across cells and the long bar rows of two words. Index lists must match
// exactly at each pass count, which also fixes vertex order and the choice of diagonals.
TEST(SmoothMesher, MatchesStraightforwardModel) {
    struct Case {
        const char* name;
        VoxelData grid;
    };
    const Case cases[] = {
        {"ball", ball_grid(12, glm::vec3(5.6f, 6.2f, 5.3f), 3.4f)},
        {"noise seed 1", noisy_grid(8, 1)},
        {"noise seed 2", noisy_grid(9, 2)},
        {"sand slab", sand_slab_grid()},
        {"two cells share a vertex", shared_vertex_grid()},
        {"rows wider than 64 voxels", long_bar_grid()},
    };
    for (const Case& c : cases) {
        for (int passes : {0, 1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", passes " + std::to_string(passes));
            const TriangleMesh mesh = SmoothMesher::generate_mesh(c.grid, SCALE, passes == 0, passes == 1);
            const ModelMesh model = model_mesh(c.grid, SCALE, passes);
            // Keeps a case from passing with nothing compared, should a grid stop producing a
            // surface.
            ASSERT_FALSE(model.positions.empty());
            ASSERT_EQ(mesh.positions.size(), model.positions.size());
            ASSERT_EQ(mesh.indices, model.indices);
            ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
            ASSERT_EQ(mesh.colors.size(), mesh.positions.size());
            for (size_t i = 0; i < mesh.positions.size(); ++i) {
                if (passes == 0) {
                    // Same arithmetic in the same order: exact.
                    EXPECT_EQ(mesh.positions[i], model.positions[i]) << "vertex " << i;
                    EXPECT_EQ(mesh.colors[i], model.colors[i]) << "vertex " << i;
                } else {
                    // Neighbour sums may be taken in another order.
                    expect_near(mesh.positions[i], model.positions[i], 1e-5f, i, "position");
                    EXPECT_NEAR(mesh.colors[i].r, model.colors[i].r, 1e-6f) << "vertex " << i;
                    EXPECT_NEAR(mesh.colors[i].g, model.colors[i].g, 1e-6f) << "vertex " << i;
                    EXPECT_EQ(mesh.colors[i].b, 0.0f);
                    EXPECT_EQ(mesh.colors[i].a, 1.0f);
                }
                expect_near(mesh.normals[i], model.normals[i], 1e-5f, i, "normal");
            }
        }
    }
}

TEST(SmoothMesher, SandColourIsOneOverSandAndBlendsAtItsBorderAfterRelaxing) {
    const VoxelData v = sand_slab_grid();
    const TriangleMesh fast = SmoothMesher::generate_mesh(v, SCALE, true);
    ASSERT_TRUE(fast.has_surface());
    for (size_t i = 0; i < fast.positions.size(); ++i) {
        // Valid for the unrelaxed mesh only: colours are sampled where the vertices first stand,
        // and relaxing may carry them nearer to another voxel.
        const glm::ivec3 vox = voxel_of_local_point(fast.positions[i], SCALE);
        EXPECT_EQ(fast.colors[i].r, v.get_material_type(vox.x, vox.y, vox.z) == MATERIAL_SAND ? 1.0f : 0.0f);
    }
    const TriangleMesh full = SmoothMesher::generate_mesh(v, SCALE);
    int blended_at_border = 0;
    for (size_t i = 0; i < full.positions.size(); ++i) {
        const float r = full.colors[i].r;
        // Relaxing moves a value part of the way to a mean of values between 0 and 1, so it cannot
        // leave that range.
        EXPECT_GE(r, 0.0f);
        EXPECT_LE(r, 1.0f);
        // The border between sand and rock voxels lies at x = 7.5 voxels.
        if (std::abs(full.positions[i].x / SCALE - 7.5f) < 1.0f && r > 0.1f && r < 0.9f) ++blended_at_border;
    }
    // A rock vertex with half its neighbours in sand reaches 0.35 × 0.5 = 0.175 in one pass from
    // unchanged neighbours, which already counts as blended.
    EXPECT_GT(blended_at_border, 0);
}

TEST(SmoothMesher, NonFiniteDensitiesGiveFiniteMesh) {
    VoxelData v = ball_grid(10, glm::vec3(4.6f, 4.3f, 5.1f), 2.8f);
    // The three voxels lie inside the ball. The infinite one and the NaN one are neighbours, so
    // one edge has two bad ends. Put straight into the crossing formula, an infinite density gives
    // infinity over infinity, which is NaN and would spread to neighbours while relaxing.
    v.set_density(4, 4, 5, INFINITY);
    v.set_density(5, 4, 5, NAN);
    v.set_density(4, 2, 5, -INFINITY);
    for (bool fast : {true, false}) {
        const TriangleMesh mesh = SmoothMesher::generate_mesh(v, SCALE, fast);
        ASSERT_TRUE(mesh.has_surface());
        for (size_t i = 0; i < mesh.positions.size(); ++i) {
            EXPECT_TRUE(std::isfinite(mesh.positions[i].x) && std::isfinite(mesh.positions[i].y) &&
                        std::isfinite(mesh.positions[i].z));
            EXPECT_NEAR(glm::length(mesh.normals[i]), 1.0f, 1e-5f);
        }
    }
}

TEST(SmoothMesher, VerticesAreUniqueAndNumberedInOrderOfFirstUse) {
    const VoxelData v = noisy_grid(10, 7);
    for (bool fast : {true, false}) {
        const TriangleMesh mesh = SmoothMesher::generate_mesh(v, SCALE, fast);
        ASSERT_TRUE(mesh.has_surface());
        uint32_t next = 0;
        for (uint32_t i : mesh.indices) {
            // An index may repeat a known vertex or introduce the next number: 0, 1, 2, 2, 1, 3
            // passes, while 0, 2 fails at the 2.
            ASSERT_LE(i, next);
            if (i == next) ++next;
        }
        // Equal counts mean that no vertex is left without a triangle.
        EXPECT_EQ(next, mesh.positions.size());
        std::set<std::tuple<float, float, float, float, float>> keys;
        for (size_t i = 0; i < mesh.positions.size(); ++i) {
            const glm::vec3 p = mesh.positions[i];
            keys.emplace(p.x, p.y, p.z, mesh.colors[i].r, mesh.colors[i].g);
        }
        EXPECT_EQ(keys.size(), mesh.positions.size());
    }
}

TEST(SmoothMesher, RebuildMergesEqualPositionAndColourAndSharesNormalsByPosition) {
    // Vertex 3 repeats vertex 1 exactly; vertex 4 sits on vertex 2 with another colour; vertex 5 is
    // used only by a zero-area triangle.
    const glm::vec4 rock(0, 0, 0, 1), sand(1, 0, 0, 1);
    std::vector<glm::vec3> p = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {5, 5, 5}, {1, 1, 0}};
    std::vector<glm::vec4> c = {rock, rock, rock, rock, sand, rock, rock};
    // (5, 5, 0) has zero area.
    std::vector<uint32_t> idx = {0, 2, 1, 3, 6, 4, 5, 5, 0};
    const TriangleMesh m = smooth_mesher_detail::rebuild(p, c, idx);
    ASSERT_EQ(m.positions.size(), 6u);
    // Input vertices 0, 2, 1 become 0, 1, 2; vertex 3 merges into 2; then 6, 4 and 5 become 3, 4
    // and 5. Seven inputs with one merge leave six vertices, and the zero-area triangle keeps its
    // place in the list.
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 2, 3, 4, 5, 5, 0}));
    EXPECT_EQ(m.colors[4], sand);
    EXPECT_EQ(m.positions[4], m.positions[1]);
    // Takes input vertex numbers, whereas m.normals uses the rebuilt ones: m.normals[2], for
    // example, belongs to inputs 1 and 3 and so touches both triangles.
    const auto face = [&](uint32_t a, uint32_t b, uint32_t cc) {
        return glm::normalize(glm::cross(p[a] - p[cc], p[a] - p[b]));
    };
    const glm::vec3 f0 = face(0, 2, 1), f1 = face(3, 6, 4);
    expect_near(m.normals[0], f0, 1e-6f, 0, "normal");
    expect_near(m.normals[2], glm::normalize(f0 + f1), 1e-6f, 2, "normal");
    // Vertices 1 and 4 share a position, so they share the sum over both triangles.
    expect_near(m.normals[1], glm::normalize(f0 + f1), 1e-6f, 1, "normal");
    expect_near(m.normals[4], m.normals[1], 0.0f, 4, "normal");
    EXPECT_EQ(m.normals[5], glm::vec3(0, 1, 0));  // only a zero-area triangle
    // Malformed input gives nothing.
    EXPECT_FALSE(smooth_mesher_detail::rebuild(p, c, {0, 1, 7}).has_surface());
    // One colour for seven positions. In the check before it, index 7 is one past the last vertex,
    // 6.
    EXPECT_FALSE(smooth_mesher_detail::rebuild(p, {rock}, idx).has_surface());
}

// The mesher's own rebuild of relaxed vertices against the general rebuild, bit for bit: with every
// position its own, with two vertices brought together (one pair with equal colours, which merge, and one
// with different colours, which share a normal), and with a zero-area triangle.
TEST(SmoothMesher, RebuildOfRelaxedVerticesMatchesTheGeneralRebuild) {
    using smooth_mesher_detail::Float4;
    struct Case {
        const char* name;
        std::vector<glm::vec3> positions;
        std::vector<float> material;
    };
    // In the last two cases vertex 3 stands on vertex 1, so triangle (2, 1, 3) has zero area too.
    // With equal colours the indices become 0, 1, 2, 2, 1, 1, 1, 2, 3, 3, 3, 0; with other colours
    // five vertices remain.
    const Case cases[] = {
        {"every position its own",
         {{0, 0, 0}, {1, 0, 0}, {0, 0.5f, 1}, {1, 0.5f, 1}, {2, 1, 0.25f}},
         {0, 0, 1, 0.5f, 0}},
        {"equal colours merge", {{0, 0, 0}, {1, 0, 0}, {0, 0.5f, 1}, {1, 0, 0}, {2, 1, 0.25f}}, {0, 0, 1, 0, 0}},
        {"other colours share a normal",
         {{0, 0, 0}, {1, 0, 0}, {0, 0.5f, 1}, {1, 0, 0}, {2, 1, 0.25f}},
         {0, 0, 1, 1, 0}},
    };
    // Vertices in order of first use; the last triangle has zero area.
    const std::vector<uint32_t> indices = {0, 1, 2, 2, 1, 3, 3, 2, 4, 4, 4, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One crack value for all vertices leaves the material alone to decide whether vertices at
        // the same position merge.
        std::vector<float> crack(c.material.size(), 0.25f);
        std::vector<Float4> lanes;
        std::vector<glm::vec4> colours;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            lanes.push_back(Float4{c.positions[i].x, c.positions[i].y, c.positions[i].z, 0.0f});
            colours.emplace_back(c.material[i], crack[i], 0.0f, 1.0f);
        }
        const TriangleMesh expected = smooth_mesher_detail::rebuild(c.positions, colours, indices);
        const TriangleMesh got = smooth_mesher_detail::rebuild_relaxed(lanes, c.material, crack, indices);
        ASSERT_TRUE(expected.has_surface());
        EXPECT_EQ(got.indices, expected.indices);
        ASSERT_EQ(got.positions.size(), expected.positions.size());
        ASSERT_EQ(got.normals.size(), expected.normals.size());
        ASSERT_EQ(got.colors.size(), expected.colors.size());
        // Compares bytes, so even 0 against -0 fails. The size checks before it must stop the test
        // on a mismatch, because memcmp reads the same length from both arrays.
        EXPECT_EQ(
            std::memcmp(got.positions.data(), expected.positions.data(), got.positions.size() * sizeof(glm::vec3)), 0);
        EXPECT_EQ(std::memcmp(got.normals.data(), expected.normals.data(), got.normals.size() * sizeof(glm::vec3)), 0);
        EXPECT_EQ(std::memcmp(got.colors.data(), expected.colors.data(), got.colors.size() * sizeof(glm::vec4)), 0);
    }
}

// The default landscape of a fixed seed, with a sand floor and a crack pattern painted on.
VoxelData generated_rock(uint64_t seed) {
    // The stream depends on the seed and the stream id, so a test gets the same rock each time it
    // asks for the same seed.
    RandomStream landscape_random(seed, RandomStreamId::Landscape);
    VoxelData v(64, 64, 64);
    v.generate_composite_shape(landscape_random, 64 * 0.35f);
    for (int z = 0; z < 64; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Painted on air voxels as well, because the voxel nearest to a surface vertex may
                // be on the air side.
                if (y < 24) v.set_material_type(x, y, z, MATERIAL_SAND);
                v.set_crack(x, y, z, 0.5f + 0.5f * std::sin(0.3f * x + 0.2f * z));
            }
    return v;
}

// Trilinear density at a point in voxel coordinates.
float density_at(const VoxelData& v, glm::vec3 q) {
    // Floor, not truncation, keeps the fraction between 0 and 1 for negative coordinates too:
    // -0.25 gives cell -1 and fraction 0.75.
    const glm::ivec3 i(glm::floor(q));
    const glm::vec3 f = q - glm::vec3(i);
    float d = 0.0f;
    for (int c = 0; c < 8; ++c) {
        // The three bits of c choose the corner: c = 5 is binary 101, the offset (1, 0, 1).
        const glm::ivec3 o(c & 1, (c >> 1) & 1, c >> 2);
        // The weights of the eight corners sum to 1. With f.x = 0.25 the corners at the upper x
        // share 0.25 and those at the lower x share 0.75.
        const float w = (o.x ? f.x : 1 - f.x) * (o.y ? f.y : 1 - f.y) * (o.z ? f.z : 1 - f.z);
        d += w * v.get_density(i.x + o.x, i.y + o.y, i.z + o.z);
    }
    return d;
}

TEST(SmoothMesher, NormalsOfAGeneratedRockPointIntoTheAir) {
    const VoxelData v = generated_rock(3);
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "full");
        const TriangleMesh mesh = SmoothMesher::generate_mesh(v, SCALE, fast);
        ASSERT_GT(mesh.triangle_count(), 5000u);
        size_t outward = 0;
        for (size_t i = 0; i < mesh.positions.size(); ++i) {
            ASSERT_NEAR(glm::length(mesh.normals[i]), 1.0f, 1e-5f);
            const glm::vec3 q = mesh.positions[i] / SCALE;
            // Adds 1 when the density half a voxel along the normal is lower than half a voxel
            // against it. The two samples are compared with each other and not with 0, because
            // relaxing moves vertices off the zero surface.
            outward += density_at(v, q + 0.5f * mesh.normals[i]) < density_at(v, q - 0.5f * mesh.normals[i]);
        }
        // Only vertices at sharp creases may disagree with the sampled field.
        EXPECT_GT(static_cast<double>(outward), 0.995 * static_cast<double>(mesh.positions.size()));
    }
}

// Float sums depend on the order of adding, so any step that combined results in order of thread
// completion would change some bits and with them the hash. The reference and its repeat run
// outside the limited arenas.
TEST(SmoothMesherThreaded, SameMeshAtEveryThreadCount) {
    const VoxelData v = generated_rock(11);
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "full");
        const TriangleMesh reference = SmoothMesher::generate_mesh(v, SCALE, fast);
        ASSERT_GT(reference.triangle_count(), 10000u);
        EXPECT_EQ(mesh_hash(SmoothMesher::generate_mesh(v, SCALE, fast)), mesh_hash(reference));
        for (int threads : {1, 2, 8}) {
            SCOPED_TRACE(threads);
            // Limits the parallel work started inside execute to this many threads. The call
            // returns after the lambda has finished, so the mesh can be read straight away.
            tbb::task_arena arena(threads);
            TriangleMesh mesh;
            arena.execute([&] { mesh = SmoothMesher::generate_mesh(v, SCALE, fast); });
            EXPECT_EQ(mesh_hash(mesh), mesh_hash(reference));
        }
    }
}

}  // namespace
}  // namespace verdantia::sim
