#include "game/diorama/simulation_loop.hpp"

#include <algorithm>
#include <chrono>

namespace verdantia::game {

SimulationLoop::SimulationLoop(std::shared_ptr<SimulationShared> shared) : shared_(std::move(shared)) {}

SimulationLoop::~SimulationLoop() {
    stop();
}

void SimulationLoop::set_tick_work(TickWork work) {
    std::lock_guard lock(shared_->sim_mutex);
    work_ = std::move(work);
}

void SimulationLoop::start() {
    if (sim_thread_.joinable()) return;
    thread_running = true;
    sim_thread_ = std::thread([this] { _thread_loop(); });
}

void SimulationLoop::stop() {
    thread_running = false;
    if (sim_thread_.joinable()) sim_thread_.join();
}

void SimulationLoop::request_ticks(double delta) {
    if (simulation_speed <= 0.0) return;
    sim_time_accumulator += delta * simulation_speed;
    while (sim_time_accumulator >= tick_rate) {
        sim_time_accumulator -= tick_rate;
        std::lock_guard lock(shared_->sim_mutex);
        ++shared_->sim_ticks_requested;
    }
}

void SimulationLoop::set_simulation_speed(double speed) {
    simulation_speed = speed;
    if (speed == 0.0) sim_time_accumulator = 0.0;
}

void SimulationLoop::add_fast_forward_ticks(int ticks) {
    std::lock_guard lock(shared_->sim_mutex);
    shared_->fast_forward_ticks_remaining += std::max(ticks, 0);
}

int64_t SimulationLoop::ticks_still_coming() const {
    std::lock_guard lock(shared_->sim_mutex);
    return int64_t{shared_->in_tick} + shared_->sim_ticks_requested + shared_->fast_forward_ticks_remaining;
}

bool SimulationLoop::has_pending_ticks() const {
    std::lock_guard lock(shared_->sim_mutex);
    return shared_->in_tick || shared_->sim_ticks_requested > 0 || shared_->fast_forward_ticks_remaining > 0;
}

TickTimes SimulationLoop::tick_times() const {
    std::lock_guard lock(shared_->sim_mutex);
    return times_;
}

void SimulationLoop::_thread_loop() {
    SimulationShared& s = *shared_;
    while (thread_running) {
        bool tick = false;
        {
            std::lock_guard lock(s.sim_mutex);
            if (s.fast_forward_ticks_remaining > 0) {
                --s.fast_forward_ticks_remaining;
                tick = true;
            } else if (s.sim_ticks_requested > 0) {
                --s.sim_ticks_requested;
                tick = true;
            }
            s.in_tick = tick;
        }
        if (tick) {
            _tick_simulation();
            std::lock_guard lock(s.sim_mutex);
            s.in_tick = false;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

void SimulationLoop::_tick_simulation() {
    SimulationShared& s = *shared_;
    std::shared_ptr<sim::SurfaceGraph> graph;
    sim::TickInputs inputs;
    sim::SurfaceState state;
    TickWork work;
    uint64_t generation = 0;
    int count = 0;
    {
        std::lock_guard lock(s.sim_mutex);
        graph = s.surface_graph;
        if (!graph) return;
        count = graph->get_safe_node_count();
        if (count == 0) return;
        inputs = s.inputs;
        inputs.tick_index = ticks_completed.load();
        state = sim::take_tick_state(*graph, count);
        generation = s.state_generation;
        work = work_;
    }

    const auto t0 = std::chrono::steady_clock::now();
    sim::TickResult result;
    if (work) {
        result = work(*graph, count, inputs, std::move(state));
    } else {
        result.state = std::move(state);
    }
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();

    bool written = false;
    {
        std::lock_guard lock(s.sim_mutex);
        // A graph replaced meanwhile (re-mesh, epoch, undo, loading, new landscape) keeps its own state.
        if (s.surface_graph == graph && s.state_generation == generation && graph->get_safe_node_count() == count) {
            sim::write_back_tick_state(*graph, std::move(result.state));
            s.pending_payload.merge_newer(std::move(result.payload));
            written = true;
        }
        ++times_.count;
        times_.total_us += micros;
        times_.worst_us = std::max<int64_t>(times_.worst_us, micros);
    }
    last_tick_ms = static_cast<int>(micros / 1000);
    if (!written) ++ticks_dropped;
    ++ticks_completed;
}

}  // namespace verdantia::game
