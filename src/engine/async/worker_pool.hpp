#pragma once
// The pool of worker threads (oneTBB): add a task, poll its completion once a frame, join it. A task
// works on private copies; its results are read by the main thread only after it has been joined.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <oneapi/tbb/task_group.h>

namespace verdantia::engine {

using TaskId = int64_t;

class WorkerPool {
public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    /// Joins every task still running.
    ~WorkerPool();

    /// Starts `work` on a worker thread; returns its id (> 0).
    TaskId add_task(std::function<void()> work);
    /// True when the task has finished running (or is unknown / already joined).
    [[nodiscard]] bool is_task_completed(TaskId id) const;
    /// Blocks until the task has finished, then forgets it. Unknown ids return at once.
    void wait_for_task_completion(TaskId id);
    /// Blocks until every task added so far has finished running, without joining them: their owners
    /// still see them completed and join them as usual (the lock-step mode of the app loop).
    void wait_until_all_completed();
    /// Tasks added and not yet joined.
    [[nodiscard]] size_t pending_count() const;

private:
    struct Entry {
        tbb::task_group group;
        std::atomic<bool> finished{false};
    };
    mutable std::mutex mutex_;
    std::unordered_map<TaskId, std::unique_ptr<Entry>> tasks_;
    TaskId next_id_ = 1;
};

}  // namespace verdantia::engine
