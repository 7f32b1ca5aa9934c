#pragma once
// The last few sculpting steps, kept so that they can be taken back: before each action (a spray, a
// seeding, a spring, a punch, an epoch) the controller records the grid, the surface graph and the rock
// mesh and collision shape in use; undo restores the newest record. The steps undo took back are kept
// in turn, so that redo can re-apply them in order until a new action clears them. Announces whether
// undo and redo are available, which the dock's undo and redo buttons follow. Main thread only.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/core/signal.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/mesh.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::game {

class DioramaUndoManager {
public:
    static constexpr int MAX_UNDO_STEPS = 5;

    struct Snapshot {
        /// A clone of the grid: density, material and cracks.
        std::shared_ptr<const sim::VoxelData> voxels;
        /// A deep copy of the surface graph, or null when there was none.
        std::unique_ptr<sim::SurfaceGraph> graph;
        /// The rock mesh and collision shape in use then, shared (never changed once made); may be null.
        std::shared_ptr<engine::Mesh> mesh;
        std::shared_ptr<engine::CollisionShape> shape;
    };

    /// Empties the history and the redo list and announces false for both.
    void clear();
    [[nodiscard]] bool can_undo() const { return !history_.empty(); }
    [[nodiscard]] int get_history_size() const { return static_cast<int>(history_.size()); }
    [[nodiscard]] bool can_redo() const { return !redo_.empty(); }
    [[nodiscard]] int get_redo_size() const { return static_cast<int>(redo_.size()); }
    /// None without a grid. Otherwise clones the grid, keeps mesh and shape and deep-copies `graph`
    /// (when given) while holding `lock` (when given: the graph's arrays are replaced under it).
    [[nodiscard]] static std::optional<Snapshot> take_snapshot(const sim::VoxelData* grid,
                                                               const sim::SurfaceGraph* graph,
                                                               std::shared_ptr<engine::Mesh> mesh,
                                                               std::shared_ptr<engine::CollisionShape> shape,
                                                               std::mutex* lock);
    /// A new action: nothing without a grid. Otherwise takes the snapshot, appends it, drops the oldest
    /// beyond MAX_UNDO_STEPS, announces true and empties the redo list (announcing false if it held any).
    void record_snapshot(const sim::VoxelData* grid, const sim::SurfaceGraph* graph, std::shared_ptr<engine::Mesh> mesh,
                         std::shared_ptr<engine::CollisionShape> shape, std::mutex* lock);
    /// The newest snapshot, removed from the history, or none when empty; announces whether any remain.
    [[nodiscard]] std::optional<Snapshot> pop_snapshot();
    /// The state an undo took back, for redo: appended to the redo list (the oldest dropped beyond
    /// MAX_UNDO_STEPS); announces redo available.
    void keep_for_redo(Snapshot snapshot);
    /// The state a redo left, appended to the history as `record_snapshot` does but keeping the redo list.
    void keep_for_undo(Snapshot snapshot);
    /// The newest step undone, removed from the redo list, or none when empty; announces whether any
    /// remain.
    [[nodiscard]] std::optional<Snapshot> pop_redo();

    engine::Signal<bool> undo_availability_changed;
    engine::Signal<bool> redo_availability_changed;

private:
    std::deque<Snapshot> history_;  // oldest first
    std::deque<Snapshot> redo_;     // the step undone first at the front, the newest undone at the back
};

}  // namespace verdantia::game
