/*
 * Runs small coroutines on a Scheduler and checks at which frame each kind of wait lets them go
 * on. A Task runs at once up to its first real wait; after that, run_frame() moves it along, so
 * the order of log entries and flags shows the exact frame. The worker tests add a WorkerPool and
 * pin down thread timing by hand, so that the frame of resumption does not depend on luck.
 * Teardown is checked by counting the locals destroyed.
 */
#include "engine/async/scheduler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/async/task.hpp"
#include "wait_until.hpp"

namespace verdantia::engine {
namespace {

// The parameters are references kept in the coroutine frame, so the scheduler and the log must
// outlive the suspended task. The same goes for the other coroutines here.
Task record_frames(Scheduler& s, std::vector<std::string>& log) {
    log.push_back("start");
    co_await s.next_frame();
    log.push_back("frame 1");
    co_await s.next_frame();
    co_await s.next_frame();
    log.push_back("frame 3");
}

TEST(Scheduler, FrameWaitsResumeOneFrameEach) {
    Scheduler s;
    std::vector<std::string> log;
    Task t = record_frames(s, log);
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));  // runs eagerly to its first wait
    s.run_frame(1.0 / 60);
    EXPECT_EQ(log.back(), "frame 1");
    s.run_frame(1.0 / 60);
    // Two frames have passed and the task sits between its second and third wait, having logged
    // nothing new.
    EXPECT_FALSE(t.done());
    s.run_frame(1.0 / 60);
    EXPECT_EQ(log.back(), "frame 3");
    EXPECT_TRUE(t.done());
    EXPECT_EQ(s.waiting_count(), 0u);
}

Task wait_seconds(Scheduler& s, double secs, bool& finished) {
    co_await s.seconds(secs);
    finished = true;
}

TEST(Scheduler, SecondsCountSchedulerTime) {
    Scheduler s;
    bool finished = false;
    Task t = wait_seconds(s, 0.2, finished);
    for (int i = 0; i < 11; ++i) s.run_frame(1.0 / 60);  // 0.183 s
    EXPECT_FALSE(finished);
    s.run_frame(1.0 / 60);  // 0.2 s
    EXPECT_TRUE(finished);

    bool immediate = false;
    // A wait of zero seconds does not suspend, so the flag is set before any frame has run.
    Task zero = wait_seconds(s, 0.0, immediate);
    EXPECT_TRUE(immediate);
}

Task inner(Scheduler& s, std::vector<std::string>& log) {
    co_await s.next_frame();
    log.push_back("inner done");
}
Task outer(Scheduler& s, std::vector<std::string>& log) {
    // The inner task starts right here and suspends at its own wait, which suspends the outer one
    // as well. One frame then finishes both, inner first.
    co_await inner(s, log);
    log.push_back("outer done");
}

TEST(Scheduler, AwaitingATaskContinuesWhenItEnds) {
    Scheduler s;
    std::vector<std::string> log;
    Task t = outer(s, log);
    EXPECT_TRUE(log.empty());
    s.run_frame(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"inner done", "outer done"}));
    EXPECT_TRUE(t.done());
}

Task wait_for_worker(Scheduler& s, WorkerPool& pool, TaskId id, bool& resumed) {
    co_await s.task_done(pool, id);
    resumed = true;
}

TEST(SchedulerThreaded, TaskDoneIsPolledOncePerFrameThenJoined) {
    Scheduler s;
    WorkerPool pool;
    // Holds the worker back, so that the first frame is certain to find its job unfinished.
    std::atomic<bool> release{false};
    int result = 0;
    const TaskId id = pool.add_task([&] {
        while (!release.load()) std::this_thread::yield();
        result = 42;
    });
    bool resumed = false;
    Task t = wait_for_worker(s, pool, id, resumed);
    s.run_frame(0.016);
    EXPECT_FALSE(resumed);
    // Completion is awaited before the next frame; otherwise that frame's single poll could come
    // too early and the test would fail now and then.
    release = true;
    while (!pool.is_task_completed(id)) std::this_thread::yield();
    s.run_frame(0.016);
    EXPECT_TRUE(resumed);
    EXPECT_EQ(result, 42);  // joined: the worker's writes are visible
    EXPECT_EQ(pool.pending_count(), 0u);
}

// The interleaving that lock-step must not see: the worker finishes before the sequence reaches its wait
// (here made certain by waiting for it first). The sequence still goes on at the next frame's poll, as it
// does when the worker is slower, so the frame it reaches its next step never depends on thread timing.
TEST(SchedulerThreaded, ATaskThatFinishedBeforeItsWaitIsStillTakenUpAtTheNextFrame) {
    Scheduler s;
    WorkerPool pool;
    int result = 0;
    const TaskId id = pool.add_task([&] { result = 42; });
    ASSERT_TRUE(test_support::wait_until([&] { return pool.is_task_completed(id); }));
    bool resumed = false;
    Task t = wait_for_worker(s, pool, id, resumed);
    EXPECT_FALSE(resumed);
    // Completed is not the same as joined: the id stays pending until the scheduler takes it up in
    // run_frame().
    EXPECT_TRUE(pool.is_task_pending(id));
    s.run_frame(0.016);
    EXPECT_TRUE(resumed);
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(pool.is_task_pending(id));
    EXPECT_EQ(pool.pending_count(), 0u);

    // An id with nothing left to join (joined already, or never started) is no wait at all.
    for (const TaskId done : {id, TaskId{-1}}) {
        // With nothing to join there is no result to wait for, so the coroutine must run through
        // without a frame. Suspending here would leave it waiting on an id that can no longer
        // finish.
        bool at_once = false;
        Task u = wait_for_worker(s, pool, done, at_once);
        EXPECT_TRUE(at_once) << done;
    }
}

Task wait_signal(Scheduler& s, Signal<>& sig, bool& resumed) {
    co_await s.signalled(sig);
    resumed = true;
}

TEST(Scheduler, SignalWaitResumesAtTheFrameAfterEmission) {
    Scheduler s;
    Signal<> sig;
    bool resumed = false;
    Task t = wait_signal(s, sig, resumed);
    s.run_frame(0.016);
    EXPECT_FALSE(resumed);
    sig.emit();
    // Emitting does not resume the coroutine inside emit(); it goes on in the next run_frame(), so
    // it never runs in the middle of the emitter's code.
    EXPECT_FALSE(resumed);
    s.run_frame(0.016);
    EXPECT_TRUE(resumed);
    // The wait must take its connection away again, or repeated waits would pile up on the signal.
    EXPECT_EQ(sig.connection_count(), 0u);
}

// Counts through a pointer because the counter has to outlive the coroutine frame that holds the
// Tracker.
struct Tracker {
    int* destroyed;
    ~Tracker() { ++*destroyed; }
};
Task hold_tracker(Scheduler& s, int* destroyed) {
    Tracker tr{destroyed};
    co_await s.next_frame();
    // Far longer than the test runs, so the coroutine is still suspended here when everything is
    // torn down.
    co_await s.seconds(100.0);
}
Task await_held(Scheduler& s, int* destroyed) {
    Tracker tr{destroyed};
    co_await hold_tracker(s, destroyed);
}

TEST(Scheduler, TeardownDestroysWaitingSequencesAndTheirAwaiters) {
    int destroyed = 0;
    {
        Scheduler s;
        // Declared after the scheduler, so the handle goes first and the scheduler second. After
        // both, each of the two coroutine frames must have destroyed its Tracker exactly once: 2
        // in all.
        Task t = await_held(s, &destroyed);
        s.run_frame(0.016);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(Scheduler, DeferredCallsRunAtTheNextFrame) {
    Scheduler s;
    int calls = 0;
    s.call_deferred([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    s.run_frame(0.016);
    // The second frame shows that a deferred call is dropped after it has run.
    s.run_frame(0.016);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace verdantia::engine
