// The shutter's cost on the main thread: the game's own scene headless at 960 x 960 in photo mode, an
// ordinary frame (input, frame update, the interface's upload, the draw, waiting for the GPU) beside the
// frame the shutter is pressed in (the same, with the interface hidden, the frame read back and handed
// over, which queues its encoding and writing on the worker pool). Each iteration times one of each by
// hand; the save of the picture is waited for outside the timed frames. Counters: ordinary_ms,
// shutter_ms and ratio (shutter over ordinary; goal <= 1.5).

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <SDL2/SDL_keycode.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/platform/platform.hpp"
#include "engine/render/gl_window.hpp"
#include "engine/render/renderer.hpp"
#include "game/scene/main_scene.hpp"
#include "headless_stage.hpp"
#include "sim/core/random_stream.hpp"

namespace {

using namespace verdantia;

constexpr int SIZE = 960;

struct PhotoBench {
    std::unique_ptr<engine::GlWindow> window;
    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<game::MainScene> scene;
    std::filesystem::path storage;

    PhotoBench() {
        bench::use_headless_desktop("verdantia_bench_photo",
                                    [this](engine::PlatformInfo& platform, const std::filesystem::path& data) {
                                        storage = data / "storage";
                                        engine::use_storage_dir(platform, storage);
                                    });
        window = bench::open_headless_window(SIZE);
        if (!window) return;
        renderer = engine::Renderer::create();
        if (!renderer) return;
        scene = std::make_unique<game::MainScene>();
        scene->pointer_area = [] { return glm::ivec2(SIZE); };
        if (!bench::grow_first_rock(*scene)) {
            renderer.reset();
            return;
        }
        scene->diorama().set_simulation_speed(0.0);
        scene->main_ui().enter_photo_mode();
        for (int i = 0; i < 30; ++i) frame();
    }

    // One frame of the loop, as `App::run` draws it.
    void frame() {
        scene->frame_update(1.0 / 60.0);
        const bool photograph = scene->wants_capture();
        scene->update_overlay(*renderer);
        if (photograph) renderer->set_overlay_visible(false);
        const engine::Scene& drawn = scene->render_scene(SIZE, SIZE);
        renderer->render(drawn, drawn.camera, engine::RenderTarget::offscreen({SIZE, SIZE}));
        if (photograph) scene->frame_captured(renderer->read_frame());
        glFinish();
        scene->frame_drawn();
    }
};

PhotoBench& bench() {
    static PhotoBench b;
    return b;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ShutterFrame(benchmark::State& state) {
    PhotoBench& b = bench();
    if (!b.renderer) {
        state.SkipWithError("no GL context, renderer or landscape");
        return;
    }
    double ordinary = 0.0, shutter = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        b.frame();
        ordinary += seconds_since(t0);

        t0 = std::chrono::steady_clock::now();
        b.scene->handle_input(engine::InputEvent::key_event(SDLK_SPACE, true));
        b.scene->handle_input(engine::InputEvent::key_event(SDLK_SPACE, false));
        b.frame();
        shutter += seconds_since(t0);

        // The picture is written meanwhile; its toast and flash come and go before the next pair.
        state.PauseTiming();
        b.scene->wait_for_background_work();
        for (int i = 0; i < 30; ++i) b.frame();
        std::filesystem::remove_all(b.storage);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ordinary_ms"] = 1000.0 * ordinary / n;
    state.counters["shutter_ms"] = 1000.0 * shutter / n;
    state.counters["ratio"] = shutter / ordinary;
}

}  // namespace

BENCHMARK(BM_ShutterFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
