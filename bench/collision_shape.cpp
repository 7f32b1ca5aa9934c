// The rock's triangle collision shape (a Bullet bounding-volume tree over the mesh) and a ray cast
// against it, on the default rock.

#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/physics/physics_world.hpp"
#include "reference_sweep.hpp"
#include "sim/core/random_stream.hpp"
#include "sim/terrain/smooth_mesher.hpp"

namespace {

using namespace verdantia;

// Times building a collision shape from a mesh and casting rays against that shape. Both
// benchmarks share one static mesh, built on the first call and fetched before the timing loops,
// so carving and meshing stay out of the results. The build passes its own mean seconds to the
// sweep ratio, while the ray cast relies on the library's timing.
const sim::TriangleMesh& default_rock() {
    static const sim::TriangleMesh mesh = [] {
        sim::RandomStream landscape_random(20261230, sim::RandomStreamId::Landscape);
        sim::VoxelData grid(64, 64, 64);
        grid.generate_composite_shape(landscape_random, 64 * 0.35f);
        return sim::SmoothMesher::generate_mesh(grid, 0.25f);
    }();
    return mesh;
}

void BM_CollisionShape(benchmark::State& state) {
    const sim::TriangleMesh& mesh = default_rock();
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto shape = engine::CollisionShape::make_triangle_mesh(mesh.positions, mesh.indices);
        benchmark::DoNotOptimize(shape);
        // The clock is read while the shape is still in scope, so this sum leaves out its
        // destruction, which the library's own time includes.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["triangles"] = static_cast<double>(mesh.triangle_count());
    bench::report_sweep_ratio(state, seconds / static_cast<double>(state.iterations()));
}

void BM_RayCastAgainstRock(benchmark::State& state) {
    const sim::TriangleMesh& mesh = default_rock();
    engine::PhysicsWorld world;
    auto body = world.create_static_body();
    body->set_shape(engine::CollisionShape::make_triangle_mesh(mesh.positions, mesh.indices));
    int hits = 0;
    float x = 2.0f;
    for (auto _ : state) {
        // The first ray is at x = 2.37; steps of 0.37 reach about 14.21, then x restarts at 2.0,
        // so successive casts differ.
        x = x > 14.0f ? 2.0f : x + 0.37f;
        hits += world.ray_cast({x, 30.0f, 8.0f}, {x, -5.0f, 8.0f}).hit;
    }
    benchmark::DoNotOptimize(hits);
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_CollisionShape)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayCastAgainstRock)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
