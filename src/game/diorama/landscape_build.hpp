#pragma once
// The worker-task half of the landscape pipeline: mesh a grid, then build the surface graph and the
// triangle collision shape from the mesh. Runs on private data only, so any thread may call it.

#include <memory>

#include "engine/physics/physics_world.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/terrain/triangle_mesh.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::game {

struct LandscapeBuild {
    sim::TriangleMesh mesh;                         // no surface when the grid holds none
    std::shared_ptr<sim::SurfaceGraph> graph;       // null unless the mesh has a surface
    std::shared_ptr<engine::CollisionShape> shape;  // null unless the mesh has a surface
    [[nodiscard]] bool has_surface() const { return mesh.has_surface(); }
};

/// Meshes `grid` (fast mode skips smoothing; `mobile` smooths once) and, when the mesh has a surface,
/// builds its graph and collision shape side by side on the worker pool.
[[nodiscard]] LandscapeBuild build_landscape(const sim::VoxelData& grid, float voxel_scale, bool fast_mode,
                                             bool mobile);

}  // namespace verdantia::game
