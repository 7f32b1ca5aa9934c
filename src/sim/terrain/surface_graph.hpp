#pragma once
// The substrate of the whole simulation: one node per vertex of the rock mesh, with position, normal and
// neighbour list, and the parallel per-node state arrays that the water, moss and erosion solvers read
// and write. Node i is vertex i of the mesh it was built from (the water texture and the rock shader
// rely on that). It also answers the tools' spatial queries and carries living state across a re-mesh.
//
// The graph has no lock of its own: the current graph is guarded by the controller's `sim_mutex`, held
// by every caller; a graph under construction belongs to the one task that builds it.

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <span>
#include <vector>

#include "sim/terrain/neighbour_lists.hpp"
#include "sim/terrain/spatial_grid.hpp"
#include "sim/terrain/surface_state.hpp"
#include "sim/terrain/triangle_mesh.hpp"

namespace verdantia::sim {

class SurfaceGraph : public SurfaceState {
public:
    /// Edge of the spatial index's cubic cells, scene units (two voxels).
    static constexpr float GRID_CELL_SIZE = 0.5f;
    /// `find_closest_node` and `transfer_from_old_graph` defaults, scene units.
    static constexpr float DEFAULT_CLOSEST_MAX_DIST = 2.0f;
    static constexpr float DEFAULT_TRANSFER_DIST = 0.6f;
    /// Crevice of a node whose neighbours all lie in its tangent plane.
    static constexpr float FLAT_CREVICE = 0.25f;

    // Geometry: fixed after construction. Rock local space (grid coordinates × 0.25).
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;  // unit, out of the rock
    NeighbourLists edges;            // nodes joined by a triangle side; symmetric, no self, no repeats
    std::vector<float> crevice;      // concavity 0..1; 0.25 flat, 1 hollow, 0 ridge

    // State: the inherited `SurfaceState` arrays, replaced whole at the end of a tick and changed element
    // by element by tools and commands.

    /// Node lists per cell of GRID_CELL_SIZE, ascending. Fixed after construction.
    SpatialGrid spatial_grid;

    /// Builds the graph from the mesh's surface: one node per vertex, with its position and normal, its
    /// neighbours from the triangle sides (in order of first occurrence), its crevice, every state array
    /// at its construction value, and the spatial index. A mesh without a surface leaves the graph empty.
    /// Returns false, leaving the graph empty, when the mesh is malformed (an index out of range, an
    /// index count that is not a multiple of three, or fewer normals than positions).
    bool init_from_mesh(const TriangleMesh& mesh);

    /// Indices of all nodes within `radius` (distance ≤ radius) of `center`, in the index's visiting
    /// order: cells x outermost, then y, then z, nodes ascending within a cell. Empty for a negative or NaN
    /// radius or a non-finite center.
    [[nodiscard]] std::vector<int32_t> find_nodes_in_radius(const glm::vec3& center, float radius) const;
    /// As above, into `out` (cleared first), so that a caller can reuse its capacity.
    void find_nodes_in_radius(const glm::vec3& center, float radius, std::vector<int32_t>& out) const;

    /// The node nearest to `point` strictly closer than `max_dist`, or −1. Of equally near nodes the
    /// first visited wins (lower cell x, then y, then z; then the lower index).
    [[nodiscard]] int32_t find_closest_node(const glm::vec3& point, float max_dist = DEFAULT_CLOSEST_MAX_DIST) const;

    /// Carries the living state of an older graph of the same rock into this one: for each node below
    /// this safe count, the old node closest within `max_transfer_dist` (if below the old safe count)
    /// gives the entries of every state array marked TRANSFERRED (moss, moss_type, water, is_spring, sand
    /// and cracks) as far as those old arrays reach. Nothing happens when `old_graph` is null or empty; every other
    /// array keeps its value.
    void transfer_from_old_graph(const SurfaceGraph* old_graph, float max_transfer_dist = DEFAULT_TRANSFER_DIST);
    /// The same for the state arrays that have any of the `uses` bits (`TRANSFERRED` is the re-mesh's
    /// choice; a resumed garden lays on every array it kept).
    void transfer_state_from(const SurfaceGraph* old_graph, float max_transfer_dist, unsigned uses);

    /// A graph of bare points (a saved surface to carry state from): `points` as positions, normals
    /// straight up, flat crevices, no neighbours, every state array at its construction value, and the
    /// spatial index. Points with a non-finite coordinate are never found.
    void init_from_points(std::span<const glm::vec3> points);

    /// Length of `positions`.
    [[nodiscard]] int get_node_count() const { return static_cast<int>(positions.size()); }
    /// The smallest length among positions, normals, crevice, edges and the state arrays marked
    /// IN_SAFE_COUNT (all but flow_rate, moisture, air_humidity and pool_depth, whose length a consumer
    /// checks against it before use). Every consumer loops to this count.
    [[nodiscard]] int get_safe_node_count() const;

    /// Replaces every array and the spatial index with deep copies of `other`'s; nothing when null.
    void copy_from(const SurfaceGraph* other);
    /// A new graph that is a deep copy of this one.
    [[nodiscard]] std::unique_ptr<SurfaceGraph> clone() const;

    /// Cell of a point in the spatial index: floor of each coordinate / GRID_CELL_SIZE.
    [[nodiscard]] static glm::ivec3 cell_of(const glm::vec3& p) { return SpatialGrid::cell_of(p, GRID_CELL_SIZE); }

private:
    void _clear();
};

}  // namespace verdantia::sim
