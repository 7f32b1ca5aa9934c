/*
 * Moves a garden between the running diorama and its file. On the way out, take_snapshot copies
 * the state, _start_write hands the copy to a pool task and _finish_write joins it; write_task_ is
 * -1 while no write is pending, and a new one starts only then. On the way in, resume fills a
 * ResumeBuild, checks again that the rock may be replaced, installs it and restores the remaining
 * state. While resuming_ is set, the autosave paths leave the file alone.
 */
#include "game/garden/garden.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/platform/platform.hpp"
#include "game/diorama/landscape_build.hpp"
#include "game/state/state_edit.hpp"

namespace verdantia::game {
namespace {

// How near a saved spring's node the rebuilt surface must lie for the spring to come back.
constexpr float SPRING_REACH = sim::SurfaceGraph::DEFAULT_CLOSEST_MAX_DIST;

// What a worker reads and builds for a resume.
struct ResumeBuild {
    GardenStore::Read read = GardenStore::Read::Missing;
    std::string why;
    GardenSnapshot garden;
    LandscapeBuild built;
};

// On a worker: reads the file and builds its rock.
void build_resume(const GardenStore& store, bool mobile, ResumeBuild& out) {
    // A file that reads well but yields no usable rock becomes Refused here, so that resume has
    // one path for both cases and sets the file aside in either.
    out.read = store.read(out.garden, out.why);
    if (out.read == GardenStore::Read::Loaded && !build_resumed_rock(out.garden, mobile, out.built, out.why))
        out.read = GardenStore::Read::Refused;
}

}  // namespace

// The size check comes first because meshing is the costly part. A false return can leave out
// already filled, so callers use it only on true.
bool build_resumed_rock(const GardenSnapshot& garden, bool mobile, LandscapeBuild& out, std::string& why) {
    if (!garden.grid) {
        why = "it holds no grid";
        return false;
    }
    const sim::VoxelData& grid = *garden.grid;
    constexpr int EDGE = LandscapePipeline::GRID_SIZE;
    if (grid.width != EDGE || grid.height != EDGE || grid.depth != EDGE) {
        why = fmt::format("its grid is {}x{}x{} voxels, not {}x{}x{}", grid.width, grid.height, grid.depth, EDGE, EDGE,
                          EDGE);
        return false;
    }
    out = build_landscape(grid, LandscapePipeline::VOXEL_SCALE, /*fast_mode=*/mobile, mobile);
    if (!out.has_surface() || !out.graph) {
        why = "its stone has no surface";
        return false;
    }
    // The rebuilt nodes need not match the saved ones in number or order, so the saved arrays go
    // onto a scratch graph of the saved positions and are then carried over by nearest position
    // instead of by index.
    sim::SurfaceGraph saved;
    saved.init_from_points(garden.positions);
    sim::SurfaceState::for_each_array_pair(saved, garden.state,
                                           [](const auto&, auto& mine, const auto& kept) { mine = kept; });
    sim::SurfaceGraph& graph = *out.graph;
    graph.transfer_state_from(&saved, sim::SurfaceGraph::DEFAULT_TRANSFER_DIST,
                              sim::IN_SAFE_COUNT | sim::TICK_WRITES | sim::TICK_READS | sim::TRANSFERRED);
    const int n = graph.get_safe_node_count();
    for (const glm::vec3& p : garden.springs) {
        const int32_t node = graph.find_closest_node(p, SPRING_REACH);
        // A negative index means that no node lies within reach; such a spring is dropped without
        // failing the resume.
        if (node >= 0 && node < n) graph.is_spring[static_cast<size_t>(node)] = 1;
    }
    return true;
}

// Fills only what lives in shared; simulation_speed, sun_time and saved_at are left for
// take_snapshot, which reads them outside this lock.
std::optional<GardenSnapshot> snapshot_shared_state(SimulationShared& shared) {
    GardenSnapshot g;
    std::lock_guard lock(shared.sim_mutex);
    const sim::SurfaceGraph* graph = shared.surface_graph.get();
    if (!graph || !shared.inputs.grid || graph->get_node_count() == 0) return std::nullopt;
    const size_t n = graph->positions.size();
    g.grid = shared.inputs.grid;
    g.positions = graph->positions;
    // Every array one entry a node; one the ticks never filled keeps its starting value.
    sim::SurfaceState::for_each_array_pair(g.state, *graph, [n](const auto& row, auto& mine, const auto& live) {
        using T = typename std::decay_t<decltype(mine)>::value_type;
        mine.reserve(n);
        // Copies at most n entries and pads up to n, so that each array ends with one entry a
        // node, which encode_garden requires: with 100 nodes, 40 live entries give 40 copies and
        // 60 starting values.
        mine.assign(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(std::min(n, live.size())));
        mine.resize(n, T(row.initial));
    });
    for (size_t i = 0; i < n; ++i)
        if (g.state.is_spring[i] > 0) g.springs.push_back(g.positions[i]);
    g.lake_memory = shared.lake_memory;
    g.ambient_humidity = shared.inputs.ambient_humidity;
    return g;
}

int64_t seconds_away(int64_t saved_at, int64_t now) {
    if (now <= saved_at) return 0;
    // Two large clocks far apart: the difference is taken in a type that cannot overflow.
    const long double gap = static_cast<long double>(now) - static_cast<long double>(saved_at);
    return gap >= static_cast<long double>(Garden::MAX_AWAY_SECONDS) ? Garden::MAX_AWAY_SECONDS
                                                                     : static_cast<int64_t>(gap);
}

CatchUpPlan catch_up_plan(double seconds) {
    // Written as a negation so that NaN also gives the empty plan of 0 ticks; an infinite time is
    // cut to the limit below.
    if (!(seconds > 0.0)) return {};
    seconds = std::min(seconds, static_cast<double>(Garden::MAX_AWAY_SECONDS));
    const auto ticks = static_cast<int64_t>(std::llround(seconds / SimulationLoop::TICK_RATE));
    // Division rounded up, so that the number of coarse ticks stays within the limit: 15,000 ticks
    // give (15,000 + 14,999) / 15,000 = 1, and 15,001 give 2.
    const int64_t step = std::max<int64_t>(1, (ticks + Garden::MAX_CATCH_UP_TICKS - 1) / Garden::MAX_CATCH_UP_TICKS);
    return {ticks, step};
}

std::string growth_duration_text(int64_t seconds) {
    const int64_t minutes = std::max<int64_t>(seconds, 0) / 60;
    if (minutes == 0) return "less than a minute";
    if (minutes < 60) return fmt::format("{} min", minutes);
    return fmt::format("{} h {} min", minutes / 60, minutes % 60);
}

Garden::Garden(DioramaController& diorama, engine::Scheduler& scheduler, engine::WorkerPool& pool,
               std::filesystem::path folder, GardenSettings settings)
    : diorama_(diorama), scheduler_(scheduler), pool_(pool), store_(std::move(folder)), settings_(settings) {
    settings_.autosave_seconds = std::clamp(settings_.autosave_seconds, MIN_AUTOSAVE_SECONDS, MAX_AUTOSAVE_SECONDS);
    keep_previous_pending_ = settings_.keep_previous && settings_.autosave;
    // Writes a killed run left half-done never become the garden: they go now.
    store_.remove_dead_writers_files();
}

Garden::~Garden() {
    _finish_write(/*wait=*/true);
}

void Garden::enter_sanctuary() {
    // The task is held in a member so that it outlives this call while resume waits for its
    // worker.
    entering_ = _enter();
}

engine::Task Garden::_enter() {
    if (settings_.resume) {
        co_await resume(/*grow_for_time_away=*/true);
        // Missing, Refused and Busy all go on to a new landscape.
        if (last_resume_.kind == ResumeOutcome::Kind::Resumed) co_return;
    }
    diorama_.landscape().start();
}

engine::Task Garden::resume(bool grow_for_time_away, bool on_the_spot) {
    if (resuming_ || diorama_.landscape().is_generating() || diorama_.epoch().is_in_progress()) {
        last_resume_ = {ResumeOutcome::Kind::Busy,
                        resuming_ ? "a garden is being resumed" : "the rock is being replaced", 0};
        co_return;
    }
    // Set before the first suspension: while the worker reads, a second resume is turned away as
    // Busy and autosave leaves the file alone.
    resuming_ = true;
    // Shared between this coroutine and the pool task, so the result stays alive until the last of
    // them lets go of it; the task gets its own copy of store_ too.
    auto work = std::make_shared<ResumeBuild>();
    const bool mobile = engine::platform().is_phone_or_tablet();
    if (on_the_spot) {
        build_resume(store_, mobile, *work);
    } else {
        const engine::TaskId task =
            pool_.add_task([work, store = store_, mobile] { build_resume(store, mobile, *work); });
        co_await scheduler_.task_done(pool_, task);
    }
    resuming_ = false;

    if (work->read == GardenStore::Read::Missing) {
        last_resume_ = {ResumeOutcome::Kind::Missing, "there is no garden", 0};
        co_return;
    }
    if (work->read == GardenStore::Read::Refused) {
        // Once moved, the broken file cannot be replaced by the next write. An empty path means
        // the move failed, with the reason in aside_why.
        std::string aside_why;
        const std::filesystem::path aside = store_.set_aside_broken(aside_why);
        last_resume_ = {ResumeOutcome::Kind::Refused, work->why, 0};
        if (aside.empty())
            engine::log_warning("[Garden] the garden was not loaded: {}; {}", work->why, aside_why);
        else
            engine::log_warning("[Garden] the garden was not loaded: {}; it is kept as {}", work->why,
                                aside.filename().string());
        co_return;
    }
    // The rock may have been taken over while the worker read (a new landscape, an epoch).
    if (diorama_.landscape().is_generating() || diorama_.epoch().is_in_progress() ||
        !diorama_.landscape().install_resumed(work->built, work->garden.grid)) {
        last_resume_ = {ResumeOutcome::Kind::Busy, "the rock was being replaced", 0};
        co_return;
    }
    const GardenSnapshot& g = work->garden;
    {
        // Done only after the install succeeded, so a Busy outcome leaves the running simulation's
        // humidity and lakes untouched.
        SimulationShared& shared = diorama_.shared();
        std::lock_guard lock(shared.sim_mutex);
        shared.inputs.ambient_humidity = g.ambient_humidity;
        shared.lake_memory = g.lake_memory;
        shared.lake_memory_to_restore = g.lake_memory;
    }
    diorama_.set_simulation_speed(g.simulation_speed);
    diorama_.frame_sync().sun_time = g.sun_time;
    const int64_t away_seconds = seconds_away(g.saved_at, wall_clock());
    last_resume_ = {ResumeOutcome::Kind::Resumed, {}, away_seconds};
    since_save_ = 0.0;
    if (grow_for_time_away && away_seconds > 0) {
        away(static_cast<double>(away_seconds));
        const std::string line = fmt::format("While you were away: {} of growth", growth_duration_text(away_seconds));
        engine::log_info("{}", line);
        growth_while_away_started.emit(line);
    }
}

std::optional<GardenSnapshot> Garden::take_snapshot() const {
    std::optional<GardenSnapshot> g = snapshot_shared_state(diorama_.shared());
    if (!g) return g;
    g->simulation_speed = diorama_.simulation().simulation_speed;
    g->sun_time = diorama_.frame_sync().sun_time;
    g->saved_at = wall_clock();
    return g;
}

bool Garden::_start_write(GardenSnapshot snapshot) {
    // Returns before the exchange below, so a refused write leaves keep_previous_pending_ set for
    // the next one.
    if (write_task_ >= 0) return false;
    auto report = std::make_shared<WriteReport>();
    write_report_ = report;
    const bool keep_previous = std::exchange(keep_previous_pending_, false);
    // The task captures copies and the shared report, never this, so the worker touches no member
    // of the garden; the report is read only after the task is joined.
    write_task_ = pool_.add_task([report, store = store_, keep_previous, snapshot = std::move(snapshot)] {
        const std::vector<uint8_t> bytes = encode_garden(snapshot);
        if (bytes.empty()) {
            report->why = "the garden could not be encoded";
            return;
        }
        // Must run before write, which replaces the file that is to be kept.
        if (keep_previous) store.keep_as_previous();
        report->ok = store.write(bytes, report->why);
        report->bytes = static_cast<int64_t>(bytes.size());
    });
    return true;
}

void Garden::_finish_write(bool wait) {
    if (write_task_ < 0) return;
    if (!wait && !pool_.is_task_completed(write_task_)) return;
    pool_.wait_for_task_completion(write_task_);
    write_task_ = -1;
    ++writes_done_;
    if (write_report_ && !write_report_->ok)
        engine::log_warning("[Garden] the garden could not be written: {}; the old file stays", write_report_->why);
}

int64_t Garden::save_now(std::string& why) {
    // Leaves write_task_ at -1, without which _start_write would refuse the snapshot and the wait
    // below would join the older write.
    _finish_write(/*wait=*/true);
    std::optional<GardenSnapshot> snapshot = take_snapshot();
    if (!snapshot) {
        why = "no rock yet";
        return -1;
    }
    _start_write(std::move(*snapshot));
    const std::shared_ptr<WriteReport> report = write_report_;
    pool_.wait_for_task_completion(write_task_);
    write_task_ = -1;
    ++writes_done_;
    since_save_ = 0.0;
    // This failure goes to the caller through why and is not logged here, unlike one joined by
    // _finish_write.
    if (!report->ok) {
        why = report->why;
        return -1;
    }
    return report->bytes;
}

void Garden::save_at_quit() {
    if (!settings_.autosave) return;
    // A garden being resumed or a rock being made is not the garden yet: the file stays as it is.
    if (resuming_ || diorama_.landscape().is_generating() || !diorama_.landscape().is_ready()) {
        _finish_write(/*wait=*/true);
        return;
    }
    std::string why;
    if (save_now(why) < 0) engine::log_warning("[Garden] the garden could not be written at quit: {}", why);
}

void Garden::before_new_landscape() {
    if (!settings_.autosave || resuming_ || !diorama_.landscape().is_ready()) return;
    // The garden as it stands goes to disk on the worker (a write still running is waited for first, so
    // that this one is not skipped); the new rock's first write keeps it as garden.dat.previous.
    _finish_write(/*wait=*/true);
    if (std::optional<GardenSnapshot> snapshot = take_snapshot()) {
        _start_write(std::move(*snapshot));
        // Set after _start_write, which would otherwise spend the flag on this garden's own write
        // instead of the new rock's.
        keep_previous_pending_ = true;
        since_save_ = 0.0;
    }
}

int64_t Garden::away(double seconds) {
    const CatchUpPlan plan = catch_up_plan(seconds);
    diorama_.simulation().catch_up(plan.ticks, plan.step);
    // Counted in fine ticks, not coarse ones: an hour returns 20,000 although 10,000 steps run.
    return plan.ticks;
}

bool Garden::is_catching_up() const {
    return diorama_.simulation().is_catching_up();
}

void Garden::frame_update(double delta) {
    _finish_write(/*wait=*/false);
    if (!settings_.autosave || resuming_ || !diorama_.landscape().is_ready()) return;
    // Zero, negative and NaN deltas do not move the clock.
    if (delta > 0.0) since_save_ += delta;
    if (since_save_ < settings_.autosave_seconds) return;
    // The rock is being replaced: its state is nobody's garden. Try again next frame.
    if (diorama_.landscape().is_generating() || diorama_.epoch().is_in_progress()) return;
    // since_save_ keeps its value on these early returns, so the write starts in the first frame
    // that allows it rather than an interval later.
    if (write_task_ >= 0) return;
    if (std::optional<GardenSnapshot> snapshot = take_snapshot()) {
        _start_write(std::move(*snapshot));
        since_save_ = 0.0;
    }
}

}  // namespace verdantia::game
