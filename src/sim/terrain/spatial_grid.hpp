#pragma once
// A uniform grid of cubic cells over a fixed set of points (the surface graph's nodes): for each occupied
// cell, the ascending list of the points that fall in it. It answers "visit the points of every cell in
// this block, cells in x, then y, then z order, points in ascending order" without touching empty cells.

#include <cstdint>
#include <glm/common.hpp>
#include <glm/vec3.hpp>
#include <span>
#include <vector>

namespace verdantia::sim {

class SpatialGrid {
public:
    /// Cell of a point: (floor(x / cell_size), floor(y / cell_size), floor(z / cell_size)), rounding toward
    /// minus infinity, each coordinate clamped to ±2^30 so that far-off points stay representable.
    [[nodiscard]] static glm::ivec3 cell_of(const glm::vec3& p, float cell_size);

    /// Rebuilds the index over `points` (cell edge `cell_size` > 0). Point i joins the list of its cell;
    /// points with a non-finite coordinate join no cell (no query can find them).
    void build(std::span<const glm::vec3> points, float cell_size);
    void clear();

    /// Edge length of the cells, scene units.
    [[nodiscard]] float cell_size() const { return _cell_size; }
    /// Number of occupied cells.
    [[nodiscard]] size_t cell_count() const { return _keys.size(); }
    /// Points of one cell in ascending order; empty when the cell holds none.
    [[nodiscard]] std::span<const int32_t> nodes_in_cell(const glm::ivec3& cell) const;

    /// Calls visit(point index) for every point in the cells from `lo` to `hi` inclusive: cells with x
    /// outermost, then y, then z innermost; points within a cell in ascending order.
    template <class Visit>
    void for_each_in_cells(glm::ivec3 lo, glm::ivec3 hi, Visit&& visit) const {
        if (_keys.empty()) return;
        lo = glm::max(lo, _lo);
        hi = glm::min(hi, _hi);
        if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) return;
        if (!_dense.empty()) {
            // Dense cells are laid out z fastest, so one (x, y) column's cells lo.z .. hi.z and their
            // points are contiguous.
            for (int x = lo.x; x <= hi.x; ++x)
                for (int y = lo.y; y <= hi.y; ++y) {
                    const size_t first = _dense_index(x, y, lo.z);
                    const uint32_t begin = _dense[first], end = _dense[first + (hi.z - lo.z) + 1];
                    for (uint32_t k = begin; k < end; ++k) visit(_nodes[k]);
                }
            return;
        }
        // Sparse fallback for widely scattered points: occupied cells are sorted by (x, y, z).
        for (size_t c = _first_key_at_or_after(lo.x); c < _keys.size() && _keys[c].x <= hi.x; ++c) {
            const glm::ivec3 k = _keys[c];
            if (k.y < lo.y || k.y > hi.y || k.z < lo.z || k.z > hi.z) continue;
            for (uint32_t n = _starts[c]; n < _starts[c + 1]; ++n) visit(_nodes[n]);
        }
    }

    /// True when the index uses its dense cell table (the bounding block of occupied cells is small).
    [[nodiscard]] bool is_dense() const { return !_dense.empty(); }

private:
    [[nodiscard]] size_t _dense_index(int x, int y, int z) const {
        return (static_cast<size_t>(x - _lo.x) * static_cast<size_t>(_size.y) + static_cast<size_t>(y - _lo.y)) *
                   static_cast<size_t>(_size.z) +
               static_cast<size_t>(z - _lo.z);
    }
    [[nodiscard]] size_t _first_key_at_or_after(int x) const;

    float _cell_size = 0.5f;
    glm::ivec3 _lo{0}, _hi{-1}, _size{0};  // bounding block of occupied cells, inclusive
    std::vector<glm::ivec3> _keys;         // occupied cells, sorted by (x, y, z)
    std::vector<uint32_t> _starts;         // points of _keys[c] are _nodes[_starts[c] .. _starts[c + 1])
    std::vector<int32_t> _nodes;           // point indices grouped by cell, ascending within a cell
    std::vector<uint32_t> _dense;          // per dense cell + 1: start into _nodes (empty when sparse)
};

}  // namespace verdantia::sim
