// Headset mode's frame costs on the scripted OpenXR runtime: the default rock with its moss after 300
// ticks, each eye at the flat frame's size (480 x 480 and 960 x 960), against the same game drawn flat.
// Each iteration runs one flat frame and one headset frame of two scenes alike (the flat one on the
// orbit camera, the other on the headset), so that both see the same load on a shared machine; the ratios
// are of their median frames:
//   x_drawn      a drawn headset frame (events, actions, the frame's wait and begin, the update, both eyes
//                with one shadow pass, the frame's end) against a drawn flat frame (update and draw)
//   x_xr_part    the headset frame without its two eyes' drawing, against the drawn flat frame
//   x_undrawn    an undrawn headset frame (headless: no layers) against an undrawn flat frame (its update)
// Every drawn frame waits for the GPU (llvmpipe here). The simulation is paused, so each frame shows the
// same picture.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/platform/platform.hpp"
#include "engine/render/gl_window.hpp"
#include "engine/render/renderer.hpp"
#include "engine/xr/xr_interface.hpp"
#include "game/scene/main_scene.hpp"
#include "sim/core/random_stream.hpp"

namespace {

using namespace verdantia;
using Clock = std::chrono::steady_clock;

constexpr int MOSS_TICKS = 300;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// A main scene carved, grown MOSS_TICKS ticks and paused.
std::unique_ptr<game::MainScene> grown_scene(engine::XrInterface* xr) {
    auto scene = std::make_unique<game::MainScene>();
    scene->host.xr_interface = [xr] { return xr; };
    scene->set_lockstep(true);
    scene->scene_entered();
    for (int i = 0; i < 4000 && !scene->is_ready(); ++i) {
        scene->frame_update(1.0 / 60.0);
        scene->wait_for_background_work();
    }
    if (!scene->is_ready()) return nullptr;
    game::DioramaController& d = scene->diorama();
    while (d.simulation().ticks_completed.load() < MOSS_TICKS) {
        d._fast_forward();
        scene->frame_update(1.0 / 60.0);
        scene->wait_for_background_work();
    }
    d.set_simulation_speed(0.0);
    for (int i = 0; i < 3; ++i) {
        scene->frame_update(1.0 / 60.0);
        scene->wait_for_background_work();
    }
    return scene;
}

struct XrBench {
    int size = 0;
    std::unique_ptr<engine::GlWindow> window;
    std::unique_ptr<engine::Renderer> flat_renderer, xr_renderer;
    std::unique_ptr<engine::XrInterface> xr;
    std::unique_ptr<game::MainScene> flat, vr;
    std::string error;

    explicit XrBench(int eye_size) : size(eye_size) {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "verdantia_bench_xr";
        std::filesystem::create_directories(dir);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("XR_RUNTIME_JSON", VERDANTIA_XR_RUNTIME_JSON, 1);
        unsetenv("XR_ENABLE_API_LAYERS");
        unsetenv("VERDANTIA_TEST_XR_RECORD");
        const std::filesystem::path script = dir / "runtime.txt";
        std::ofstream(script) << "eye_size " << size << " " << size << "\n";
        setenv("VERDANTIA_TEST_XR_SCRIPT", script.c_str(), 1);
        engine::PlatformInfo platform = engine::make_platform(engine::DeviceKind::Desktop, dir);
        platform.headless = true;
        engine::set_platform(platform);
        sim::set_run_seed(1);

        engine::GlWindowSettings ws;
        ws.width = ws.height = size;
        ws.headless = true;
        window = engine::GlWindow::create(ws);
        if (window) flat_renderer = engine::Renderer::create();
        if (window) xr_renderer = engine::Renderer::create();
        if (!flat_renderer || !xr_renderer) {
            error = "no GL context or renderer";
            return;
        }
        xr = std::make_unique<engine::XrInterface>();
        flat = grown_scene(nullptr);
        vr = grown_scene(xr.get());
        if (!flat || !vr) {
            error = "no landscape";
        } else if (!vr->xr_active()) {
            error = "the scripted runtime did not start";
        } else if (xr->eye_size() != glm::ivec2(size)) {
            error = "the eyes are not of the flat frame's size";
        }
    }

    ~XrBench() {
        if (window) window->make_current();
        vr.reset();
        flat.reset();
        xr.reset();
        xr_renderer.reset();
        flat_renderer.reset();
    }

    // A flat frame: the update, then (when `draw`) the overlay and the frame drawn.
    double flat_frame(bool draw) {
        const auto t0 = Clock::now();
        flat->frame_update(1.0 / 60.0);
        if (draw) {
            flat->update_overlay(*flat_renderer);
            const engine::Scene& scene = flat->render_scene(size, size);
            flat_renderer->render(scene, scene.camera, engine::RenderTarget::offscreen({size, size}));
            glFinish();
        }
        return seconds_since(t0);
    }

    // A headset frame as the loop runs it; `eyes_seconds` gets the two eyes' drawing alone. False when the
    // runtime gave no frame.
    bool xr_frame(bool draw, double& total_seconds, double& eyes_seconds) {
        const auto t0 = Clock::now();
        eyes_seconds = 0.0;
        const std::vector<engine::XrEventKind> events = xr->poll_events();
        if (!events.empty()) vr->xr_events(events);
        engine::XrFrameInfo frame;
        if (!vr->xr_active() || !xr->begin_frame(frame)) return false;
        xr->sync_actions();
        vr->frame_update(frame.period);
        bool drawn = false;
        engine::StereoView view;
        if (draw && frame.should_render && vr->xr_views(frame, view)) {
            vr->update_overlay(*xr_renderer);
            view.eye_size = xr->eye_size();
            view.linear_targets = !xr->srgb_swapchains();
            view.eye_textures[0] = xr->acquire_eye(0);
            view.eye_textures[1] = xr->acquire_eye(1);
            const auto e0 = Clock::now();
            drawn = xr_renderer->render_stereo(vr->render_scene(size, size), view);
            glFinish();
            eyes_seconds = seconds_since(e0);
            xr->release_eye(0);
            xr->release_eye(1);
        }
        xr->end_frame(drawn);
        total_seconds = seconds_since(t0);
        return !draw || drawn;
    }
};

void BM_XrAgainstFlat(benchmark::State& state) {
    XrBench b(static_cast<int>(state.range(0)));
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    double total = 0, eyes = 0;
    for (int i = 0; i < 3; ++i) {  // uploads, shadow maps and the driver's program variants
        b.flat_frame(true);
        b.xr_frame(true, total, eyes);
    }
    std::vector<double> flat_drawn, xr_drawn, xr_part, flat_undrawn, xr_undrawn;
    for (auto _ : state) {
        flat_drawn.push_back(b.flat_frame(true));
        if (!b.xr_frame(true, total, eyes)) {
            state.SkipWithError("the headset frame was not drawn");
            return;
        }
        xr_drawn.push_back(total);
        xr_part.push_back(total - eyes);
        flat_undrawn.push_back(b.flat_frame(false));
        b.xr_frame(false, total, eyes);
        xr_undrawn.push_back(total);
        state.SetIterationTime(flat_drawn.back() + xr_drawn.back());
    }
    const double flat = median(flat_drawn);
    state.counters["flat_ms"] = 1000.0 * flat;
    state.counters["xr_ms"] = 1000.0 * median(xr_drawn);
    state.counters["x_drawn"] = median(xr_drawn) / flat;
    state.counters["x_xr_part"] = median(xr_part) / flat;
    state.counters["flat_undrawn_ms"] = 1000.0 * median(flat_undrawn);
    state.counters["x_undrawn"] = median(xr_undrawn) / median(flat_undrawn);
}

BENCHMARK(BM_XrAgainstFlat)->Arg(480)->Arg(960)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
