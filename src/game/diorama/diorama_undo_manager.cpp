/*
 * Two deques act as bounded stacks: snapshots enter and leave at the back, and overflow falls off
 * the front. Popping only hands a snapshot out; it reaches the other deque only through
 * `keep_for_redo` or `keep_for_undo`. Signals go out after the deque has changed, so a listener
 * that asks `can_undo` or `can_redo` sees the new state.
 */
#include "game/diorama/diorama_undo_manager.hpp"

namespace verdantia::game {

void DioramaUndoManager::clear() {
    history_.clear();
    redo_.clear();
    undo_availability_changed.emit(false);
    redo_availability_changed.emit(false);
}

std::optional<DioramaUndoManager::Snapshot> DioramaUndoManager::take_snapshot(
    const sim::VoxelData* grid, const sim::SurfaceGraph* graph, std::shared_ptr<engine::Mesh> mesh,
    std::shared_ptr<engine::CollisionShape> shape, std::mutex* lock) {
    if (!grid) return std::nullopt;
    Snapshot snapshot;
    snapshot.voxels = grid->clone();
    snapshot.mesh = std::move(mesh);
    snapshot.shape = std::move(shape);
    if (graph) {
        // Declared outside the `if` so that the lock lasts until the graph is cloned; the grid
        // above is cloned without it.
        std::unique_lock<std::mutex> held;
        if (lock) held = std::unique_lock(*lock);
        snapshot.graph = graph->clone();
    }
    return snapshot;
}

void DioramaUndoManager::record_snapshot(const sim::VoxelData* grid, const sim::SurfaceGraph* graph,
                                         std::shared_ptr<engine::Mesh> mesh,
                                         std::shared_ptr<engine::CollisionShape> shape, std::mutex* lock) {
    std::optional<Snapshot> snapshot = take_snapshot(grid, graph, std::move(mesh), std::move(shape), lock);
    // Leaves before the redo list is touched, so a call without a grid changes nothing.
    if (!snapshot) return;
    keep_for_undo(std::move(*snapshot));
    if (!redo_.empty()) {
        redo_.clear();
        redo_availability_changed.emit(false);
    }
}

void DioramaUndoManager::keep_for_undo(Snapshot snapshot) {
    // A sixth snapshot makes the size 6, and the loop drops the front one to return to 5.
    history_.push_back(std::move(snapshot));
    while (history_.size() > static_cast<size_t>(MAX_UNDO_STEPS)) history_.pop_front();
    undo_availability_changed.emit(true);
}

void DioramaUndoManager::keep_for_redo(Snapshot snapshot) {
    redo_.push_back(std::move(snapshot));
    while (redo_.size() > static_cast<size_t>(MAX_UNDO_STEPS)) redo_.pop_front();
    redo_availability_changed.emit(true);
}

std::optional<DioramaUndoManager::Snapshot> DioramaUndoManager::pop_snapshot() {
    if (history_.empty()) return std::nullopt;
    Snapshot newest = std::move(history_.back());
    history_.pop_back();
    // Taking the last snapshot announces false; an empty history returned above without a signal.
    undo_availability_changed.emit(!history_.empty());
    return newest;
}

std::optional<DioramaUndoManager::Snapshot> DioramaUndoManager::pop_redo() {
    if (redo_.empty()) return std::nullopt;
    Snapshot newest = std::move(redo_.back());
    redo_.pop_back();
    redo_availability_changed.emit(!redo_.empty());
    return newest;
}

}  // namespace verdantia::game
