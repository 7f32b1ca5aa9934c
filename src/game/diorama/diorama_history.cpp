#include "game/diorama/diorama_history.hpp"

#include <algorithm>
#include <optional>

#include "game/state/state_edit.hpp"
#include "sim/moss/moss_instance_buffers.hpp"

namespace verdantia::game {

DioramaHistory::DioramaHistory(SimulationShared& shared, DioramaNodes& nodes, LandscapePipeline& landscape,
                               const std::filesystem::path& data_dir)
    : shared_(shared), nodes_(nodes), landscape_(landscape), persistence_(data_dir) {}

std::shared_ptr<const sim::VoxelData> DioramaHistory::grid() const {
    std::lock_guard lock(shared_.sim_mutex);
    return shared_.inputs.grid;
}

void DioramaHistory::record_undo_snapshot() {
    // The main thread is the only one that replaces the current graph, so it may read the pointer without
    // the lock; the graph's arrays are copied under it.
    const std::shared_ptr<const sim::VoxelData> current = grid();
    undo_.record_snapshot(current.get(), shared_.surface_graph.get(),
                          nodes_.mesh_instance ? nodes_.mesh_instance->mesh : nullptr, body_ ? body_->shape() : nullptr,
                          &shared_.sim_mutex);
}

std::optional<DioramaUndoManager::Snapshot> DioramaHistory::take_current() {
    // A re-mesh of the rock being replaced must never land on the restored one.
    const bool meshing = landscape_.is_meshing_in_background();
    landscape_.drop_background_meshing();
    const std::shared_ptr<const sim::VoxelData> current = grid();
    std::shared_ptr<engine::Mesh> mesh;
    std::shared_ptr<engine::CollisionShape> shape;
    if (!meshing) {
        mesh = nodes_.mesh_instance ? nodes_.mesh_instance->mesh : nullptr;
        shape = body_ ? body_->shape() : nullptr;
    }
    return DioramaUndoManager::take_snapshot(current.get(), shared_.surface_graph.get(), std::move(mesh),
                                             std::move(shape), &shared_.sim_mutex);
}

UndoOutcome DioramaHistory::undo_last_action() {
    if (!undo_.can_undo()) return UndoOutcome::NothingToUndo;
    std::optional<DioramaUndoManager::Snapshot> current = take_current();
    std::optional<DioramaUndoManager::Snapshot> snapshot = undo_.pop_snapshot();
    if (!snapshot) return UndoOutcome::NothingToUndo;
    restore(*snapshot);
    if (current) undo_.keep_for_redo(std::move(*current));
    return UndoOutcome::Done;
}

UndoOutcome DioramaHistory::redo_last_undo() {
    if (!undo_.can_redo()) return UndoOutcome::NothingToUndo;
    std::optional<DioramaUndoManager::Snapshot> current = take_current();
    std::optional<DioramaUndoManager::Snapshot> snapshot = undo_.pop_redo();
    if (!snapshot) return UndoOutcome::NothingToUndo;
    restore(*snapshot);
    if (current) undo_.keep_for_undo(std::move(*current));
    return UndoOutcome::Done;
}

void DioramaHistory::restore(DioramaUndoManager::Snapshot& snapshot) {
    // The snapshot's graph is private until it is installed: its moss instances are built without the lock.
    std::optional<sim::MossInstanceBuffers> moss;
    if (snapshot.graph) moss = sim::rebuild_buffers(*snapshot.graph, mobile_);
    {
        // The edit raises the state generation, so that a running tick drops its results instead of
        // writing the undone state back over the restored one.
        StateEdit edit = shared_.edit(EditKind::Rock);
        edit.install_grid(snapshot.voxels);
        if (snapshot.graph) {
            // The restored state goes in as a graph object of its own rather than being copied into the
            // current one: a running tick reads the current graph's positions, normals and neighbours
            // without the lock.
            edit.replace_graph(std::shared_ptr<sim::SurfaceGraph>(std::move(snapshot.graph)));
        } else {
            if (edit.graph()) moss = sim::rebuild_buffers(*edit.graph(), mobile_);
            edit.drop_published();
        }
        if (moss) edit.drawn_already(REDRAW_MOSS);
    }

    if (snapshot.mesh) {
        nodes_.mesh_instance->mesh = snapshot.mesh;
        if (body_ && snapshot.shape) body_->set_shape(snapshot.shape);
    } else {
        landscape_.update_mesh_now();
    }

    if (moss) nodes_.show_moss(std::move(*moss));
    nodes_.reset_water_textures();
}

bool DioramaHistory::save_game() {
    const std::shared_ptr<const sim::VoxelData> current = grid();
    return current && persistence_.save_game(*current);
}

LoadOutcome DioramaHistory::load_game() {
    const std::shared_ptr<const sim::VoxelData> current = grid();
    if (!current) return LoadOutcome::NoGrid;
    // Installed grids are shared with the ticks and never change: the slot goes into a clone, which keeps
    // the current material and cracks where the slot lacks them. Until it has loaded, nothing else moves,
    // so a failed load leaves a running re-mesh to land as it would.
    std::shared_ptr<sim::VoxelData> loaded = current->clone();
    if (!persistence_.load_game(*loaded))
        return persistence_.last_error() == DioramaPersistence::NO_SAVE_SLOT ? LoadOutcome::NoSaveSlot
                                                                             : LoadOutcome::Unreadable;
    // A stoneless grid meshes to nothing, which would leave the old rock standing on an empty grid.
    if (std::none_of(loaded->data.begin(), loaded->data.end(), [](float d) { return d > 0.0f; }))
        return LoadOutcome::NoStone;

    landscape_.drop_background_meshing();
    shared_.edit(EditKind::Grid).install_grid(std::move(loaded));
    undo_.clear();
    landscape_.update_mesh_now();  // the installer draws the carried-over moss of the new graph
    return LoadOutcome::Loaded;
}

}  // namespace verdantia::game
