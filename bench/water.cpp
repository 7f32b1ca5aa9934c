// The water tick on the default rock of a fixed seed with 8 springs after 200 warm-up ticks, and on a
// synthetic height field of 16,384 nodes (the water texture's capacity): the whole tick and each stage
// alone, single-threaded. Budget: a whole tick within 4 ms on one core (a tick at speed 5 is due every
// 36 ms, and 50 fast-forward ticks must finish well within a second). Counters: "ns_per_node", "x_sweep"
// (the reference sweep) and "x_height_sort" (a plain sort of the node heights, the floor that any
// downhill routing pays).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/geometric.hpp>
#include <memory>
#include <numeric>

#include "reference_sweep.hpp"
#include "sim/core/random_stream.hpp"
#include "sim/terrain/smooth_mesher.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/terrain/voxel_data.hpp"
#include "sim/water/water_moisture_field.hpp"
#include "sim/water/water_system.hpp"

namespace {

using namespace verdantia;

// Times the water simulation as a whole and stage by stage on two landscapes, a generated rock and
// a synthetic field of hills. Each landscape is built once, on first use, and warmed up by
// Scene::prepare, which also works out the intermediate results that the single stages take as
// input. The benchmarks then read that scene as const, so they can run in any order without
// disturbing each other. All of them go through timed(), which measures the body and reports the
// shared counters, and the benchmark argument picks the landscape.
constexpr uint64_t ROCK_SEED = 20261230;
constexpr int SPRINGS = 8;
constexpr int WARM_UP_TICKS = 200;

// One landscape with its inputs, its water state and its last tick. The builder must fill `graph`
// and `inputs` before calling prepare(), which derives the rest.
struct Scene {
    std::shared_ptr<sim::VoxelData> grid;
    sim::SurfaceGraph graph;
    sim::WaterGraphView view;
    std::vector<int32_t> is_spring;
    std::vector<float> sunlight, moss;
    sim::WaterSystem water;
    sim::WaterInputs inputs;
    sim::WaterTickResult last;

    // The stages' inputs as the next tick would see them.
    float lowest = 999.0f;
    std::vector<sim::Basin> basins;
    sim::BasinIndexMap members, submerged;
    sim::FlowResult flow;
    sim::PoolResult pools;

    // Feeds the moisture of the last tick into the next one. On the first warm-up tick `last` is
    // still default-constructed.
    [[nodiscard]] sim::WaterNodeState state() const { return {is_spring, sunlight, moss, last.moisture}; }

    // Springs on the highest upward-facing nodes, at least 1.5 apart; then the warm-up.
    void prepare() {
        // Taken only now, since the graph has to be complete before it is viewed.
        view = sim::WaterGraphView::of(graph);
        const int n = view.count;
        std::vector<int> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return view.positions[a].y > view.positions[b].y; });
        is_spring.assign(n, 0);
        std::vector<int> chosen;
        for (const int i : order) {
            // A rock with too few suitable nodes simply ends up with fewer springs.
            if (static_cast<int>(chosen.size()) == SPRINGS) break;
            // For a unit normal, y below 0.5 means a face tilted more than 60 degrees from level,
            // so walls and overhangs get no spring.
            if (view.normals[i].y < 0.5f) continue;
            // Greedy choice from the top down: a node is taken only if it keeps its distance from
            // every spring chosen so far. With none chosen, all_of is true, so the highest
            // suitable node always gets in.
            if (std::all_of(chosen.begin(), chosen.end(),
                            [&](int s) { return glm::distance(view.positions[s], view.positions[i]) > 1.5f; }))
                chosen.push_back(i);
        }
        for (const int i : chosen) is_spring[i] = 1;
        sunlight.assign(n, 0.5f);
        moss.assign(n, 0.0f);
        // Each tick replaces `last`, whose moisture the next call to state() passes on, while
        // `water` carries its lake levels from tick to tick.
        for (int t = 0; t < WARM_UP_TICKS; ++t) last = water.tick(view, state(), inputs);

        for (int i = 0; i < n; ++i) lowest = std::min(lowest, view.positions[i].y);
        // The order matters from here: both maps are made from the basins, and the flow solver
        // needs both maps.
        basins = sim::WaterBasinSolver::detect_basins(view, lowest, water.lake_smooth_levels);
        sim::WaterBasinSolver::membership_map(basins, n, members);
        sim::WaterBasinSolver::submerged_map(basins, view, submerged);
        flow = sim::WaterFlowTopology::solve_flow_network(view, is_spring, {}, lowest, inputs.floor_level_local_y,
                                                          submerged, members);
        // apply_pools gets writable flow arrays, so it works on a copy and `flow` stays as the
        // solver returned it.
        sim::FlowResult copy = flow;
        pools = sim::PoolResult(n);
        sim::WaterBasinSolver::apply_pools(basins, view, pools.arrays(), copy.arrays());
    }
};

const Scene& rock() {
    // Built on the first call and kept for the whole process. It is never deleted, so every
    // benchmark can hold a reference to it.
    static Scene* s = [] {
        auto* scene = new Scene;
        sim::RandomStream landscape_random(ROCK_SEED, sim::RandomStreamId::Landscape);
        scene->grid = std::make_shared<sim::VoxelData>(64, 64, 64);
        // The size argument comes to 22.4 for this grid of 64 voxels a side.
        scene->grid->generate_composite_shape(landscape_random, 64 * 0.35f);
        // At 0.25 units a voxel, the 64 voxels span 16 units.
        scene->graph.init_from_mesh(sim::SmoothMesher::generate_mesh(*scene->grid, 0.25f));
        // Set before prepare(), because the warm-up ticks already read these inputs.
        scene->inputs.voxel_data = scene->grid;
        scene->prepare();
        return scene;
    }();
    return *s;
}

// A 128 × 128 height field of rolling hills inside the grid's 16-unit cube, two triangles a cell.
const Scene& synthetic() {
    static Scene* s = [] {
        auto* scene = new Scene;
        constexpr int N = 128;
        // 127 steps cover 15 units, so with the 0.4 offset below the nodes run from 0.4 to 15.4 on
        // both axes.
        constexpr float STEP = 15.0f / (N - 1);
        sim::TriangleMesh mesh;
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j) {
                const float x = 0.4f + i * STEP, z = 0.4f + j * STEP;
                // The waves add at most 1.6 + 0.5, so heights stay between 3.9 and 8.1.
                const auto h = [](float u, float v) {
                    return 6.0f + 1.6f * std::sin(u * 0.9f) * std::cos(v * 0.7f) + 0.5f * std::sin(u * 2.3f + v * 1.7f);
                };
                const float y = h(x, z);
                // The normal of a height field is (-dh/dx, 1, -dh/dz), normalised. Both slopes are
                // central differences over 0.02, taken from the formula itself and not from
                // neighbouring nodes, so the edges need no special case.
                const glm::vec3 n = glm::normalize(glm::vec3(-(h(x + 0.01f, z) - h(x - 0.01f, z)) / 0.02f, 1.0f,
                                                             -(h(x, z + 0.01f) - h(x, z - 0.01f)) / 0.02f));
                mesh.positions.emplace_back(x, y, z);
                mesh.normals.push_back(n);
                mesh.colors.emplace_back(0, 0, 0, 1);
            }
        for (uint32_t i = 0; i + 1 < N; ++i)
            for (uint32_t j = 0; j + 1 < N; ++j) {
                // Nodes are stored row by row, with j along z: for i = 1, j = 2 the corners are a
                // = 130, b = 131, c = 258, d = 259. Both triangles are wound so that their face
                // normals point up, in agreement with the node normals.
                const uint32_t a = i * N + j, b = a + 1, c = a + N, d = c + 1;
                mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
            }
        scene->graph.init_from_mesh(mesh);
        // Unlike in rock(), no shape is generated into this grid; the nodes come from the mesh
        // alone.
        scene->grid = std::make_shared<sim::VoxelData>(64, 64, 64);
        scene->inputs.voxel_data = scene->grid;
        scene->prepare();
        return scene;
    }();
    return *s;
}

// Seconds of one plain sort of the scene's node heights: the best of a few repeats.
double height_sort_seconds(const Scene& s) {
    std::vector<float> heights(s.view.count);
    double best = 1e9;
    for (int r = 0; r < 20; ++r) {
        // Refilled before the clock starts, since sorting an already sorted array would take a
        // different time.
        for (int i = 0; i < s.view.count; ++i) heights[i] = s.view.positions[i].y;
        const auto t0 = std::chrono::steady_clock::now();
        std::sort(heights.begin(), heights.end());
        benchmark::DoNotOptimize(heights.data());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Sums the time of the body over all iterations and turns it into a mean. The height sort used for
// comparison is measured here after the loop, on the same scene, so it adds nothing to the loop's
// own time.
template <class Body>
void timed(benchmark::State& state, const Scene& s, Body&& body) {
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double per = seconds / static_cast<double>(state.iterations());
    state.counters["nodes"] = s.view.count;
    // For example, 1 ms on 16,384 nodes gives about 61 ns per node.
    state.counters["ns_per_node"] = per * 1e9 / s.view.count;
    state.counters["x_height_sort"] = per / height_sort_seconds(s);
    // Lips and lakes describe the scene after its warm-up, not what the timed body produced.
    state.counters["lips"] = s.last.render.waterfall_count;
    state.counters["lakes"] = s.last.lakes.lake_count;
    bench::report_sweep_ratio(state, per);
}

const Scene& scene_of(const benchmark::State& state) {
    return state.range(0) == 0 ? rock() : synthetic();
}

// The refill has to sit inside the body here, and the mean is set against a best-of-20 sort
// without it, so "x_height_sort" tends to come out somewhat above 1.
void BM_HeightSort(benchmark::State& state) {
    const Scene& s = scene_of(state);
    std::vector<float> heights(s.view.count);
    timed(state, s, [&] {
        for (int i = 0; i < s.view.count; ++i) heights[i] = s.view.positions[i].y;
        std::sort(heights.begin(), heights.end());
        benchmark::DoNotOptimize(heights.data());
    });
}

void BM_WaterTick(benchmark::State& state) {
    const Scene& s = scene_of(state);
    // A copy, so that each iteration starts from the same lake memory.
    sim::WaterSystem water = s.water;
    timed(state, s, [&] {
        // The tick updates the lake levels in this copy. Putting them back costs a little time
        // inside the measurement, but without it later iterations would start from other levels
        // than the first.
        water.lake_smooth_levels = s.water.lake_smooth_levels;
        benchmark::DoNotOptimize(water.tick(s.view, s.state(), s.inputs));
    });
}

// Starts from the lake levels left by the warm-up, with the same arguments as in prepare().
void BM_DetectBasins(benchmark::State& state) {
    const Scene& s = scene_of(state);
    timed(state, s, [&] {
        benchmark::DoNotOptimize(sim::WaterBasinSolver::detect_basins(s.view, s.lowest, s.water.lake_smooth_levels));
    });
}

void BM_FlowNetwork(benchmark::State& state) {
    const Scene& s = scene_of(state);
    timed(state, s, [&] {
        benchmark::DoNotOptimize(sim::WaterFlowTopology::solve_flow_network(
            s.view, s.is_spring, {}, s.lowest, s.inputs.floor_level_local_y, s.submerged, s.members));
    });
}

// Rebuilds the solver's inputs from the stored stages: flow from the solver, pools from
// apply_pools, and the last tick's moisture as the previous state.
void BM_MoistureFields(benchmark::State& state) {
    const Scene& s = scene_of(state);
    sim::MoistureInputs in;
    in.flow_rate = s.flow.flow_rate;
    in.is_pool = s.pools.is_pool;
    in.is_waterfall_lip = s.flow.is_waterfall_lip;
    in.waterfall_target_pos = s.flow.waterfall_target_pos;
    in.moss = s.moss;
    in.sunlight = s.sunlight;
    in.prev_moisture = s.last.moisture;
    in.voxel_data = s.grid.get();
    in.basins = s.basins;
    // One solver for the whole run, as the water system keeps it from tick to tick.
    sim::WaterMoistureField field;
    // Allocated once outside the loop, so the timing covers the solve and not these buffers.
    std::vector<float> moisture(s.view.count), air(s.view.count);
    timed(state, s, [&] {
        field.solve(s.view, in, moisture, air);
        benchmark::DoNotOptimize(moisture.data());
    });
}

// Uses the scale of 0.25 that the rock's mesh was made with, so that lakes and nodes share one
// coordinate system.
void BM_LakeMesh(benchmark::State& state) {
    const Scene& s = scene_of(state);
    timed(state, s,
          [&] { benchmark::DoNotOptimize(sim::WaterBasinSolver::build_lake_mesh(s.basins, s.grid.get(), 0.25f)); });
}

// Packs the finished arrays of the last warm-up tick again, so no simulation is timed here.
void BM_RenderData(benchmark::State& state) {
    const Scene& s = scene_of(state);
    const sim::WaterTickResult& r = s.last;
    timed(state, s, [&] {
        benchmark::DoNotOptimize(sim::WaterRenderData::build(s.view.count, s.view.positions, r.is_waterfall_lip,
                                                             r.flow_rate, r.waterfall_target_pos, r.moisture,
                                                             r.pool_depth, r.air_humidity));
    });
}

void BM_DebugVectors(benchmark::State& state) {
    const Scene& s = scene_of(state);
    const sim::WaterTickResult& r = s.last;
    timed(state, s, [&] {
        benchmark::DoNotOptimize(sim::WaterDebugVectors::build(s.view.count, s.view.positions, r.flow_rate,
                                                               r.flow_vectors, r.is_waterfall_lip, r.is_pool,
                                                               r.moisture, s.is_spring, r.waterfall_target_pos));
    });
}

// Argument 0: the carved rock; 1: the synthetic height field of 16,384 nodes.
void scenes(benchmark::internal::Benchmark* b) {
    // Registers both landscapes for a benchmark. Real time makes the library judge a run by the
    // wall clock, the same kind of time that timed() takes itself.
    b->ArgName("synthetic")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_HeightSort)->Apply(scenes);
BENCHMARK(BM_WaterTick)->Apply(scenes);
BENCHMARK(BM_DetectBasins)->Apply(scenes);
BENCHMARK(BM_FlowNetwork)->Apply(scenes);
BENCHMARK(BM_MoistureFields)->Apply(scenes);
BENCHMARK(BM_LakeMesh)->Apply(scenes);
BENCHMARK(BM_RenderData)->Apply(scenes);
BENCHMARK(BM_DebugVectors)->Apply(scenes);
BENCHMARK_MAIN();
