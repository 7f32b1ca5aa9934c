// The moss on the default rock's full mesh, with moss grown over most of it: one ecology tick on one
// core and on all cores (budget 3 ms on one core; the average includes the sunlight refresh of every
// third tick), the sunlight refresh tick alone, and the instance-buffer rebuild (budget 2 ms for 10,000
// instances). The rock's moisture and air humidity are a fixed field of height and facing, standing in
// for the water tick's results so that all three species find their spots.

#include <benchmark/benchmark.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/geometric.hpp>
#include <memory>

#include "reference_sweep.hpp"
#include "sim/core/random.hpp"
#include "sim/moss/moss_ecology.hpp"
#include "sim/terrain/smooth_mesher.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace {

using namespace verdantia;

constexpr uint64_t ROCK_SEED = 20261230;
constexpr int WARM_UP_TICKS = 1500;
constexpr double TICK_BUDGET_S = 3e-3;
constexpr double BUFFER_BUDGET_S_PER_10K = 2e-3;

struct Scene {
    std::unique_ptr<sim::VoxelData> grid;
    sim::SurfaceGraph graph;
    std::vector<float> moisture, air, flow;
    std::vector<uint8_t> deep;
    sim::MossState grown;  // after the warm-up
    std::unique_ptr<sim::MossEcology> ecology;
    glm::vec3 sun = glm::normalize(glm::vec3(0.4f, 0.8f, 0.3f));

    [[nodiscard]] sim::MossTickInput input() const {
        sim::MossTickInput in;
        in.count = graph.get_safe_node_count();
        in.positions = graph.positions;
        in.normals = graph.normals;
        in.edges = &graph.edges;
        in.crevice = graph.crevice;
        in.water = graph.water;
        in.flow_rate = flow;
        in.moisture = moisture;
        in.air_humidity = air;
        in.is_submerged_deep = deep;
        in.sun_direction = sun;
        in.config.preset_responsive();
        in.voxel_data = grid.get();
        return in;
    }
};

Scene& scene() {
    static Scene s = [] {
        Scene sc;
        sim::seed_random(ROCK_SEED);
        sc.grid = std::make_unique<sim::VoxelData>(64, 64, 64);
        sc.grid->generate_composite_shape(64 * 0.35f);
        sc.graph.init_from_mesh(sim::SmoothMesher::generate_mesh(*sc.grid, 0.25f));
        const int n = sc.graph.get_safe_node_count();
        float top = 0.0f;
        for (int i = 0; i < n; ++i) top = std::max(top, sc.graph.positions[i].y);
        sc.moisture.resize(n);
        sc.air.resize(n);
        sc.flow.assign(n, 0.0f);
        sc.deep.assign(n, 0);
        for (int i = 0; i < n; ++i) {
            // Wetter low down and in hollows, with a mist band near the foot.
            const float h = sc.graph.positions[i].y / std::max(top, 1e-3f);
            sc.moisture[i] = std::clamp(0.75f - 0.5f * h + 0.4f * (sc.graph.crevice[i] - 0.25f), 0.0f, 1.0f);
            sc.air[i] = std::clamp(0.7f - 0.4f * h, 0.0f, 1.0f);
        }
        sc.ecology = std::make_unique<sim::MossEcology>(sim::RandomStream(ROCK_SEED, sim::RandomStreamId::Moss));
        sim::MossState state{sc.graph.moss, sc.graph.moss_type, sc.graph.sunlight};
        for (int t = 0; t < WARM_UP_TICKS; ++t) state = sc.ecology->tick(sc.input(), std::move(state)).state;
        sc.grown = std::move(state);
        return sc;
    }();
    return s;
}

void add_coverage(benchmark::State& state, const Scene& s) {
    const int n = s.graph.get_safe_node_count();
    int mossy = 0, species[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
        if (!(s.grown.moss[i] > sim::MOSS_VISIBLE_MASS)) continue;
        ++mossy;
        const int32_t t = s.grown.moss_type[i];
        species[t == sim::MOSS_SHEET ? 1 : t == sim::MOSS_SPHAGNUM ? 2 : 0] += 1;
    }
    state.counters["nodes"] = n;
    state.counters["mossy_share"] = static_cast<double>(mossy) / n;
    state.counters["pincushion"] = species[0];
    state.counters["sheet"] = species[1];
    state.counters["sphagnum"] = species[2];
}

void tick(benchmark::State& state, int threads, bool refresh_only) {
    Scene& s = scene();
    tbb::task_arena arena(threads);
    const sim::MossTickInput in = s.input();
    double seconds = 0.0;
    for (auto _ : state) {
        sim::MossState copy = s.grown;  // the simulation thread's private copies
        if (refresh_only) s.ecology->tick_counter += 3 - s.ecology->tick_counter % 3 - 1;
        const auto t0 = std::chrono::steady_clock::now();
        arena.execute([&] { benchmark::DoNotOptimize(s.ecology->tick(in, std::move(copy))); });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double per = seconds / static_cast<double>(state.iterations());
    state.counters["threads"] = threads;
    state.counters["x_budget_3ms"] = per / TICK_BUDGET_S;
    bench::report_sweep_ratio(state, per);
    add_coverage(state, s);
}

void BM_MossTick(benchmark::State& state) {
    tick(state, 1, false);
}
void BM_MossTickAllCores(benchmark::State& state) {
    tick(state, tbb::info::default_concurrency(), false);
}
void BM_MossTickSunRefresh(benchmark::State& state) {
    tick(state, 1, true);
}

void rebuild(benchmark::State& state, int threads) {
    Scene& s = scene();
    tbb::task_arena arena(threads);
    sim::SurfaceGraph& g = s.graph;
    g.moss = s.grown.moss;
    g.moss_type = s.grown.moss_type;
    g.moisture = s.moisture;
    int instances = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        sim::MossInstanceBuffers b;
        arena.execute([&] { b = sim::rebuild_buffers(g, false); });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        instances = b.total_count();
        benchmark::DoNotOptimize(b);
    }
    const double per = seconds / static_cast<double>(state.iterations());
    state.counters["instances"] = instances;
    state.counters["x_budget_2ms_per_10k"] = per / (BUFFER_BUDGET_S_PER_10K * instances / 10000.0);
    state.counters["threads"] = threads;
    bench::report_sweep_ratio(state, per);
    add_coverage(state, s);
}

void BM_MossBufferRebuild(benchmark::State& state) {
    rebuild(state, 1);
}
void BM_MossBufferRebuildAllCores(benchmark::State& state) {
    rebuild(state, tbb::info::default_concurrency());
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_MossTick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MossTickAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MossTickSunRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MossBufferRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MossBufferRebuildAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
