#pragma once
// Vertex neighbour lists of an indexed triangle list in compressed rows (offsets + ids), shared by the
// smooth mesher's relaxation and the surface graph's `edges`.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace verdantia::sim {

/// The neighbours of node i are ids[offsets[i] .. offsets[i + 1]). Empty (no offsets) when there are no
/// nodes; otherwise offsets has node count + 1 entries, starts at 0 and never decreases.
struct NeighbourLists {
    std::vector<uint32_t> offsets;
    std::vector<int32_t> ids;

    /// Number of nodes that have a list.
    [[nodiscard]] size_t size() const { return offsets.empty() ? 0 : offsets.size() - 1; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    /// Neighbours of node i; i must be below size().
    [[nodiscard]] std::span<const int32_t> operator[](size_t i) const {
        return {ids.data() + offsets[i], ids.data() + offsets[i + 1]};
    }
    /// Number of neighbours of node i; i must be below size().
    [[nodiscard]] uint32_t degree(size_t i) const { return offsets[i + 1] - offsets[i]; }
    void clear() {
        offsets.clear();
        ids.clear();
    }
};

/// The vertices of a triangle list cut into consecutive ranges (blocks), each with the range of triangles
/// that holds every triangle naming one of its vertices: work done per vertex in triangle order can then
/// run block by block on several threads and still visit each vertex's triangles in order. Tight where
/// vertices are numbered in order of first use and stay near it (a mesher's output); correct for any list.
struct VertexBlocks {
    std::vector<uint32_t> first_vertex;  // block k holds the vertices first_vertex[k] .. first_vertex[k + 1) − 1
    std::vector<size_t> first_triangle, end_triangle;  // block k's triangles [first_triangle[k], end_triangle[k])

    [[nodiscard]] size_t count() const { return first_triangle.size(); }
};

/// At most `blocks` blocks of about equal vertex counts (at least 1 when there are vertices). Gives one
/// block over all triangles when more blocks would scan, all together, more than twice the triangles.
/// Every index must be below `vertex_count`.
[[nodiscard]] VertexBlocks vertex_blocks(std::span<const uint32_t> indices, size_t vertex_count, size_t blocks);

/// Builds the neighbour lists of `vertex_count` vertices from a triangle index list (three indices a
/// triangle; a trailing partial triangle is ignored). Triangle (a, b, c) has the sides (a, b), (b, c) and
/// (c, a). A vertex's neighbours are the other ends of the sides it lies on, in order of each side's first
/// occurrence (triangles in index order, sides in that order), each listed once and never itself; the
/// relation is therefore symmetric. Every index must be below `vertex_count` (checked by the caller).
/// Meshes whose vertices have at most 15 neighbours (every surface-nets mesh) take one pass over the
/// triangles, by vertex blocks on several threads when there are enough of both; others a build that runs
/// in parallel over vertices. Either way the result does not depend on the thread count.
[[nodiscard]] NeighbourLists build_neighbour_lists(std::span<const uint32_t> indices, size_t vertex_count);

}  // namespace verdantia::sim
