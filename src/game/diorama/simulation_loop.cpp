#include "game/diorama/simulation_loop.hpp"

#include <chrono>

namespace verdantia::game {

SimulationLoop::SimulationLoop(std::mutex& sim_mutex, std::shared_ptr<sim::SurfaceGraph>& surface_graph)
    : sim_mutex_(sim_mutex), surface_graph_(surface_graph) {}

SimulationLoop::~SimulationLoop() { stop(); }

void SimulationLoop::set_tick_work(TickWork work) {
    std::lock_guard lock(sim_mutex_);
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
        std::lock_guard lock(sim_mutex_);
        ++sim_ticks_requested;
    }
}

void SimulationLoop::set_simulation_speed(double speed) {
    simulation_speed = speed;
    if (speed == 0.0) sim_time_accumulator = 0.0;
}

void SimulationLoop::add_fast_forward_ticks(int ticks) {
    std::lock_guard lock(sim_mutex_);
    fast_forward_ticks_remaining += std::max(ticks, 0);
}

bool SimulationLoop::has_pending_ticks() const {
    std::lock_guard lock(sim_mutex_);
    return in_tick_ || sim_ticks_requested > 0 || fast_forward_ticks_remaining > 0;
}

void SimulationLoop::_thread_loop() {
    while (thread_running) {
        bool tick = false;
        {
            std::lock_guard lock(sim_mutex_);
            if (fast_forward_ticks_remaining > 0) {
                --fast_forward_ticks_remaining;
                tick = true;
            } else if (sim_ticks_requested > 0) {
                --sim_ticks_requested;
                tick = true;
            }
            in_tick_ = tick;
        }
        if (tick) {
            _tick_simulation();
            std::lock_guard lock(sim_mutex_);
            in_tick_ = false;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

void SimulationLoop::_tick_simulation() {
    std::shared_ptr<sim::SurfaceGraph> graph;
    TickArrays a;
    TickWork work;
    int count = 0;
    {
        std::lock_guard lock(sim_mutex_);
        graph = surface_graph_;
        if (!graph) return;
        count = graph->get_safe_node_count();
        if (count == 0) return;
        const auto first = [count](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            return V(v.begin(), v.begin() + std::min<std::ptrdiff_t>(count, static_cast<std::ptrdiff_t>(v.size())));
        };
        a.water = first(graph->water);
        a.moss = first(graph->moss);
        a.moss_type = first(graph->moss_type);
        a.sunlight = first(graph->sunlight);
        a.is_pool = first(graph->is_pool);
        a.is_waterfall_lip = first(graph->is_waterfall_lip);
        a.waterfall_drop_dist = first(graph->waterfall_drop_dist);
        a.waterfall_target_pos = first(graph->waterfall_target_pos);
        a.flow_vectors = first(graph->flow_vectors);
        a.is_spring = first(graph->is_spring);
        a.flow_rate = graph->flow_rate;
        a.moisture = graph->moisture;
        a.air_humidity = graph->air_humidity;
        a.pool_depth = graph->pool_depth;
        work = work_;
    }

    const auto t0 = std::chrono::steady_clock::now();
    if (work) work(*graph, count, a);

    bool written = false;
    {
        std::lock_guard lock(sim_mutex_);
        // A graph replaced meanwhile (re-mesh, epoch, undo, new landscape) keeps its own state.
        if (surface_graph_ == graph && graph->get_safe_node_count() == count) {
            graph->water = std::move(a.water);
            graph->flow_rate = std::move(a.flow_rate);
            graph->moisture = std::move(a.moisture);
            graph->air_humidity = std::move(a.air_humidity);
            graph->pool_depth = std::move(a.pool_depth);
            graph->moss = std::move(a.moss);
            graph->moss_type = std::move(a.moss_type);
            graph->sunlight = std::move(a.sunlight);
            graph->is_pool = std::move(a.is_pool);
            graph->is_waterfall_lip = std::move(a.is_waterfall_lip);
            graph->waterfall_drop_dist = std::move(a.waterfall_drop_dist);
            graph->waterfall_target_pos = std::move(a.waterfall_target_pos);
            graph->flow_vectors = std::move(a.flow_vectors);
            pending_moss_buffer_dirty = true;
            written = true;
        }
    }
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    last_tick_ms = static_cast<int>(micros / 1000);
    tick_micros_total += micros;
    if (micros > tick_micros_worst) tick_micros_worst = micros;
    ++ticks_completed;
    if (!written) ++ticks_dropped;
}

}  // namespace verdantia::game
