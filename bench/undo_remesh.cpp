// A punch and its undo on the default landscape (seed 1), as the game runs them: carve a ball of 4
// voxels into a clone of the grid and install it, ask for a fast background re-mesh and run frames until
// the frame update has installed the new rock (goal: about 50 ms); record one undo snapshot (goal: at
// most 2 ms); undo. Each on every core and on two threads; time is paused, so no tick competes.

#include <benchmark/benchmark.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <chrono>
#include <glm/geometric.hpp>

#include "engine/platform/platform.hpp"
#include "game/diorama/diorama_controller.hpp"
#include "game/state/state_edit.hpp"
#include "reference_sweep.hpp"
#include "sim/core/random_stream.hpp"

namespace {

using namespace verdantia;
using Clock = std::chrono::steady_clock;

// Times three steps around one carved hole: the carve with its background re-mesh, the recording
// of an undo snapshot, and the undo. Each run function builds a fresh Diorama in a task arena of
// the wanted size, then drives its controller by hand, frame by frame. A steady clock brackets
// only the step being measured and the result goes to the library through SetIterationTime, so the
// work that prepares or restores the rock stays out of the figures. The small BM_ functions only
// choose the thread count.
constexpr double FRAME = 1.0 / 60.0;
constexpr float PUNCH_RADIUS = 4.0f;  // voxels

// The scheduler, pool and physics world are declared before the controller, so they exist when it
// is built from them and outlive it at destruction.
struct Diorama {
    engine::Scheduler scheduler;
    engine::WorkerPool pool;
    engine::PhysicsWorld physics;
    std::unique_ptr<game::DioramaController> controller;
    glm::vec3 punch_at{0.0f};  // voxels: the rock's highest node

    explicit Diorama(tbb::task_arena& arena) {
        engine::set_platform(engine::make_platform(engine::DeviceKind::Desktop, "/tmp/verdantia_bench_undo"));
        // Set before the controller is built and started, so that the landscape it generates
        // follows from this seed.
        sim::set_run_seed(1);
        controller = std::make_unique<game::DioramaController>(
            game::DioramaServices{.scheduler = scheduler, .pool = pool, .physics = physics});
        // oneTBB work started inside execute() is held to the arena's slots, which is how the
        // thread count reaches the controller's parallel loops.
        arena.execute([&] {
            controller->start();
            controller->set_simulation_speed(0.0);
            // Readiness alone is not enough: a task still waiting in the scheduler could run on
            // into the measurements. Each pass lets the workers finish, then runs a frame so that
            // waiting tasks can move on.
            while (!controller->landscape().is_ready() || scheduler.waiting_count() > 0) {
                pool.wait_until_all_completed();
                frame();
            }
        });
        // The surface graph is shared simulation state, so the lock is held for the rest of the
        // constructor while its nodes are scanned. The scan needs at least one node.
        std::lock_guard lock(controller->shared().sim_mutex);
        const sim::SurfaceGraph& g = *controller->get_surface_graph();
        glm::vec3 top = g.positions[0];
        for (const glm::vec3& p : g.positions)
            if (p.y > top.y) top = p;
        // Node positions are in scaled units, while punch() works in grid coordinates, hence the
        // division.
        punch_at = top / game::DioramaController::voxel_scale;
    }
    ~Diorama() {
        // Pending tasks are dropped while the controller still exists, so none is left that could
        // refer to it once it is gone.
        scheduler.clear();
        controller.reset();
    }
    void frame() {
        scheduler.run_frame(FRAME);
        controller->frame_update(FRAME);
    }
    // Carves the ball into a clone of the grid and installs it whole, as a punch does.
    void punch() {
        // The carving goes into a private copy, so the installed grid stays unchanged until the
        // finished one replaces it.
        std::shared_ptr<sim::VoxelData> carved = controller->get_voxel_data()->clone();
        // One voxel of slack (r = 5) because the loops run around the rounded centre but the
        // distance is taken from the exact one. Rounding shifts each axis by up to 0.5, so the
        // ball can reach 4.5 from the rounded centre, and a margin of 4 could clip it.
        const int r = static_cast<int>(PUNCH_RADIUS) + 1;
        const glm::ivec3 c(glm::round(punch_at));
        for (int z = c.z - r; z <= c.z + r; ++z)
            for (int y = c.y - r; y <= c.y + r; ++y)
                for (int x = c.x - r; x <= c.x + r; ++x)
                    if (glm::distance(glm::vec3(x, y, z), punch_at) <= PUNCH_RADIUS)
                        carved->set_density(x, y, z, -1.0f);
        // The edit hands over ownership, so `carved` must not be used after this.
        controller->shared().edit(game::EditKind::Grid).install_grid(std::move(carved));
    }
    // The punch, its fast re-mesh requested and frames run back to back until it is installed.
    void punch_and_remesh() {
        punch();
        // Must come before the loop, which runs frames only while a background re-mesh is under
        // way.
        controller->landscape().request_mesh_update();
        while (controller->landscape().is_meshing_in_background()) frame();
    }
};

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Takes the summed time of the measured steps and reports their mean per iteration against the
// reference sweep.
void finish(benchmark::State& state, int threads, double seconds) {
    state.counters["threads"] = threads;
    bench::report_sweep_ratio(state, seconds / static_cast<double>(state.iterations()));
}

// The snapshot before and the undo after lie outside the timed span. The undo takes the punch
// back, so that the next iteration carves whole rock again and not the hole left by the last.
void run_punch_and_remesh(benchmark::State& state, int threads) {
    tbb::task_arena arena(threads);
    Diorama d(arena);
    double seconds = 0.0;
    for (auto _ : state) {
        arena.execute([&] {
            d.controller->history().record_undo_snapshot();
            const auto t0 = Clock::now();
            d.punch_and_remesh();
            const double s = seconds_since(t0);
            state.SetIterationTime(s);
            seconds += s;
            (void)d.controller->undo_last_action();
        });
    }
    // The node count is read from shared state, so this takes the same lock as the constructor's
    // scan.
    std::lock_guard lock(d.controller->shared().sim_mutex);
    state.counters["nodes"] = d.controller->get_surface_graph()->get_node_count();
    finish(state, threads, seconds);
}

void run_record_snapshot(benchmark::State& state, int threads) {
    tbb::task_arena arena(threads);
    Diorama d(arena);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        d.controller->history().record_undo_snapshot();
        const double s = seconds_since(t0);
        state.SetIterationTime(s);
        seconds += s;
        // Empties the history after the clock has stopped, so that snapshots do not pile up over
        // the iterations and each recording starts from an empty history.
        d.controller->history().undo_manager().clear();
    }
    finish(state, threads, seconds);
}

// The mirror of run_punch_and_remesh: the snapshot, the punch and its re-mesh are preparation, and
// only the undo is timed. It starts once the punched rock is installed, with no re-mesh still
// running.
void run_undo_punch(benchmark::State& state, int threads) {
    tbb::task_arena arena(threads);
    Diorama d(arena);
    double seconds = 0.0;
    for (auto _ : state) {
        arena.execute([&] {
            d.controller->history().record_undo_snapshot();
            d.punch_and_remesh();
            const auto t0 = Clock::now();
            (void)d.controller->undo_last_action();
            const double s = seconds_since(t0);
            state.SetIterationTime(s);
            seconds += s;
        });
    }
    finish(state, threads, seconds);
}

void BM_PunchAndRemeshAllCores(benchmark::State& s) {
    run_punch_and_remesh(s, tbb::info::default_concurrency());
}
void BM_PunchAndRemeshTwoThreads(benchmark::State& s) {
    run_punch_and_remesh(s, 2);
}
void BM_RecordUndoSnapshotAllCores(benchmark::State& s) {
    run_record_snapshot(s, tbb::info::default_concurrency());
}
void BM_RecordUndoSnapshotTwoThreads(benchmark::State& s) {
    run_record_snapshot(s, 2);
}
void BM_UndoPunchAllCores(benchmark::State& s) {
    run_undo_punch(s, tbb::info::default_concurrency());
}
void BM_UndoPunchTwoThreads(benchmark::State& s) {
    run_undo_punch(s, 2);
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
// With manual time the library chooses its iteration count from the reported step alone, so a run
// can last much longer than its figures suggest.
BENCHMARK(BM_PunchAndRemeshAllCores)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PunchAndRemeshTwoThreads)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RecordUndoSnapshotAllCores)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RecordUndoSnapshotTwoThreads)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_UndoPunchAllCores)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_UndoPunchTwoThreads)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_MAIN();
