// The smooth mesher on two grids: the default rock (seeded, radius 0.35 of the 64-voxel grid, about 4,500
// triangles) and "bumpy", a sphere of radius 22 voxels with a sine ripple added (about 19,000 triangles),
// where the relaxation's share shows. Fast mode, as after every tool edit; full mode with three relaxation
// passes, as for a new landscape; on one thread and on every core.
//
// Each full-mode benchmark also times, in the same iterations, the fast mode at the same thread count
// ("x_fast", goal ≤ 2) and, on one thread, a straightforward surface-nets kernel built -O3 -march=native
// ("x_reference", goal ≤ 1; bench/yardstick). The yardstick must give the very same mesh, checked before
// any timing. Budget of the fast mode: at most 100 ns per output triangle on one core.

#include <benchmark/benchmark.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "reference_sweep.hpp"
#include "sim/core/random_stream.hpp"
#include "sim/terrain/smooth_mesher.hpp"
#include "sim/terrain/voxel_data.hpp"
#include "yardstick/surface_nets_kernel.hpp"

namespace {

using namespace verdantia;
using Clock = std::chrono::steady_clock;

constexpr uint64_t ROCK_SEED = 20261230;
constexpr float SCALE = 0.25f;

const sim::VoxelData& default_rock() {
    static const sim::VoxelData grid = [] {
        sim::RandomStream landscape_random(ROCK_SEED, sim::RandomStreamId::Landscape);
        sim::VoxelData g(64, 64, 64);
        g.generate_composite_shape(landscape_random, 64 * 0.35f);
        return g;
    }();
    return grid;
}

// Density = −(distance to a sphere of radius 22 about the centre, plus 2.5·sin(0.31x)·sin(0.27y)·sin(0.23z)).
const sim::VoxelData& bumpy_sphere() {
    static const sim::VoxelData grid = [] {
        sim::VoxelData g(64, 64, 64);
        for (int z = 0; z < 64; ++z)
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const float dx = static_cast<float>(x) - 32.0f, dy = static_cast<float>(y) - 32.0f,
                                dz = static_cast<float>(z) - 32.0f;
                    const float ripple = 2.5f * std::sin(0.31f * static_cast<float>(x)) *
                                         std::sin(0.27f * static_cast<float>(y)) *
                                         std::sin(0.23f * static_cast<float>(z));
                    g.data[g.get_index(x, y, z)] = -(std::sqrt(dx * dx + dy * dy + dz * dz) - 22.0f + ripple);
                }
        return g;
    }();
    return grid;
}

bool same_bits(const void* a, const void* b, size_t bytes) {
    return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

bool same_mesh(const sim::TriangleMesh& a, const sim::TriangleMesh& b) {
    return a.positions.size() == b.positions.size() && a.indices == b.indices &&
           same_bits(a.positions.data(), b.positions.data(), a.positions.size() * sizeof(glm::vec3)) &&
           same_bits(a.normals.data(), b.normals.data(), a.normals.size() * sizeof(glm::vec3)) &&
           a.normals.size() == b.normals.size() && a.colors.size() == b.colors.size() &&
           same_bits(a.colors.data(), b.colors.data(), a.colors.size() * sizeof(glm::vec4));
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void run_mesher(benchmark::State& state, const sim::VoxelData& grid, int threads, bool fast_mode, bool mobile) {
    tbb::task_arena arena(threads);
    const bool full = !fast_mode && !mobile;
    const int passes = sim::SmoothMesher::relaxation_passes(fast_mode, mobile);
    if (!same_mesh(sim::SmoothMesher::generate_mesh(grid, SCALE, fast_mode, mobile),
                   bench::straightforward_surface_nets(grid, SCALE, passes))) {
        state.SkipWithError("the mesher and the straightforward kernel disagree");
        return;
    }
    size_t triangles = 0;
    double seconds = 0.0, fast_seconds = 0.0, reference_seconds = 0.0;
    const auto mesh_with = [&](bool fast) {
        arena.execute([&] {
            sim::TriangleMesh mesh = sim::SmoothMesher::generate_mesh(grid, SCALE, fast, mobile);
            triangles = mesh.triangle_count();
            benchmark::DoNotOptimize(mesh);
        });
    };
    bool fast_first = false;
    for (auto _ : state) {
        // The fast mode, timed beside the full mode in the same iteration so that the ratio survives a busy
        // machine; the two take turns at going first, so that neither always finds the caches as the other
        // or the yardstick left them.
        if (full && fast_first) {
            const auto t0 = Clock::now();
            mesh_with(true);
            fast_seconds += seconds_since(t0);
        }
        const auto t0 = Clock::now();
        mesh_with(fast_mode);
        const double own = seconds_since(t0);
        seconds += own;
        state.SetIterationTime(own);
        if (full && !fast_first) {
            const auto t1 = Clock::now();
            mesh_with(true);
            fast_seconds += seconds_since(t1);
        }
        fast_first = !fast_first;
        if (full && threads == 1) {
            const auto t1 = Clock::now();
            sim::TriangleMesh reference = bench::straightforward_surface_nets(grid, SCALE, passes);
            benchmark::DoNotOptimize(reference);
            reference_seconds += seconds_since(t1);
        }
    }
    const double per_iteration = seconds / static_cast<double>(state.iterations());
    state.counters["threads"] = threads;
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["ns_per_triangle"] = triangles ? per_iteration * 1e9 / static_cast<double>(triangles) : 0.0;
    if (full) state.counters["x_fast"] = seconds / fast_seconds;
    if (full && threads == 1) state.counters["x_reference"] = seconds / reference_seconds;
    bench::report_sweep_ratio(state, per_iteration);
}

// The straightforward kernel alone, full mode (its fast mode is timed by BM_StraightforwardFast).
void run_reference(benchmark::State& state, const sim::VoxelData& grid, int passes) {
    size_t triangles = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        sim::TriangleMesh mesh = bench::straightforward_surface_nets(grid, SCALE, passes);
        triangles = mesh.triangle_count();
        benchmark::DoNotOptimize(mesh);
        const double own = seconds_since(t0);
        seconds += own;
        state.SetIterationTime(own);
    }
    const double per_iteration = seconds / static_cast<double>(state.iterations());
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["ns_per_triangle"] = triangles ? per_iteration * 1e9 / static_cast<double>(triangles) : 0.0;
    bench::report_sweep_ratio(state, per_iteration);
}

const sim::VoxelData& grid_named(const char* name) {
    return std::strcmp(name, "bumpy") == 0 ? bumpy_sphere() : default_rock();
}

void BM_GenerateMeshFast(benchmark::State& state, const char* grid) {
    run_mesher(state, grid_named(grid), 1, true, false);
}
void BM_GenerateMeshMobile(benchmark::State& state, const char* grid) {
    run_mesher(state, grid_named(grid), 1, false, true);
}
void BM_GenerateMeshFull(benchmark::State& state, const char* grid) {
    run_mesher(state, grid_named(grid), 1, false, false);
}
void BM_GenerateMeshFastAllCores(benchmark::State& state, const char* grid) {
    run_mesher(state, grid_named(grid), tbb::info::default_concurrency(), true, false);
}
void BM_GenerateMeshFullAllCores(benchmark::State& state, const char* grid) {
    run_mesher(state, grid_named(grid), tbb::info::default_concurrency(), false, false);
}
void BM_StraightforwardFast(benchmark::State& state, const char* grid) {
    run_reference(state, grid_named(grid), 0);
}
void BM_StraightforwardFull(benchmark::State& state, const char* grid) {
    run_reference(state, grid_named(grid), sim::SmoothMesher::FULL_RELAX_PASSES);
}

}  // namespace

#define MESHER_BENCHMARK(fn, grid) BENCHMARK_CAPTURE(fn, grid, #grid)->Unit(benchmark::kMillisecond)->UseManualTime()

BENCHMARK(BM_ReferenceSweep);
MESHER_BENCHMARK(BM_GenerateMeshFast, rock);
MESHER_BENCHMARK(BM_GenerateMeshMobile, rock);
MESHER_BENCHMARK(BM_GenerateMeshFull, rock);
MESHER_BENCHMARK(BM_GenerateMeshFastAllCores, rock);
MESHER_BENCHMARK(BM_GenerateMeshFullAllCores, rock);
MESHER_BENCHMARK(BM_StraightforwardFast, rock);
MESHER_BENCHMARK(BM_StraightforwardFull, rock);
MESHER_BENCHMARK(BM_GenerateMeshFast, bumpy);
MESHER_BENCHMARK(BM_GenerateMeshFull, bumpy);
MESHER_BENCHMARK(BM_GenerateMeshFastAllCores, bumpy);
MESHER_BENCHMARK(BM_GenerateMeshFullAllCores, bumpy);
MESHER_BENCHMARK(BM_StraightforwardFast, bumpy);
MESHER_BENCHMARK(BM_StraightforwardFull, bumpy);
BENCHMARK_MAIN();
