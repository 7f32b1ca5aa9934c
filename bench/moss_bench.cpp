// The moss specimen bench's costs beside the main scene's, at 960 x 960 in the same run: the bench's
// steady frame against the main scene's frame at MID, the share of the bench frame its ambient
// occlusion takes, and the bench built to its first frame against the main scene started to its first
// rock on the table (and that drawn). The frames in turn, so that both see the same load on a shared
// machine; the ratios are of medians. Each frame waits for the GPU (llvmpipe here) to finish.
//
//   x_main   bench frame / main scene's MID frame               (goal at most 0.6)
//   x_ao     (bench frame − bench frame without occlusion) / bench frame without it  (goal at most 0.3)
//   x_build  bench to its first frame / main scene to its first rock                  (goal at most 0.25)

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/platform/platform.hpp"
#include "engine/render/gl_window.hpp"
#include "engine/render/renderer.hpp"
#include "game/bench/moss_test_bench.hpp"
#include "headless_stage.hpp"
#include "game/scene/main_scene.hpp"
#include "sim/core/random_stream.hpp"

namespace {

using namespace verdantia;
using Clock = std::chrono::steady_clock;

constexpr int SIZE = 960;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct Stage {
    std::unique_ptr<engine::GlWindow> window;
    std::unique_ptr<engine::Renderer> renderer;

    Stage() {
        bench::use_headless_desktop("verdantia_bench_moss_bench");
        window = bench::open_headless_window(SIZE);
        if (window) renderer = engine::Renderer::create();
    }

    void draw(engine::AppScene& scene) {
        scene.update_overlay(*renderer);
        const engine::Scene& s = scene.render_scene(SIZE, SIZE);
        renderer->render(s, s.camera, engine::RenderTarget::offscreen({SIZE, SIZE}));
        glFinish();
    }
};

Stage& stage() {
    static Stage s;
    return s;
}

// The main scene started, waited for until its first rock is shown; null if it never comes.
std::unique_ptr<game::MainScene> main_scene_to_first_rock() {
    auto scene = std::make_unique<game::MainScene>();
    for (int i = 0; i < 5000 && !scene->is_ready(); ++i) {
        scene->frame_update(1.0 / 60.0);
        scene->wait_for_background_work();
    }
    if (!scene->is_ready()) return nullptr;
    return scene;
}

void BM_BenchFramesInTurn(benchmark::State& state) {
    Stage& st = stage();
    if (!st.renderer) {
        state.SkipWithError("no GL context or renderer");
        return;
    }
    std::unique_ptr<game::MainScene> main = main_scene_to_first_rock();
    if (!main) {
        state.SkipWithError("no landscape");
        return;
    }
    main->diorama().set_visual_fidelity(1);
    main->diorama().set_simulation_speed(0.0);
    for (int i = 0; i < 3; ++i) {
        main->frame_update(1.0 / 60.0);
        main->wait_for_background_work();
    }
    game::MossTestBench bench({SIZE, SIZE});
    bench.frame_update(1.0 / 60.0);
    std::vector<double> main_s, bench_s, plain_s;
    const auto timed = [&st](engine::AppScene& scene) {
        const auto t0 = Clock::now();
        st.draw(scene);
        return seconds_since(t0);
    };
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) st.draw(*main);  // the renderer's settings and caches for this scene
        main_s.push_back(timed(*main));
        bench.set_ambient_occlusion(true);
        for (int i = 0; i < 2; ++i) st.draw(bench);
        const double with = timed(bench);
        bench_s.push_back(with);
        bench.set_ambient_occlusion(false);
        st.draw(bench);
        plain_s.push_back(timed(bench));
        state.SetIterationTime(with);
    }
    const double m = median(main_s), b = median(bench_s), p = median(plain_s);
    state.counters["main_ms"] = 1000.0 * m;
    state.counters["bench_ms"] = 1000.0 * b;
    state.counters["x_main"] = b / m;
    state.counters["x_ao"] = (b - p) / p;
}
BENCHMARK(BM_BenchFramesInTurn)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_BenchBuildAgainstFirstRock(benchmark::State& state) {
    Stage& st = stage();
    if (!st.renderer) {
        state.SkipWithError("no GL context or renderer");
        return;
    }
    std::vector<double> bench_s, main_s;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            game::MossTestBench bench({SIZE, SIZE});
            bench.frame_update(1.0 / 60.0);
            st.draw(bench);
            bench_s.push_back(seconds_since(t0));
        }
        t0 = Clock::now();
        std::unique_ptr<game::MainScene> main = main_scene_to_first_rock();
        if (!main) {
            state.SkipWithError("no landscape");
            return;
        }
        main->frame_update(1.0 / 60.0);
        st.draw(*main);
        main_s.push_back(seconds_since(t0));
        state.SetIterationTime(bench_s.back());
    }
    state.counters["bench_ms"] = 1000.0 * median(bench_s);
    state.counters["first_rock_ms"] = 1000.0 * median(main_s);
    state.counters["x_build"] = median(bench_s) / median(main_s);
}
BENCHMARK(BM_BenchBuildAgainstFirstRock)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
