// The whole simulation tick as the simulation thread runs it: the copies taken at its start, the water
// tick, the moss tick and the write-back of the results, on the default rock of a fixed seed and on
// synthetic height fields of about 2,000, 8,000 and 16,384 nodes (16,384 is the water texture's
// capacity), each with 8 springs, after 300 warm-up ticks with every damp surface seeded at tick 100. One
// core and all cores. Every iteration starts from the same warmed-up state and lake memory; the moss's
// tick counter runs on, so the average includes the sunlight refresh of every third tick.
// The water tick and the moss tick alone, each into its part of the same state, on one core, as ns a node.
// Counters: "ns_per_node", "x_sweep" (the reference sweep), the scene's nodes, lakes, falls and mossy nodes.

#include <benchmark/benchmark.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/geometric.hpp>
#include <map>
#include <memory>
#include <numeric>

#include "game/diorama/landscape_build.hpp"
#include "reference_sweep.hpp"
#include "sim/core/random_stream.hpp"
#include "sim/moss/moss_seeding.hpp"
#include "sim/tick/diorama_tick.hpp"

namespace {

using namespace verdantia;

constexpr uint64_t ROCK_SEED = 20261230;
constexpr float SCALE = 0.25f;
constexpr int SPRINGS = 8;
constexpr int WARM_UP_TICKS = 300;
constexpr int SEED_MOSS_AT_TICK = 100;

struct Scene {
    std::shared_ptr<sim::VoxelData> grid;
    std::shared_ptr<sim::SurfaceGraph> graph;
    std::unique_ptr<sim::DioramaTick> tick;  // after the warm-up
    sim::TickInputs inputs;
    int count = 0, lakes = 0, falls = 0, mossy = 0;
};

// Springs on the highest upward-facing nodes, at least 1.5 apart.
void place_springs(sim::SurfaceGraph& g, int count) {
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return g.positions[a].y > g.positions[b].y; });
    std::vector<int> chosen;
    for (const int i : order) {
        if (static_cast<int>(chosen.size()) == SPRINGS) break;
        if (g.normals[i].y < 0.5f) continue;
        if (std::all_of(chosen.begin(), chosen.end(),
                        [&](int s) { return glm::distance(g.positions[s], g.positions[i]) > 1.5f; }))
            chosen.push_back(i);
    }
    for (const int i : chosen) g.is_spring[i] = 1;
}

void warm_up(Scene& s) {
    sim::SurfaceGraph& g = *s.graph;
    s.count = g.get_safe_node_count();
    place_springs(g, s.count);
    s.tick = std::make_unique<sim::DioramaTick>();
    s.tick->moss = sim::MossEcology(sim::RandomStream(ROCK_SEED, sim::RandomStreamId::Moss));
    s.inputs.grid = s.grid;
    s.inputs.voxel_scale = SCALE;
    s.inputs.sun_direction = glm::normalize(glm::vec3(0.4f, 0.8f, 0.3f));
    for (int t = 0; t < WARM_UP_TICKS; ++t) {
        if (t == SEED_MOSS_AT_TICK) sim::seed_all_damp_surfaces(g);
        s.inputs.tick_index = t;
        sim::TickResult result = s.tick->run(g, s.count, s.inputs, sim::take_tick_state(g, s.count));
        if (t + 1 == WARM_UP_TICKS && result.payload.water) s.falls = result.payload.water->waterfall_count;
        if (t + 1 == WARM_UP_TICKS && result.payload.lakes) s.lakes = result.payload.lakes->lake_count;
        sim::write_back_tick_state(g, std::move(result.state));
    }
    for (int i = 0; i < s.count; ++i) s.mossy += g.moss[i] > sim::MOSS_VISIBLE_MASS;
}

const Scene& rock() {
    static Scene* s = [] {
        auto* scene = new Scene;
        sim::RandomStream landscape_random(ROCK_SEED, sim::RandomStreamId::Landscape);
        scene->grid = std::make_shared<sim::VoxelData>(64, 64, 64);
        scene->grid->generate_composite_shape(landscape_random, 64 * 0.35f);
        scene->graph = game::build_landscape(*scene->grid, SCALE, false, false).graph;
        warm_up(*scene);
        return scene;
    }();
    return *s;
}

// A side × side height field of rolling hills inside the grid's 16-unit cube, two triangles a cell, over
// an empty grid.
Scene height_field(int side) {
    Scene scene;
    const float step = 15.0f / static_cast<float>(side - 1);
    sim::TriangleMesh mesh;
    const auto h = [](float u, float v) {
        return 6.0f + 1.6f * std::sin(u * 0.9f) * std::cos(v * 0.7f) + 0.5f * std::sin(u * 2.3f + v * 1.7f);
    };
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const float x = 0.4f + i * step, z = 0.4f + j * step;
            const glm::vec3 n = glm::normalize(glm::vec3(-(h(x + 0.01f, z) - h(x - 0.01f, z)) / 0.02f, 1.0f,
                                                         -(h(x, z + 0.01f) - h(x, z - 0.01f)) / 0.02f));
            mesh.positions.emplace_back(x, h(x, z), z);
            mesh.normals.push_back(n);
            mesh.colors.emplace_back(0, 0, 0, 1);
        }
    const auto w = static_cast<uint32_t>(side);
    for (uint32_t i = 0; i + 1 < w; ++i)
        for (uint32_t j = 0; j + 1 < w; ++j) {
            const uint32_t a = i * w + j, b = a + 1, c = a + w, d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
        }
    scene.graph = std::make_shared<sim::SurfaceGraph>();
    scene.graph->init_from_mesh(mesh);
    scene.grid = std::make_shared<sim::VoxelData>(64, 64, 64);
    warm_up(scene);
    return scene;
}

// Argument: 0 the default rock, else the side of a height field (45: 2,025 nodes, 90: 8,100, 128: 16,384).
const Scene& scene_of(int64_t arg) {
    if (arg == 0) return rock();
    static std::map<int64_t, Scene> fields;
    auto it = fields.find(arg);
    if (it == fields.end()) it = fields.emplace(arg, height_field(static_cast<int>(arg))).first;
    return it->second;
}

void whole_tick(benchmark::State& state, int threads) {
    const Scene& s = scene_of(state.range(0));
    tbb::task_arena arena(threads);
    // The tick's own state (lake memory, moss stream) runs on from the warm-up's; the graph it writes into
    // is a copy, so that every iteration reads the same state.
    sim::DioramaTick tick = *s.tick;
    sim::SurfaceGraph target = *s.graph;
    double seconds = 0.0, fastest = 1e9;
    for (auto _ : state) {
        tick.water.lake_smooth_levels = s.tick->water.lake_smooth_levels;
        const auto t0 = std::chrono::steady_clock::now();
        arena.execute([&] {
            sim::TickResult result = tick.run(*s.graph, s.count, s.inputs, sim::take_tick_state(*s.graph, s.count));
            sim::write_back_tick_state(target, std::move(result.state));
            benchmark::DoNotOptimize(result.payload);
        });
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        seconds += took;
        fastest = std::min(fastest, took);
    }
    const double per = seconds / static_cast<double>(state.iterations());
    state.counters["threads"] = threads;
    // The fastest tick, the least disturbed by other work on a shared machine (only the ticks that refresh
    // no sunlight can be this fast).
    state.counters["fastest_us"] = fastest * 1e6;
    state.counters["nodes"] = s.count;
    state.counters["ns_per_node"] = per * 1e9 / s.count;
    state.counters["lakes"] = s.lakes;
    state.counters["falls"] = s.falls;
    state.counters["mossy"] = s.mossy;
    bench::report_sweep_ratio(state, per);
}

void BM_WholeTick(benchmark::State& state) {
    whole_tick(state, 1);
}
void BM_WholeTickAllCores(benchmark::State& state) {
    whole_tick(state, tbb::info::default_concurrency());
}

// The state a tick of `s` works on, sized as the tick sizes it, and the water's spans of it.
sim::SurfaceState tick_state(const Scene& s) {
    sim::SurfaceState st = sim::take_tick_state(*s.graph, s.count);
    sim::SurfaceState::for_each_array(st, [&s](const auto& row, auto& array) {
        if (row.has(sim::TICK_WRITES)) array.resize(static_cast<size_t>(s.count));
    });
    return st;
}
sim::WaterTickArrays water_arrays(sim::SurfaceState& st) {
    return {st.water,    st.flow_rate,        st.moisture,    st.air_humidity,        st.pool_depth,
            st.is_pool,  st.is_waterfall_lip, st.waterfall_drop_dist, st.waterfall_target_pos, st.flow_vectors};
}
sim::WaterInputs water_inputs(const Scene& s) {
    sim::WaterInputs in;
    in.voxel_data = s.inputs.grid;
    in.voxel_scale = s.inputs.voxel_scale;
    in.ambient_humidity = s.inputs.ambient_humidity;
    return in;
}

template <class Body>
void per_node(benchmark::State& state, const Scene& s, Body&& body) {
    tbb::task_arena arena(1);
    double seconds = 0.0, fastest = 1e9;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        arena.execute(body);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        seconds += took;
        fastest = std::min(fastest, took);
    }
    const double per = seconds / static_cast<double>(state.iterations());
    state.counters["nodes"] = s.count;
    state.counters["ns_per_node"] = per * 1e9 / s.count;
    state.counters["fastest_ns_per_node"] = fastest * 1e9 / s.count;
    state.counters["lakes"] = s.lakes;
    state.counters["falls"] = s.falls;
    state.counters["mossy"] = s.mossy;
    bench::report_sweep_ratio(state, per);
}

void BM_WaterTick(benchmark::State& state) {
    const Scene& s = scene_of(state.range(0));
    sim::WaterSystem water = s.tick->water;
    sim::SurfaceState st = tick_state(s);
    const std::vector<float> moisture = st.moisture;  // the last tick's, as every tick finds it
    const sim::WaterInputs in = water_inputs(s);
    const sim::WaterGraphView view = sim::WaterGraphView::of(*s.graph);
    per_node(state, s, [&] {
        water.lake_smooth_levels = s.tick->water.lake_smooth_levels;
        std::copy(moisture.begin(), moisture.end(), st.moisture.begin());
        const sim::WaterNodeState ns{st.is_spring, st.sunlight, st.moss, st.moisture};
        benchmark::DoNotOptimize(water.tick_in_place(view, ns, water_arrays(st), in));
    });
}

void BM_MossTick(benchmark::State& state) {
    const Scene& s = scene_of(state.range(0));
    sim::DioramaTick tick = *s.tick;
    sim::SurfaceState st = tick_state(s);
    const sim::WaterGraphView view = sim::WaterGraphView::of(*s.graph);
    static_cast<void>(tick.water.tick_in_place(view, {st.is_spring, st.sunlight, st.moss, st.moisture},
                                               water_arrays(st), water_inputs(s)));
    sim::MossTickInput in;
    in.count = s.count;
    in.positions = view.positions;
    in.normals = view.normals;
    in.edges = &s.graph->edges;
    in.crevice = view.crevice;
    in.water = st.water;
    in.flow_rate = st.flow_rate;
    in.moisture = st.moisture;
    in.air_humidity = st.air_humidity;
    in.is_submerged_deep = tick.water.is_submerged_deep();
    in.sun_direction = s.inputs.sun_direction;
    in.voxel_data = s.grid.get();
    const sim::SurfaceState start = st;
    per_node(state, s, [&] {
        std::copy(start.moss.begin(), start.moss.end(), st.moss.begin());
        std::copy(start.moss_type.begin(), start.moss_type.end(), st.moss_type.begin());
        benchmark::DoNotOptimize(tick.moss.tick_in_place(in, {st.moss, st.moss_type, st.sunlight}));
    });
}

void scenes(benchmark::internal::Benchmark* b) {
    b->ArgName("side")->Arg(0)->Arg(45)->Arg(90)->Arg(128)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_WholeTick)->Apply(scenes);
BENCHMARK(BM_WholeTickAllCores)->Apply(scenes);
BENCHMARK(BM_WaterTick)->Apply(scenes);
BENCHMARK(BM_MossTick)->Apply(scenes);
BENCHMARK_MAIN();
