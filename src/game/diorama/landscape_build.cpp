/*
 * Turns a voxel grid into a mesh, then derives the surface graph and collision shape from that
 * mesh in parallel.
 */
#include "game/diorama/landscape_build.hpp"

#include "sim/core/parallel.hpp"
#include "sim/terrain/smooth_mesher.hpp"

namespace verdantia::game {

LandscapeBuild build_landscape(const sim::VoxelData& grid, float voxel_scale, bool fast_mode, bool mobile) {
    LandscapeBuild out;
    out.mesh = sim::SmoothMesher::generate_mesh(grid, voxel_scale, fast_mode, mobile);
    if (!out.mesh.has_surface()) return out;
    // Both tasks only read `out.mesh` and each writes its own member, so they need no lock.
    sim::parallel_invoke(
        [&] {
            auto graph = std::make_shared<sim::SurfaceGraph>();
            // A failed init leaves `out.graph` null although `has_surface()` is true.
            if (graph->init_from_mesh(out.mesh)) out.graph = std::move(graph);
        },
        [&] { out.shape = engine::CollisionShape::make_triangle_mesh(out.mesh.positions, out.mesh.indices); });
    return out;
}

}  // namespace verdantia::game
