#pragma once
// The ecosystem's clock and its thread. The frame update turns elapsed time × speed into tick requests;
// the simulation thread serves them one at a time: under `sim_mutex` it takes the tick's inputs and a
// copy of the state arrays the tick computes, runs the tick work on them without the lock, and then,
// under the lock again, writes the new arrays back and publishes the tick's render data, both only if
// the graph's state is still the one it copied. The main thread waits at most for a copy or a write-back.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "sim/terrain/surface_graph.hpp"
#include "sim/tick/tick.hpp"

namespace verdantia::game {

class StateEdit;
enum class EditKind : uint8_t;

/// Everything the simulation lock guards, in one place; shared by the controller and its loop.
struct SimulationShared {
    std::mutex sim_mutex;
    /// The current graph or null.
    std::shared_ptr<sim::SurfaceGraph> surface_graph;
    /// Raised once by every edit of the graph or grid from outside a tick (`StateEdit`, the only writer),
    /// so that a tick which copied the older state drops its results instead of writing them over the new.
    uint64_t state_generation = 0;
    /// What the next tick reads; the main thread keeps it current.
    sim::TickInputs inputs;
    int sim_ticks_requested = 0;
    int fast_forward_ticks_remaining = 0;
    /// What the next frame redraws from the graph (`Redraw` bits), marked by `StateEdit` only.
    uint8_t pending_redraw = 0;
    /// Render data published by ticks and not yet taken by a frame (only the newest of each part).
    sim::TickPayload pending_payload;
    bool in_tick = false;

    /// Takes `sim_mutex` for one edit of the graph or grid (state_edit.hpp).
    [[nodiscard]] StateEdit edit(EditKind kind);
    /// The redraw marks, cleared. Hold `sim_mutex` (the frame sync does).
    [[nodiscard]] uint8_t take_redraw();
};

/// The tick: the water tick followed by the moss tick. `geometry` is the graph the state was copied
/// from; only its unchanging arrays (positions, normals, edges, crevice, spatial index) may be read, its
/// state arrays may not. Runs on the simulation thread only.
using TickWork = std::function<sim::TickResult(const sim::SurfaceGraph& geometry, int count,
                                               const sim::TickInputs& inputs, sim::SurfaceState state)>;

/// Durations of the ticks that ran, in microseconds.
struct TickTimes {
    int64_t count = 0;
    int64_t total_us = 0;
    int64_t worst_us = 0;
};

class SimulationLoop {
public:
    static constexpr double TICK_RATE = 0.18;  // simulated seconds per tick

    explicit SimulationLoop(std::shared_ptr<SimulationShared> shared);
    /// Stops and joins the thread if it still runs.
    ~SimulationLoop();
    SimulationLoop(const SimulationLoop&) = delete;
    SimulationLoop& operator=(const SimulationLoop&) = delete;

    /// Replaces the tick work (before `start`, or from tests). Empty work copies and writes back.
    void set_tick_work(TickWork work);
    /// Starts the thread on `_thread_loop`. Does nothing if it already runs.
    void start();
    /// Clears `thread_running` and joins the thread; it ends within one idle sleep of 10 ms or at the end
    /// of the tick it is running.
    void stop();

    /// Frame update: while the speed is above 0, adds delta × speed and requests one tick per 0.18 s.
    void request_ticks(double delta);
    /// Speed 0 pauses (and empties the accumulator), 1 is real time, 5 five times as fast.
    void set_simulation_speed(double speed);
    /// Queues `ticks` fast-forward ticks, served before requested ones.
    void add_fast_forward_ticks(int ticks);
    /// Ticks that will complete without any further request: the one running, those requested and the
    /// fast-forward ticks left.
    [[nodiscard]] int64_t ticks_still_coming() const;

    // Main thread only.
    double simulation_speed = 1.0;
    double tick_rate = TICK_RATE;
    double sim_time_accumulator = 0.0;

    std::atomic<bool> thread_running{false};
    std::atomic<int> last_tick_ms{0};
    /// Ticks that ran to their end, written back or dropped (for tests and telemetry).
    std::atomic<int64_t> ticks_completed{0};
    std::atomic<int64_t> ticks_dropped{0};

    /// True while ticks are queued or one is computing.
    [[nodiscard]] bool has_pending_ticks() const;
    [[nodiscard]] TickTimes tick_times() const;
    [[nodiscard]] SimulationShared& shared() const { return *shared_; }

    /// One tick; called only by the loop (and by tests on the calling thread).
    void _tick_simulation();

private:
    void _thread_loop();

    std::shared_ptr<SimulationShared> shared_;
    TickWork work_;    // guarded by sim_mutex
    TickTimes times_;  // guarded by sim_mutex
    std::thread sim_thread_;
};

}  // namespace verdantia::game
