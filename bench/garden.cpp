// The garden of a grown rock (that of --seed 1: springs, three species, a few hundred ticks old): the
// snapshot the main thread takes under the simulation lock (goal 2 ms: a write never blocks a frame for
// more), the worker's write (encode, compress, the atomic write with its flushes), the load (read,
// check, inflate, decode, then mesh the grid and lay the state on the new graph), and the catch-up of an
// hour and of twelve hours of time away as the simulation thread runs it, on two threads (goal for 12
// hours: 20 s on two cores). "x_goal" is each time as a multiple of its goal; run under
// `taskset -c 2,3` to hold the catch-up to two cores.

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "game/diorama/landscape_build.hpp"
#include "game/diorama/landscape_pipeline.hpp"
#include "game/garden/garden.hpp"
#include "game/garden/garden_store.hpp"
#include "reference_sweep.hpp"
#include "sim/core/random_stream.hpp"
#include "sim/tick/diorama_tick.hpp"

namespace {

using namespace verdantia;

// A grown garden: the rock of seed 1, three springs, the three species sown and a few
// hundred ticks of growth.
struct GrownGarden {
    std::shared_ptr<const sim::VoxelData> grid;
    std::shared_ptr<sim::SurfaceGraph> graph;
};

const GrownGarden& grown() {
    static const GrownGarden g = [] {
        sim::RandomStream random(1, sim::RandomStreamId::Landscape);  // the rock of --seed 1
        auto grid = std::make_shared<sim::VoxelData>(64, 64, 64);
        grid->generate_composite_shape(random, game::LandscapePipeline::LANDSCAPE_RADIUS);
        game::LandscapeBuild built = game::build_landscape(*grid, 0.25f, false, false);
        sim::SurfaceGraph& graph = *built.graph;
        const int n = graph.get_safe_node_count();
        std::vector<int> by_height(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) by_height[static_cast<size_t>(i)] = i;
        std::sort(by_height.begin(), by_height.end(),
                  [&](int a, int b) { return graph.positions[a].y > graph.positions[b].y; });
        for (int k = 0; k < 3; ++k) graph.is_spring[by_height[static_cast<size_t>(k) * 11]] = 1;
        for (int k = 0; k < 3; ++k)
            for (const int32_t i : graph.find_nodes_in_radius(graph.positions[by_height[n / 4 + k * n / 5]], 1.5f)) {
                graph.moss[i] = 80.0f;
                graph.moss_type[i] = 100 + 50 * k;
            }
        sim::DioramaTick tick;
        sim::TickInputs inputs;
        inputs.grid = grid;
        for (int t = 0; t < 400; ++t) {
            sim::TickResult r = tick.run(graph, n, inputs, sim::take_tick_state(graph, n));
            sim::write_back_tick_state(graph, std::move(r.state));
        }
        return GrownGarden{grid, built.graph};
    }();
    return g;
}

std::filesystem::path bench_folder() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("verdantia_bench_garden_" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

game::GardenSnapshot snapshot() {
    game::SimulationShared shared;
    shared.surface_graph = grown().graph;
    shared.inputs.grid = grown().grid;
    return *game::snapshot_shared_state(shared);
}

template <typename Work>
void timed(benchmark::State& state, double goal_seconds, Work&& work) {
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double per_iteration = seconds / static_cast<double>(state.iterations());
    bench::report_sweep_ratio(state, per_iteration);
    state.counters["x_goal"] = per_iteration / goal_seconds;
}

void BM_GardenSnapshotOnMain(benchmark::State& state) {
    game::SimulationShared shared;
    shared.surface_graph = grown().graph;
    shared.inputs.grid = grown().grid;
    state.counters["nodes"] = static_cast<double>(grown().graph->get_node_count());
    timed(state, 0.002, [&] { benchmark::DoNotOptimize(game::snapshot_shared_state(shared)); });
}

void BM_GardenWriteOnWorker(benchmark::State& state) {
    const game::GardenSnapshot g = snapshot();
    const game::GardenStore store(bench_folder());
    int64_t bytes = 0;
    timed(state, 0.1, [&] {
        const std::vector<uint8_t> file = game::encode_garden(g);
        std::string why;
        if (!store.write(file, why)) state.SkipWithError(why.c_str());
        bytes = static_cast<int64_t>(file.size());
    });
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_GardenLoad(benchmark::State& state) {
    const game::GardenStore store(bench_folder());
    std::string why;
    if (!store.write(game::encode_garden(snapshot()), why)) state.SkipWithError(why.c_str());
    timed(state, 0.5, [&] {
        game::GardenSnapshot g;
        game::LandscapeBuild built;
        if (store.read(g, why) != game::GardenStore::Read::Loaded || !game::build_resumed_rock(g, false, built, why))
            state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(built.graph.get());
    });
}

// The catch-up as the simulation thread runs it: coarse ticks of the plan's step, each copying the state
// and writing it back, the moss's instances built every 16th, on two threads.
void catch_up(benchmark::State& state, double seconds, double goal_seconds) {
    tbb::global_control two(tbb::global_control::max_allowed_parallelism, 2);
    const game::CatchUpPlan plan = game::catch_up_plan(seconds);
    state.counters["ticks"] = static_cast<double>((plan.ticks + plan.step - 1) / plan.step);
    state.counters["step"] = static_cast<double>(plan.step);
    timed(state, goal_seconds, [&] {
        sim::SurfaceGraph graph = *grown().graph;
        sim::DioramaTick tick;
        sim::TickInputs inputs;
        inputs.grid = grown().grid;
        const int n = graph.get_safe_node_count();
        for (int64_t done = 0; done < plan.ticks; done += plan.step) {
            inputs.growth_step = std::min(plan.step, plan.ticks - done);
            inputs.show_moss = done + plan.step >= plan.ticks ||
                               inputs.tick_index % game::SimulationLoop::CATCH_UP_SHOW_EVERY == 0;
            sim::TickResult r = tick.run(graph, n, inputs, sim::take_tick_state(graph, n));
            sim::write_back_tick_state(graph, std::move(r.state));
            ++inputs.tick_index;
        }
        benchmark::DoNotOptimize(graph.moss.data());
    });
}

void BM_GardenCatchUpHour(benchmark::State& state) {
    // An hour is 20,000 ticks; its share of the 12 hours' 20 s by the ticks it runs.
    catch_up(state, 3600.0, 20.0 * 10000.0 / 15000.0);
}

void BM_GardenCatchUpTwelveHours(benchmark::State& state) {
    catch_up(state, 12.0 * 3600.0, 20.0);
}

}  // namespace

BENCHMARK(BM_GardenSnapshotOnMain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GardenWriteOnWorker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GardenLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GardenCatchUpHour)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GardenCatchUpTwelveHours)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
