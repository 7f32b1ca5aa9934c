// Landscape carving: VoxelData::generate_composite_shape(22.4) with a fixed seed, as the game calls it, on
// all cores and on two (the phone-class budget). The whole pipeline (carve, mesh, graph, collision) must fit
// in 60 ms on all cores and 150 ms on two, so carving should stay well under half of that.

#include <benchmark/benchmark.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <chrono>

#include "reference_sweep.hpp"
#include "sim/core/random_stream.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace {

constexpr uint64_t SEED = 11;  // a rock of about 15000 voxels, near the usual size
constexpr float RADIUS = 22.4f;

// Argument: worker threads, 0 for every core.
void BM_GenerateCompositeShape(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    tbb::task_arena arena(threads > 0 ? threads : tbb::info::default_concurrency());
    verdantia::sim::VoxelData grid(64, 64, 64);
    double seconds = 0.0;
    for (auto _ : state) {
        verdantia::sim::RandomStream landscape_random(SEED, verdantia::sim::RandomStreamId::Landscape);
        const auto t0 = std::chrono::steady_clock::now();
        arena.execute([&] { grid.generate_composite_shape(landscape_random, RADIUS); });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(grid.data.data());
    }
    state.counters["threads"] = arena.max_concurrency();
    verdantia::bench::report_sweep_ratio(state, seconds / static_cast<double>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_GenerateCompositeShape)->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
