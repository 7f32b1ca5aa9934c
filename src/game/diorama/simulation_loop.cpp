/*
 * Turns frame time into tick counts on the main thread and serves them on one simulation thread.
 * The two sides meet in the shared counters: callers raise or set them under `sim_mutex` and
 * notify `sim_wake`, while the thread takes from one counter, runs one tick, and notifies again so
 * that waiters recheck. In lock-step, new ticks go into held counters instead, which the thread
 * does not look at until they are released. A tick locks twice, to copy its state and to write it
 * back, and compares graph, generation and node count in between to decide whether its result
 * still applies.
 */
#include "game/diorama/simulation_loop.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace verdantia::game {

SimulationLoop::SimulationLoop(std::shared_ptr<SimulationShared> shared) : shared_(std::move(shared)) {}

SimulationLoop::~SimulationLoop() {
    stop();
}

// Each tick copies the work under the same lock, so a tick already running finishes with the old
// one.
void SimulationLoop::set_tick_work(TickWork work) {
    std::lock_guard lock(shared_->sim_mutex);
    work_ = std::move(work);
}

void SimulationLoop::start() {
    // The thread stays joinable until `stop` joins it, so after a stop the loop can be started
    // again.
    if (sim_thread_.joinable()) return;
    // Raised before the thread exists: its first check would otherwise read false and end the loop
    // at once.
    thread_running = true;
    sim_thread_ = std::thread([this] { _thread_loop(); });
}

void SimulationLoop::stop() {
    {
        // Under the lock, so that the thread cannot miss the wake between its check and its sleep.
        std::lock_guard lock(shared_->sim_mutex);
        thread_running = false;
    }
    shared_->sim_wake.notify_all();
    // Joined without the lock, because a running tick needs it to finish.
    if (sim_thread_.joinable()) sim_thread_.join();
}

// Works in whole ticks and keeps the remainder for the next frame. With a delta of 0.1 s at speed
// 5 the accumulator gains 0.5, which gives two ticks of 0.18 and leaves 0.14.
void SimulationLoop::request_ticks(double delta) {
    if (simulation_speed <= 0.0) return;
    sim_time_accumulator += delta * simulation_speed;
    int64_t due = 0;
    while (sim_time_accumulator >= tick_rate) {
        sim_time_accumulator -= tick_rate;
        ++due;
    }
    if (due == 0) return;
    const int64_t limit = backlog_limit();
    {
        std::lock_guard lock(shared_->sim_mutex);
        // At speed 1 the limit is 5: with 3 ticks waiting and 4 due, 2 are queued and 2 dropped.
        // The lower bound of 0 matters after the speed falls, when more ticks may already wait
        // than the new limit allows.
        const int64_t queued = std::clamp<int64_t>(limit - shared_->sim_ticks_requested - held_requested_, 0, due);
        (lockstep_ ? held_requested_ : shared_->sim_ticks_requested) += queued;
        tick_requests_dropped += due - queued;
        if (lockstep_) return;
    }
    shared_->sim_wake.notify_all();
}

// Changes only how fast new requests arise. Ticks already queued, a fast-forward and a catch-up
// are still served at speed 0.
void SimulationLoop::set_simulation_speed(double speed) {
    simulation_speed = speed;
    if (speed == 0.0) sim_time_accumulator = 0.0;
}

int64_t SimulationLoop::backlog_limit() const {
    // One second at speed 1 is 5.55 ticks, so 5 may wait; at speed 5 it is 27.
    const double ticks = std::floor(MAX_BACKLOG_SECONDS * simulation_speed / tick_rate);
    if (!(ticks >= 1.0)) return 1;  // paused, very slow or not a number
    // The cap keeps the conversion defined, since a double beyond the range of int64_t must not be
    // cast to it.
    return ticks < 1e15 ? static_cast<int64_t>(ticks) : int64_t{1'000'000'000'000'000};
}

void SimulationLoop::fast_forward(int64_t ticks) {
    {
        std::lock_guard lock(shared_->sim_mutex);
        if (lockstep_) {
            held_fast_forward_ = std::max<int64_t>(ticks, 0);
            return;
        }
        shared_->fast_forward_ticks_remaining = std::max<int64_t>(ticks, 0);
    }
    shared_->sim_wake.notify_all();
}

void SimulationLoop::catch_up(int64_t ticks, int64_t step) {
    ticks = std::max<int64_t>(ticks, 0);
    step = std::max<int64_t>(step, 1);
    {
        std::lock_guard lock(shared_->sim_mutex);
        shared_->catch_up_ticks_grown = 0;
        if (lockstep_) {
            // The generation is stored with the request so that the release can tell whether the
            // state was replaced in between.
            held_catch_up_ = HeldCatchUp{ticks, step, shared_->state_generation};
            return;
        }
        shared_->catch_up_ticks_remaining = ticks;
        shared_->catch_up_step = step;
    }
    shared_->sim_wake.notify_all();
}

int64_t SimulationLoop::catch_up_ticks_remaining() const {
    std::lock_guard lock(shared_->sim_mutex);
    // A held catch-up hides the queued one.
    return held_catch_up_ ? held_catch_up_->ticks : shared_->catch_up_ticks_remaining;
}

int64_t SimulationLoop::catch_up_ticks_grown() const {
    std::lock_guard lock(shared_->sim_mutex);
    return shared_->catch_up_ticks_grown;
}

bool SimulationLoop::is_catching_up() const {
    std::lock_guard lock(shared_->sim_mutex);
    return held_catch_up_ || shared_->catch_up_ticks_remaining > 0 || catch_up_in_tick_;
}

TickCount SimulationLoop::tick_count() const {
    std::lock_guard lock(shared_->sim_mutex);
    const SimulationShared& s = *shared_;
    const int64_t fast_forward = held_fast_forward_.value_or(s.fast_forward_ticks_remaining);
    // Rounds up to count the shorter last tick: 100 ticks in steps of 16 make 7 coarse ticks, six
    // of 16 and one of 4.
    const auto coarse = [](int64_t ticks, int64_t step) { return (ticks + step - 1) / std::max<int64_t>(step, 1); };
    const int64_t catch_up = held_catch_up_ ? coarse(held_catch_up_->ticks, held_catch_up_->step)
                                            : coarse(s.catch_up_ticks_remaining, s.catch_up_step);
    return {ticks_completed.load(),
            int64_t{s.in_tick} + s.sim_ticks_requested + held_requested_ + fast_forward + catch_up};
}

void SimulationLoop::set_lockstep(bool on) {
    {
        std::lock_guard lock(shared_->sim_mutex);
        lockstep_ = on;
        if (!on) _release_held_ticks();
    }
    shared_->sim_wake.notify_all();
}

// Requested ticks add to those waiting, while a held fast-forward or catch-up overwrites the count
// in place. A held fast-forward of 0 therefore cancels a queued one, which is why it is optional
// rather than a plain number.
void SimulationLoop::_release_held_ticks() {
    shared_->sim_ticks_requested += held_requested_;
    held_requested_ = 0;
    if (held_fast_forward_) shared_->fast_forward_ticks_remaining = *held_fast_forward_;
    held_fast_forward_.reset();
    // An edit since the catch-up was asked for has ended it before it began.
    if (held_catch_up_ && held_catch_up_->generation == shared_->state_generation) {
        shared_->catch_up_ticks_remaining = held_catch_up_->ticks;
        shared_->catch_up_step = held_catch_up_->step;
    }
    held_catch_up_.reset();
}

int64_t SimulationLoop::ticks_still_coming() const {
    return tick_count().coming;
}

void SimulationLoop::wait_until_idle() {
    SimulationShared& s = *shared_;
    std::unique_lock lock(s.sim_mutex);
    _release_held_ticks();
    s.sim_wake.notify_all();
    // The wait gives up the mutex while it sleeps, so the thread can serve the ticks. With the
    // loop stopped it returns at once and leaves the released ticks queued.
    s.sim_wake.wait(lock, [&] {
        return !thread_running || (!s.in_tick && s.sim_ticks_requested == 0 && s.fast_forward_ticks_remaining == 0 &&
                                   s.catch_up_ticks_remaining == 0);
    });
}

TickTimes SimulationLoop::tick_times() const {
    std::lock_guard lock(shared_->sim_mutex);
    return times_;
}

void SimulationLoop::_thread_loop() {
    SimulationShared& s = *shared_;
    std::unique_lock lock(s.sim_mutex);
    while (true) {
        s.sim_wake.wait(lock, [&] {
            return !thread_running || s.catch_up_ticks_remaining > 0 || s.fast_forward_ticks_remaining > 0 ||
                   s.sim_ticks_requested > 0;
        });
        // Checked before the counters, so a stop wins over ticks still waiting.
        if (!thread_running) return;
        int64_t growth_step = 0;
        if (s.catch_up_ticks_remaining > 0) {
            // Never takes more than is left: with 4 remaining and a step of 16, this tick grows 4.
            // A result above 0 also marks the tick as a catch-up one further down.
            growth_step = std::min(std::max<int64_t>(s.catch_up_step, 1), s.catch_up_ticks_remaining);
            s.catch_up_ticks_remaining -= growth_step;
        } else if (s.fast_forward_ticks_remaining > 0) {
            --s.fast_forward_ticks_remaining;
        } else {
            --s.sim_ticks_requested;
        }
        // Raised under the same lock that lowered the counter, so `tick_count` cannot miss the
        // tick between queued and running.
        s.in_tick = true;
        // Keeps `is_catching_up` true during the last coarse tick, when the remaining count is
        // already 0.
        catch_up_in_tick_ = growth_step > 0;
        // The tick takes the mutex itself, so it must not be held here.
        lock.unlock();
        _tick_simulation(growth_step);
        lock.lock();
        catch_up_in_tick_ = false;
        // A tick without a graph ends here; one that ran ended with its write-back.
        s.in_tick = false;
        s.sim_wake.notify_all();
    }
}

void SimulationLoop::_tick_simulation(int64_t growth_step) {
    SimulationShared& s = *shared_;
    std::shared_ptr<sim::SurfaceGraph> graph;
    sim::TickInputs inputs;
    sim::SurfaceState state;
    TickWork work;
    uint64_t generation = 0;
    int count = 0;
    {
        std::lock_guard lock(s.sim_mutex);
        // The shared pointer keeps this graph alive while the work reads it unlocked, even if
        // another is installed meanwhile.
        graph = s.surface_graph;
        if (!graph) return;
        count = graph->get_safe_node_count();
        if (count == 0) return;
        inputs = s.inputs;
        inputs.tick_index = ticks_completed.load();
        // Taken out as it is read, so a restored lake memory reaches one tick only.
        inputs.lake_memory = std::exchange(s.lake_memory_to_restore, std::nullopt);
        // An ordinary tick arrives with 0 and is computed as a step of 1.
        inputs.growth_step = std::max<int64_t>(growth_step, 1);
        // The growth shows every few catch-up ticks and at its end; building the moss's instances for
        // every one would cost a fifth of the catch-up.
        if (growth_step > 0)
            inputs.show_moss = s.catch_up_ticks_remaining == 0 || inputs.tick_index % CATCH_UP_SHOW_EVERY == 0;
        state = sim::take_tick_state(*graph, count);
        // Read under the same lock as the state copy, so the two belong together when they are
        // compared at the write-back.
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
        // The water's own memory moved on whether or not the arrays were written back.
        if (work) s.lake_memory = std::move(result.lake_memory);
        // A dropped tick adds nothing here, although its step has already left the remaining
        // count.
        if (written) s.catch_up_ticks_grown += growth_step;
        ++times_.count;
        times_.total_us += micros;
        times_.worst_us = std::max<int64_t>(times_.worst_us, micros);
        last_tick_ms = static_cast<int>(micros / 1000);
        if (!written) ++ticks_dropped;
        // The tick stops counting as coming at the moment it counts as completed.
        ++ticks_completed;
        s.in_tick = false;
    }
}

}  // namespace verdantia::game
