#include "sim/terrain/neighbour_lists.hpp"

#include <algorithm>
#include <cstring>

#include "sim/core/parallel.hpp"

namespace verdantia::sim {
namespace {

// Below this many vertices the parallel loop costs more than it saves.
constexpr size_t PARALLEL_GRAIN = 2048;

// The lists of a mesh whose vertices have at most CAPACITY neighbours each (a surface-nets mesh has 4 to
// about 10), built in one pass over the triangles: each vertex gathers its neighbours in its own row of
// SLOTS entries (one cache line), and a side's far end is appended unless the row already holds it. The
// triangles are visited in index order and each triangle's sides in order, so every row comes out in
// order of first occurrence, as the general build below gives it. Returns false as soon as a row would
// overflow; the caller then throws `lists` away.
constexpr int SLOTS = 16;
constexpr uint32_t CAPACITY = SLOTS - 1;  // the last entry takes the write of an append that adds nothing
typedef int32_t Int4 __attribute__((vector_size(16)));

// Scratch of build_small_lists, kept per thread between calls so that a warmed-up build allocates nothing
// but its result: every entry of `rows` is −1 between calls. Safe per thread because the build starts no
// parallel work while it holds the scratch, so its thread cannot pick up another build meanwhile.
struct SmallListScratch {
    std::vector<int32_t> rows;
    std::vector<uint8_t> count;
};

bool build_small_lists(std::span<const uint32_t> indices, size_t vertex_count, NeighbourLists& lists) {
    const size_t triangle_count = indices.size() / 3;
    // −1 in an unused entry never matches a vertex. Entries past a row's count may hold far ends that were
    // already listed (the appends write before they know); matching one of those finds a listed vertex.
    // The row past the last takes the writes of a triangle that overflows the last row.
    thread_local SmallListScratch scratch;
    const size_t entries = (vertex_count + 1) * SLOTS;
    if (scratch.rows.size() < entries) scratch.rows.resize(entries, -1);
    scratch.count.assign(vertex_count, 0);
    int32_t* row_data = scratch.rows.data();
    uint8_t* count = scratch.count.data();
    const auto clear_rows = [&](size_t first, size_t last) {
        std::fill(row_data + first * SLOTS, row_data + last * SLOTS, -1);
    };
    // Lanes set where `row` holds w; a row of at most 8 listed entries is looked at in its first half only.
    const auto matches = [](const int32_t* row, uint32_t listed, int32_t w) {
        Int4 r0, r1;
        std::memcpy(&r0, row, sizeof r0);
        std::memcpy(&r1, row + 4, sizeof r1);
        const Int4 probe = Int4{1, 1, 1, 1} * w;
        Int4 hits = (r0 == probe) | (r1 == probe);
        if (listed > 8) [[unlikely]] {
            Int4 r2, r3;
            std::memcpy(&r2, row + 8, sizeof r2);
            std::memcpy(&r3, row + 12, sizeof r3);
            hits |= (r2 == probe) | (r3 == probe);
        }
        uint64_t halves[2];
        std::memcpy(halves, &hits, sizeof halves);
        return (halves[0] | halves[1]) != 0;
    };
    // Both far ends of vertex v's two sides in one triangle, in order.
    uint32_t overflow = 0;
    const auto append = [&](uint32_t v, uint32_t first, uint32_t second) {
        int32_t* out = row_data + static_cast<size_t>(v) * SLOTS;
        const auto w1 = static_cast<int32_t>(first), w2 = static_cast<int32_t>(second);
        const uint32_t n = count[v];
        const bool new1 = !matches(out, n, w1) && first != v;
        const bool new2 = !matches(out, n, w2) && second != v && !(new1 && second == first);
        out[n] = w1;
        out[n + new1] = w2;
        const uint32_t total = n + new1 + new2;
        overflow |= total > CAPACITY;
        count[v] = static_cast<uint8_t>(total);
    };
    for (size_t t = 0; t < triangle_count; ++t) {
        const uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        append(a, b, c), append(b, a, c), append(c, b, a);
        if (overflow) {
            clear_rows(0, vertex_count + 1);
            return false;
        }
    }
    lists.offsets.resize(vertex_count + 1);
    lists.offsets[0] = 0;
    for (size_t v = 0; v < vertex_count; ++v) lists.offsets[v + 1] = lists.offsets[v] + count[v];
    lists.ids.resize(lists.offsets[vertex_count]);
    for (size_t v = 0; v < vertex_count; ++v) {
        std::copy_n(row_data + v * SLOTS, count[v], lists.ids.data() + lists.offsets[v]);
        clear_rows(v, v + 1);
    }
    return true;
}

}  // namespace

NeighbourLists build_neighbour_lists(std::span<const uint32_t> indices, size_t vertex_count) {
    NeighbourLists lists;
    if (vertex_count == 0) return lists;
    if (build_small_lists(indices, vertex_count, lists)) return lists;
    lists.clear();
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
