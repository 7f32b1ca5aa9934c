// The whole landscape pipeline as the game runs it on its worker tasks: carve a fresh grid, mesh it with
// full smoothing, build the surface graph and the triangle collision shape. Measured on every core of
// the machine and on two threads, for the rock of run seed 1 (the README's rock; goal on every core: at most
// 60 sweeps) and that of seed 20261230.

#include <benchmark/benchmark.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <chrono>
#include <thread>

#include "game/diorama/landscape_build.hpp"
#include "reference_sweep.hpp"
#include "sim/core/random_stream.hpp"
#include "sim/terrain/smooth_mesher.hpp"
#include "sim/terrain/surface_graph.hpp"

namespace {

using namespace verdantia;

void run_pipeline(benchmark::State& state, uint64_t seed, int threads) {
    tbb::task_arena arena(threads);
    size_t triangles = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        sim::RandomStream landscape_random(seed, sim::RandomStreamId::Landscape);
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

// Argument: the run seed.
void BM_LandscapePipelineAllCores(benchmark::State& state) {
    run_pipeline(state, static_cast<uint64_t>(state.range(0)), tbb::info::default_concurrency());
}
void BM_LandscapePipelineTwoThreads(benchmark::State& state) {
    run_pipeline(state, static_cast<uint64_t>(state.range(0)), 2);
}

// The pipeline's stages one after another on every core, each as a multiple of the sweep, so that a note can
// say where the time goes: carving, meshing, the graph and the collision shape (which the pipeline builds
// side by side, so its own time is the larger of those two).
void BM_LandscapeStagesAllCores(benchmark::State& state) {
    const auto seed = static_cast<uint64_t>(state.range(0));
    tbb::task_arena arena(tbb::info::default_concurrency());
    double carve = 0.0, mesh = 0.0, graph = 0.0, shape = 0.0;
    const auto since = [](std::chrono::steady_clock::time_point t0) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (auto _ : state) {
        sim::RandomStream landscape_random(seed, sim::RandomStreamId::Landscape);
        arena.execute([&] {
            sim::VoxelData grid(64, 64, 64);
            auto t0 = std::chrono::steady_clock::now();
            grid.generate_composite_shape(landscape_random, 64 * 0.35f);
            carve += since(t0);
            t0 = std::chrono::steady_clock::now();
            sim::TriangleMesh m = sim::SmoothMesher::generate_mesh(grid, 0.25f, false, false);
            mesh += since(t0);
            t0 = std::chrono::steady_clock::now();
            sim::SurfaceGraph g;
            benchmark::DoNotOptimize(g.init_from_mesh(m));
            graph += since(t0);
            t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(engine::CollisionShape::make_triangle_mesh(m.positions, m.indices));
            shape += since(t0);
        });
    }
    const double n = static_cast<double>(state.iterations()), sweep = bench::reference_sweep_seconds();
    state.counters["carve_sweeps"] = carve / n / sweep;
    state.counters["mesh_sweeps"] = mesh / n / sweep;
    state.counters["graph_sweeps"] = graph / n / sweep;
    state.counters["shape_sweeps"] = shape / n / sweep;
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_LandscapePipelineAllCores)->Arg(1)->Arg(20261230)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LandscapePipelineTwoThreads)->Arg(1)->Arg(20261230)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LandscapeStagesAllCores)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
