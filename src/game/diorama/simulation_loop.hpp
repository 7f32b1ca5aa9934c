#pragma once
// The ecosystem's clock and its thread. The frame update turns elapsed time × speed into tick requests;
// the simulation thread serves them one at a time: it copies the graph's state arrays under `sim_mutex`,
// runs the tick work on the copies without the lock, and writes the results back under the lock only if
// the graph is still the one it copied from. The main thread waits at most for a copy or a write-back.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/terrain/surface_graph.hpp"

namespace verdantia::game {

/// The state arrays one tick works on: private copies taken under the lock, written back whole.
struct TickArrays {
    std::vector<float> water;
    std::vector<float> moss;
    std::vector<int32_t> moss_type;
    std::vector<float> sunlight;
    std::vector<int32_t> is_pool;
    std::vector<int32_t> is_waterfall_lip;
    std::vector<float> waterfall_drop_dist;
    std::vector<glm::vec3> waterfall_target_pos;
    std::vector<glm::vec3> flow_vectors;
    // Read-only input: the springs as they were when the tick began. Copied, because the tools change
    // single springs under the lock while the tick computes.
    std::vector<int32_t> is_spring;
    // Results of the water tick, written back together with the arrays above.
    std::vector<float> flow_rate;
    std::vector<float> moisture;
    std::vector<float> air_humidity;
    std::vector<float> pool_depth;
};

/// The water tick followed by the moss tick, computing on `arrays` in place. `graph`'s unchanging
/// arrays (positions, normals, edges, crevice) may be read without the lock; its state arrays may not.
/// Runs on the simulation thread only.
using TickWork = std::function<void(const sim::SurfaceGraph& graph, int count, TickArrays& arrays)>;

class SimulationLoop {
public:
    static constexpr double TICK_RATE = 0.18;  // simulated seconds per tick

    /// `sim_mutex` guards `surface_graph` (the controller's current graph) and this loop's counters.
    /// Both must outlive the loop.
    SimulationLoop(std::mutex& sim_mutex, std::shared_ptr<sim::SurfaceGraph>& surface_graph);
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

    // Read by the frame update and the telemetry. The counters are guarded by `sim_mutex`.
    double simulation_speed = 1.0;
    double tick_rate = TICK_RATE;
    double sim_time_accumulator = 0.0;
    int sim_ticks_requested = 0;           // guarded by sim_mutex
    int fast_forward_ticks_remaining = 0;  // guarded by sim_mutex
    bool pending_moss_buffer_dirty = false;  // guarded by sim_mutex
    std::atomic<bool> thread_running{false};
    std::atomic<int> last_tick_ms{0};
    /// Ticks that ran to their end, written back or dropped (for tests and telemetry).
    std::atomic<int64_t> ticks_completed{0};
    std::atomic<int64_t> ticks_dropped{0};
    /// Time the completed ticks took, in microseconds: in all and the longest one (`--stats`).
    std::atomic<int64_t> tick_micros_total{0};
    std::atomic<int64_t> tick_micros_worst{0};

    /// True while ticks are queued or one is computing.
    [[nodiscard]] bool has_pending_ticks() const;

    /// One tick; called only by the loop (and by tests on the calling thread).
    void _tick_simulation();

private:
    void _thread_loop();

    std::mutex& sim_mutex_;
    std::shared_ptr<sim::SurfaceGraph>& surface_graph_;
    TickWork work_;
    bool in_tick_ = false;  // guarded by sim_mutex
    std::thread sim_thread_;
};

}  // namespace verdantia::game
