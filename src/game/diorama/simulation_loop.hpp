#pragma once
// The ecosystem's clock and its thread. The frame update turns elapsed time × speed into tick requests;
// the simulation thread serves them one at a time: under `sim_mutex` it takes the tick's inputs and a
// copy of the state arrays the tick computes, runs the tick work on them without the lock, and then,
// under the lock again, writes the new arrays back and publishes the tick's render data, both only if
// the graph's state is still the one it copied. The main thread waits at most for a copy or a write-back.
// Between ticks the thread sleeps on `sim_wake` until a tick is queued or the loop stops. At most one
// second of game time's worth of requested ticks waits: when ticks take longer than they are requested,
// the rest are dropped and counted rather than queued for ever.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "game/state/simulation_shared.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/tick/tick.hpp"

namespace verdantia::game {

/// The tick: the water tick followed by the moss tick. `geometry` is the graph the state was copied
/// from; only its unchanging arrays (positions, normals, edges, crevice, spatial index) may be read, its
/// state arrays may not. Runs on the simulation thread only.
using TickWork = std::function<sim::TickResult(const sim::SurfaceGraph& geometry, int count,
                                               const sim::TickInputs& inputs, sim::SurfaceState state)>;

/// The ticks completed and those still coming (the one running, those requested and the fast-forward
/// ticks left), read at one moment.
struct TickCount {
    int64_t completed = 0;
    int64_t coming = 0;
};

/// Durations of the ticks that ran, in microseconds.
struct TickTimes {
    int64_t count = 0;
    int64_t total_us = 0;
    int64_t worst_us = 0;
};

class SimulationLoop {
public:
    static constexpr double TICK_RATE = 0.18;  // simulated seconds per tick
    /// Requested ticks wait for at most this much game time's worth of ticks at the current speed.
    static constexpr double MAX_BACKLOG_SECONDS = 1.0;
    /// A catch-up publishes the moss's instances every this many of its ticks, and at its last.
    static constexpr int64_t CATCH_UP_SHOW_EVERY = 16;

    explicit SimulationLoop(std::shared_ptr<SimulationShared> shared);
    /// Stops and joins the thread if it still runs.
    ~SimulationLoop();
    SimulationLoop(const SimulationLoop&) = delete;
    SimulationLoop& operator=(const SimulationLoop&) = delete;

    /// Replaces the tick work (before `start`, or from tests). Empty work copies and writes back.
    void set_tick_work(TickWork work);
    /// Starts the thread on `_thread_loop`. Does nothing if it already runs.
    void start();
    /// Clears `thread_running`, wakes the thread and joins it: an idle thread ends at once, a busy one at
    /// the end of the tick it is running. Queued ticks are not served.
    void stop();

    /// Frame update: while the speed is above 0, adds delta × speed and requests one tick per 0.18 s.
    /// Requests beyond `backlog_limit` waiting ticks are dropped and counted in `tick_requests_dropped`.
    void request_ticks(double delta);
    /// Speed 0 pauses (and empties the accumulator), 1 is real time, 5 five times as fast.
    void set_simulation_speed(double speed);
    /// The most requested ticks that may wait: those one second of game time requests at the current
    /// speed (at least one).
    [[nodiscard]] int64_t backlog_limit() const;
    /// The next `ticks` ticks are fast-forward ones, served before requested ones (a fast-forward still
    /// running starts again from `ticks`).
    void fast_forward(int64_t ticks);
    /// Grows `ticks` ticks of 0.18 s as fast as the thread can, before any other tick, in coarse ticks
    /// of `step` ticks each (the moss's rates scaled by the step: `MossConfig::for_coarse_step`), the last
    /// one shorter when `ticks` is not a multiple. Replaces a catch-up still running. In lock-step they
    /// are held as fast-forward ones are; an edit before they are released drops them.
    void catch_up(int64_t ticks, int64_t step);
    /// Ticks of growth still to come from the catch-up (held or queued), and grown by it so far.
    [[nodiscard]] int64_t catch_up_ticks_remaining() const;
    [[nodiscard]] int64_t catch_up_ticks_grown() const;
    /// True while catch-up ticks are held, queued or running.
    [[nodiscard]] bool is_catching_up() const;
    [[nodiscard]] TickCount tick_count() const;
    /// `tick_count().coming`: ticks that will complete without any further request.
    [[nodiscard]] int64_t ticks_still_coming() const;
    /// Lock-step: the ticks a frame requests and a fast-forward started are held until `wait_until_idle`
    /// releases them, so that each tick starts at the same point of its frame (after the frame's edits
    /// and its inputs) on every machine. Off, they are served at once.
    void set_lockstep(bool on);
    /// Releases the held ticks, then blocks until no tick is queued or running (or the loop is stopped):
    /// the lock-step wait.
    void wait_until_idle();

    // Main thread only.
    double simulation_speed = 1.0;
    double tick_rate = TICK_RATE;
    double sim_time_accumulator = 0.0;

    std::atomic<bool> thread_running{false};
    std::atomic<int> last_tick_ms{0};
    /// Ticks that ran to their end, written back or dropped (for tests and telemetry). Raised under
    /// `sim_mutex`, so that `tick_count` reads it together with the ticks still coming.
    std::atomic<int64_t> ticks_completed{0};
    std::atomic<int64_t> ticks_dropped{0};
    /// Tick requests dropped because a full backlog was already waiting.
    std::atomic<int64_t> tick_requests_dropped{0};
    [[nodiscard]] TickTimes tick_times() const;
    [[nodiscard]] SimulationShared& shared() const { return *shared_; }

    /// One tick: an ordinary one, or with `growth_step` ≥ 1 a catch-up tick that stands for that many;
    /// called only by the loop (and by tests on the calling thread).
    void _tick_simulation(int64_t growth_step = 0);

private:
    void _thread_loop();
    /// Hands the held ticks to the thread. Hold `sim_mutex`; notify `sim_wake` after.
    void _release_held_ticks();

    std::shared_ptr<SimulationShared> shared_;
    TickWork work_;    // guarded by sim_mutex
    TickTimes times_;  // guarded by sim_mutex
    // Lock-step's held ticks, guarded by sim_mutex.
    bool lockstep_ = false;
    int64_t held_requested_ = 0;
    std::optional<int64_t> held_fast_forward_;
    struct HeldCatchUp {
        int64_t ticks = 0, step = 1;
        uint64_t generation = 0;  // the state's when it was asked for
    };
    std::optional<HeldCatchUp> held_catch_up_;
    bool catch_up_in_tick_ = false;  // guarded by sim_mutex
    std::thread sim_thread_;
};

}  // namespace verdantia::game
