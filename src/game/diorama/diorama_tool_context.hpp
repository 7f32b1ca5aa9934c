#pragma once
// The diorama as the tools see it: the camera and the rock's body to cast rays against, the shared state
// edits go through, and the steps around an action (undo snapshot, carved grid installed, background
// re-mesh). Edits are refused while the Passage of Time runs. Main thread only.

#include "engine/physics/physics_world.hpp"
#include "game/diorama/diorama_history.hpp"
#include "game/diorama/epoch_cycle.hpp"
#include "game/diorama/landscape_pipeline.hpp"
#include "game/interaction/tool_context.hpp"

namespace verdantia::game {

class DioramaToolContext final : public ToolContext {
public:
    /// `camera` may be null; everything else outlives the context. Rays are cast against `mask`.
    DioramaToolContext(const OrbitCamera* camera, const engine::PhysicsWorld& physics, uint32_t mask,
                       SimulationShared& shared, std::shared_ptr<const engine::Placement> root,
                       LandscapePipeline& landscape, DioramaHistory& history, const EpochCycle& epoch)
        : camera_(camera),
          physics_(physics),
          mask_(mask),
          shared_(shared),
          root_(std::move(root)),
          landscape_(landscape),
          history_(history),
          epoch_(epoch) {}

    [[nodiscard]] const OrbitCamera* camera() const override { return camera_; }
    [[nodiscard]] bool can_cast_rays() const override { return true; }
    [[nodiscard]] engine::RayHit cast_ray(const glm::vec3& from, const glm::vec3& to) const override {
        return physics_.ray_cast(from, to, mask_);
    }
    [[nodiscard]] MeshTarget mesh_target() const override { return root_; }
    [[nodiscard]] float voxel_scale() const override { return LandscapePipeline::VOXEL_SCALE; }
    [[nodiscard]] SimulationShared* shared() override { return &shared_; }
    // The main thread is the only one that replaces these pointers.
    [[nodiscard]] std::shared_ptr<sim::SurfaceGraph> graph() const override { return shared_.surface_graph; }
    [[nodiscard]] std::shared_ptr<const sim::VoxelData> grid() const override { return shared_.inputs.grid; }
    [[nodiscard]] bool edits_refused() const override { return epoch_.is_in_progress(); }
    void before_action() override { history_.record_undo_snapshot(); }
    void install_grid(std::shared_ptr<const sim::VoxelData> grid) override;
    void on_mesh_carved() override { landscape_.request_mesh_update(); }

private:
    const OrbitCamera* camera_;
    const engine::PhysicsWorld& physics_;
    uint32_t mask_;
    SimulationShared& shared_;
    std::shared_ptr<const engine::Placement> root_;
    LandscapePipeline& landscape_;
    DioramaHistory& history_;
    const EpochCycle& epoch_;
};

}  // namespace verdantia::game
