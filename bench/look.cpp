// The look's frame costs on the game's own scene: a seeded rock on its base under the sun, drawn
// headless at 960 x 960 with the renderer's defaults (4x multisampling, cascaded sun shadows), at the
// visual fidelity levels LOW, MID and HIGH, against the bare stage (the same sky, sun and base with no
// rock). Beside them, MID without the sun's shadow pass and MID with the tilt-shift blur shown, so
// that the shadow pass and the blur read as ratios to the MID frame. Each iteration waits for the GPU
// (llvmpipe here) to finish; the simulation is paused, so every frame draws the same picture and the
// sun's shadow maps, whose box and casters stay the same, are kept from frame to frame. MID with the
// sun drifting as it does at speed 1 draws them again whenever the light has turned; MID at night
// draws the stars, which cost nothing while they are hidden by day.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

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
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        const std::filesystem::path data = std::filesystem::temp_directory_path() / "verdantia_bench_look";
        std::filesystem::create_directories(data);
        engine::PlatformInfo platform = engine::make_platform(engine::DeviceKind::Desktop, data);
        platform.headless = true;
        engine::set_platform(platform);
        sim::set_run_seed(1);

        engine::GlWindowSettings ws;
        ws.width = SIZE;
        ws.height = SIZE;
        ws.headless = true;
        window = engine::GlWindow::create(ws);
        if (!window) return;
        renderer = engine::Renderer::create();
        if (!renderer) return;

        game_scene = std::make_unique<game::MainScene>();
        for (int i = 0; i < 2000 && !game_scene->is_ready(); ++i) {
            game_scene->frame_update(1.0 / 60.0);
            game_scene->wait_for_background_work();
        }
        if (!game_scene->is_ready()) {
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
BENCHMARK_MAIN();
