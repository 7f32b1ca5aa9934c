/*
 * Exercises SurfaceGraph, which turns a triangle mesh into one node per vertex with neighbour
 * lists, a crevice value, a cell index for searches and a set of state arrays. Small hand-made
 * meshes pin exact results, while a generated rock and random point clouds are compared with
 * brute-force searches. The order in which a radius search returns nodes, and how a closest search
 * breaks ties, are part of the contract; visit_key spells that order out and the brute-force
 * helpers follow it. init_from_mesh replaces whatever a graph held, so state is painted or
 * transferred only after it.
 */
#include "sim/terrain/surface_graph.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/geometric.hpp>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "sim/core/random_stream.hpp"
#include "sim/terrain/smooth_mesher.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim {
namespace {

// ---- Fixtures ---------------------------------------------------------------------------------------

// A mesh of free triangles over the given points; normals all +y unless given.
TriangleMesh mesh_of(std::vector<glm::vec3> positions, std::vector<uint32_t> indices,
                     std::vector<glm::vec3> normals = {}) {
    TriangleMesh m;
    m.positions = std::move(positions);
    // The count comes from m.positions because the parameter was moved from on the line before and
    // can't be relied on to hold its points. A given normals list keeps its own length, which is
    // how a mesh with too few normals is made.
    m.normals = normals.empty() ? std::vector<glm::vec3>(m.positions.size(), glm::vec3(0, 1, 0)) : std::move(normals);
    m.colors.assign(m.positions.size(), glm::vec4(0, 0, 0, 1));
    m.indices = std::move(indices);
    return m;
}

// Random points in a box with a triangle over each consecutive triple, so every point is a node.
TriangleMesh point_cloud(size_t n, glm::vec3 lo, glm::vec3 hi, uint32_t seed) {
    // mt19937 gives the same numbers everywhere, but the standard leaves the mapping to a float
    // range to the library. The cloud may therefore differ between platforms, so compare it with a
    // brute-force result and not with fixed numbers.
    std::mt19937 rng(seed);
    std::vector<glm::vec3> p(n);
    for (auto& q : p)
        for (int a = 0; a < 3; ++a) q[a] = std::uniform_real_distribution<float>(lo[a], hi[a])(rng);
    std::vector<uint32_t> idx;
    // With a count that isn't a multiple of three, the last one or two points get no triangle. The
    // 600 and 900 points asked for below divide evenly.
    for (uint32_t i = 0; i + 2 < n; i += 3) idx.insert(idx.end(), {i, i + 1, i + 2});
    return mesh_of(std::move(p), std::move(idx));
}

// The full mesh of the default landscape of a fixed seed (made once).
const TriangleMesh& rock_mesh() {
    // A function-local static is built on first use and then shared by the tests of this process,
    // so it must stay const. A test that needs a changed mesh takes a copy first.
    static const TriangleMesh mesh = [] {
        RandomStream landscape_random(20261230, RandomStreamId::Landscape);
        VoxelData v(64, 64, 64);
        v.generate_composite_shape(landscape_random, 64 * 0.35f);
        return SmoothMesher::generate_mesh(v, 0.25f);
    }();
    return mesh;
}

// Copies the ids out, so the result can be compared as a vector and doesn't depend on the lists
// staying unchanged.
std::vector<int32_t> list_of(const NeighbourLists& lists, size_t i) {
    const auto span = lists[i];
    return {span.begin(), span.end()};
}

// Leaves out the square root, so callers square their limit as well. With coordinates on quarter
// units the sums are exact, and equal distances compare as truly equal.
float squared(const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The visiting order as a sort key: cell x, y, z, then node index.
std::tuple<int, int, int, int32_t> visit_key(const SurfaceGraph& g, int32_t i) {
    // Tuples compare from left to right, so the node index decides only within one cell. With
    // cells half a unit wide, (1, 1, 1), (1, 1, 3) and (2, 1, 1) fall in cells (2, 2, 2), (2, 2,
    // 6) and (4, 2, 2) and are visited in that order.
    const glm::ivec3 c = SurfaceGraph::cell_of(g.positions[i]);
    return {c.x, c.y, c.z, i};
}

// Looks at each node without using the cell index, then sorts the hits into visiting order,
// because the tests compare whole vectors. Squaring drops the sign, so r must not be negative: -1
// would act like 1 here, whereas the graph returns nothing.
std::vector<int32_t> brute_radius(const SurfaceGraph& g, glm::vec3 c, float r) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < g.get_node_count(); ++i)
        if (squared(g.positions[i], c) <= r * r) out.push_back(i);
    std::sort(out.begin(), out.end(), [&](int32_t a, int32_t b) { return visit_key(g, a) < visit_key(g, b); });
    return out;
}

// Returns -1 when no node is nearer than max_dist. Equal distances go to the node that comes first
// in visiting order.
int32_t brute_closest(const SurfaceGraph& g, glm::vec3 p, float max_dist) {
    int32_t best = -1;
    for (int32_t i = 0; i < g.get_node_count(); ++i) {
        const float d2 = squared(g.positions[i], p);
        // The limit itself is excluded, unlike in the radius search. A max_dist of 0 therefore
        // finds nothing, even for a point exactly on a node.
        if (d2 >= max_dist * max_dist) continue;
        // The test for best < 0 has to come first, since it keeps positions[-1] from being read
        // before a candidate exists.
        if (best < 0 || d2 < squared(g.positions[best], p) ||
            (d2 == squared(g.positions[best], p) && visit_key(g, i) < visit_key(g, best)))
            best = i;
    }
    return best;
}

// ---- Construction -----------------------------------------------------------------------------------

TEST(SurfaceGraph, MeshWithoutSurfaceGivesEmptyGraph) {
    // The graph is filled first, so the zeros below show that the rebuild cleared it; a graph that
    // had never been built would pass without proving anything. An empty mesh counts as valid
    // input and returns true, unlike the malformed ones in the next test.
    SurfaceGraph g;
    ASSERT_TRUE(g.init_from_mesh(rock_mesh()));
    ASSERT_GT(g.get_safe_node_count(), 0);
    // Rebuilding from an empty mesh clears the graph.
    EXPECT_TRUE(g.init_from_mesh(TriangleMesh{}));
    EXPECT_EQ(g.get_node_count(), 0);
    EXPECT_EQ(g.get_safe_node_count(), 0);
    EXPECT_TRUE(g.find_nodes_in_radius(glm::vec3(2.0f), 100.0f).empty());
    EXPECT_EQ(g.find_closest_node(glm::vec3(2.0f), 100.0f), -1);
    // Points but no triangles is no surface either.
    EXPECT_TRUE(g.init_from_mesh(mesh_of({{0, 0, 0}, {1, 0, 0}}, {})));
    EXPECT_EQ(g.get_safe_node_count(), 0);
}

// A refused mesh must not leave the earlier graph in place. init_from_mesh returns false and the
// graph ends up empty, so a caller that ignores the result works on no nodes instead of stale
// ones.
TEST(SurfaceGraph, RefusesMalformedMeshAndStaysEmpty) {
    const std::vector<glm::vec3> p = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    struct Case {
        const char* name;
        TriangleMesh mesh;
    };
    // All three cases share three points. Index 3 is one past the last point, four indices leave
    // one over after the first triangle, and a single normal can't cover three points.
    Case cases[] = {
        {"index out of range", mesh_of(p, {0, 1, 3})},
        {"partial triangle", mesh_of(p, {0, 1, 2, 0})},
        {"fewer normals", mesh_of(p, {0, 1, 2}, {{0, 1, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceGraph g;
        ASSERT_TRUE(g.init_from_mesh(rock_mesh()));
        EXPECT_FALSE(g.init_from_mesh(c.mesh));
        EXPECT_EQ(g.get_node_count(), 0);
        EXPECT_EQ(g.get_safe_node_count(), 0);
        // The cell index has to go together with the arrays, or a search could still hand out ids
        // of nodes that no longer exist.
        EXPECT_EQ(g.spatial_grid.cell_count(), 0u);
    }
}

// Fixes the value a node has before anything has acted on it. Later tests lean on this, since they
// recognise an untouched node by its starting values.
TEST(SurfaceGraph, EveryArrayStartsAtItsConstructionValue) {
    const TriangleMesh& mesh = rock_mesh();
    SurfaceGraph g;
    ASSERT_TRUE(g.init_from_mesh(mesh));
    const size_t n = mesh.positions.size();
    ASSERT_EQ(g.get_node_count(), static_cast<int>(n));
    EXPECT_EQ(g.get_safe_node_count(), static_cast<int>(n));
    EXPECT_EQ(g.positions, mesh.positions);
    EXPECT_EQ(g.normals, mesh.normals);
    EXPECT_EQ(g.edges.size(), n);
    // A failed ASSERT leaves only this lambda, so one array of the wrong length doesn't keep the
    // others from being checked. The length is tested first because all_of is true for an empty
    // array.
    const auto all = [&](const auto& array, auto value, const char* name) {
        SCOPED_TRACE(name);
        ASSERT_EQ(array.size(), n);
        EXPECT_TRUE(std::all_of(array.begin(), array.end(), [&](const auto& x) { return x == value; }));
    };
    all(g.water, 0.0f, "water");
    all(g.moss, 0.0f, "moss");
    all(g.moss_type, 0, "moss_type");
    // Sunlight at 0.5 and air humidity at 0.2 are the two arrays in this list that don't start at
    // zero.
    all(g.sunlight, 0.5f, "sunlight");
    all(g.sand, 0.0f, "sand");
    all(g.cracks, 0.0f, "cracks");
    all(g.is_spring, 0, "is_spring");
    all(g.flow_vectors, glm::vec3(0.0f), "flow_vectors");
    all(g.flow_rate, 0.0f, "flow_rate");
    all(g.moisture, 0.0f, "moisture");
    all(g.air_humidity, 0.2f, "air_humidity");
    all(g.pool_depth, 0.0f, "pool_depth");
    all(g.is_pool, 0, "is_pool");
    all(g.is_waterfall_lip, 0, "is_waterfall_lip");
    all(g.waterfall_drop_dist, 0.0f, "waterfall_drop_dist");
    all(g.waterfall_target_pos, glm::vec3(0.0f), "waterfall_target_pos");
    // Crevice is computed from the shape of the mesh and has no single starting value, so only its
    // range is checked here.
    ASSERT_EQ(g.crevice.size(), n);
    for (float c : g.crevice) {
        EXPECT_GE(c, 0.0f);
        EXPECT_LE(c, 1.0f);
    }
}

// Every state array must have its row in the list, or construction, the safe count, the tick and the
// transfer would silently leave it out.
TEST(SurfaceGraph, EveryStateArrayIsInTheList) {
    // Counts members by size. On the usual standard libraries a std::vector takes the same space
    // for each ordinary element type, so a member without a row makes the struct larger than the
    // list accounts for. std::vector<bool> can have another size and would upset the sum.
    EXPECT_EQ(sizeof(SurfaceState), STATE_ARRAY_COUNT * sizeof(std::vector<float>))
        << "a member of SurfaceState has no row in SurfaceState::arrays()";
    // Names the members of SurfaceGraph that are derived from the mesh and are not state. A new
    // member of that kind has to be added to this sum, or the next check fails.
    const size_t geometry = sizeof(SurfaceGraph::positions) + sizeof(SurfaceGraph::normals) +
                            sizeof(SurfaceGraph::edges) + sizeof(SurfaceGraph::crevice) +
                            sizeof(SurfaceGraph::spatial_grid);
    EXPECT_EQ(sizeof(SurfaceGraph), sizeof(SurfaceState) + geometry)
        << "a per-node array was added to SurfaceGraph itself: state belongs in SurfaceState and its list";
    std::set<std::string> names;
    SurfaceState state;
    // The size checks can't notice a row that is listed twice while another is absent. Collecting
    // the names in a set makes such a repeat show up as a lower count.
    SurfaceState::for_each_array(state, [&](const auto& row, const auto&) { names.insert(row.name); });
    EXPECT_EQ(names.size(), STATE_ARRAY_COUNT) << "two rows name the same array";
}

// Neighbour order matters because results are compared id by id. The sides of a triangle (a, b, c)
// are taken as ab, bc, ca, and each side adds either end to the other's list unless it is already
// there.
TEST(SurfaceGraph, NeighboursFollowFirstOccurrenceOfEachSide) {
    // Triangles (0, 1, 2), (2, 1, 3) share the side (1, 2); (3, 3, 0) is degenerate and adds only (3, 0).
    const TriangleMesh mesh =
        mesh_of({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {5, 5, 5}}, {0, 1, 2, 2, 1, 3, 3, 3, 0});
    SurfaceGraph g;
    ASSERT_TRUE(g.init_from_mesh(mesh));
    EXPECT_EQ(list_of(g.edges, 0), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(list_of(g.edges, 1), (std::vector<int32_t>{0, 2, 3}));
    // Node 2 meets side (1, 2) before side (2, 0), so 1 precedes 0. The second triangle repeats
    // (2, 1), which adds nothing, and then brings in 3.
    EXPECT_EQ(list_of(g.edges, 2), (std::vector<int32_t>{1, 0, 3}));
    EXPECT_EQ(list_of(g.edges, 3), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_TRUE(list_of(g.edges, 4).empty());  // a vertex no triangle uses
    // Without neighbours there is nothing to average. The result is a plain 0, not the 0.25 that a
    // flat node gets.
    EXPECT_EQ(g.crevice[4], 0.0f);

    // A fan of 40 triangles (0, i, i + 1) round vertex 0, closed by (0, 40, 1): far more neighbours than a
    // surface-nets vertex has, in the same order of first occurrence.
    std::vector<glm::vec3> fan_points(41, glm::vec3(0.0f));
    std::vector<uint32_t> fan;
    for (uint32_t i = 1; i <= 40; ++i) {
        // Forty steps of 0.157 come to 6.28, just short of a full turn, so the ring closes without
        // two points meeting.
        fan_points[i] = glm::vec3(std::cos(0.157f * i), 0.0f, std::sin(0.157f * i));
        // i % 40 + 1 gives i + 1 up to 39 and wraps 40 back to 1, which closes the fan.
        fan.insert(fan.end(), {0, i, i % 40 + 1});
    }
    ASSERT_TRUE(g.init_from_mesh(mesh_of(fan_points, fan)));
    std::vector<int32_t> all(40);
    for (int32_t i = 0; i < 40; ++i) all[i] = i + 1;
    EXPECT_EQ(list_of(g.edges, 0), all);
    // The first triangle (0, 1, 2) gives node 1 the ids 0 and 2; 40 arrives only with the closing
    // triangle. Node 17 gets 16 and then 0 from triangle (0, 16, 17), and 18 from the one after
    // it.
    EXPECT_EQ(list_of(g.edges, 1), (std::vector<int32_t>{0, 2, 40}));
    EXPECT_EQ(list_of(g.edges, 17), (std::vector<int32_t>{16, 0, 18}));

    // On a real rock: never itself, never twice, and symmetric.
    ASSERT_TRUE(g.init_from_mesh(rock_mesh()));
    std::set<std::pair<int32_t, int32_t>> pairs;
    for (size_t i = 0; i < g.edges.size(); ++i) {
        const auto list = list_of(g.edges, i);
        EXPECT_EQ(std::set<int32_t>(list.begin(), list.end()).size(), list.size());
        for (int32_t j : list) {
            EXPECT_NE(j, static_cast<int32_t>(i));
            pairs.emplace(static_cast<int32_t>(i), j);
        }
    }
    // Symmetry can be tested only after the loop above has finished, because the reverse of a pair
    // may come from a node with a higher index.
    for (const auto& [a, b] : pairs) EXPECT_TRUE(pairs.count({b, a})) << a << " " << b;
}

TEST(SurfaceGraph, CreviceMeasuresNeighboursAgainstTheNormal) {
    // Node 0 at the origin with normal +y and a fan of neighbours; one triangle per pair of neighbours.
    struct Case {
        const char* name;
        std::vector<glm::vec3> neighbours;
        float crevice;
    };
    const float s = std::sqrt(0.5f);
    // The expected values follow clamp((mean + 0.1) * 2.5, 0, 1), where mean averages how far the
    // neighbour directions point along the normal. A flat node gives 0.1 * 2.5 = 0.25; means of 1
    // and -1 clamp to 1 and 0. In the last case the result is about 0.839. Counting the coincident
    // point as pointing up, or leaving it out of the divisor, would push the value past 1 and
    // clamp it.
    const Case cases[] = {
        {"flat", {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}}, 0.25f},
        {"hollow: all along the normal", {{0, 1, 0}, {0, 2, 0}}, 1.0f},
        {"ridge: all against the normal", {{0, -1, 0}, {0, -0.5f, 0}}, 0.0f},
        // (s + 0 + 0) / 3 neighbours, the coincident one counting in the divisor.
        {"one up at 45 degrees, one flat, one coincident",
         {{s, s, 0}, {0, 0, 1}, {0, 0.00005f, 0}},
         (s / 3.0f + 0.1f) * 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<glm::vec3> p = {{0, 0, 0}};
        p.insert(p.end(), c.neighbours.begin(), c.neighbours.end());
        std::vector<uint32_t> idx;
        // Joins consecutive points into an open fan, so each listed point shares a side with node
        // 0. Four neighbours give the triangles (0, 1, 2), (0, 2, 3) and (0, 3, 4).
        for (uint32_t k = 1; k + 1 < p.size(); ++k) idx.insert(idx.end(), {0, k, k + 1});
        SurfaceGraph g;
        ASSERT_TRUE(g.init_from_mesh(mesh_of(p, idx)));
        // Makes sure that the coincident point is still a neighbour, since the expected value
        // divides by the full count.
        ASSERT_EQ(g.edges.degree(0), c.neighbours.size());
        EXPECT_NEAR(g.crevice[0], c.crevice, 1e-6f);
    }
}

// ---- Spatial index and queries ---------------------------------------------------------------------

TEST(SurfaceGraph, CellsRoundTowardMinusInfinity) {
    // Cells are half a unit wide and cell = floor(x / 0.5). -0.1 gives -0.2 and so cell -1;
    // truncation would put it in cell 0 together with 0.1 and make that cell twice as wide. -0.5
    // lies exactly on a border and belongs to the cell above it, -1.
    const std::pair<float, int> cases[] = {{-0.1f, -1}, {0.0f, 0},    {0.49f, 0},  {0.5f, 1},
                                           {-0.5f, -1}, {-0.51f, -2}, {15.75f, 31}};
    for (const auto& [x, cell] : cases) {
        SCOPED_TRACE(x);
        EXPECT_EQ(SurfaceGraph::cell_of(glm::vec3(x, x, x)), glm::ivec3(cell));
    }
    SurfaceGraph g;
    ASSERT_TRUE(g.init_from_mesh(mesh_of({{-0.1f, 0.2f, 0.2f}, {0.1f, 0.2f, 0.2f}, {-0.4f, 0.3f, 0.1f}}, {0, 1, 2})));
    // Begin and end come from two separate calls, which works only while nodes_in_cell returns a
    // view of stored ids. If it returned a fresh container, the two iterators would belong to
    // different ranges.
    EXPECT_EQ(std::vector<int32_t>(g.spatial_grid.nodes_in_cell({-1, 0, 0}).begin(),
                                   g.spatial_grid.nodes_in_cell({-1, 0, 0}).end()),
              (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(g.spatial_grid.nodes_in_cell({0, 0, 0}).size(), 1u);
}

// Node 1 lies exactly 1 from c, so a radius of 1 includes it and 0.999 doesn't. The closest search
// treats its limit the other way, as the second half shows with a node exactly 1 away.
TEST(SurfaceGraph, RadiusIncludesItsEdgeAndClosestExcludesIt) {
    SurfaceGraph g;
    ASSERT_TRUE(g.init_from_mesh(mesh_of({{1, 1, 1}, {2, 1, 1}, {1, 1, 3}}, {0, 1, 2})));
    const glm::vec3 c(1, 1, 1);
    EXPECT_EQ(g.find_nodes_in_radius(c, 1.0f), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(g.find_nodes_in_radius(c, 0.999f), (std::vector<int32_t>{0}));
    EXPECT_EQ(g.find_nodes_in_radius(c, 2.0f), (std::vector<int32_t>{0, 2, 1}));  // cell z 6 before cell x 4
    // A negative radius must be refused before it is squared, or -1 would act like 1. NaN finds
    // nothing, and infinity must return each node without being turned into a range of cells.
    EXPECT_TRUE(g.find_nodes_in_radius(c, -1.0f).empty());
    EXPECT_TRUE(g.find_nodes_in_radius(c, NAN).empty());
    EXPECT_EQ(g.find_nodes_in_radius(c, INFINITY).size(), 3u);

    const glm::vec3 p(2, 1, 2);  // 1 from node 1, sqrt(2) from node 0, 1.414 from node 2
    EXPECT_EQ(g.find_closest_node(p, 1.0f), -1);
    EXPECT_EQ(g.find_closest_node(p, 1.001f), 1);
    EXPECT_EQ(g.find_closest_node(p), 1);
    EXPECT_EQ(g.find_closest_node(p, 0.0f), -1);
    // A NaN point has no distance that can be compared, so no node may be reported as nearest.
    EXPECT_EQ(g.find_closest_node(glm::vec3(NAN), 5.0f), -1);
}

TEST(SurfaceGraph, ClosestTieGoesToLowerCellThenLowerIndex) {
    // Equally near pairs (all distances exact in floats): node 0 lies in a higher x cell than node 1;
    // nodes 2 and 3 share a position; node 5 has the lower x cell but the higher y cell than node 6.
    SurfaceGraph g;
    // The coordinates are multiples of a quarter, so the squared distances are exact and the ties
    // are real. The closing triangle (6, 6, 6) only fills up the index list and gives node 6 no
    // neighbours.
    ASSERT_TRUE(g.init_from_mesh(mesh_of({{1.25f, 1.0f, 1.0f},
                                          {0.75f, 1.0f, 1.0f},
                                          {4, 4, 4},
                                          {4, 4, 4},
                                          {9, 9, 9},
                                          {3.75f, 6.0f, 4.0f},
                                          {4.25f, 5.0f, 4.0f}},
                                         {0, 1, 2, 3, 4, 5, 6, 6, 6})));
    // Both candidates are 0.25 away. Node 1 wins through its lower cell, x 1 against x 2, although
    // its index is higher.
    EXPECT_EQ(g.find_closest_node({1.0f, 1.0f, 1.0f}), 1);
    EXPECT_EQ(g.find_closest_node({4.0f, 4.25f, 4.0f}), 2);
    // Nodes 5 and 6 both have a squared distance of 0.3125, about 0.56 away and within the limit
    // of 0.6. Their cells are (7, 12, 8) and (8, 10, 8), so x decides before y is looked at.
    EXPECT_EQ(g.find_closest_node({4.0f, 5.5f, 4.0f}, 0.6f), 5);  // x is the outermost loop
}

TEST(SurfaceGraph, QueriesMatchBruteForceInDenseAndSparseIndex) {
    struct Case {
        const char* name;
        TriangleMesh mesh;
        bool dense;
    };
    // The cloud reaches from -3 to 18, which gives cells on both sides of zero.
    TriangleMesh scattered = point_cloud(600, glm::vec3(-3.0f), glm::vec3(18.0f), 3);
    scattered.positions.back() = glm::vec3(4.0e6f, -2.0e6f, 1.0e6f);  // forces the sparse layout
    const Case cases[] = {
        {"rock", rock_mesh(), true},
        {"point cloud with negative coordinates", point_cloud(900, glm::vec3(-3.0f), glm::vec3(18.0f), 5), true},
        {"scattered", scattered, false},
    };
    // Query points range one unit beyond the clouds on each side, so some searches start outside
    // the occupied cells.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-4.0f, 19.0f), reach(0.0f, 3.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceGraph g;
        ASSERT_TRUE(g.init_from_mesh(c.mesh));
        // Confirms that the case really runs on the layout it is meant for; otherwise both layouts
        // could go through the same path unnoticed.
        EXPECT_EQ(g.spatial_grid.is_dense(), c.dense);
        for (int q = 0; q < 300; ++q) {
            // The order in which the three arguments draw their numbers is up to the compiler.
            // That is harmless, since both searches get the same point.
            const glm::vec3 p(coord(rng), coord(rng), coord(rng));
            // Some queries aim at a node exactly, so ties and zero distances occur.
            const glm::vec3 at = q % 3 == 0 ? g.positions[q % g.get_node_count()] : p;
            const float r = reach(rng);
            ASSERT_EQ(g.find_nodes_in_radius(at, r), brute_radius(g, at, r)) << "query " << q;
            ASSERT_EQ(g.find_closest_node(at, r), brute_closest(g, at, r)) << "query " << q;
        }
    }
}

// ---- Transfer, counts and copies --------------------------------------------------------------------

void paint_state(SurfaceGraph& g) {
    // Moss, its type, water, springs, sand and cracks repeat with different periods, so copying
    // from the wrong node is likely to show. The remaining arrays get one constant that differs
    // from their starting value, which is enough to reveal a copy that shouldn't happen.
    for (int i = 0; i < g.get_node_count(); ++i) {
        g.moss[i] = static_cast<float>(i % 200);
        g.moss_type[i] = i % 3 == 0 ? 100 : (i % 3 == 1 ? 150 : 200);
        g.water[i] = static_cast<float>((i * 7) % 255);
        g.is_spring[i] = i % 5 == 0;
        g.sand[i] = static_cast<float>(i % 10) / 10.0f;
        g.cracks[i] = static_cast<float>(i % 4) / 4.0f;
        g.sunlight[i] = 0.9f;
        g.air_humidity[i] = 0.7f;
        g.flow_rate[i] = 2.0f;
        g.is_pool[i] = 1;
    }
}

// On an identical mesh each new node finds an old one at distance zero, and the values must come
// over unchanged, without blending. Sunlight, air humidity, flow rate and pool flags must keep
// their starting values although the old graph holds others.
TEST(SurfaceGraph, TransferOntoSameMeshCopiesLivingStateNodeForNode) {
    const TriangleMesh& mesh = rock_mesh();
    SurfaceGraph old_graph, g;
    ASSERT_TRUE(old_graph.init_from_mesh(mesh));
    ASSERT_TRUE(g.init_from_mesh(mesh));
    paint_state(old_graph);
    g.transfer_from_old_graph(&old_graph);
    EXPECT_EQ(g.moss, old_graph.moss);
    EXPECT_EQ(g.moss_type, old_graph.moss_type);
    EXPECT_EQ(g.water, old_graph.water);
    EXPECT_EQ(g.is_spring, old_graph.is_spring);
    EXPECT_EQ(g.sand, old_graph.sand);
    EXPECT_EQ(g.cracks, old_graph.cracks);
    // Everything else waits for the next tick.
    SurfaceGraph fresh;
    ASSERT_TRUE(fresh.init_from_mesh(mesh));
    EXPECT_EQ(g.sunlight, fresh.sunlight);
    EXPECT_EQ(g.air_humidity, fresh.air_humidity);
    EXPECT_EQ(g.flow_rate, fresh.flow_rate);
    EXPECT_EQ(g.is_pool, fresh.is_pool);
}

TEST(SurfaceGraph, TransferSkipsFarNodesAndShortOldArrays) {
    // New graph: the old points plus one node 0.61 beyond the last old point.
    std::vector<glm::vec3> p = {{1, 1, 1}, {1.5f, 1, 1}, {1, 1.5f, 1}, {2, 2, 2}, {2.5f, 2, 2}, {2, 2.5f, 2}};
    const TriangleMesh old_mesh = mesh_of(p, {0, 1, 2, 3, 4, 5});
    std::vector<glm::vec3> q = p;
    q.push_back({2.0f, 3.11f, 2.0f});
    const TriangleMesh new_mesh = mesh_of(q, {0, 1, 2, 3, 4, 6, 4, 5, 6});

    SurfaceGraph old_graph;
    ASSERT_TRUE(old_graph.init_from_mesh(old_mesh));
    paint_state(old_graph);
    // Painted moss and water are 0 at node 0, the same as on a fresh graph. Constants make a
    // transferred node and a skipped one easy to tell apart.
    std::fill(old_graph.moss.begin(), old_graph.moss.end(), 50.0f);
    std::fill(old_graph.water.begin(), old_graph.water.end(), 80.0f);
    std::fill(old_graph.is_spring.begin(), old_graph.is_spring.end(), 1);

    SurfaceGraph g;
    ASSERT_TRUE(g.init_from_mesh(new_mesh));
    g.transfer_from_old_graph(&old_graph);
    // Node 5 sits exactly on an old point and takes its values, while node 6 is out of reach and
    // keeps its starting ones.
    EXPECT_EQ(g.moss[5], 50.0f);
    EXPECT_EQ(g.moss[6], 0.0f);
    EXPECT_EQ(g.moss_type[6], 0);
    EXPECT_EQ(g.water[6], 0.0f);
    EXPECT_EQ(g.is_spring[6], 0);

    // Sand and cracks of only four nodes: the old safe count drops to four, so old nodes 4 and 5 give
    // nothing, sand and cracks included.
    old_graph.sand.resize(4);
    // Cracks still has a value for old node 4, but the shorter sand array sets the limit for the
    // whole node.
    old_graph.cracks.resize(5);
    ASSERT_EQ(old_graph.get_safe_node_count(), 4);
    SurfaceGraph h;
    ASSERT_TRUE(h.init_from_mesh(new_mesh));
    h.transfer_from_old_graph(&old_graph);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h.moss[i], 50.0f);
        EXPECT_EQ(h.sand[i], old_graph.sand[i]);
        EXPECT_EQ(h.cracks[i], old_graph.cracks[i]);
    }
    // New nodes 4 and 5 are only 0.5 from old node 3, which is still within the safe count, yet
    // they must not take its values in place of their own missing source.
    for (int i = 4; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h.moss[i], 0.0f);
        EXPECT_EQ(h.sand[i], 0.0f);
        EXPECT_EQ(h.cracks[i], 0.0f);
    }

    // No old graph, or an empty one: nothing changes.
    SurfaceGraph empty;
    SurfaceGraph k;
    ASSERT_TRUE(k.init_from_mesh(new_mesh));
    k.transfer_from_old_graph(nullptr);
    k.transfer_from_old_graph(&empty);
    EXPECT_TRUE(std::all_of(k.moss.begin(), k.moss.end(), [](float m) { return m == 0.0f; }));
}

// A loop bounded by the safe count may index any array listed here, because the count is the
// shortest of their lengths. Each entry cuts one array by one element on a fresh graph; for edges,
// dropping one offset takes away one node's list.
TEST(SurfaceGraph, SafeCountIsTheShortestCountedArray) {
    const TriangleMesh& mesh = rock_mesh();
    const int n = static_cast<int>(mesh.positions.size());
    const std::pair<const char*, std::function<void(SurfaceGraph&)>> counted[] = {
        {"positions", [](SurfaceGraph& g) { g.positions.pop_back(); }},
        {"normals", [](SurfaceGraph& g) { g.normals.pop_back(); }},
        {"water", [](SurfaceGraph& g) { g.water.pop_back(); }},
        {"moss", [](SurfaceGraph& g) { g.moss.pop_back(); }},
        {"moss_type", [](SurfaceGraph& g) { g.moss_type.pop_back(); }},
        {"sunlight", [](SurfaceGraph& g) { g.sunlight.pop_back(); }},
        {"crevice", [](SurfaceGraph& g) { g.crevice.pop_back(); }},
        {"sand", [](SurfaceGraph& g) { g.sand.pop_back(); }},
        {"cracks", [](SurfaceGraph& g) { g.cracks.pop_back(); }},
        {"is_spring", [](SurfaceGraph& g) { g.is_spring.pop_back(); }},
        {"flow_vectors", [](SurfaceGraph& g) { g.flow_vectors.pop_back(); }},
        {"is_pool", [](SurfaceGraph& g) { g.is_pool.pop_back(); }},
        {"is_waterfall_lip", [](SurfaceGraph& g) { g.is_waterfall_lip.pop_back(); }},
        {"waterfall_drop_dist", [](SurfaceGraph& g) { g.waterfall_drop_dist.pop_back(); }},
        {"waterfall_target_pos", [](SurfaceGraph& g) { g.waterfall_target_pos.pop_back(); }},
        {"edges", [](SurfaceGraph& g) { g.edges.offsets.pop_back(); }},
    };
    for (const auto& [name, shorten] : counted) {
        SCOPED_TRACE(name);
        SurfaceGraph g;
        ASSERT_TRUE(g.init_from_mesh(mesh));
        shorten(g);
        EXPECT_EQ(g.get_safe_node_count(), n - 1);
    }
    SurfaceGraph g;
    ASSERT_TRUE(g.init_from_mesh(mesh));
    // These four arrays don't take part in the count: it stays at n even when three are empty and
    // one is short. Code that relies on the safe count has to check their lengths separately.
    g.flow_rate.clear();
    g.moisture.pop_back();
    g.air_humidity.clear();
    g.pool_depth.clear();
    EXPECT_EQ(g.get_safe_node_count(), n);
    // Queries stay inside a shortened positions array.
    g.positions.resize(10);
    for (int32_t i : g.find_nodes_in_radius(glm::vec3(2.0f), 50.0f)) EXPECT_LT(i, 10);
    EXPECT_LT(g.find_closest_node(glm::vec3(2.0f), 50.0f), 10);
}

TEST(SurfaceGraph, CopiesAreDeep) {
    SurfaceGraph g;
    ASSERT_TRUE(g.init_from_mesh(rock_mesh()));
    paint_state(g);
    const std::unique_ptr<SurfaceGraph> c = g.clone();
    SurfaceGraph target;
    target.copy_from(&g);
    target.copy_from(nullptr);  // no change
    // Each copy is compared first and then altered. If the first shared storage with g, the second
    // round would already fail, and the checks after the loop cover both. Matching radius searches
    // show that the cell index was copied too.
    for (SurfaceGraph* copy : {c.get(), &target}) {
        EXPECT_EQ(copy->moss, g.moss);
        EXPECT_EQ(copy->edges.ids, g.edges.ids);
        EXPECT_EQ(copy->crevice, g.crevice);
        EXPECT_EQ(copy->find_nodes_in_radius(glm::vec3(2.3f), 1.0f), g.find_nodes_in_radius(glm::vec3(2.3f), 1.0f));
        // 255 and -7 can't occur in g by themselves: painted moss stays below 200 and node ids are
        // never negative.
        copy->moss[0] = 255.0f;
        copy->positions[0] += glm::vec3(1.0f);
        copy->edges.ids[0] = -7;
    }
    EXPECT_NE(g.moss[0], 255.0f);
    EXPECT_NE(g.edges.ids[0], -7);
    EXPECT_EQ(g.positions[0], rock_mesh().positions[0]);
}

// Results must match exactly, floats included, so neither the build nor the transfer may depend on
// how work is split or in which order it finishes.
TEST(SurfaceGraphThreaded, BuildAndTransferAgreeAtEveryThreadCount) {
    const TriangleMesh& mesh = rock_mesh();
    SurfaceGraph old_graph;
    ASSERT_TRUE(old_graph.init_from_mesh(mesh));
    paint_state(old_graph);
    // The new graph's nodes are shifted a little so that transfer does real searching.
    TriangleMesh moved = mesh;
    for (auto& p : moved.positions) p += glm::vec3(0.13f, -0.07f, 0.21f);
    SurfaceGraph reference;
    ASSERT_TRUE(reference.init_from_mesh(moved));
    reference.transfer_from_old_graph(&old_graph);
    // Guards against an empty comparison: if the shift put the nodes out of reach, untouched
    // graphs would agree at any thread count.
    ASSERT_GT(std::count_if(reference.moss.begin(), reference.moss.end(), [](float m) { return m > 0.0f; }), 100);
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        // The arena caps how many threads may work inside execute, and the calling thread takes
        // one of the slots. With 1 the work runs serially.
        tbb::task_arena arena(threads);
        SurfaceGraph g;
        arena.execute([&] {
            ASSERT_TRUE(g.init_from_mesh(moved));
            g.transfer_from_old_graph(&old_graph);
        });
        EXPECT_EQ(g.crevice, reference.crevice);
        EXPECT_EQ(g.edges.ids, reference.edges.ids);
        EXPECT_EQ(g.moss, reference.moss);
        EXPECT_EQ(g.moss_type, reference.moss_type);
        EXPECT_EQ(g.sand, reference.sand);
    }
}

}  // namespace
}  // namespace verdantia::sim
