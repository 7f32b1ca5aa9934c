#pragma once
// The pool of worker threads (oneTBB): add a task, poll its completion once a frame, join it. A task
// works on private copies; its results are read by the main thread only after it has been joined.
//
// ThreadSanitizer builds run each task on a thread of its own instead: Debian's oneTBB library is not
// instrumented, so TSan cannot see its hand-overs and would report them as races. The tests link a
// limit of one thread for oneTBB's parallel loops in those builds for the same reason.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#if defined(__SANITIZE_THREAD__)
#include <thread>
#else
#include <oneapi/tbb/task_group.h>
#endif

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
    /// True while the task has been added and not yet joined, finished or not.
    [[nodiscard]] bool is_task_pending(TaskId id) const;
    /// Blocks until the task has finished, then forgets it. Unknown ids return at once.
    void wait_for_task_completion(TaskId id);
    /// Blocks until every task added so far has finished running, without joining them: their owners
    /// still see them completed and join them as usual (the lock-step mode of the app loop).
    void wait_until_all_completed();
    /// Tasks added and not yet joined.
    [[nodiscard]] size_t pending_count() const;

private:
    struct Entry {
#if defined(__SANITIZE_THREAD__)
        std::thread thread;
        std::mutex done_mutex;
        bool joined = false;
        void run(std::function<void()> fn) { thread = std::thread(std::move(fn)); }
        void wait() {
            std::lock_guard lock(done_mutex);
            if (!joined && thread.joinable()) thread.join();
            joined = true;
        }
#else
        tbb::task_group group;
        void run(std::function<void()> fn) { group.run(std::move(fn)); }
        void wait() { group.wait(); }
#endif
        std::atomic<bool> finished{false};
    };
    mutable std::mutex mutex_;
    std::unordered_map<TaskId, std::unique_ptr<Entry>> tasks_;
    TaskId next_id_ = 1;
};

}  // namespace verdantia::engine
