#include "sim/terrain/spatial_grid.hpp"

#include <algorithm>
#include <cmath>
#include <glm/vector_relational.hpp>

namespace verdantia::sim {
namespace {

// The dense table is used while the bounding block of occupied cells stays within this many cells (or
// eight per point, when that is more), capped so that scattered points cannot claim a huge table.
constexpr uint64_t DENSE_MIN_CELLS = 1u << 17;
constexpr uint64_t DENSE_MAX_CELLS = 1u << 22;
constexpr float CELL_LIMIT = 1073741824.0f;  // 2^30

bool less_cell(const glm::ivec3& a, const glm::ivec3& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

// floor(v / cell_size), clamped to ±CELL_LIMIT. Written out rather than std::floor, which is a library
// call on baseline x86-64 and runs for every node and query.
int cell_coordinate(float v, float cell_size) {
    const float c = v / cell_size;
    // NaN lands on 0 here; callers keep non-finite points out of the index and out of queries.
    if (!(c > -CELL_LIMIT)) return c < 0.0f ? -static_cast<int>(CELL_LIMIT) : 0;
    if (c >= CELL_LIMIT) return static_cast<int>(CELL_LIMIT);
    const int whole = static_cast<int>(c);  // truncates toward zero
    return static_cast<float>(whole) > c ? whole - 1 : whole;
}

}  // namespace

glm::ivec3 SpatialGrid::cell_of(const glm::vec3& p, float cell_size) {
    return {cell_coordinate(p.x, cell_size), cell_coordinate(p.y, cell_size), cell_coordinate(p.z, cell_size)};
}

void SpatialGrid::clear() {
    _lo = glm::ivec3(0);
    _hi = glm::ivec3(-1);
    _size = glm::ivec3(0);
    _keys.clear();
    _starts.clear();
    _nodes.clear();
    _dense.clear();
}

void SpatialGrid::build(std::span<const glm::vec3> points, float cell_size) {
    clear();
    _cell_size = cell_size;
    const size_t n = points.size();
    std::vector<glm::ivec3> cell(n);
    std::vector<uint8_t> valid(n, 0);
    size_t valid_count = 0;
    glm::ivec3 lo(0), hi(-1);
    for (size_t i = 0; i < n; ++i) {
        const glm::vec3& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        cell[i] = cell_of(p, cell_size);
        valid[i] = 1;
        lo = valid_count == 0 ? cell[i] : glm::min(lo, cell[i]);
        hi = valid_count == 0 ? cell[i] : glm::max(hi, cell[i]);
        ++valid_count;
    }
    if (valid_count == 0) return;
    _lo = lo;
    _hi = hi;
    _size = hi - lo + 1;

    const uint64_t limit = std::min(DENSE_MAX_CELLS, std::max(DENSE_MIN_CELLS, 8 * static_cast<uint64_t>(n)));
    const auto sx = static_cast<uint64_t>(_size.x), sy = static_cast<uint64_t>(_size.y),
               sz = static_cast<uint64_t>(_size.z);
    const bool dense = sx <= limit && sy <= limit && sz <= limit && sx * sy <= limit && sx * sy * sz <= limit;

    _nodes.resize(valid_count);
    if (dense) {
        // Counting sort into the dense block; filling in ascending point order keeps each cell ascending.
        const size_t volume = sx * sy * sz;
        _dense.assign(volume + 1, 0);
        for (size_t i = 0; i < n; ++i)
            if (valid[i]) ++_dense[_dense_index(cell[i].x, cell[i].y, cell[i].z) + 1];
        for (size_t c = 0; c < volume; ++c) _dense[c + 1] += _dense[c];
        std::vector<uint32_t> cursor(_dense.begin(), _dense.end() - 1);
        for (size_t i = 0; i < n; ++i)
            if (valid[i]) _nodes[cursor[_dense_index(cell[i].x, cell[i].y, cell[i].z)]++] = static_cast<int32_t>(i);
        for (int x = lo.x; x <= hi.x; ++x)
            for (int y = lo.y; y <= hi.y; ++y)
                for (int z = lo.z; z <= hi.z; ++z) {
                    const size_t c = _dense_index(x, y, z);
                    if (_dense[c + 1] == _dense[c]) continue;
                    _keys.emplace_back(x, y, z);
                    _starts.push_back(_dense[c]);
                }
    } else {
        std::vector<int32_t> order;
        order.reserve(valid_count);
        for (size_t i = 0; i < n; ++i)
            if (valid[i]) order.push_back(static_cast<int32_t>(i));
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return less_cell(cell[a], cell[b]); });
        for (size_t k = 0; k < order.size(); ++k) {
            const glm::ivec3 c = cell[order[k]];
            if (_keys.empty() || _keys.back() != c) {
                _keys.push_back(c);
                _starts.push_back(static_cast<uint32_t>(k));
            }
            _nodes[k] = order[k];
        }
    }
    _starts.push_back(static_cast<uint32_t>(valid_count));
}

std::span<const int32_t> SpatialGrid::nodes_in_cell(const glm::ivec3& c) const {
    if (_keys.empty() || glm::any(glm::lessThan(c, _lo)) || glm::any(glm::greaterThan(c, _hi))) return {};
    if (!_dense.empty()) {
        const size_t i = _dense_index(c.x, c.y, c.z);
        return {_nodes.data() + _dense[i], _nodes.data() + _dense[i + 1]};
    }
    const auto it = std::lower_bound(_keys.begin(), _keys.end(), c, less_cell);
    if (it == _keys.end() || *it != c) return {};
    const auto k = static_cast<size_t>(it - _keys.begin());
    return {_nodes.data() + _starts[k], _nodes.data() + _starts[k + 1]};
}

size_t SpatialGrid::_first_key_at_or_after(int x) const {
    const auto it =
        std::lower_bound(_keys.begin(), _keys.end(), x, [](const glm::ivec3& k, int value) { return k.x < value; });
    return static_cast<size_t>(it - _keys.begin());
}

}  // namespace verdantia::sim
