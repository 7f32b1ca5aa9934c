// One Passage of Time on the default rock (and on a larger one with a lake) after 300 ticks of water and moss (springs
// on its eight highest nodes, every damp surface seeded after the first 100 ticks): the erosion of a grid clone alone,
// and the epoch's worker task (clone, erosion, then the re-mesh of the eroded clone: smooth mesh, surface graph and
// collision shape), and the copies the epoch takes under the simulation lock. Budget: erosion and re-mesh together at
// most 300 ms on two threads, so that the work always fits inside the 1.2 s of night; counter "x_budget" is the time as
// a fraction of it.

#include <benchmark/benchmark.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <glm/geometric.hpp>
#include <map>
#include <memory>
#include <numeric>

#include "game/diorama/epoch_cycle.hpp"
#include "game/diorama/landscape_build.hpp"
#include "reference_sweep.hpp"
#include "sim/core/random_stream.hpp"
#include "sim/erosion/erosion_solver.hpp"
#include "sim/moss/moss_seeding.hpp"
#include "sim/tick/diorama_tick.hpp"

namespace {

using namespace verdantia;

constexpr uint64_t ROCK_SEED = 20261230;
// A larger rock whose springs fill a lake: calm water to settle the sand on.
constexpr uint64_t LAKE_SEED = 1;
constexpr float SCALE = 0.25f;
constexpr int WARM_UP_TICKS = 300;
constexpr int SEED_MOSS_AT_TICK = 100;
constexpr int SPRINGS = 8;
constexpr double BUDGET_S = 0.300;

struct Scene {
    std::shared_ptr<sim::VoxelData> grid;
    std::shared_ptr<sim::SurfaceGraph> graph;
    int flowing = 0, mossy = 0, calm = 0;
};

// The rock of `seed` after the warm-up; built once per seed, kept for the whole run.
Scene grown_rock(uint64_t seed) {
    Scene scene;
    sim::RandomStream landscape_random(seed, sim::RandomStreamId::Landscape);
    scene.grid = std::make_shared<sim::VoxelData>(64, 64, 64);
    scene.grid->generate_composite_shape(landscape_random, 64 * 0.35f);
    scene.graph = game::build_landscape(*scene.grid, SCALE, false, false).graph;
    sim::SurfaceGraph& g = *scene.graph;
    const int count = g.get_safe_node_count();
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::partial_sort(order.begin(), order.begin() + SPRINGS, order.end(),
                      [&](int a, int b) { return g.positions[a].y > g.positions[b].y; });
    for (int k = 0; k < SPRINGS; ++k) g.is_spring[order[k]] = 1;

    sim::DioramaTick tick;
    sim::TickInputs inputs;
    inputs.grid = scene.grid;
    inputs.voxel_scale = SCALE;
    inputs.sun_direction = glm::normalize(glm::vec3(0.4f, 0.8f, 0.3f));
    for (int t = 0; t < WARM_UP_TICKS; ++t) {
        if (t == SEED_MOSS_AT_TICK) sim::seed_all_damp_surfaces(g);
        inputs.tick_index = t;
        sim::TickResult result = tick.run(g, count, inputs, sim::take_tick_state(g, count));
        sim::write_back_tick_state(g, std::move(result.state));
    }
    for (int i = 0; i < count; ++i) {
        scene.flowing += i < static_cast<int>(g.flow_rate.size()) && g.flow_rate[i] >= 0.035f;
        scene.mossy += g.moss[i] >= 30.0f;
        scene.calm += g.is_pool[i] > 0;
    }
    return scene;
}

const Scene& rock(uint64_t seed) {
    static std::map<uint64_t, Scene> scenes;
    auto it = scenes.find(seed);
    if (it == scenes.end()) it = scenes.emplace(seed, grown_rock(seed)).first;
    return it->second;
}

void run_epoch(benchmark::State& state, int threads, bool remesh) {
    const Scene& scene = rock(state.range(0) == 0 ? ROCK_SEED : LAKE_SEED);
    tbb::task_arena arena(threads);
    double seconds = 0.0, carved = 0.0;
    size_t triangles = 0;
    for (auto _ : state) {
        // The copies the epoch takes under the lock are not part of the worker task (BM_EpochCopiesUnderLock).
        state.PauseTiming();
        std::unique_ptr<sim::VoxelData> clone = remesh ? nullptr : scene.grid->clone();
        const sim::ErosionGraphCopy copy = sim::ErosionGraphCopy::of(*scene.graph);
        std::vector<float> sand = scene.graph->sand, cracks = scene.graph->cracks;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        arena.execute([&] {
            if (remesh) {
                // The epoch's worker task as it runs: clone, erode, mesh, graph and collision shape.
                game::EpochErosion eroded =
                    game::erode_and_rebuild(*scene.grid, &copy, std::move(sand), std::move(cracks), SCALE, false);
                carved = eroded.result.carved_sediment;
                triangles = eroded.built.mesh.triangle_count();
                benchmark::DoNotOptimize(eroded.built.graph);
                return;
            }
            const sim::ErosionResult r = sim::ErosionSolver().simulate_epoch(
                clone.get(), copy.view(), sand, cracks, SCALE, sim::ErosionSolver::EPOCH_CARVE_STRENGTH);
            carved = r.carved_sediment;
        });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double per_iteration = seconds / static_cast<double>(state.iterations());
    state.counters["threads"] = threads;
    state.counters["nodes"] = scene.graph->get_safe_node_count();
    state.counters["flowing"] = scene.flowing;
    state.counters["mossy"] = scene.mossy;
    state.counters["pools"] = scene.calm;
    state.counters["carved"] = carved;
    if (remesh) state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["x_budget"] = per_iteration / BUDGET_S;
    bench::report_sweep_ratio(state, per_iteration);
}

// What the epoch holds the simulation lock for: the copies of the arrays the erosion reads, and of the
// sand and cracks it writes. The frame update and the tick wait at most this long.
void BM_EpochCopiesUnderLock(benchmark::State& state) {
    const Scene& scene = rock(state.range(0) == 0 ? ROCK_SEED : LAKE_SEED);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        sim::ErosionGraphCopy copy = sim::ErosionGraphCopy::of(*scene.graph);
        std::vector<float> sand = scene.graph->sand, cracks = scene.graph->cracks;
        benchmark::DoNotOptimize(copy.positions.data());
        benchmark::DoNotOptimize(sand.data());
        benchmark::DoNotOptimize(cracks.data());
    }
    const double per_iteration = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                                 static_cast<double>(state.iterations());
    state.counters["nodes"] = scene.graph->get_safe_node_count();
    bench::report_sweep_ratio(state, per_iteration);
}

void BM_ErosionTwoThreads(benchmark::State& state) {
    run_epoch(state, 2, false);
}
void BM_ErosionAndRemeshTwoThreads(benchmark::State& state) {
    run_epoch(state, 2, true);
}
void BM_ErosionAndRemeshAllCores(benchmark::State& state) {
    run_epoch(state, tbb::info::default_concurrency(), true);
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_ErosionTwoThreads)->ArgName("lake")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ErosionAndRemeshTwoThreads)->ArgName("lake")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ErosionAndRemeshAllCores)->ArgName("lake")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EpochCopiesUnderLock)->ArgName("lake")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
