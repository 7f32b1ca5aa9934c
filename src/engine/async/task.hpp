#pragma once
// `Task`: the coroutine type of the game's asynchronous sequences (the landscape pipeline, the epoch,
// entering the diorama). A task starts running at once, on the caller's thread, and runs until its
// first wait; the main-thread `Scheduler` resumes it. Another task may `co_await` it to continue when
// it has finished. Dropping the `Task` object does not stop the sequence: it runs on to its end.
//
// Ownership: the coroutine frame frees itself when the sequence ends. A frame still suspended when the
// scheduler is torn down is destroyed by it, together with every task waiting on it.

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace verdantia::engine {

namespace detail {
struct TaskState {
    bool done = false;
    std::coroutine_handle<> continuation;  // the task awaiting this one, if any
};
}  // namespace detail

class [[nodiscard]] Task {
public:
    struct promise_type {
        std::shared_ptr<detail::TaskState> state = std::make_shared<detail::TaskState>();

        Task get_return_object() { return Task(state); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept {
            struct Finish {
                bool await_ready() noexcept { return false; }
                std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                    auto st = h.promise().state;
                    st->done = true;
                    h.destroy();
                    if (st->continuation) return std::exchange(st->continuation, {});
                    return std::noop_coroutine();
                }
                void await_resume() noexcept {}
            };
            return Finish{};
        }
        void return_void() noexcept {}
        // Nothing in the game throws; an exception escaping a sequence is a programming error.
        void unhandled_exception() noexcept { std::terminate(); }
        ~promise_type() {
            // Destroyed while suspended (scheduler teardown): whoever waits on us can never go on.
            if (!state->done && state->continuation) std::exchange(state->continuation, {}).destroy();
        }
    };

    Task() = default;
    /// True once the sequence has run to its end (or for a default-constructed task).
    [[nodiscard]] bool done() const { return !state_ || state_->done; }

    bool await_ready() const noexcept { return done(); }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { state_->continuation = awaiting; }
    void await_resume() const noexcept {}

private:
    explicit Task(std::shared_ptr<detail::TaskState> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::TaskState> state_;
};

}  // namespace verdantia::engine
