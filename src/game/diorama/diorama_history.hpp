#pragma once
// The rock's past: the last few sculpting steps kept in memory so that they can be taken back, and the
// stone kept on disk in the save slot. Undo restores the newest record (grid, graph state, rock mesh and
// collision shape, moss); loading puts the slot's stone on the table with the living state carried
// over. Whether either may run now (not while a landscape is generated or an epoch runs) is the
// controller's call. Main thread only.

#include <memory>

#include "engine/physics/physics_world.hpp"
#include "game/diorama/diorama_nodes.hpp"
#include "game/diorama/diorama_persistence.hpp"
#include "game/diorama/diorama_undo_manager.hpp"
#include "game/diorama/landscape_pipeline.hpp"
#include "game/diorama/simulation_loop.hpp"

namespace verdantia::game {

/// What `undo_last_action` or `redo_last_undo` did (`NothingToUndo`: nothing to redo for the latter).
enum class UndoOutcome { Done, NothingToUndo, RefusedWhileGenerating, RefusedDuringEpoch };

/// What `load_game` did. Only `Loaded` changed anything.
enum class LoadOutcome { Loaded, NoSaveSlot, Unreadable, NoStone, NoGrid, RefusedWhileGenerating, RefusedDuringEpoch };

class DioramaHistory {
public:
    /// Everything outlives the history. The save slot lies in `data_dir`.
    DioramaHistory(SimulationShared& shared, DioramaNodes& nodes, LandscapePipeline& landscape,
                   const std::filesystem::path& data_dir);
    /// The rock's collision body, once the controller has made it (null: none).
    void set_body(engine::StaticBody* body) { body_ = body; }
    /// Phones and tablets: restored moss is built for them.
    void set_mobile(bool mobile) { mobile_ = mobile; }

    /// Records the current grid, graph (copied under `sim_mutex`), rock mesh and collision shape.
    void record_undo_snapshot();
    /// Restores the newest snapshot: grid, graph state, rock mesh and shape, moss instances; resets the
    /// water textures. The state it replaces is kept for redo. `Done` or `NothingToUndo`.
    UndoOutcome undo_last_action();
    /// Restores the state the newest undo took back, exactly as undo restores; the state it replaces
    /// goes back on the undo history. `Done` or `NothingToUndo` when nothing is left to redo.
    UndoOutcome redo_last_undo();
    /// Writes the current grid to the save slot; false without a grid or when the write fails (the old
    /// slot then stays as it was; `persistence().last_error()` says why).
    bool save_game();
    /// Loads the save slot into a clone of the current grid; a slot that is missing, shorter than its
    /// densities or holds no solid voxel changes nothing. On success a running re-mesh is dropped, the
    /// clone installed, the undo history cleared and the rock re-meshed on the spot, the living state
    /// carried over to the new surface near the old, and the moss redrawn from it at once.
    LoadOutcome load_game();

    [[nodiscard]] DioramaUndoManager& undo_manager() { return undo_; }
    [[nodiscard]] const DioramaPersistence& persistence() const { return persistence_; }

private:
    [[nodiscard]] std::shared_ptr<const sim::VoxelData> grid() const;
    /// The current state as a snapshot, after dropping a running re-mesh (whose rock then is not the
    /// grid's: the snapshot then keeps no mesh, and its restore re-meshes). None without a grid.
    [[nodiscard]] std::optional<DioramaUndoManager::Snapshot> take_current();
    void restore(DioramaUndoManager::Snapshot& snapshot);

    SimulationShared& shared_;
    DioramaNodes& nodes_;
    LandscapePipeline& landscape_;
    engine::StaticBody* body_ = nullptr;
    bool mobile_ = false;
    DioramaUndoManager undo_;
    DioramaPersistence persistence_;
};

}  // namespace verdantia::game
