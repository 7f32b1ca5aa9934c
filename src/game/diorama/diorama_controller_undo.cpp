// The controller's undo: recording the rock before an action and restoring the newest record.

#include "engine/platform/platform.hpp"
#include "game/diorama/diorama_controller.hpp"
#include "game/diorama/state_edit.hpp"
#include "sim/moss/moss_instance_buffers.hpp"

namespace verdantia::game {

void DioramaController::record_undo_snapshot() {
    const std::shared_ptr<const sim::VoxelData> grid = get_voxel_data();
    // The main thread is the only one that replaces the current graph, so it may read the pointer without
    // the lock; the graph's arrays are copied under it.
    undo_manager.record_snapshot(grid.get(), shared_->surface_graph.get(),
                                 nodes.mesh_instance ? nodes.mesh_instance->mesh : nullptr,
                                 static_body ? static_body->shape() : nullptr, &sim_mutex);
}

UndoOutcome DioramaController::undo_last_action() {
    if (is_generating_landscape) return UndoOutcome::RefusedWhileGenerating;
    if (is_epoch_in_progress) return UndoOutcome::RefusedDuringEpoch;
    if (!undo_manager.can_undo()) return UndoOutcome::NothingToUndo;
    // A re-mesh of the rock being undone must never land on the restored one.
    _drop_background_meshing();
    std::optional<DioramaUndoManager::Snapshot> snapshot = undo_manager.pop_snapshot();
    if (!snapshot) return UndoOutcome::NothingToUndo;

    const bool mobile = engine::platform().is_phone_or_tablet();
    // The snapshot's graph is private until it is installed: its moss instances are built without the lock.
    std::optional<sim::MossInstanceBuffers> moss;
    if (snapshot->graph) moss = sim::rebuild_buffers(*snapshot->graph, mobile);
    {
        // The edit raises the state generation, so that a running tick drops its results instead of
        // writing the undone state back over the restored one.
        StateEdit edit = shared_->edit(EditKind::Rock);
        edit.install_grid(snapshot->voxels);
        if (snapshot->graph) {
            // The restored state goes in as a graph object of its own rather than being copied into the
            // current one: a running tick reads the current graph's positions, normals and neighbours
            // without the lock.
            edit.replace_graph(std::shared_ptr<sim::SurfaceGraph>(std::move(snapshot->graph)));
        } else {
            if (edit.graph()) moss = sim::rebuild_buffers(*edit.graph(), mobile);
            edit.drop_published();
        }
        if (moss) edit.drawn_already(REDRAW_MOSS);
    }

    if (snapshot->mesh) {
        nodes.mesh_instance->mesh = snapshot->mesh;
        if (static_body && snapshot->shape) static_body->set_shape(snapshot->shape);
    } else {
        _update_mesh();
    }

    if (moss) nodes.show_moss(std::move(*moss));
    nodes.reset_water_textures();
    return UndoOutcome::Done;
}

}  // namespace verdantia::game
