// The smooth mesher on the default rock (seeded, radius 0.35 of the 64-voxel grid): fast mode, as after
// every tool edit, and full mode with three relaxation passes, as for a new landscape. Both on one core
// (the budget is per core: fast mode at most 100 ns per output triangle), and fast mode on every core.

#include <benchmark/benchmark.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <chrono>

#include "reference_sweep.hpp"
#include "sim/core/random_stream.hpp"
#include "sim/terrain/smooth_mesher.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace {

using namespace verdantia;

constexpr uint64_t ROCK_SEED = 20261230;

const sim::VoxelData& default_rock() {
    static const sim::VoxelData grid = [] {
        sim::RandomStream landscape_random(ROCK_SEED, sim::RandomStreamId::Landscape);
        sim::VoxelData g(64, 64, 64);
        g.generate_composite_shape(landscape_random, 64 * 0.35f);
        return g;
    }();
    return grid;
}

void run_mesher(benchmark::State& state, int threads, bool fast_mode, bool mobile) {
    const sim::VoxelData& grid = default_rock();
    tbb::task_arena arena(threads);
    size_t triangles = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        arena.execute([&] {
            sim::TriangleMesh mesh = sim::SmoothMesher::generate_mesh(grid, 0.25f, fast_mode, mobile);
            triangles = mesh.triangle_count();
            benchmark::DoNotOptimize(mesh);
        });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double per_iteration = seconds / static_cast<double>(state.iterations());
    state.counters["threads"] = threads;
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["ns_per_triangle"] = triangles ? per_iteration * 1e9 / static_cast<double>(triangles) : 0.0;
    bench::report_sweep_ratio(state, per_iteration);
}

void BM_GenerateMeshFast(benchmark::State& state) {
    run_mesher(state, 1, true, false);
}
void BM_GenerateMeshMobile(benchmark::State& state) {
    run_mesher(state, 1, false, true);
}
void BM_GenerateMeshFull(benchmark::State& state) {
    run_mesher(state, 1, false, false);
}
void BM_GenerateMeshFastAllCores(benchmark::State& state) {
    run_mesher(state, tbb::info::default_concurrency(), true, false);
}
void BM_GenerateMeshFullAllCores(benchmark::State& state) {
    run_mesher(state, tbb::info::default_concurrency(), false, false);
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_GenerateMeshFast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenerateMeshMobile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenerateMeshFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenerateMeshFastAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenerateMeshFullAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
