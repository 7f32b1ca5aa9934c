// Moss sown while time stands still, on the default landscape (seed 1): the frames from the sowing to
// the frame that uploads its instances (goal: at most 1, whether time runs or not), and the time that
// sowing and that frame take together; beside it one frame at speed 0 without an edit, the floor.

#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/platform/platform.hpp"
#include "game/diorama/diorama_controller.hpp"
#include "reference_sweep.hpp"
#include "sim/core/random_stream.hpp"

namespace {

using namespace verdantia;
using Clock = std::chrono::steady_clock;

constexpr double FRAME = 1.0 / 60.0;
constexpr int GIVE_UP_FRAMES = 600;  // ten seconds of frames: never drawn

struct PausedDiorama {
    engine::Scheduler scheduler;
    engine::WorkerPool pool;
    engine::PhysicsWorld physics;
    std::unique_ptr<game::DioramaController> controller;
    std::vector<glm::vec3> spots;  // where the sowings land, spread over the rock

    PausedDiorama() {
        engine::set_platform(engine::make_platform(engine::DeviceKind::Desktop, "/tmp/verdantia_bench_paused"));
        sim::set_run_seed(1);
        controller = std::make_unique<game::DioramaController>(
            game::DioramaServices{.scheduler = scheduler, .pool = pool, .physics = physics});
        controller->start();
        controller->set_simulation_speed(0.0);
        while (!controller->landscape().is_ready() || scheduler.waiting_count() > 0) {
            pool.wait_until_all_completed();
            frame();
        }
        std::lock_guard lock(controller->shared().sim_mutex);
        const sim::SurfaceGraph& g = *controller->get_surface_graph();
        for (int i = 0; i < g.get_safe_node_count(); i += 97) spots.push_back(g.positions[static_cast<size_t>(i)]);
    }
    ~PausedDiorama() {
        scheduler.clear();
        controller.reset();
    }
    void frame() {
        scheduler.run_frame(FRAME);
        controller->frame_update(FRAME);
    }
    [[nodiscard]] uint64_t moss_versions() const {
        const game::DioramaNodes& n = controller->nodes();
        return n.moss_mm_pincushion->version() + n.moss_mm_sheet->version() + n.moss_mm_sphagnum->version();
    }
};

void BM_SowAtSpeedZeroUntilDrawn(benchmark::State& state) {
    PausedDiorama d;
    int64_t frames = 0;
    size_t next = 0;
    for (auto _ : state) {
        const uint64_t shown = d.moss_versions();
        const auto t0 = Clock::now();
        (void)d.controller->seed_moss_near(sim::MOSS_SHEET, d.spots[next++ % d.spots.size()], 0.5f);
        int waited = 0;
        while (d.moss_versions() == shown && waited < GIVE_UP_FRAMES) {
            d.frame();
            ++waited;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        frames += waited;
    }
    state.counters["frames_to_drawn"] =
        benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
}

void BM_FrameAtSpeedZero(benchmark::State& state) {
    PausedDiorama d;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        d.frame();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_FrameAtSpeedZero)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SowAtSpeedZeroUntilDrawn)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_MAIN();
