#pragma once
// What the sculpting tools work on, as one interface: the camera the pointer looks through, the rock to
// cast rays against, the shared state their edits go through, and the steps around an action (an undo
// snapshot before it, a carved grid installed and the rock re-meshed after it). The diorama implements
// it; tests implement it with a small rig. Main thread only.

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <variant>

#include "engine/physics/physics_world.hpp"
#include "engine/render/placement.hpp"
#include "game/camera/orbit_camera.hpp"
#include "game/state/simulation_shared.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::game {

/// How the tools take a world position into the rock's local space (the surface graph's and the grid's
/// space, where the rock's collision body also lies): through the inverse of a placement's transform, by
/// subtracting an offset, or not at all (positions are local already).
using MeshTarget = std::variant<std::monostate, std::shared_ptr<const engine::Placement>, glm::vec3>;

/// `world` in the target's local space, and back.
[[nodiscard]] glm::vec3 to_target_local(const MeshTarget& target, const glm::vec3& world);
[[nodiscard]] glm::vec3 to_target_world(const MeshTarget& target, const glm::vec3& local);

class ToolContext {
public:
    virtual ~ToolContext() = default;

    /// The camera the pointer looks through; null: the tools ignore pointer input.
    [[nodiscard]] virtual const OrbitCamera* camera() const = 0;
    /// Whether a ray can be cast at all (a physics world exists).
    [[nodiscard]] virtual bool can_cast_rays() const = 0;
    /// A ray from `from` to `to` in the rock's local space against the rock's collision body.
    [[nodiscard]] virtual engine::RayHit cast_ray(const glm::vec3& from, const glm::vec3& to) const = 0;
    /// The rock's local space, where its body lies and the ray is cast.
    [[nodiscard]] virtual MeshTarget mesh_target() const = 0;
    /// A voxel's edge in rock-local units.
    [[nodiscard]] virtual float voxel_scale() const = 0;
    /// The shared state every edit goes through (`StateEdit`); null: the graph's tools do nothing.
    [[nodiscard]] virtual SimulationShared* shared() = 0;
    /// The current graph and grid, each may be null.
    [[nodiscard]] virtual std::shared_ptr<sim::SurfaceGraph> graph() const = 0;
    [[nodiscard]] virtual std::shared_ptr<const sim::VoxelData> grid() const = 0;
    /// The rock takes no edits now (the Passage of Time runs): the tools rest.
    [[nodiscard]] virtual bool edits_refused() const = 0;
    /// Before an action changes anything: the undo snapshot.
    virtual void before_action() = 0;
    /// A carved copy of the grid becomes the current grid.
    virtual void install_grid(std::shared_ptr<const sim::VoxelData> grid) = 0;
    /// After a carve that changed the grid: the rock is re-meshed (fast, in the background).
    virtual void on_mesh_carved() = 0;
};

}  // namespace verdantia::game
