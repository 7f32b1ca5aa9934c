#include "sim/terrain/neighbour_lists.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "sim/core/parallel.hpp"

namespace verdantia::sim {
namespace {

// Below this many vertices the parallel loop costs more than it saves.
constexpr size_t PARALLEL_GRAIN = 2048;

// Triangles a block's window is measured in: the window takes every span of this many triangles that
// names one of the block's vertices, from the first such span to the last.
constexpr size_t WINDOW_SPAN = 256;
// Fewer vertices than this a block are not worth a thread of their own.
constexpr size_t MIN_BLOCK_VERTICES = 1024;

// The lists of a mesh whose vertices have at most CAPACITY neighbours each (a surface-nets mesh has 4 to
// about 10), built in one pass over the triangles: each vertex gathers its neighbours in its own row of
// SLOTS entries (one cache line), and a side's far end is appended unless the row already holds it. The
// triangles are visited in index order and each triangle's sides in order, so every row comes out in
// order of first occurrence, as the general build below gives it. A row overflows when it would take
// more than CAPACITY entries; the caller then throws the rows away.
constexpr int SLOTS = 16;
constexpr uint32_t CAPACITY = SLOTS - 1;
typedef int32_t Int4 __attribute__((vector_size(16)));

// Appends to the rows of the vertices [begin, begin + size). −1 in an unused entry never matches a vertex.
// Entries past a row's count may hold far ends that were already listed (the appends write before they
// know); matching one of those finds a listed vertex.
//
// A row is read and written only as whole four-entry vectors: the next triangle mostly appends to the
// rows the last one wrote, and a vector load of entries just stored one at a time waits until those
// stores reach the cache (they cannot be forwarded), which once cost more than all the rest of the pass.
struct RowAppender {
    int32_t* rows;   // SLOTS entries a vertex, from vertex `begin` on
    uint8_t* count;  // listed entries a vertex, from vertex `begin` on
    uint32_t begin = 0, size = 0;
    uint32_t overflow = 0;

    static void place(Int4& r, int32_t first_entry, int32_t at1, int32_t w1, int32_t at2, int32_t w2) {
        const Int4 at = Int4{0, 1, 2, 3} + first_entry;
        r = (at == at1) ? Int4{w1, w1, w1, w1} : r;
        r = (at == at2) ? Int4{w2, w2, w2, w2} : r;
    }
    static bool any(Int4 hits) {
        uint64_t halves[2];
        std::memcpy(halves, &hits, sizeof halves);
        return (halves[0] | halves[1]) != 0;
    }

    // Both far ends of vertex v's two sides in one triangle, in order. A row of at most 8 listed entries is
    // looked at in its first half only, and only appends that may reach its second half write that.
    void append(uint32_t v, uint32_t first, uint32_t second) {
        const uint32_t local = v - begin;
        int32_t* out = rows + static_cast<size_t>(local) * SLOTS;
        const auto w1 = static_cast<int32_t>(first), w2 = static_cast<int32_t>(second);
        const uint32_t n = count[local];
        Int4 r[4];
        std::memcpy(&r[0], out, sizeof(Int4));
        std::memcpy(&r[1], out + 4, sizeof(Int4));
        const Int4 p1 = Int4{1, 1, 1, 1} * w1, p2 = Int4{1, 1, 1, 1} * w2;
        Int4 hits1 = (r[0] == p1) | (r[1] == p1), hits2 = (r[0] == p2) | (r[1] == p2);
        const bool wide = n > 6;  // the appends may reach entry 8
        if (wide) [[unlikely]] {
            std::memcpy(&r[2], out + 8, sizeof(Int4));
            std::memcpy(&r[3], out + 12, sizeof(Int4));
            hits1 |= (r[2] == p1) | (r[3] == p1);
            hits2 |= (r[2] == p2) | (r[3] == p2);
        }
        // Whether a far end is new is as good as random to a branch predictor: bitwise, not &&.
        const uint32_t new1 = static_cast<uint32_t>(!any(hits1)) & static_cast<uint32_t>(first != v);
        const uint32_t new2 = static_cast<uint32_t>(!any(hits2)) & static_cast<uint32_t>(second != v) &
                              ~(new1 & static_cast<uint32_t>(second == first));
        // w1 goes to entry n, then w2 to the entry after the listed ones; past entry 15 nothing is written,
        // and the count tells of the overflow.
        const auto at1 = static_cast<int32_t>(n), at2 = static_cast<int32_t>(n + new1);
        place(r[0], 0, at1, w1, at2, w2);
        place(r[1], 4, at1, w1, at2, w2);
        std::memcpy(out, &r[0], sizeof(Int4));
        std::memcpy(out + 4, &r[1], sizeof(Int4));
        if (wide) [[unlikely]] {
            place(r[2], 8, at1, w1, at2, w2);
            place(r[3], 12, at1, w1, at2, w2);
            std::memcpy(out + 8, &r[2], sizeof(Int4));
            std::memcpy(out + 12, &r[3], sizeof(Int4));
        }
        const uint32_t total = n + new1 + new2;
        overflow |= total > CAPACITY;
        count[local] = static_cast<uint8_t>(total);
    }

    // The triangles [first, end): each corner of a vertex of this range appends its two far ends. With
    // ALL, every vertex is of this range. False on an overflow.
    template <bool ALL>
    bool run(const uint32_t* indices, size_t first, size_t end) {
        const auto mine = [this](uint32_t v) { return ALL || v - begin < size; };
        for (size_t t = first; t < end; ++t) {
            const uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
            if (mine(a)) append(a, b, c);
            if (mine(b)) append(b, a, c);
            if (mine(c)) append(c, b, a);
            if (overflow) return false;
        }
        return true;
    }
};

// Scratch of the pass on one thread, kept per thread between calls so that a warmed-up build allocates
// nothing but its result: every entry of `rows` is −1 between calls. Safe per thread because that pass
// starts no parallel work while it holds the scratch, so its thread cannot pick up another build meanwhile.
struct SmallListScratch {
    std::vector<int32_t> rows;
    std::vector<uint8_t> count;
};

bool build_small_lists_on_one_thread(std::span<const uint32_t> indices, size_t vertex_count, NeighbourLists& lists) {
    thread_local SmallListScratch scratch;
    const size_t entries = vertex_count * SLOTS;
    if (scratch.rows.size() < entries) scratch.rows.resize(entries, -1);
    scratch.count.assign(vertex_count, 0);
    int32_t* row_data = scratch.rows.data();
    const auto clear_rows = [&](size_t first, size_t last) {
        std::fill(row_data + first * SLOTS, row_data + last * SLOTS, -1);
    };
    RowAppender rows{row_data, scratch.count.data(), 0, static_cast<uint32_t>(vertex_count)};
    if (!rows.run<true>(indices.data(), 0, indices.size() / 3)) {
        clear_rows(0, vertex_count);
        return false;
    }
    const uint8_t* count = scratch.count.data();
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

// The same pass, block by block on several threads, into rows of its own. Each block writes only the
// rows, counts and lists of its own vertices.
bool build_small_lists_by_blocks(std::span<const uint32_t> indices, size_t vertex_count, const VertexBlocks& blocks,
                                 NeighbourLists& lists) {
    const size_t block_count = blocks.count();
    const auto rows = std::make_unique_for_overwrite<int32_t[]>(vertex_count * SLOTS);
    const auto count = std::make_unique_for_overwrite<uint8_t[]>(vertex_count);
    std::vector<uint8_t> overflowed(block_count, 0);
    std::vector<uint32_t> listed(block_count + 1, 0);  // entries of each block's lists, then their offsets
    parallel_for_each_index(size_t{0}, block_count, [&](size_t k) {
        const uint32_t begin = blocks.first_vertex[k], end = blocks.first_vertex[k + 1];
        std::fill(rows.get() + static_cast<size_t>(begin) * SLOTS, rows.get() + static_cast<size_t>(end) * SLOTS, -1);
        std::fill(count.get() + begin, count.get() + end, uint8_t{0});
        RowAppender appender{rows.get() + static_cast<size_t>(begin) * SLOTS, count.get() + begin, begin, end - begin};
        overflowed[k] = !appender.run<false>(indices.data(), blocks.first_triangle[k], blocks.end_triangle[k]);
        uint32_t sum = 0;
        for (uint32_t v = begin; v < end; ++v) sum += count[v];
        listed[k + 1] = sum;
    });
    if (std::find(overflowed.begin(), overflowed.end(), uint8_t{1}) != overflowed.end()) return false;
    for (size_t k = 0; k < block_count; ++k) listed[k + 1] += listed[k];
    lists.offsets.resize(vertex_count + 1);
    lists.ids.resize(listed[block_count]);
    lists.offsets[0] = 0;
    parallel_for_each_index(size_t{0}, block_count, [&](size_t k) {
        uint32_t offset = listed[k];
        for (uint32_t v = blocks.first_vertex[k]; v < blocks.first_vertex[k + 1]; ++v) {
            std::copy_n(rows.get() + static_cast<size_t>(v) * SLOTS, count[v], lists.ids.data() + offset);
            offset += count[v];
            lists.offsets[v + 1] = offset;
        }
    });
    return true;
}

bool build_small_lists(std::span<const uint32_t> indices, size_t vertex_count, NeighbourLists& lists) {
    const size_t wanted = std::min(static_cast<size_t>(parallel_threads()), vertex_count / MIN_BLOCK_VERTICES);
    if (wanted > 1) {
        const VertexBlocks blocks = vertex_blocks(indices, vertex_count, wanted);
        if (blocks.count() > 1) return build_small_lists_by_blocks(indices, vertex_count, blocks, lists);
    }
    return build_small_lists_on_one_thread(indices, vertex_count, lists);
}

}  // namespace

VertexBlocks vertex_blocks(std::span<const uint32_t> indices, size_t vertex_count, size_t wanted) {
    VertexBlocks blocks;
    const size_t triangle_count = indices.size() / 3;
    const size_t block_count = std::clamp<size_t>(wanted, 1, std::max<size_t>(vertex_count, 1));
    const auto one_block = [&] {
        blocks.first_vertex = {0, static_cast<uint32_t>(vertex_count)};
        blocks.first_triangle = {0};
        blocks.end_triangle = {triangle_count};
        return blocks;
    };
    if (block_count == 1 || triangle_count == 0) return one_block();
    // The smallest and the largest vertex each span of triangles names.
    const size_t spans = (triangle_count + WINDOW_SPAN - 1) / WINDOW_SPAN;
    std::vector<uint32_t> low(spans), high(spans);
    parallel_for(size_t{0}, spans, size_t{16}, [&](size_t first, size_t last) {
        for (size_t s = first; s != last; ++s) {
            uint32_t lo = 0xFFFFFFFFu, hi = 0;
            for (size_t k = 3 * s * WINDOW_SPAN; k < 3 * std::min(triangle_count, (s + 1) * WINDOW_SPAN); ++k) {
                lo = std::min(lo, indices[k]);
                hi = std::max(hi, indices[k]);
            }
            low[s] = lo;
            high[s] = hi;
        }
    });
    blocks.first_vertex.resize(block_count + 1);
    for (size_t k = 0; k <= block_count; ++k)
        blocks.first_vertex[k] = static_cast<uint32_t>(k * vertex_count / block_count);
    blocks.first_triangle.assign(block_count, 0);
    blocks.end_triangle.assign(block_count, 0);
    size_t scanned = 0;
    for (size_t k = 0; k < block_count; ++k) {
        const uint32_t begin = blocks.first_vertex[k], end = blocks.first_vertex[k + 1];
        size_t first = spans, last = 0;
        for (size_t s = 0; s < spans; ++s) {
            if (low[s] < end && high[s] >= begin) {
                first = std::min(first, s);
                last = s + 1;
            }
        }
        if (first < last) {
            blocks.first_triangle[k] = first * WINDOW_SPAN;
            blocks.end_triangle[k] = std::min(triangle_count, last * WINDOW_SPAN);
            scanned += blocks.end_triangle[k] - blocks.first_triangle[k];
        }
    }
    if (scanned > 2 * triangle_count) {
        blocks = {};
        return one_block();
    }
    return blocks;
}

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
