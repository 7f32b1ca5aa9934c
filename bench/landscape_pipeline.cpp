// The whole landscape pipeline as the game runs it on its worker tasks: carve a fresh grid, mesh it with
// full smoothing, build the surface graph and the triangle collision shape. Measured on every core of
// the machine and on two threads.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include "game/diorama/landscape_build.hpp"
#include "reference_sweep.hpp"
#include "sim/core/random_stream.hpp"

namespace {

using namespace verdantia;

void run_pipeline(benchmark::State& state, int threads) {
    tbb::task_arena arena(threads);
    size_t triangles = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        sim::RandomStream landscape_random(20261230, sim::RandomStreamId::Landscape);
        const auto t0 = std::chrono::steady_clock::now();
        arena.execute([&] {
            sim::VoxelData grid(64, 64, 64);
            grid.generate_composite_shape(landscape_random, 64 * 0.35f);
            game::LandscapeBuild built = game::build_landscape(grid, 0.25f, false, false);
            triangles = built.mesh.triangle_count();
            benchmark::DoNotOptimize(built.graph);
        });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["threads"] = threads;
    state.counters["triangles"] = static_cast<double>(triangles);
    bench::report_sweep_ratio(state, seconds / static_cast<double>(state.iterations()));
}

void BM_LandscapePipelineAllCores(benchmark::State& state) { run_pipeline(state, tbb::info::default_concurrency()); }
void BM_LandscapePipelineTwoThreads(benchmark::State& state) { run_pipeline(state, 2); }

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_LandscapePipelineAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LandscapePipelineTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
