/*
 * Runs one meshing task at a time and passes its build back through a `Result` that both sides
 * hold by shared pointer. The stored task id marks the slot as taken until `take_finished` or
 * `forget` resets it. Queuing only sets flags here: the caller has to take the request and start
 * the follow-up with a grid.
 */
#include "game/diorama/background_mesher.hpp"

#include <utility>

namespace verdantia::game {

void BackgroundMesher::_start_bg_meshing(std::shared_ptr<const sim::VoxelData> grid, bool fast_mode) {
    if (is_running() || !grid) return;
    auto result = std::make_shared<Result>();
    result_ = result;
    // The task captures copies and its own `Result`, not `this`, so after `forget` it still has a
    // valid place to write.
    _meshing_task_id = pool_.add_task([grid = std::move(grid), fast_mode, mobile = mobile, result, build = build] {
        LandscapeBuild built = build ? build(*grid, fast_mode, mobile) : LandscapeBuild{};
        // A mesh without a surface leaves an empty build: the previous rock stays.
        if (!built.has_surface() || !built.graph) built = LandscapeBuild{};
        std::lock_guard lock(result->_meshing_mutex);
        result->_meshing_result = std::move(built);
    });
}

void BackgroundMesher::queue(bool fast_mode) {
    _mesh_update_queued = true;
    _mesh_fast_mode = fast_mode;
}

std::optional<LandscapeBuild> BackgroundMesher::take_finished() {
    if (!is_running() || !pool_.is_task_completed(_meshing_task_id)) return std::nullopt;
    pool_.wait_for_task_completion(_meshing_task_id);
    _meshing_task_id = -1;
    std::shared_ptr<Result> result = std::move(result_);
    std::lock_guard lock(result->_meshing_mutex);
    return std::exchange(result->_meshing_result, std::nullopt);
}

std::optional<bool> BackgroundMesher::take_queued() {
    if (!_mesh_update_queued) return std::nullopt;
    _mesh_update_queued = false;
    return _mesh_fast_mode;
}

void BackgroundMesher::_drop_background_meshing() {
    // The id is cleared before the wait, so the returned copy is needed to join the task.
    const engine::TaskId id = forget();
    if (id >= 0) pool_.wait_for_task_completion(id);
}

engine::TaskId BackgroundMesher::forget() {
    _mesh_update_queued = false;
    result_.reset();
    return std::exchange(_meshing_task_id, -1);
}

}  // namespace verdantia::game
