/*
 * Drives the simulation loop to check how scaled frame time becomes queued ticks, and how those
 * ticks read and write the shared state. SimulationShared carries the tick queue, inputs, graph
 * and pending render data between the test and the loop, under sim_mutex. Tests without "Threaded"
 * in their name stay on the test's own thread and call _tick_simulation directly. The others start
 * the loop's thread, and several hold a tick at a Gate so that an edit, an input change or a stop
 * lands in the middle of it. Tick work has to be set before start(), and results are read after a
 * wait or stop().
 */
#include "game/diorama/simulation_loop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "game/state/state_edit.hpp"
#include "tick_test_support.hpp"

namespace verdantia::game {
namespace {

using test::eventually;
using test::Gate;
using test::triangle_graph;

struct SimulationLoopTest : testing::Test {
    std::shared_ptr<SimulationShared> shared = std::make_shared<SimulationShared>();
    // Members are initialised in the order they are declared, so `shared` has to stay above this
    // reference and the loop built from it.
    std::mutex& sim_mutex = shared->sim_mutex;
    SimulationLoop loop{shared};

    // Takes sim_mutex itself, so the caller must not hold it already: std::mutex is not recursive.
    int64_t requested() {
        std::lock_guard lock(sim_mutex);
        return shared->sim_ticks_requested;
    }
    // Installs a graph as the controller does.
    void install(std::shared_ptr<sim::SurfaceGraph> g) {
        // The edit is a temporary, so it ends with this statement, before the caller goes on to
        // tick.
        shared->edit(EditKind::Rock).replace_graph(std::move(g));
    }
    // Takes no lock and needs an installed graph. Tests call it under sim_mutex while the thread
    // runs, or when no thread is running.
    sim::SurfaceGraph& graph() { return *shared->surface_graph; }
};

// Tick work that runs `f` on the state and returns it with no render data.
template <typename F>
TickWork work_on_state(F f) {
    // `f` is copied in, but what it captures by reference still belongs to the test and must
    // outlive the ticks. `state` arrives by value: `f` changes it in place and the same object is
    // moved into the result.
    return [f](const sim::SurfaceGraph& g, int count, const sim::TickInputs& in, sim::SurfaceState state) {
        f(g, count, in, state);
        return sim::TickResult{std::move(state), {}};
    };
}

TEST_F(SimulationLoopTest, TicksAreRequestedPerTickIntervalOfScaledTime) {
    struct Case {
        const char* name;
        double speed;
        double frame;
        int frames;
        int expected;
    };
    // At real time 8 frames of 0.07 s make 0.56 s, which holds 3 intervals of 0.18 s. At five
    // times each frame adds 0.5 s of scaled time, so the three frames give 2, 3 and 3 ticks, the
    // remainder carrying over from frame to frame.
    const Case cases[] = {
        {"real time: one tick per 0.18 s", 1.0, 0.07, 8, 3},
        {"five times: one tick per 0.036 s, several in a frame", 5.0, 0.1, 3, 8},
        {"paused: none", 0.0, 0.1, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own state and loop, so no count or remainder carries over from the
        // last one.
        auto own = std::make_shared<SimulationShared>();
        SimulationLoop l(own);
        l.set_simulation_speed(c.speed);
        for (int i = 0; i < c.frames; ++i) l.request_ticks(c.frame);
        std::lock_guard lock(own->sim_mutex);
        EXPECT_EQ(own->sim_ticks_requested, c.expected);
    }
}

TEST_F(SimulationLoopTest, AtMostASecondOfTicksWaitsAndTheRestAreDroppedAndCounted) {
    struct Case {
        const char* name;
        double speed;
        int64_t already_waiting;
        double delta;
        int64_t waiting;
        int64_t dropped;
    };
    // The limit is the number of whole ticks in a second at the current speed: 1 / 0.18 gives 5
    // and 5 / 0.18 gives 27. In the first case 36.09 / 0.18 = 200.5, so 200 ticks fall due, 5 wait
    // and 195 are dropped. In the fourth, 5 × 0.27 = 1.35 s makes 7 ticks, which just fill 20 up
    // to 27.
    const Case cases[] = {
        // Half a tick over each whole count, so that rounding cannot move it.
        {"real time: a second is 5 ticks of 0.18 s", 1.0, 0, 36.09, 5, 200 - 5},
        {"five times: 27 ticks", 5.0, 0, 36.09, 27, 1002 - 27},
        {"a backlog from a faster speed stays, nothing joins it", 1.0, 27, 0.27, 27, 1},
        {"below the limit nothing is dropped", 5.0, 20, 0.27, 27, 0},
        {"paused: nothing requested, nothing dropped", 0.0, 3, 3600.0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto own = std::make_shared<SimulationShared>();
        SimulationLoop l(own);
        l.set_simulation_speed(c.speed);
        own->sim_ticks_requested = c.already_waiting;
        l.request_ticks(c.delta);
        EXPECT_EQ(own->sim_ticks_requested, c.waiting);
        EXPECT_EQ(l.tick_requests_dropped, c.dropped);
    }
}

TEST_F(SimulationLoopTest, PausingEmptiesTheAccumulatorButKeepsQueuedTicks) {
    loop.request_ticks(0.3);  // one tick, 0.12 s left over
    EXPECT_NEAR(loop.sim_time_accumulator, 0.12, 1e-9);
    loop.set_simulation_speed(0.0);
    EXPECT_EQ(loop.sim_time_accumulator, 0.0);
    loop.set_simulation_speed(1.0);
    loop.request_ticks(0.1);  // would have made a tick with the old 0.12 s
    // The one tick was queued before the pause and survived it; a kept remainder would have given
    // 0.12 + 0.1 = 0.22 s and a second tick.
    EXPECT_EQ(requested(), 1);
}

TEST_F(SimulationLoopTest, TickWithoutGraphOrWithEmptyGraphDoesNothing) {
    int calls = 0;
    loop.set_tick_work(work_on_state([&](auto&&...) { ++calls; }));
    loop._tick_simulation();
    install(std::make_shared<sim::SurfaceGraph>());
    loop._tick_simulation();
    EXPECT_EQ(calls, 0);
    // The same loop and work now run, so the zero above came from the graph and not from work that
    // was never hooked up.
    install(triangle_graph());
    loop._tick_simulation();
    EXPECT_EQ(calls, 1);
}

TEST_F(SimulationLoopTest, TickResultsReplaceTheGraphArraysWhole) {
    install(triangle_graph());
    loop.set_tick_work(
        work_on_state([](const sim::SurfaceGraph&, int count, const sim::TickInputs&, sim::SurfaceState& a) {
            EXPECT_EQ(count, 3);
            // Adding rather than assigning shows that the second tick starts from what the first
            // wrote back: 0 + 10 + 10 = 20.
            for (float& w : a.water) w += 10.0f;
            a.moss_type[1] = 150;
            a.flow_rate.assign(3, 0.5f);
        }));
    loop._tick_simulation();
    loop._tick_simulation();
    EXPECT_EQ(graph().water, (std::vector<float>{20.0f, 20.0f, 20.0f}));
    EXPECT_EQ(graph().moss_type[1], 150);
    EXPECT_EQ(graph().flow_rate, (std::vector<float>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(loop.ticks_dropped, 0);
}

TEST_F(SimulationLoopTest, ATickPublishesItsRenderDataWithItsWriteBack) {
    install(triangle_graph());
    int tick = 0;
    loop.set_tick_work([&](const sim::SurfaceGraph&, int, const sim::TickInputs&, sim::SurfaceState state) {
        sim::TickResult r{std::move(state), {}};
        r.payload.water = sim::WaterRenderData{};
        r.payload.water->splash_count = ++tick;
        // `tick` was raised in the line above, so only the first tick carries lakes. The second
        // leaves them unset, which must not clear the ones still pending.
        if (tick == 1) r.payload.lakes = sim::LakeArrays{};
        return r;
    });
    loop._tick_simulation();
    loop._tick_simulation();
    std::lock_guard lock(sim_mutex);
    ASSERT_TRUE(shared->pending_payload.water);
    EXPECT_EQ(shared->pending_payload.water->splash_count, 2);  // two ticks before a frame: the newest
    EXPECT_TRUE(shared->pending_payload.lakes);                 // the first tick's lakes, not replaced
}

TEST_F(SimulationLoopTest, ThreadedTheTickReadsOneSnapshotOfItsInputs) {
    install(triangle_graph());
    auto grid = std::make_shared<const sim::VoxelData>(4, 4, 4);
    {
        std::lock_guard lock(sim_mutex);
        shared->inputs.grid = grid;
        shared->inputs.ambient_humidity = 0.4f;
        shared->inputs.sun_direction = {0.0f, -1.0f, 0.0f};
        shared->sim_ticks_requested = 2;
    }
    Gate gate;
    std::vector<sim::TickInputs> seen_before, seen_after;
    // `in` is a reference, recorded before and after the wait, so a change that reached the
    // running tick would show in the second copy.
    loop.set_tick_work([&](const sim::SurfaceGraph&, int, const sim::TickInputs& in, sim::SurfaceState state) {
        seen_before.push_back(in);
        if (seen_before.size() == 1) gate.arrive_and_wait();
        seen_after.push_back(in);
        return sim::TickResult{std::move(state), {}};
    });
    loop.start();
    gate.wait_entered();
    {
        // The main thread changes the inputs while the first tick computes: a new rock, the humidity
        // slider and the sun's drift.
        std::lock_guard lock(sim_mutex);
        shared->inputs.grid = std::make_shared<const sim::VoxelData>(8, 8, 8);
        shared->inputs.ambient_humidity = 0.9f;
        shared->inputs.sun_direction = {1.0f, 0.0f, 0.0f};
    }
    gate.release();
    ASSERT_TRUE(eventually([&] { return loop.ticks_completed.load() == 2; }));
    // The loop is stopped before the vectors are read, because the work fills them on the loop's
    // thread without a lock.
    loop.stop();
    ASSERT_EQ(seen_after.size(), 2u);
    // The first tick sees the inputs of its start throughout; the second the changed ones.
    EXPECT_EQ(seen_after[0].grid, grid);
    EXPECT_EQ(seen_after[0].grid->width, 4);
    EXPECT_FLOAT_EQ(seen_after[0].ambient_humidity, 0.4f);
    EXPECT_EQ(seen_after[0].sun_direction, glm::vec3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(seen_after[1].grid->width, 8);
    EXPECT_FLOAT_EQ(seen_after[1].ambient_humidity, 0.9f);
    EXPECT_EQ(seen_after[0].tick_index, 0);
    EXPECT_EQ(seen_after[1].tick_index, 1);
}

TEST_F(SimulationLoopTest, ThreadedFastForwardTicksRunBeforeRequestedOnes) {
    install(triangle_graph());
    std::vector<int> requested_seen;
    std::mutex seen_mutex;
    {
        std::lock_guard lock(sim_mutex);
        shared->fast_forward_ticks_remaining = 50;
        shared->sim_ticks_requested = 3;
    }
    // The work locks sim_mutex itself, so the loop must not hold it while a tick computes, or this
    // would deadlock.
    loop.set_tick_work(work_on_state([&](auto&&...) {
        int req;
        {
            std::lock_guard lock(sim_mutex);
            req = shared->sim_ticks_requested;
        }
        std::lock_guard lock(seen_mutex);
        requested_seen.push_back(req);
    }));
    loop.start();
    ASSERT_TRUE(eventually([&] { return loop.ticks_completed.load() == 53; }));
    loop.stop();
    std::lock_guard lock(seen_mutex);
    ASSERT_EQ(requested_seen.size(), 53u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(requested_seen[i], 3) << "tick " << i;
    // A requested tick leaves the queue before its work runs, so the first of the three sees 2 and
    // the last sees 0.
    EXPECT_EQ(requested_seen[50], 2);
    EXPECT_EQ(requested_seen[52], 0);
}

TEST_F(SimulationLoopTest, ThreadedCatchUpTicksStandForTheirStepAndRunBeforeAllOthers) {
    // 10 ticks of growth in steps of 4: coarse ticks of 4, 4 and 2, before the fast-forward and the
    // requested ticks.
    install(triangle_graph());
    std::vector<int64_t> steps;
    std::mutex seen_mutex;
    loop.set_tick_work(work_on_state([&](const sim::SurfaceGraph&, int, const sim::TickInputs& in, auto&) {
        std::lock_guard lock(seen_mutex);
        steps.push_back(in.growth_step);
    }));
    {
        std::lock_guard lock(sim_mutex);
        shared->fast_forward_ticks_remaining = 2;
        shared->sim_ticks_requested = 1;
    }
    loop.catch_up(10, 4);
    // A coarse tick counts once here, however many fine ticks it stands for: 3 of them, 2
    // fast-forward ticks and 1 requested.
    EXPECT_EQ(loop.tick_count().coming, 3 + 2 + 1);
    loop.start();
    ASSERT_TRUE(eventually([&] { return loop.ticks_completed.load() == 6; }));
    EXPECT_FALSE(loop.is_catching_up());
    // This counts growth, not ticks run: 4 + 4 + 2 = 10 from only three coarse ticks.
    EXPECT_EQ(loop.catch_up_ticks_grown(), 10);
    loop.stop();
    std::lock_guard lock(seen_mutex);
    EXPECT_EQ(steps, (std::vector<int64_t>{4, 4, 2, 1, 1, 1}));
}

TEST_F(SimulationLoopTest, ThreadedAnEditEndsTheCatchUpWhereItStands) {
    install(triangle_graph());
    Gate gate;
    loop.set_tick_work(work_on_state([&](auto&&...) { gate.arrive_and_wait(); }));
    loop.catch_up(1000, 10);
    loop.start();
    gate.wait_entered();
    ASSERT_TRUE(loop.is_catching_up());
    // A player's edit while the first coarse tick runs: it is dropped, and no other follows.
    { StateEdit edit = shared->edit(EditKind::Moss); }
    gate.release();
    ASSERT_TRUE(eventually([&] { return !loop.is_catching_up(); }));
    // The dropped tick still counts as completed, but its 10 ticks of growth do not count as
    // grown.
    EXPECT_EQ(loop.ticks_completed, 1);
    EXPECT_EQ(loop.catch_up_ticks_grown(), 0);
    // The first loop stops before another is put on the same shared state, so only one thread
    // serves it.
    loop.stop();

    // In lock-step a catch-up waits for the frame's end; an edit before then ends it before it began.
    SimulationLoop held(shared);
    held.set_lockstep(true);
    held.start();
    held.catch_up(50, 5);
    EXPECT_TRUE(held.is_catching_up());
    { StateEdit edit = shared->edit(EditKind::Springs); }
    // In lock-step this call is what lets held ticks start, so the edit has to come before it.
    // With the catch-up ended there is nothing to run.
    held.wait_until_idle();
    EXPECT_FALSE(held.is_catching_up());
    EXPECT_EQ(held.ticks_completed, 0);
    held.stop();
}

TEST_F(SimulationLoopTest, ThreadedEditsDuringATickLoseReplacedArraysButKeepSprings) {
    install(triangle_graph());
    Gate gate;
    loop.set_tick_work(work_on_state([&](auto&&...) { gate.arrive_and_wait(); }));
    {
        std::lock_guard lock(sim_mutex);
        shared->sim_ticks_requested = 1;
    }
    loop.start();
    gate.wait_entered();
    {
        // A tool sprays water and places a spring while the tick computes.
        std::lock_guard lock(sim_mutex);
        // Written straight into the graph under the lock, not through edit(), so the tick's
        // results are still accepted. Its water was taken before the spray and puts 0 over the
        // 200, while the spring flag is not overwritten by the write-back.
        graph().water[0] = 200.0f;
        graph().is_spring[2] = 1;
    }
    gate.release();
    ASSERT_TRUE(eventually([&] { return loop.ticks_completed.load() == 1; }));
    loop.stop();
    EXPECT_EQ(graph().water[0], 0.0f);
    EXPECT_EQ(graph().is_spring[2], 1);
}

TEST_F(SimulationLoopTest, ThreadedTickFinishingAfterTheGraphWasReplacedLeavesTheNewGraphAlone) {
    // A new landscape is installed while the tick computes (a new graph), or the state of the same graph
    // is replaced (undo or loading with as many nodes): either way the tick's results are stale.
    for (const bool same_graph : {false, true}) {
        SCOPED_TRACE(same_graph ? "state replaced in the same graph" : "graph replaced");
        auto own = std::make_shared<SimulationShared>();
        own->edit(EditKind::Rock).replace_graph(triangle_graph());
        SimulationLoop l(own);
        Gate gate;
        l.set_tick_work([&](const sim::SurfaceGraph&, int, const sim::TickInputs&, sim::SurfaceState a) {
            gate.arrive_and_wait();
            // 99 differs from both the 0 of a fresh triangle graph and the 7 set below, so stale
            // water written to either would show.
            a.water.assign(a.water.size(), 99.0f);
            sim::TickResult r{std::move(a), {}};
            r.payload.lakes = sim::LakeArrays{};
            return r;
        });
        {
            std::lock_guard lock(own->sim_mutex);
            own->sim_ticks_requested = 1;
        }
        l.start();
        gate.wait_entered();
        std::shared_ptr<sim::SurfaceGraph> replacement;
        {
            // The edit ends with this block, before the gate opens, so the replacement is finished
            // when the tick comes back with its results.
            StateEdit edit = own->edit(EditKind::Rock);
            if (same_graph) {
                replacement = edit.graph_ptr();
                // The size stays at three nodes, so comparing node counts alone would not reveal
                // that the tick is stale.
                replacement->water.assign(3, 7.0f);
            } else {
                edit.replace_graph(triangle_graph());
                replacement = edit.graph_ptr();
            }
        }
        gate.release();
        ASSERT_TRUE(eventually([&] { return l.ticks_completed.load() == 1; }));
        l.stop();
        // The tick counts as completed as well as dropped, which is why the wait above can end.
        EXPECT_EQ(l.ticks_dropped, 1);
        EXPECT_EQ(replacement->water, std::vector<float>(3, same_graph ? 7.0f : 0.0f));
        std::lock_guard lock(own->sim_mutex);
        EXPECT_TRUE(own->pending_payload.empty()) << "the dropped tick's render data was published";
    }
}

TEST_F(SimulationLoopTest, ThreadedAnIdleLoopWakesOnARequestAndTheLockStepWaitHoldsUntilTheTickEnds) {
    install(triangle_graph());
    Gate gate;
    loop.set_tick_work(work_on_state([&](auto&&...) { gate.arrive_and_wait(); }));
    loop.start();
    // One interval of time at normal speed queues exactly one tick.
    loop.request_ticks(SimulationLoop::TICK_RATE);
    gate.wait_entered();  // the sleeping thread woke for the request
    std::atomic<bool> idle{false};
    // The wait blocks until the tick ends, so it needs its own thread while this one keeps the
    // gate shut.
    std::thread waiter([&] {
        loop.wait_until_idle();
        idle = true;
    });
    // Gives a wait that ends too early time to show itself. A slow machine may hide such a fault
    // but cannot make a correct loop fail here.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(idle) << "the lock-step wait ended while the tick computed";
    gate.release();
    waiter.join();
    EXPECT_EQ(loop.ticks_completed, 1);

    // Fast-forward ticks wake it too, while time stands still.
    loop.set_simulation_speed(0.0);
    // The gate stays open once released, so these three pass straight through it: 1 + 3 = 4
    // completed.
    loop.fast_forward(3);
    loop.wait_until_idle();
    EXPECT_EQ(loop.ticks_completed, 4);
    loop.stop();
}

TEST_F(SimulationLoopTest, ThreadedInLockStepAFramesTicksStartOnlyAtTheLockStepWait) {
    // So that each tick reads the inputs and the edits of its whole frame, on a fast or a slow machine.
    install(triangle_graph());
    loop.set_lockstep(true);
    loop.start();
    loop.request_ticks(SimulationLoop::TICK_RATE);
    loop.fast_forward(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(loop.ticks_completed, 0);
    EXPECT_EQ(loop.tick_count().coming, 3);  // held, but coming
    // The call both releases the held ticks and waits for them: 1 requested and 2 fast-forward.
    loop.wait_until_idle();
    EXPECT_EQ(loop.ticks_completed, 3);
    loop.stop();
}

TEST_F(SimulationLoopTest, ThreadedTheTicksCompletedAndComingAlwaysAddUpToThoseQueued) {
    // A tick in flight counts as coming until the moment it counts as completed: never both, never
    // neither, whenever one looks.
    install(triangle_graph());
    loop.start();
    loop.fast_forward(200);
    bool added_up = true;
    EXPECT_TRUE(eventually([&] {
        // Both numbers come from one call. Read separately, a tick could finish between the two
        // reads and spoil the sum.
        const TickCount count = loop.tick_count();
        // A wrong sum may show for a single look only, so the flag stays false once it is false,
        // and that also ends the polling.
        added_up = added_up && count.completed + count.coming == 200;
        return count.completed == 200 || !added_up;
    }));
    EXPECT_TRUE(added_up);
    loop.stop();
}

TEST_F(SimulationLoopTest, ThreadedStopWaitsForTheTickInProgressAndIdleLoopsEndQuickly) {
    install(triangle_graph());
    std::atomic<bool> tick_finished{false};
    Gate gate;
    loop.set_tick_work(work_on_state([&](auto&&...) {
        gate.arrive_and_wait();
        tick_finished = true;
    }));
    {
        std::lock_guard lock(sim_mutex);
        shared->sim_ticks_requested = 5;
    }
    loop.start();
    gate.wait_entered();
    std::thread stopper([&] { loop.stop(); });
    // Lets the stopper thread reach stop() while the tick is held. The gate stays open afterwards,
    // so ticks of the backlog could run if the stop came later.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(tick_finished);
    gate.release();
    stopper.join();
    EXPECT_TRUE(tick_finished);
    EXPECT_EQ(loop.ticks_completed, 1);  // the rest of the backlog is not served after the stop
    EXPECT_FALSE(loop.thread_running);

    SimulationLoop idle(std::make_shared<SimulationShared>());
    idle.start();
    const auto t0 = std::chrono::steady_clock::now();
    // The idle thread has no tick to finish, so stop() has to wake it from its sleep rather than
    // wait for work.
    idle.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

}  // namespace
}  // namespace verdantia::game
