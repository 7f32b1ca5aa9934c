#pragma once
// Re-meshing the rock off the main thread. The main thread hands over the grid to mesh; a worker task
// meshes it and builds the new surface graph and collision shape; the frame update polls the task once
// a frame, joins it and takes the result. Requests that arrive while a task runs merge into one
// follow-up, meshed with the fast mode of the last of them. Main thread only, except the task, which
// touches its own grid and what it builds and hands them over through `_meshing_result`.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/async/worker_pool.hpp"
#include "game/diorama/landscape_build.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::game {

class BackgroundMesher {
public:
    /// Meshes a grid and builds its graph and shape; runs on a worker task. `fast_mode` skips smoothing,
    /// `mobile` smooths once (phones and tablets).
    using Build = std::function<LandscapeBuild(const sim::VoxelData& grid, bool fast_mode, bool mobile)>;

    BackgroundMesher(engine::WorkerPool& pool, Build meshing) : build(std::move(meshing)), pool_(pool) {}
    /// Waits for a running task; its result is never used.
    ~BackgroundMesher() { _drop_background_meshing(); }
    BackgroundMesher(const BackgroundMesher&) = delete;
    BackgroundMesher& operator=(const BackgroundMesher&) = delete;

    /// Starts the task on `grid`, which the task owns from now on (a clone, or an installed grid, which
    /// is never changed). Only while no task runs.
    void _start_bg_meshing(std::shared_ptr<const sim::VoxelData> grid, bool fast_mode);
    /// Remembers a request made while a task runs: one follow-up, with the last request's fast mode.
    void queue(bool fast_mode);
    /// When the running task has completed: joins it, forgets it and returns its build, or an empty
    /// build when it yielded no surface. Nothing while a task runs or none exists; each task's build is
    /// returned at most once.
    [[nodiscard]] std::optional<LandscapeBuild> take_finished();
    /// True when a follow-up is queued; clears the queue and gives its fast mode.
    [[nodiscard]] std::optional<bool> take_queued();
    /// Waits for a running task on the spot, forgets it (its build is never returned) and drops the queue.
    void _drop_background_meshing();
    /// Forgets the running task without waiting (its build is never returned) and drops the queue;
    /// returns its id, or −1, for a caller that waits for it frame by frame.
    [[nodiscard]] engine::TaskId forget();

    [[nodiscard]] bool is_running() const { return _meshing_task_id >= 0; }
    [[nodiscard]] bool is_queued() const { return _mesh_update_queued; }

    /// How a task meshes; tests may wrap it (before a request) to hold a task.
    Build build;
    /// Phones and tablets; handed to `build`.
    bool mobile = false;

private:
    /// What a task leaves behind, guarded by its own `_meshing_mutex`; one per task, so that a forgotten
    /// task can never hand its build to a later one's reader.
    struct Result {
        std::mutex _meshing_mutex;
        std::optional<LandscapeBuild> _meshing_result;  // empty build: the grid held no surface
    };

    engine::WorkerPool& pool_;
    engine::TaskId _meshing_task_id = -1;
    std::shared_ptr<Result> result_;
    bool _mesh_update_queued = false;
    bool _mesh_fast_mode = true;
};

}  // namespace verdantia::game
