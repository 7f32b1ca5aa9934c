#include "sim/terrain/neighbour_lists.hpp"

#include <algorithm>

#include "sim/core/parallel.hpp"

namespace verdantia::sim {
namespace {

// Below this many vertices the parallel loop costs more than it saves.
constexpr size_t PARALLEL_GRAIN = 2048;

}  // namespace

NeighbourLists build_neighbour_lists(std::span<const uint32_t> indices, size_t vertex_count) {
    NeighbourLists lists;
    if (vertex_count == 0) return lists;
    const size_t triangle_count = indices.size() / 3;

    // For each vertex, its incident triangles in ascending order (a counting sort; a triangle naming the
    // vertex twice counts once), each stored as the two other corners in the order in which the sides
    // (a, b), (b, c), (c, a) reach them: from a: b, c; from b: a, c; from c: b, a. A degenerate triangle
    // can name the vertex itself here; it is skipped below.
    std::vector<uint32_t> start(vertex_count + 1, 0);
    for (size_t t = 0; t < triangle_count; ++t) {
        const uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        ++start[a + 1];
        if (b != a) ++start[b + 1];
        if (c != a && c != b) ++start[c + 1];
    }
    for (size_t v = 0; v < vertex_count; ++v) start[v + 1] += start[v];
    std::vector<int32_t> others(2 * static_cast<size_t>(start[vertex_count]));
    {
        std::vector<uint32_t> cursor(start.begin(), start.end() - 1);
        const auto put = [&](uint32_t v, uint32_t first, uint32_t second) {
            const uint32_t k = cursor[v]++;
            others[2 * k] = static_cast<int32_t>(first);
            others[2 * k + 1] = static_cast<int32_t>(second);
        };
        for (size_t t = 0; t < triangle_count; ++t) {
            const uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
            put(a, b, c);
            if (b != a) put(b, a, c);
            if (c != a && c != b) put(c, b, a);
        }
    }

    // Each vertex's list is written into its 2 × incidences slots, then compacted. `mark[w] == v` records
    // that w is already listed for v (or is v), which keeps the append free of branches.
    std::vector<int32_t> slots(others.size());
    std::vector<uint32_t> degree(vertex_count, 0);
    PerThread<std::vector<int32_t>> marks;
    parallel_for(size_t{0}, vertex_count, PARALLEL_GRAIN, [&](size_t range_begin, size_t range_end) {
        std::vector<int32_t>& mark = marks.local();
        if (mark.size() != vertex_count) mark.assign(vertex_count, -1);
        for (size_t v = range_begin; v != range_end; ++v) {
            const auto self = static_cast<int32_t>(v);
            int32_t* out = slots.data() + 2 * static_cast<size_t>(start[v]);
            uint32_t n = 0;
            mark[v] = self;
            for (size_t k = 2 * static_cast<size_t>(start[v]); k < 2 * static_cast<size_t>(start[v + 1]); ++k) {
                const int32_t w = others[k];
                out[n] = w;
                n += mark[w] != self;
                mark[w] = self;
            }
            degree[v] = n;
        }
    });

    lists.offsets.resize(vertex_count + 1);
    lists.offsets[0] = 0;
    for (size_t v = 0; v < vertex_count; ++v) lists.offsets[v + 1] = lists.offsets[v] + degree[v];
    lists.ids.resize(lists.offsets[vertex_count]);
    parallel_for(size_t{0}, vertex_count, PARALLEL_GRAIN, [&](size_t range_begin, size_t range_end) {
        for (size_t v = range_begin; v != range_end; ++v) {
            std::copy_n(slots.data() + 2 * static_cast<size_t>(start[v]), degree[v],
                        lists.ids.data() + lists.offsets[v]);
        }
    });
    return lists;
}

}  // namespace verdantia::sim
