// The surface graph on the default rock's full mesh: building it (budget 4 ms on one core for about 25k
// triangles), carrying state over from a graph of a slightly different mesh (as after a re-mesh), and
// the tools' closest-node query.

#include "sim/terrain/surface_graph.hpp"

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

struct Scene {
    sim::TriangleMesh mesh;
    sim::TriangleMesh edited;  // the same rock meshed in fast mode, as after a tool edit
};

const Scene& scene() {
    static const Scene s = [] {
        sim::RandomStream landscape_random(ROCK_SEED, sim::RandomStreamId::Landscape);
        sim::VoxelData grid(64, 64, 64);
        grid.generate_composite_shape(landscape_random, 64 * 0.35f);
        return Scene{sim::SmoothMesher::generate_mesh(grid, 0.25f),
                     sim::SmoothMesher::generate_mesh(grid, 0.25f, true)};
    }();
    return s;
}

template <class Body>
void timed(benchmark::State& state, int threads, Body&& body) {
    tbb::task_arena arena(threads);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        arena.execute(body);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["threads"] = threads;
    bench::report_sweep_ratio(state, seconds / static_cast<double>(state.iterations()));
}

void init_from_mesh(benchmark::State& state, int threads) {
    const sim::TriangleMesh& mesh = scene().mesh;
    timed(state, threads, [&] {
        sim::SurfaceGraph graph;
        graph.init_from_mesh(mesh);
        benchmark::DoNotOptimize(graph);
    });
    state.counters["triangles"] = static_cast<double>(mesh.triangle_count());
}

void BM_InitFromMesh(benchmark::State& state) {
    init_from_mesh(state, 1);
}
void BM_InitFromMeshAllCores(benchmark::State& state) {
    init_from_mesh(state, tbb::info::default_concurrency());
}

void transfer(benchmark::State& state, int threads) {
    sim::SurfaceGraph old_graph, graph;
    old_graph.init_from_mesh(scene().mesh);
    graph.init_from_mesh(scene().edited);
    for (int i = 0; i < old_graph.get_node_count(); ++i) old_graph.moss[i] = static_cast<float>(i % 255);
    timed(state, threads, [&] { graph.transfer_from_old_graph(&old_graph); });
    state.counters["nodes"] = graph.get_node_count();
}

void BM_TransferFromOldGraph(benchmark::State& state) {
    transfer(state, 1);
}
void BM_TransferFromOldGraphAllCores(benchmark::State& state) {
    transfer(state, tbb::info::default_concurrency());
}

// 1000 queries an iteration.
void BM_FindClosestNode(benchmark::State& state) {
    sim::SurfaceGraph graph;
    graph.init_from_mesh(scene().mesh);
    timed(state, 1, [&] {
        for (size_t k = 0; k < 1000; ++k) {
            // Points on the surface, nudged off it, as a tool ray's hit points are.
            const glm::vec3 p = graph.positions[(k * 97) % graph.positions.size()] + glm::vec3(0.05f);
            benchmark::DoNotOptimize(graph.find_closest_node(p, 1.5f));
        }
    });
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_InitFromMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InitFromMeshAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransferFromOldGraph)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransferFromOldGraphAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindClosestNode)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
