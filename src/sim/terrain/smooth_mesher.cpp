#include "sim/terrain/smooth_mesher.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "sim/terrain/cell_vertices.hpp"
#include "sim/terrain/mesh_rebuild.hpp"
#include "sim/terrain/mesh_relaxation.hpp"
#include "sim/terrain/mesher_lanes.hpp"
#include "sim/terrain/neighbour_lists.hpp"
#include "sim/terrain/quad_weld.hpp"
#include "sim/terrain/surface_layout.hpp"

// Surface-nets style meshing (Gibson 1998, "Constrained elastic surface nets"): one vertex per cell that
// the surface crosses, one quad per crossed grid edge. Every parallel loop below writes only elements of
// its own index range and does the same arithmetic in the same order as a plain loop would, so the mesh
// is bit-identical at any thread count (the library is built with -ffp-contract=off).

namespace verdantia::sim {
namespace {

using namespace smooth_mesher_detail;

bool grid_is_consistent(const VoxelData& v) {
    if (v.width <= 0 || v.height <= 0 || v.depth <= 0) return false;
    const size_t n = static_cast<size_t>(v.width) * v.height * v.depth;
    // Cell indices are stored as 32-bit values.
    if (n >= NO_ID) return false;
    return v.data.size() == n && v.material_type.size() == n && v.cracks.size() == n;
}

}  // namespace

TriangleMesh SmoothMesher::generate_mesh(const VoxelData& voxels, float scale, bool fast_mode, bool mobile) {
    // A grid needs three voxels per axis for an interior voxel. The scale check keeps every position
    // (at most the largest dimension × scale) finite.
    if (!grid_is_consistent(voxels) || voxels.width < 3 || voxels.height < 3 || voxels.depth < 3) return {};
    const float largest = static_cast<float>(std::max({voxels.width, voxels.height, voxels.depth}));
    if (!(scale > 0.0f) || !std::isfinite(scale * largest)) return {};

    const SolidRows rows = build_solid_rows(voxels);
    const SurfaceLayout layout = plan_surface(voxels, rows);
    if (layout.cell_count() == 0 || layout.quad_count() == 0) return {};
    CellVertices cells = build_cell_vertices(voxels, layout, scale);
    const std::unique_ptr<Quad[]> quads = list_quads(voxels, rows, layout);

    const int passes = relaxation_passes(fast_mode, mobile);
    if (passes == 0) {
        // Without relaxation the rebuild is the identity: positions are already unique, a vertex's colour
        // follows from its position, and the weld numbered vertices in order of their first use in the
        // index list. Only the normals remain, one per vertex, summed during the weld.
        Welded welded = weld_quads<true>(layout, quads.get(), cells);
        const size_t n = welded.vertex_count;
        TriangleMesh mesh;
        mesh.positions.resize(n);
        mesh.normals.resize(n);
        mesh.colors.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const uint32_t slot = welded.slot[i];
            const Float4 p = cells.pos[slot];
            mesh.positions[i] = glm::vec3(p[0], p[1], p[2]);
            mesh.colors[i] = glm::vec4(cells.material[slot], cells.crack[slot], 0.0f, 1.0f);
            mesh.normals[i] = unit_normal(welded.normal_sum[i]);
        }
        mesh.indices = std::move(welded.indices);
        return mesh;
    }

    Welded welded = weld_quads<false>(layout, quads.get(), cells);
    const size_t n = welded.vertex_count;
    std::vector<Float4> positions(n);
    std::vector<float> material(n), crack(n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t slot = welded.slot[i];
        positions[i] = cells.pos[slot];
        material[i] = cells.material[slot];
        crack[i] = cells.crack[slot];
    }
    const NeighbourLists nb = build_neighbour_lists(welded.indices, n);
    relax(positions, material, crack, nb, passes);
    return rebuild_relaxed(std::move(positions), material, crack, std::move(welded.indices));
}

}  // namespace verdantia::sim
