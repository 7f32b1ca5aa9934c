#pragma once
// The one step that puts a freshly built rock on the table: its grid and surface graph become the
// simulation's (optionally carrying the living state over from the old graph), its mesh goes on the
// rock node, its collision shape on the rock's body, the water textures start afresh, and the camera
// can be aimed at the new rock's centre of gravity. Used by the landscape pipeline, and by re-meshing,
// the epoch, undo and loading. The moss instances are drawn anew from the installed graph. Main thread only.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>

#include "engine/physics/physics_world.hpp"
#include "engine/render/placement.hpp"
#include "game/camera/orbit_camera.hpp"
#include "game/diorama/diorama_nodes.hpp"
#include "game/diorama/landscape_build.hpp"
#include "game/diorama/simulation_loop.hpp"

namespace verdantia::game {

class LandscapeInstaller {
public:
    LandscapeInstaller(SimulationShared& shared, DioramaNodes& nodes) : shared_(shared), nodes_(nodes) {}

    /// The body the rock's collision shape goes on, and the camera to aim (each may be null).
    engine::StaticBody* body = nullptr;
    OrbitCamera* camera = nullptr;
    /// The diorama's placement: rock-local space to the world (null: they agree).
    std::shared_ptr<const engine::Placement> root;
    /// The grid's edge in voxels and a voxel's edge in rock-local units.
    int grid_size = 64;
    float voxel_scale = 0.25f;
    /// Phones and tablets: the moss instances are built for them.
    bool mobile = false;

    enum class StateFrom { Fresh, OldGraph };

    /// Installs `built` on `grid`. With `StateFrom::OldGraph` the new graph takes the living state of the
    /// graph it replaces (re-meshing, the epoch). A build without a surface installs nothing and returns
    /// false: the previous rock stays.
    bool install(LandscapeBuild& built, std::shared_ptr<const sim::VoxelData> grid, StateFrom state = StateFrom::Fresh);

    /// Aims the camera at `center_of_gravity()`.
    void aim_camera() const;
    /// Mean node position (blended 0.7 / 0.3 with the mesh's bounding-box centre), in the world through
    /// the placement; the middle of the grid with no graph or an empty one.
    [[nodiscard]] glm::vec3 center_of_gravity() const;

private:
    SimulationShared& shared_;
    DioramaNodes& nodes_;
};

}  // namespace verdantia::game
