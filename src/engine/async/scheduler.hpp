#pragma once
// The main-thread scheduler of coroutine waits. The app loop calls `run_frame(delta)` once a frame;
// it resumes, in this order, the sequences whose timers ran out, the ones waiting for a worker task that
// has completed, and the ones waiting for this frame. Each wait reads like the behaviour it implements:
//     co_await scheduler.next_frame();
//     co_await scheduler.seconds(0.2);
//     co_await scheduler.task_done(pool, id);   // polled once a frame from the next one, then joined
//     co_await scheduler.signalled(tween->finished);

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#include "engine/async/worker_pool.hpp"
#include "engine/core/signal.hpp"

namespace verdantia::engine {

class Scheduler {
public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    /// Destroys every sequence still waiting; none of them is resumed.
    ~Scheduler() { clear(); }
    /// Destroys every sequence still waiting and drops the deferred calls. Owners call it before the
    /// objects their sequences refer to go away.
    void clear();

    /// Advances the clock by `delta` seconds and resumes what is due. Waits added while resuming (a
    /// sequence that waits again for the next frame) are served from the next call on.
    void run_frame(double delta);
    /// Seconds of scheduler time since creation (the sum of the deltas).
    [[nodiscard]] double now() const { return now_; }
    /// Sequences waiting on anything.
    [[nodiscard]] size_t waiting_count() const;
    /// Runs `fn` at the start of the next frame (a deferred call).
    void call_deferred(std::function<void()> fn);

    struct NextFrame {
        Scheduler* s;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { s->frame_waiters_.push_back(h); }
        void await_resume() const noexcept {}
    };
    struct Seconds {
        Scheduler* s;
        double duration;
        bool await_ready() const noexcept { return duration <= 0.0; }
        void await_suspend(std::coroutine_handle<> h) { s->timers_.push_back({s->now_ + duration, h}); }
        void await_resume() const noexcept {}
    };
    struct TaskDone {
        Scheduler* s;
        WorkerPool* pool;
        TaskId id;
        /// A task the pool still holds is always left to a frame's poll, even one that has already
        /// finished: whether a worker got there before this line is a matter of thread timing, and a
        /// sequence that went on at once in some runs and a frame later in others would make the frame
        /// it reaches its next step differ from run to run. Only an id with nothing left to join (never
        /// started, or joined already) goes on at once.
        bool await_ready() const { return !pool->is_task_pending(id); }
        void await_suspend(std::coroutine_handle<> h) { s->task_waiters_.push_back({pool, id, h}); }
        void await_resume() const noexcept {}
    };
    struct Signalled {
        Scheduler* s;
        Signal<>* signal;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() const noexcept {}
    };

    /// Waits until the next `run_frame`.
    [[nodiscard]] NextFrame next_frame() { return {this}; }
    /// Waits `duration` seconds of scheduler time (returns at once for 0 or less).
    [[nodiscard]] Seconds seconds(double duration) { return {this, duration}; }
    /// Waits until the worker task has completed, then joins it: polled once a frame from the next
    /// `run_frame` on, so that in lock-step (the pool waited for at every frame's end) the sequence goes
    /// on in the frame after the one that started the task, however fast the worker was.
    [[nodiscard]] TaskDone task_done(WorkerPool& pool, TaskId id) { return {this, &pool, id}; }
    /// Waits for the next emission of `signal`; resumed at the next frame after it.
    [[nodiscard]] Signalled signalled(Signal<>& signal) { return {this, &signal}; }

private:
    struct Timer {
        double due;
        std::coroutine_handle<> handle;
    };
    struct TaskWaiter {
        WorkerPool* pool;
        TaskId id;
        std::coroutine_handle<> handle;
    };
    struct SignalWaiter {
        std::coroutine_handle<> handle;
        Connection connection;
        bool fired = false;
    };

    double now_ = 0.0;
    std::vector<std::coroutine_handle<>> frame_waiters_;
    std::vector<Timer> timers_;
    std::vector<TaskWaiter> task_waiters_;
    std::vector<std::unique_ptr<SignalWaiter>> signal_waiters_;
    std::vector<std::function<void()>> deferred_;
};

}  // namespace verdantia::engine
