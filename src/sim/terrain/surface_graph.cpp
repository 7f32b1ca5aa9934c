#include "sim/terrain/surface_graph.hpp"

#include <algorithm>
#include <cmath>

#include "sim/core/parallel.hpp"

namespace verdantia::sim {
namespace {

// Neighbours closer than this are treated as coincident: they count in the crevice divisor only.
constexpr float COINCIDENT_DIST = 0.0001f;
// Below this many nodes a parallel loop costs more than it saves.
constexpr size_t PARALLEL_GRAIN = 1024;

bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float squared_distance(const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Concavity from the neighbours' elevation over the tangent plane: the mean over all neighbours of
// cos(angle between the normal and the direction to the neighbour), coincident neighbours adding 0,
// mapped by (mean + 0.1) × 2.5 into 0..1.
float crevice_of(const std::vector<glm::vec3>& positions, const glm::vec3& normal, size_t i,
                 std::span<const int32_t> neighbours) {
    if (neighbours.empty()) return 0.0f;
    const glm::vec3 p = positions[i];
    float sum = 0.0f;
    for (int32_t j : neighbours) {
        const glm::vec3 diff = positions[j] - p;
        const float d = std::sqrt(diff.x * diff.x + diff.y * diff.y + diff.z * diff.z);
        if (d > COINCIDENT_DIST) sum += (diff.x * normal.x + diff.y * normal.y + diff.z * normal.z) / d;
    }
    const float average = sum / static_cast<float>(neighbours.size());
    const float c = (average + 0.1f) * 2.5f;
    // A non-finite position or normal would make this NaN; such a node reads as flat.
    if (std::isnan(c)) return SurfaceGraph::FLAT_CREVICE;
    return std::clamp(c, 0.0f, 1.0f);
}

}  // namespace

void SurfaceGraph::_clear() {
    *this = SurfaceGraph();
}

bool SurfaceGraph::init_from_mesh(const TriangleMesh& mesh) {
    _clear();
    if (!mesh.has_surface()) return true;
    const size_t n = mesh.positions.size();
    if (mesh.indices.size() % 3 != 0 || mesh.normals.size() < n) return false;
    for (uint32_t index : mesh.indices)
        if (index >= n) return false;
    // Node indices are 32-bit signed.
    if (n > static_cast<size_t>(INT32_MAX)) return false;

    positions.assign(mesh.positions.begin(), mesh.positions.end());
    normals.assign(mesh.normals.begin(), mesh.normals.begin() + static_cast<std::ptrdiff_t>(n));
    edges = build_neighbour_lists(mesh.indices, n);

    crevice.resize(n);
    parallel_for(size_t{0}, n, PARALLEL_GRAIN, [&](size_t range_begin, size_t range_end) {
        for (size_t i = range_begin; i != range_end; ++i) crevice[i] = crevice_of(positions, normals[i], i, edges[i]);
    });

    SurfaceState::for_each_array(*this, [n](const auto& row, auto& array) {
        using T = typename std::decay_t<decltype(array)>::value_type;
        array.assign(n, T(row.initial));
    });

    spatial_grid.build(positions, GRID_CELL_SIZE);
    return true;
}

void SurfaceGraph::init_from_points(std::span<const glm::vec3> points) {
    _clear();
    const size_t n = points.size();
    positions.assign(points.begin(), points.end());
    normals.assign(n, glm::vec3(0.0f, 1.0f, 0.0f));
    crevice.assign(n, FLAT_CREVICE);
    edges.offsets.assign(n == 0 ? 0 : n + 1, 0u);
    SurfaceState::for_each_array(*this, [n](const auto& row, auto& array) {
        using T = typename std::decay_t<decltype(array)>::value_type;
        array.assign(n, T(row.initial));
    });
    spatial_grid.build(positions, GRID_CELL_SIZE);
}

void SurfaceGraph::find_nodes_in_radius(const glm::vec3& center, float radius, std::vector<int32_t>& out) const {
    out.clear();
    if (!finite(center) || !(radius >= 0.0f)) return;
    const float r2 = radius * radius;
    const glm::vec3 reach(radius);
    const int32_t count = static_cast<int32_t>(positions.size());
    spatial_grid.for_each_in_cells(cell_of(center - reach), cell_of(center + reach), [&](int32_t node) {
        // The index may outlive a shortened positions array; never read past it.
        if (node < count && squared_distance(positions[node], center) <= r2) out.push_back(node);
    });
}

std::vector<int32_t> SurfaceGraph::find_nodes_in_radius(const glm::vec3& center, float radius) const {
    std::vector<int32_t> out;
    find_nodes_in_radius(center, radius, out);
    return out;
}

int32_t SurfaceGraph::find_closest_node(const glm::vec3& point, float max_dist) const {
    if (!finite(point) || !(max_dist > 0.0f)) return -1;
    int32_t best = -1;
    float best_d2 = max_dist * max_dist;
    const glm::vec3 reach(max_dist);
    const int32_t count = static_cast<int32_t>(positions.size());
    spatial_grid.for_each_in_cells(cell_of(point - reach), cell_of(point + reach), [&](int32_t node) {
        if (node >= count) return;
        const float d2 = squared_distance(positions[node], point);
        if (d2 < best_d2) {
            best_d2 = d2;
            best = node;
        }
    });
    return best;
}

void SurfaceGraph::transfer_from_old_graph(const SurfaceGraph* old_graph, float max_transfer_dist) {
    transfer_state_from(old_graph, max_transfer_dist, TRANSFERRED);
}

void SurfaceGraph::transfer_state_from(const SurfaceGraph* old_graph, float max_transfer_dist, unsigned uses) {
    if (!old_graph || old_graph == this) return;
    const int old_safe = old_graph->get_safe_node_count();
    if (old_safe == 0) return;
    const auto safe = static_cast<size_t>(get_safe_node_count());
    const SurfaceGraph& old = *old_graph;
    // Each node reads the old graph and writes only its own entries, so nodes run in parallel.
    parallel_for(size_t{0}, safe, PARALLEL_GRAIN, [&](size_t range_begin, size_t range_end) {
        for (size_t i = range_begin; i != range_end; ++i) {
            const int32_t j = old.find_closest_node(positions[i], max_transfer_dist);
            if (j < 0 || j >= old_safe) continue;
            const auto k = static_cast<size_t>(j);
            SurfaceState::for_each_array_pair(*this, old, [i, k, uses](const auto& row, auto& mine, const auto& theirs) {
                if ((row.uses & uses) != 0 && k < theirs.size() && i < mine.size()) mine[i] = theirs[k];
            });
        }
    });
}

int SurfaceGraph::get_safe_node_count() const {
    size_t count = std::min({positions.size(), normals.size(), crevice.size(), edges.size()});
    SurfaceState::for_each_array(*this, [&count](const auto& row, const auto& array) {
        if (row.has(IN_SAFE_COUNT)) count = std::min(count, array.size());
    });
    return static_cast<int>(count);
}

void SurfaceGraph::copy_from(const SurfaceGraph* other) {
    if (!other || other == this) return;
    // Every member is a value (vectors of numbers, the CSR lists, the index), so assignment is a deep copy.
    *this = *other;
}

std::unique_ptr<SurfaceGraph> SurfaceGraph::clone() const {
    return std::make_unique<SurfaceGraph>(*this);
}

}  // namespace verdantia::sim
