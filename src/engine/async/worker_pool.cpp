/*
 * Gives each task a heap entry that stays in the map from add_task until wait_for_task_completion
 * erases it. The mutex guards the map and the id counter but is released before blocking on a
 * task, so other threads can still poll while one is joining.
 */
#include "engine/async/worker_pool.hpp"

#include <vector>

namespace verdantia::engine {

WorkerPool::~WorkerPool() {
    // The ids are copied first because each join locks the mutex itself and erases from the map
    // being walked.
    std::vector<TaskId> ids;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, entry] : tasks_) ids.push_back(id);
    }
    for (TaskId id : ids) wait_for_task_completion(id);
}

TaskId WorkerPool::add_task(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    const TaskId id = next_id_++;
    auto entry = std::make_unique<Entry>();
    Entry* e = entry.get();
    tasks_.emplace(id, std::move(entry));
    e->run([e, work = std::move(work)] {
        work();
        // Release pairs with the acquire in is_task_completed, so a poller that sees true also
        // sees what the work wrote.
        e->finished.store(true, std::memory_order_release);
    });
    return id;
}

bool WorkerPool::is_task_completed(TaskId id) const {
    std::lock_guard lock(mutex_);
    auto it = tasks_.find(id);
    return it == tasks_.end() || it->second->finished.load(std::memory_order_acquire);
}

bool WorkerPool::is_task_pending(TaskId id) const {
    std::lock_guard lock(mutex_);
    return tasks_.contains(id);
}

void WorkerPool::wait_for_task_completion(TaskId id) {
    Entry* e = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = tasks_.find(id);
        if (it == tasks_.end()) return;
        // Rehashing moves the unique_ptr, not the entry, so this pointer outlives the lock.
        e = it->second.get();
    }
    e->wait();
    std::lock_guard lock(mutex_);
    tasks_.erase(id);
}

void WorkerPool::wait_until_all_completed() {
    std::vector<Entry*> entries;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, entry] : tasks_) entries.push_back(entry.get());
    }
    // Entries are erased only by the main thread's join, which is not running while we wait here.
    for (Entry* e : entries) e->wait();
}

size_t WorkerPool::pending_count() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

}  // namespace verdantia::engine
