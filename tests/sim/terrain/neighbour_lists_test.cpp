#include "sim/terrain/neighbour_lists.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace verdantia::sim {
namespace {

// The lists as the contract states them, one side at a time: triangle (a, b, c) has the sides (a, b),
// (b, c), (c, a), and each end lists the other unless it is itself or already listed.
std::vector<std::vector<int32_t>> model_lists(const std::vector<uint32_t>& indices, size_t vertex_count) {
    std::vector<std::vector<int32_t>> lists(vertex_count);
    const auto add = [&](uint32_t u, uint32_t w) {
        if (u == w) return;
        auto& list = lists[u];
        if (std::find(list.begin(), list.end(), static_cast<int32_t>(w)) == list.end())
            list.push_back(static_cast<int32_t>(w));
    };
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint32_t c[3] = {indices[t], indices[t + 1], indices[t + 2]};
        for (int s = 0; s < 3; ++s) {
            add(c[s], c[(s + 1) % 3]);
            add(c[(s + 1) % 3], c[s]);
        }
    }
    return lists;
}

// Triangles whose corners lie in a window of `spread` vertices that moves along the vertex numbers, as a
// mesher's do (so that the list can be cut into vertex blocks), some of them degenerate.
std::vector<uint32_t> moving_window_triangles(size_t vertex_count, size_t triangle_count, uint32_t spread,
                                              uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> indices;
    for (size_t t = 0; t < triangle_count; ++t) {
        const auto base = static_cast<uint32_t>(t * (vertex_count - spread) / triangle_count);
        for (int corner = 0; corner < 3; ++corner) indices.push_back(base + random() % spread);
    }
    return indices;
}

size_t largest_degree(const std::vector<std::vector<int32_t>>& lists) {
    size_t largest = 0;
    for (const auto& list : lists) largest = std::max(largest, list.size());
    return largest;
}

TEST(NeighbourListsThreaded, MatchTheSideBySideModelOnOneThreadAndByBlocks) {
    struct Case {
        const char* name;
        size_t vertices, triangles;
        uint32_t spread;
        size_t min_degree, max_degree;  // of the largest list: which rows the build has to fill
    };
    // Up to 15 neighbours a vertex take the pass over rows of 16, rows of 9 to 15 its wide appends; more
    // take the general build.
    const Case cases[] = {
        {"at most 8 neighbours", 12000, 15000, 5, 4, 8},
        {"up to 15 neighbours", 12000, 27000, 8, 9, 15},
        {"more than 15 neighbours", 12000, 40000, 16, 16, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            const std::vector<uint32_t> indices = moving_window_triangles(c.vertices, c.triangles, c.spread, seed);
            const auto model = model_lists(indices, c.vertices);
            ASSERT_GE(largest_degree(model), c.min_degree);
            ASSERT_LE(largest_degree(model), c.max_degree);
            ASSERT_GT(vertex_blocks(indices, c.vertices, 8).count(), 1u);
            for (int threads : {1, 4, 8}) {
                SCOPED_TRACE(threads);
                tbb::task_arena arena(threads);
                NeighbourLists lists;
                arena.execute([&] { lists = build_neighbour_lists(indices, c.vertices); });
                ASSERT_EQ(lists.size(), c.vertices);
                for (size_t v = 0; v < c.vertices; ++v) {
                    const auto got = lists[v];
                    ASSERT_EQ(std::vector<int32_t>(got.begin(), got.end()), model[v]) << "vertex " << v;
                }
            }
        }
    }
}

TEST(NeighbourLists, VertexBlocksHoldEveryTriangleOfTheirVertices) {
    const size_t vertices = 9000;
    std::vector<uint32_t> indices = moving_window_triangles(vertices, 18000, 8, 7);
    // A few triangles reach far back, into earlier blocks: the windows must still hold them.
    for (uint32_t v : {1600u, 4000u, 7000u, 8900u}) {
        const size_t at = 3 * (static_cast<size_t>(v) * 18000 / vertices);
        indices.insert(indices.begin() + static_cast<std::ptrdiff_t>(at), {v - 1000, v, v + 1});
    }
    const VertexBlocks blocks = vertex_blocks(indices, vertices, 6);
    ASSERT_GT(blocks.count(), 1u);
    EXPECT_EQ(blocks.first_vertex.front(), 0u);
    EXPECT_EQ(blocks.first_vertex.back(), vertices);
    for (size_t t = 0; t < indices.size() / 3; ++t)
        for (int corner = 0; corner < 3; ++corner) {
            const uint32_t v = indices[3 * t + corner];
            const size_t k = static_cast<size_t>(
                std::upper_bound(blocks.first_vertex.begin(), blocks.first_vertex.end(), v) -
                blocks.first_vertex.begin() - 1);
            EXPECT_GE(t, blocks.first_triangle[k]) << "triangle " << t << ", vertex " << v;
            EXPECT_LT(t, blocks.end_triangle[k]) << "triangle " << t << ", vertex " << v;
        }

    // Triangles all over the vertex range would have every block scan nearly all of them: one block.
    std::mt19937 random(3);
    std::vector<uint32_t> scattered(3 * 18000);
    for (uint32_t& i : scattered) i = random() % vertices;
    const VertexBlocks one = vertex_blocks(scattered, vertices, 6);
    ASSERT_EQ(one.count(), 1u);
    EXPECT_EQ(one.end_triangle[0], 18000u);
}

}  // namespace
}  // namespace verdantia::sim
