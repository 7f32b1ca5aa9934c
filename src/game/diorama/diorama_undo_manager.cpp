#include "game/diorama/diorama_undo_manager.hpp"

namespace verdantia::game {

void DioramaUndoManager::clear() {
    history_.clear();
    undo_availability_changed.emit(false);
}

void DioramaUndoManager::record_snapshot(const sim::VoxelData* grid, const sim::SurfaceGraph* graph,
                                         std::shared_ptr<engine::Mesh> mesh,
                                         std::shared_ptr<engine::CollisionShape> shape, std::mutex* lock) {
    if (!grid) return;
    Snapshot snapshot;
    snapshot.voxels = grid->clone();
    snapshot.mesh = std::move(mesh);
    snapshot.shape = std::move(shape);
    if (graph) {
        std::unique_lock<std::mutex> held;
        if (lock) held = std::unique_lock(*lock);
        snapshot.graph = graph->clone();
    }
    history_.push_back(std::move(snapshot));
    while (history_.size() > static_cast<size_t>(MAX_UNDO_STEPS)) history_.pop_front();
    undo_availability_changed.emit(true);
}

std::optional<DioramaUndoManager::Snapshot> DioramaUndoManager::pop_snapshot() {
    if (history_.empty()) return std::nullopt;
    Snapshot newest = std::move(history_.back());
    history_.pop_back();
    undo_availability_changed.emit(!history_.empty());
    return newest;
}

}  // namespace verdantia::game
