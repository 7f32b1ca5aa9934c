/*
 * Parks suspended coroutines in one list per kind of wait and resumes them from run_frame. Each
 * frame advances the clock, runs the deferred calls, gathers the handles that are due and only
 * then resumes them. A signal does not resume its waiter directly: it sets a flag that the next
 * gathering reads.
 */
#include "engine/async/scheduler.hpp"

#include <algorithm>

namespace verdantia::engine {

void Scheduler::clear() {
    // Take the lists first: destroying a frame may destroy sequences that wait on it.
    auto frames = std::move(frame_waiters_);
    auto timers = std::move(timers_);
    auto tasks = std::move(task_waiters_);
    auto signals = std::move(signal_waiters_);
    frame_waiters_.clear();
    timers_.clear();
    task_waiters_.clear();
    signal_waiters_.clear();
    deferred_.clear();
    for (auto h : frames) h.destroy();
    for (auto& t : timers) t.handle.destroy();
    for (auto& t : tasks) t.handle.destroy();
    for (auto& w : signals) {
        w->connection.disconnect();
        w->handle.destroy();
    }
}

void Scheduler::Signalled::await_suspend(std::coroutine_handle<> h) {
    auto waiter = std::make_unique<SignalWaiter>();
    waiter->handle = h;
    // The slot captures this raw pointer, which stays valid when signal_waiters_ grows or shifts
    // because each waiter has its own heap allocation.
    SignalWaiter* raw = waiter.get();
    waiter->connection = signal->connect([raw] { raw->fired = true; });
    s->signal_waiters_.push_back(std::move(waiter));
}

void Scheduler::call_deferred(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }

size_t Scheduler::waiting_count() const {
    return frame_waiters_.size() + timers_.size() + task_waiters_.size() + signal_waiters_.size();
}

void Scheduler::run_frame(double delta) {
    now_ += std::max(0.0, delta);

    // Moved out first, so that a deferred call that defers another leaves it for the next frame.
    std::vector<std::function<void()>> deferred = std::move(deferred_);
    deferred_.clear();
    for (auto& fn : deferred) fn();

    // Collect everything due before resuming anything, so that waits added by resumed sequences count
    // from the next frame.
    std::vector<std::coroutine_handle<>> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        // The margin absorbs rounding: ten frames of 0.1 add up to 0.9999999999999999, so without
        // it a wait of 1.0 begun at 0 would take an eleventh frame.
        if (it->due <= now_ + 1e-9) {
            due.push_back(it->handle);
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = task_waiters_.begin(); it != task_waiters_.end();) {
        if (it->pool->is_task_completed(it->id)) {
            it->pool->wait_for_task_completion(it->id);
            due.push_back(it->handle);
            it = task_waiters_.erase(it);
        } else {
            ++it;
        }
    }
    // The deferred calls ran above, so a signal they emitted counts now; one emitted by a sequence
    // resumed below counts next frame.
    for (auto it = signal_waiters_.begin(); it != signal_waiters_.end();) {
        if ((*it)->fired) {
            due.push_back((*it)->handle);
            it = signal_waiters_.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<std::coroutine_handle<>> frame = std::move(frame_waiters_);
    frame_waiters_.clear();
    due.insert(due.end(), frame.begin(), frame.end());
    for (auto h : due) h.resume();
}

}  // namespace verdantia::engine
