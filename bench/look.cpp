// The look's frame costs on the game's own scene: a seeded rock on its base under the sun, drawn
// headless at 960 x 960 with cascaded sun shadows and each level's anti-aliasing (the edge filter at MID,
// 4x multisampling at HIGH, none at LOW), at the visual fidelity levels LOW, MID and HIGH, against the bare stage (the same sky, sun and base with no
// rock). Beside them, MID without the sun's shadow pass and MID with the tilt-shift blur shown, so
// that the shadow pass and the blur read as ratios to the MID frame. Each iteration waits for the GPU
// (llvmpipe here) to finish; the simulation is paused, so every frame draws the same picture and the
// sun's shadow maps, whose box and casters stay the same, are kept from frame to frame. MID with the
// sun drifting as it does at speed 1 draws them again whenever the light has turned; MID at night
// draws the stars, which cost nothing while they are hidden by day. MID with three falls and their spray
// in view draws each frame twice, with the water shown and hidden, and reports the falls' share. The
// levels in turn report LOW and HIGH against MID, and MID against MID with 4x multisampling.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/platform/platform.hpp"
#include "engine/render/gl_window.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/scene.hpp"
#include "engine/render/tilt_shift_overlay.hpp"
#include "game/scene/main_scene.hpp"
#include "headless_stage.hpp"
#include "sim/water/water_render_data.hpp"
#include "sim/core/random_stream.hpp"

namespace {

using namespace verdantia;

constexpr int SIZE = 960;

struct LookBench {
    std::unique_ptr<engine::GlWindow> window;
    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<game::MainScene> game_scene;
    engine::Scene bare;  // sky, sun and base
    std::shared_ptr<engine::TiltShiftOverlay> blur = std::make_shared<engine::TiltShiftOverlay>();

    LookBench() {
        bench::use_headless_desktop("verdantia_bench_look");
        window = bench::open_headless_window(SIZE);
        if (!window) return;
        renderer = engine::Renderer::create();
        if (!renderer) return;

        game_scene = std::make_unique<game::MainScene>();
        if (!bench::grow_first_rock(*game_scene)) {
            renderer.reset();
            return;
        }
        game_scene->diorama().set_simulation_speed(0.0);
        for (int i = 0; i < 3; ++i) {
            game_scene->frame_update(1.0 / 60.0);
            game_scene->wait_for_background_work();
        }
        const engine::Scene& full = game_scene->render_scene(SIZE, SIZE);
        bare.environment = full.environment;
        for (const auto& light : full.lights()) bare.add(light);
        for (const auto& node : full.mesh_instances())
            if (node->name == "Ground" || node->name == "GroundCut") bare.add(node);
    }

    bool frame(const engine::Scene& scene) {
        const bool ok = renderer->render(scene, scene.camera, engine::RenderTarget::offscreen({SIZE, SIZE}));
        glFinish();
        return ok;
    }
};

LookBench& bench() {
    static LookBench b;
    return b;
}

enum class Variant { Bare, Low, Mid, High, MidNoShadow, MidBlur, MidSunDrifting, MidNight };

void run(benchmark::State& state, Variant variant) {
    LookBench& b = bench();
    if (!b.renderer) {
        state.SkipWithError("no GL context, renderer or landscape");
        return;
    }
    game::DioramaController& d = b.game_scene->diorama();
    const int level = variant == Variant::Low ? 0 : variant == Variant::High ? 2 : 1;
    d.set_visual_fidelity(level);
    b.game_scene->frame_update(0.0);
    b.game_scene->wait_for_background_work();
    const engine::Scene& scene = b.game_scene->render_scene(SIZE, SIZE);
    b.bare.camera = scene.camera;
    b.game_scene->update_overlay(*b.renderer);  // the blur at HIGH only
    if (variant == Variant::MidBlur) {
        b.blur->visible = true;
        b.renderer->set_screen_effect(b.blur);
    }
    if (variant == Variant::MidNoShadow) d.sun_light()->shadow_enabled = false;
    const glm::quat sun_rotation = d.sun_light()->rotation;
    double sun_time = 0.0;
    auto drift_sun = [&] {
        // The controller's drift at speed 1, a frame of 1/60 s at a time.
        sun_time += (1.0 / 60.0) * 0.04;
        const float pitch = -1.4f + 1.2f * static_cast<float>((std::sin(sun_time) + 1.0) / 2.0);
        d.sun_light()->set_rotation_euler(pitch, static_cast<float>(sun_time * 0.8), 0.0f);
    };
    if (variant == Variant::MidNight) {
        d.day_night()->apply_phase(game::DayNightCycle::NIGHT_PROGRESS, nullptr, nullptr);
        b.game_scene->frame_update(0.0);
    }
    const engine::Scene& drawn = variant == Variant::Bare ? b.bare : scene;
    for (int i = 0; i < 3; ++i) b.frame(drawn);  // uploads and the driver's program variants
    for (auto _ : state) {
        if (variant == Variant::MidSunDrifting) drift_sun();
        if (!b.frame(drawn)) {
            state.SkipWithError("render failed");
            break;
        }
    }
    d.sun_light()->shadow_enabled = true;
    d.sun_light()->rotation = sun_rotation;
    if (variant == Variant::MidNight) d.day_night()->restore_daylight(nullptr, nullptr);
    b.renderer->set_screen_effect(nullptr);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Three falls of flow 1 over 2.4 units on the rock's side that faces the camera: the nodes that face it
// best in the upper part of the rock, at least 1.2 units apart, each with its six puffs.
sim::WaterRenderData three_falls(game::DioramaController& d, const engine::Scene& scene) {
    const auto graph = d.get_surface_graph();
    if (!graph) return {};
    const int n = graph->get_safe_node_count();
    const glm::mat4 to_rock = glm::inverse(d.nodes().mesh_instance->world_transform());
    const glm::vec3 eye(to_rock * glm::vec4(scene.camera.position, 1.0f));
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < n; ++i) {
        low = std::min(low, graph->positions[i].y);
        high = std::max(high, graph->positions[i].y);
    }
    std::vector<std::pair<float, int>> facing;
    for (int i = 0; i < n; ++i) {
        const glm::vec3 p = graph->positions[i];
        if (p.y < low + 0.55f * (high - low)) continue;
        facing.emplace_back(glm::dot(graph->normals[i], glm::normalize(eye - p)), i);
    }
    std::sort(facing.rbegin(), facing.rend());
    std::vector<int32_t> lip(n, 0);
    std::vector<float> flow(n, 0.0f), zero(n, 0.0f);
    std::vector<glm::vec3> target(n, glm::vec3(0.0f));
    std::vector<glm::vec3> chosen;
    for (const auto& [score, i] : facing) {
        const glm::vec3 p = graph->positions[i];
        if (std::any_of(chosen.begin(), chosen.end(), [&](const glm::vec3& q) { return glm::length(p - q) < 1.2f; }))
            continue;
        chosen.push_back(p);
        lip[i] = 1;
        flow[i] = 1.0f;
        target[i] = p - glm::vec3(0.0f, 2.4f, 0.0f);
        if (chosen.size() == 3) break;
    }
    return sim::WaterRenderData::build(n, graph->positions, lip, flow, target, zero, zero, zero);
}

// MID with three falls in view: each iteration draws the frame with the falls and their spray hidden, then
// shown, so both see the same load; x_falls is the falls' share of the frame with them.
void BM_LookMidThreeFalls(benchmark::State& state) {
    LookBench& b = bench();
    if (!b.renderer) {
        state.SkipWithError("no GL context, renderer or landscape");
        return;
    }
    game::DioramaController& d = b.game_scene->diorama();
    d.set_visual_fidelity(1);
    b.game_scene->frame_update(0.0);
    b.game_scene->wait_for_background_work();
    const engine::Scene& scene = b.game_scene->render_scene(SIZE, SIZE);
    sim::WaterRenderData falls = three_falls(d, scene);
    if (falls.waterfall_count != 3 || falls.splash_count != 18) {
        state.SkipWithError("no three falls on the rock");
        return;
    }
    engine::InstancedMesh& sheets = *d.nodes().waterfall_mm_instance;
    engine::InstancedMesh& puffs = *d.nodes().splash_mm_instance;
    game::DioramaNodes::update_instances(sheets, falls.waterfall_count, std::move(falls.waterfall_buffer));
    game::DioramaNodes::update_instances(puffs, falls.splash_count, std::move(falls.splash_buffer));
    const auto timed = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        b.frame(scene);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (int i = 0; i < 3; ++i) b.frame(scene);
    std::vector<double> hidden, shown;
    for (auto _ : state) {
        sheets.visible = puffs.visible = false;
        hidden.push_back(timed());
        sheets.visible = puffs.visible = true;
        const double seconds = timed();
        shown.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    const double with = median(shown), without = median(hidden);
    state.counters["x_falls"] = (with - without) / with;
    game::DioramaNodes::update_instances(sheets, 0, {});
    game::DioramaNodes::update_instances(puffs, 0, {});
}

// The three levels and MID with 4x multisampling (MID's anti-aliasing until the edge filter took its
// place) in turn, a few frames of each per iteration after two untimed ones, so that all four see the same
// load on a shared machine; the ratios are of their median frames.
void BM_LookLevelsInTurn(benchmark::State& state) {
    LookBench& b = bench();
    if (!b.renderer) {
        state.SkipWithError("no GL context, renderer or landscape");
        return;
    }
    game::DioramaController& d = b.game_scene->diorama();
    struct Level {
        int fidelity;
        bool multisampled_mid;
        std::vector<double> seconds;
    };
    Level levels[] = {{0, false, {}}, {1, false, {}}, {2, false, {}}, {1, true, {}}};
    for (auto _ : state) {
        double total = 0.0;
        for (Level& level : levels) {
            d.set_visual_fidelity(level.fidelity);
            b.game_scene->frame_update(0.0);
            b.game_scene->wait_for_background_work();
            const engine::Scene& scene = b.game_scene->render_scene(SIZE, SIZE);
            b.game_scene->update_overlay(*b.renderer);
            if (level.multisampled_mid) b.renderer->set_antialiasing(game::MainScene::HIGH_MSAA_SAMPLES, false);
            for (int i = 0; i < 2; ++i) b.frame(scene);
            for (int i = 0; i < 3; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                b.frame(scene);
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                level.seconds.push_back(seconds);
                total += seconds;
            }
        }
        state.SetIterationTime(total);
    }
    const double low = median(levels[0].seconds), mid = median(levels[1].seconds);
    const double high = median(levels[2].seconds), mid_msaa = median(levels[3].seconds);
    state.counters["low_ms"] = 1000.0 * low;
    state.counters["mid_ms"] = 1000.0 * mid;
    state.counters["high_ms"] = 1000.0 * high;
    state.counters["mid_msaa_ms"] = 1000.0 * mid_msaa;
    state.counters["x_low_mid"] = low / mid;
    state.counters["x_high_mid"] = high / mid;
    state.counters["x_mid_msaa_mid"] = mid / mid_msaa;
    d.set_visual_fidelity(1);
    b.game_scene->update_overlay(*b.renderer);
}

void BM_LookBareStage(benchmark::State& s) {
    run(s, Variant::Bare);
}
void BM_LookLow(benchmark::State& s) {
    run(s, Variant::Low);
}
void BM_LookMid(benchmark::State& s) {
    run(s, Variant::Mid);
}
void BM_LookHigh(benchmark::State& s) {
    run(s, Variant::High);
}
void BM_LookMidWithoutShadows(benchmark::State& s) {
    run(s, Variant::MidNoShadow);
}
void BM_LookMidWithBlur(benchmark::State& s) {
    run(s, Variant::MidBlur);
}
void BM_LookMidSunDrifting(benchmark::State& s) {
    run(s, Variant::MidSunDrifting);
}
void BM_LookMidNight(benchmark::State& s) {
    run(s, Variant::MidNight);
}

}  // namespace

BENCHMARK(BM_LookBareStage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LookLow)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LookMid)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LookHigh)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LookMidWithoutShadows)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LookMidWithBlur)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LookMidSunDrifting)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LookMidNight)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LookLevelsInTurn)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(10.0);
BENCHMARK(BM_LookMidThreeFalls)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);
BENCHMARK_MAIN();
