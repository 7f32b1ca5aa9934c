// The moss on the default rock's full mesh, with moss grown over most of it: one ecology tick on one
// core and on all cores (budget 3 ms on one core; the average includes the sunlight refresh of every
// third tick), the sunlight refresh tick alone, and the instance-buffer rebuild (budget 2 ms for 10,000
// instances), and the frame with all the moss drawn at each fidelity level against the same frame with
// the moss hidden, at the default camera distance and close up (budget: moss adds at most 50 % to a MID
// frame). The frames draw the diorama's own nodes, so the moss's level of detail by camera distance is
// what they measure; near_drawn, mid_drawn and far_drawn count the tufts on the full meshes, on the LOW meshes and
// on the stand-ins.
// Set VERDANTIA_SAVE_BENCH_IMAGES to a folder to keep one frame of each. The rock's moisture and air humidity are a
// fixed field of height and facing, standing in for the water tick's results so that all three species find their
// spots.

#include <benchmark/benchmark.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <string>

#include "engine/image/image.hpp"
#include "engine/render/gl_window.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_target.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/scene.hpp"
#include "game/diorama/diorama_nodes.hpp"
#include "game/moss/moss_mesh_factory.hpp"
#include "reference_sweep.hpp"
#include "sim/core/random_stream.hpp"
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
    sim::TriangleMesh mesh;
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
        sim::RandomStream landscape_random(ROCK_SEED, sim::RandomStreamId::Landscape);
        sc.grid = std::make_unique<sim::VoxelData>(64, 64, 64);
        sc.grid->generate_composite_shape(landscape_random, 64 * 0.35f);
        sc.mesh = sim::SmoothMesher::generate_mesh(*sc.grid, 0.25f);
        sc.graph.init_from_mesh(sc.mesh);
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

// ---- Frames ------------------------------------------------------------------------------------------

constexpr int FRAME_W = 1280, FRAME_H = 720;
constexpr double FRAME_BUDGET_SHARE = 0.5;  // moss may add half of a MID frame

enum class MossPart { Near, Mid, Far };

struct FrameRig {
    std::unique_ptr<engine::GlWindow> window;
    std::unique_ptr<engine::Renderer> renderer;
    engine::Scene scene;
    // The diorama's own render nodes, moss level of detail included.
    game::DioramaNodes nodes;
    std::vector<float> full[3];  // each species' whole instance set
    glm::mat4 rock_offset{1.0f};
    bool ok = false;

    // The fidelity switch's moss part (meshes of the level's quality, shadows unless LOW, fuzz at HIGH)
    // and the camera at `distance` from the default target; the moss nodes receive their whole sets
    // again and sort them for this camera, as after a tick.
    void set_view(int level, float distance) {
        nodes.apply_fidelity(level == 0);
        nodes.set_moss_quality(static_cast<game::MeshQuality>(level));
        nodes.materials.set_enable_fuzz(level == 2);
        engine::InstancedMesh* moss[3] = {nodes.moss_mm_pincushion.get(), nodes.moss_mm_sheet.get(),
                                          nodes.moss_mm_sphagnum.get()};
        for (int k = 0; k < 3; ++k) {
            std::vector<float> copy = full[k];
            game::DioramaNodes::update_instances(*moss[k], static_cast<int>(copy.size() / 16), std::move(copy));
            moss[k]->visible = true;
        }
        // The orbit camera's default view: from (0, 4.8, 0) at elevation 0.4, azimuth 0.65, 15 units away.
        const glm::vec3 target(0.0f, 4.8f, 0.0f);
        const glm::vec3 eye = target + distance * glm::vec3(std::cos(0.4f) * std::sin(0.65f), std::sin(0.4f),
                                                            std::cos(0.4f) * std::cos(0.65f));
        scene.camera.look_at(eye, target);
        nodes.update_moss_detail(glm::vec3(glm::inverse(rock_offset) * glm::vec4(eye, 1.0f)));
    }
    [[nodiscard]] std::vector<engine::InstancedMesh*> moss_nodes(MossPart part) const {
        switch (part) {
            case MossPart::Near:
                return {nodes.moss_mm_pincushion.get(), nodes.moss_mm_sheet.get(), nodes.moss_mm_sphagnum.get()};
            case MossPart::Mid:
                return {nodes.moss_mid_pincushion.get(), nodes.moss_mid_sheet.get(),
                        nodes.moss_mid_sphagnum.get(),   nodes.moss_caster_pincushion.get(),
                        nodes.moss_caster_sheet.get(),   nodes.moss_caster_sphagnum.get()};
            case MossPart::Far:
                break;
        }
        return {nodes.moss_far_pincushion.get(), nodes.moss_far_sheet.get(), nodes.moss_far_sphagnum.get()};
    }
    void show_moss(bool shown) {
        for (const MossPart part : {MossPart::Near, MossPart::Mid, MossPart::Far})
            for (engine::InstancedMesh* n : moss_nodes(part)) n->visible = shown;
    }
    [[nodiscard]] int drawn(MossPart part) const {
        int total = 0;
        for (const engine::InstancedMesh* n : moss_nodes(part))
            if (n->material_override != nodes.moss_caster_material) total += n->instance_count();  // drawn on screen
        return total;
    }
    double frame_seconds() {
        const auto t0 = std::chrono::steady_clock::now();
        renderer->render(scene, scene.camera, engine::RenderTarget::offscreen({FRAME_W, FRAME_H}));
        benchmark::DoNotOptimize(renderer->read_frame());  // waits for the frame to finish
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

FrameRig& rig() {
    static FrameRig r = [] {
        FrameRig f;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        engine::GlWindowSettings ws;
        ws.width = 64;
        ws.height = 64;
        ws.headless = true;
        f.window = engine::GlWindow::create(ws);
        if (!f.window) return f;
        f.renderer = engine::Renderer::create({});
        if (!f.renderer) return f;

        const Scene& s = scene();
        f.rock_offset = glm::translate(glm::mat4(1.0f), glm::vec3(-8.0f, 0.0f, -8.0f));
        auto root = std::make_shared<engine::Placement>();
        root->transform = f.rock_offset;
        f.nodes.create(root);
        f.nodes.mesh_instance->mesh = std::make_shared<engine::Mesh>();
        if (!f.nodes.mesh_instance->mesh->set_data(
                {s.mesh.positions, s.mesh.normals, s.mesh.colors, {}, s.mesh.indices}))
            return f;
        f.nodes.add_to_scene(f.scene);

        sim::SurfaceGraph g = s.graph;
        g.moss = s.grown.moss;
        g.moss_type = s.grown.moss_type;
        g.moisture = s.moisture;
        sim::MossInstanceBuffers b = sim::rebuild_buffers(g, false);
        f.full[0] = std::move(b.buf_100);
        f.full[1] = std::move(b.buf_150);
        f.full[2] = std::move(b.buf_200);

        auto sun = std::make_shared<engine::DirectionalLight>();
        sun->set_rotation_euler(-0.8f, 0.6f);
        sun->shadow_enabled = true;
        sun->shadow_max_distance = 15.0f;
        sun->shadow_blur = 4.5f;
        f.scene.add(sun);
        f.scene.environment = std::make_shared<engine::Environment>();
        f.scene.camera.set_perspective(70.0f, static_cast<float>(FRAME_W) / FRAME_H, 0.1f, 400.0f);
        f.nodes.moss_detail.pixels_per_unit = FRAME_H * 0.5f * f.scene.camera.projection[1][1];
        f.ok = true;
        return f;
    }();
    return r;
}

void save_frame(FrameRig& f, const std::string& name) {
    const char* dir = std::getenv("VERDANTIA_SAVE_BENCH_IMAGES");
    if (!dir || !*dir) return;
    f.renderer->render(f.scene, f.scene.camera, engine::RenderTarget::offscreen({FRAME_W, FRAME_H}));
    std::filesystem::create_directories(dir);
    if (!engine::save_png(std::filesystem::path(dir) / (name + ".png"), f.renderer->read_frame()))
        std::fprintf(stderr, "could not save %s\n", name.c_str());
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Each iteration draws the frame with the moss hidden and then shown (the six moss nodes switched off and
// on, nothing re-sorted or re-uploaded), so both see the same load on a shared machine; the ratio is of
// the two medians. The iteration's time is the frame with moss.
void BM_FrameMoss(benchmark::State& state) {
    FrameRig& f = rig();
    if (!f.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const int level = static_cast<int>(state.range(0));
    const float distance = static_cast<float>(state.range(1));
    f.set_view(level, distance);
    f.frame_seconds();  // uploads
    std::vector<double> hidden, shown;
    for (auto _ : state) {
        f.show_moss(false);
        hidden.push_back(f.frame_seconds());
        f.show_moss(true);
        const double seconds = f.frame_seconds();
        shown.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    const double ratio = median(shown) / median(hidden);
    state.counters["fidelity"] = level;
    state.counters["distance"] = distance;
    state.counters["x_hidden"] = ratio;
    state.counters["x_budget"] = (ratio - 1.0) / FRAME_BUDGET_SHARE;
    state.counters["instances"] = f.nodes.moss_instance_count();
    state.counters["near_drawn"] = f.drawn(MossPart::Near);
    state.counters["mid_drawn"] = f.drawn(MossPart::Mid);
    state.counters["far_drawn"] = f.drawn(MossPart::Far);
    bench::report_sweep_ratio(state, median(shown));
    save_frame(f, std::string("moss_frame_fidelity_") + std::to_string(level) + "_distance_" +
                      std::to_string(static_cast<int>(distance)));
    f.show_moss(false);
    save_frame(f, std::string("moss_frame_fidelity_") + std::to_string(level) + "_distance_" +
                      std::to_string(static_cast<int>(distance)) + "_hidden");
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_MossTick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MossTickAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MossTickSunRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MossBufferRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MossBufferRebuildAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
// Arguments: fidelity level, camera distance (15 the default view, 4 close up). x_hidden: the median frame
// with moss against the median frame without it.
BENCHMARK(BM_FrameMoss)
    ->Args({0, 15})
    ->Args({1, 15})
    ->Args({2, 15})
    ->Args({0, 4})
    ->Args({1, 4})
    ->Args({2, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);
BENCHMARK_MAIN();
