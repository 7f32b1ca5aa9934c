#pragma once
// Small hand-built graphs for the water solvers: nodes placed one by one and linked by hand, and height
// fields on a square lattice whose nodes are linked to their eight neighbours.

#include <algorithm>
#include <functional>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "sim/terrain/neighbour_lists.hpp"
#include "sim/terrain/spatial_grid.hpp"
#include "sim/water/water_graph_view.hpp"

namespace verdantia::sim::testing {

struct TestGraph {
    std::vector<glm::vec3> positions, normals;
    std::vector<std::vector<int32_t>> adjacency;
    std::vector<float> crevice;  // empty: not used
    NeighbourLists edges;
    SpatialGrid grid;

    int add(glm::vec3 p, glm::vec3 n = {0, 1, 0}) {
        positions.push_back(p);
        normals.push_back(glm::normalize(n));
        adjacency.emplace_back();
        return static_cast<int>(positions.size()) - 1;
    }
    void link(int a, int b) {
        adjacency[a].push_back(b);
        adjacency[b].push_back(a);
    }
    /// A chain: each node linked to the next.
    void chain(const std::vector<int>& nodes) {
        for (size_t k = 1; k < nodes.size(); ++k) link(nodes[k - 1], nodes[k]);
    }
    [[nodiscard]] int count() const { return static_cast<int>(positions.size()); }
    /// Adds `other`'s nodes and links after this graph's; returns the index of its node 0 here.
    int append(const TestGraph& other) {
        const int base = count();
        for (size_t i = 0; i < other.positions.size(); ++i) {
            positions.push_back(other.positions[i]);
            normals.push_back(other.normals[i]);
            adjacency.push_back(other.adjacency[i]);
            for (int32_t& j : adjacency.back()) j += base;
        }
        return base;
    }

    /// The view the solvers read; with `indexed`, through a spatial index of 0.5-unit cells.
    WaterGraphView view(bool indexed = false) {
        edges.offsets.assign(1, 0);
        edges.ids.clear();
        for (const auto& list : adjacency) {
            edges.ids.insert(edges.ids.end(), list.begin(), list.end());
            edges.offsets.push_back(static_cast<uint32_t>(edges.ids.size()));
        }
        WaterGraphView v;
        v.count = count();
        v.positions = positions;
        v.normals = normals;
        v.edge_offsets = edges.offsets;
        v.edge_ids = edges.ids;
        v.crevice = crevice;
        if (indexed) {
            grid.build(positions, 0.5f);
            v.spatial_grid = &grid;
        }
        return v;
    }
};

/// Nodes (i, j) for i, j in 0..size−1 at (x0 + i × step, height(i, j), z0 + j × step), node index
/// i × size + j; each linked to its eight lattice neighbours in the order (−1,−1), (−1,0), (−1,1), (0,−1),
/// (0,1), (1,−1), (1,0), (1,1). Normals from the height differences, unless `normal` gives them.
inline TestGraph height_field(int size, float step, const std::function<float(int, int)>& height,
                              glm::vec3 origin = {1, 0, 1},
                              const std::function<glm::vec3(int, int)>& normal = nullptr) {
    TestGraph g;
    const auto h = [&](int i, int j) { return height(std::clamp(i, 0, size - 1), std::clamp(j, 0, size - 1)); };
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) {
            const glm::vec3 n = normal ? normal(i, j)
                                       : glm::vec3(-(h(i + 1, j) - h(i - 1, j)) / (2 * step), 1.0f,
                                                   -(h(i, j + 1) - h(i, j - 1)) / (2 * step));
            g.add(origin + glm::vec3(i * step, height(i, j), j * step), n);
        }
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    if ((di == 0 && dj == 0) || i + di < 0 || j + dj < 0 || i + di >= size || j + dj >= size) continue;
                    g.adjacency[i * size + j].push_back((i + di) * size + (j + dj));
                }
    return g;
}

// A bowl on a 7 × 7 lattice (step 0.1, x = origin.x + 0.1 i, z = origin.z + 0.1 j) in rings around node (3, 3): the
// pit, ring 1, ring 2, and a cliff of steep nodes all round at `cliff`. One node of ring `notch_ring` on the +x side is
// the notch, the lowest point of the rim; water spills over it down the cliff.
struct BowlShape {
    float pit = 2.0f, ring1 = 2.1f, ring2 = 2.2f, notch = 2.15f;
    int notch_ring = 2;
    glm::vec3 pit_normal{0, 1, 0};
    float cliff = 1.0f;
};
constexpr int BOWL = 7;
constexpr int node_at(int i, int j) {
    return i * BOWL + j;
}

inline TestGraph bowl(const BowlShape& s = {}, glm::vec3 origin = {1, 0, 1}) {
    const auto ring = [](int i, int j) { return std::max(std::abs(i - 3), std::abs(j - 3)); };
    const auto height = [&](int i, int j) {
        const int r = ring(i, j);
        if (j == 3 && i == 3 + s.notch_ring) return s.notch;
        if (j == 3 && i == 4 + s.notch_ring) return s.cliff;  // the cliff beyond the notch
        return r == 0 ? s.pit : r == 1 ? s.ring1 : r == 2 ? s.ring2 : s.cliff;
    };
    const auto normal = [&](int i, int j) {
        if (ring(i, j) == 0) return s.pit_normal;
        if (ring(i, j) == 3 || (j == 3 && i == 3 + s.notch_ring + 1)) return glm::vec3(1, 0.1f, 0);
        return glm::vec3(0, 1, 0);
    };
    return height_field(BOWL, 0.1f, height, origin, normal);
}

}  // namespace verdantia::sim::testing
