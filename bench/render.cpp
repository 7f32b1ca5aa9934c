// A steady frame of a small diorama, as the game draws it: the renderer's defaults (4x multisampling,
// four 1024 px shadow cascades), 960 x 540, a lumpy rock-shaded boulder, 400 instanced cubes, a ground plane, a
// hundred line segments, a shadow-casting sun and the sky, then the post stage and an interface
// overlay. Nothing changes between frames, so nothing is uploaded. BM_RenderEmptyFrame is the floor
// beside it: the same frame with nothing in the scene (clear, post stage and overlay only). Each
// iteration waits for the GPU (llvmpipe here) to finish.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <vector>

#include "engine/render/gl_window.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/scene.hpp"
#include "engine/render/texture.hpp"

namespace {

using namespace verdantia::engine;

// One size serves the window, the offscreen target and the overlay with its row stride, so
// changing it here keeps them in step.
constexpr int WIDTH = 960;
constexpr int HEIGHT = 540;

// Builds a sphere grid of (rings + 1) rows by (segments + 1) columns, both arguments above zero
// since they divide. The last column repeats the first one's place at a full turn, so the index
// loop needs no wrap-around. At 96 by 64 that gives 97 * 65 = 6,305 vertices and 96 * 64 * 6 =
// 36,864 indices.
MeshData boulder(int segments, int rings) {
    MeshData d;
    for (int r = 0; r <= rings; ++r) {
        const float theta = 3.14159265f * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            const float phi = 6.2831853f * static_cast<float>(s) / static_cast<float>(segments);
            const glm::vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            // The product of sines stays within -1 to 1, so the factor runs from 0.9 to 1.1 and
            // the radius from 2.7 to 3.3.
            const float lumps = 1.0f + 0.1f * std::sin(3.1f * n.x + 1.3f) * std::sin(2.7f * n.y);
            d.positions.push_back(n * 3.0f * lumps);
            d.normals.push_back(n);
            d.colors.emplace_back(0.2f, 0.3f, 0.0f, 1.0f);
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            // A row is segments + 1 vertices long, so b lies directly below a, one ring nearer the
            // south pole. The order a, a + 1, b turns counter-clockwise seen from outside.
            const auto a = static_cast<uint32_t>(r * (segments + 1) + s);
            const auto b = a + static_cast<uint32_t>(segments + 1);
            d.indices.insert(d.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    }
    return d;
}

// Four vertices of its own for each face, 24 in all, because corners shared between faces could
// not hold a flat normal for each.
MeshData box(float size) {
    MeshData d;
    const float h = size * 0.5f;
    const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a) {
        for (float sign : {1.0f, -1.0f}) {
            // Taking v as n × u makes u × v equal n for either sign, so the one corner order below
            // winds counter-clockwise from outside on opposite faces alike.
            const glm::vec3 n = axes[a] * sign, u = axes[(a + 1) % 3], v = glm::cross(n, u);
            const auto base = static_cast<uint32_t>(d.positions.size());
            for (glm::vec2 c : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
                d.positions.push_back((n + u * c.x + v * c.y) * h);
                d.normals.push_back(n);
            }
            d.indices.insert(d.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }
    return d;
}

// Members are destroyed in reverse order: the scenes go first, then the renderer, and the window
// last.
struct Bench {
    std::unique_ptr<GlWindow> window;
    std::unique_ptr<Renderer> renderer;
    Scene diorama;
    Scene empty;

    Bench() {
        // The final 0 keeps a driver already set in the environment. This has to precede the
        // window's creation to have an effect on it.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        GlWindowSettings ws;
        ws.width = WIDTH;
        ws.height = HEIGHT;
        ws.headless = true;
        window = GlWindow::create(ws);
        // Either early return leaves renderer null, which is the one thing run() tests before
        // using the scenes.
        if (!window) return;
        renderer = Renderer::create();
        if (!renderer) return;

        auto rock_mesh = std::make_shared<Mesh>();
        (void)rock_mesh->set_data(boulder(96, 64));
        auto rock = diorama.add(std::make_shared<MeshInstance>());
        rock->mesh = rock_mesh;
        auto rock_material = std::make_shared<Material>("rock");
        rock_material->set_parameter("water_tex_curr", Texture::from_image(Image(128, 128)));
        rock->material_override = rock_material;
        rock->transform = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 2.5f, 0.0f));

        auto cube = std::make_shared<Mesh>();
        (void)cube->set_data(box(0.25f));
        auto cubes = diorama.add(std::make_shared<InstancedMesh>());
        cubes->mesh = cube;
        cubes->set_instance_count(400);
        for (int i = 0; i < 400; ++i) {
            // 0.0628 radians a step makes 400 cubes wind about four turns at radius 4, outside the
            // boulder's 3.3. Cube 100 is back near angle zero but 1.0 higher, at y = 1.2.
            const float a = 0.0157f * static_cast<float>(i) * 4.0f;
            cubes->set_instance(i, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                {std::cos(a) * 4.0f, 0.2f + 0.01f * static_cast<float>(i), std::sin(a) * 4.0f},
                                glm::vec4(0.4f, 0.7f, 0.3f, 1.0f));
        }

        auto plane = std::make_shared<Mesh>();
        MeshData p;
        p.positions = {{-40, 0, -40}, {40, 0, -40}, {40, 0, 40}, {-40, 0, 40}};
        p.normals.assign(4, glm::vec3(0, 1, 0));
        // Both triangles wind so that their geometric normal points up, matching the normals given
        // above.
        p.indices = {0, 2, 1, 0, 3, 2};
        (void)plane->set_data(std::move(p));
        auto ground = diorama.add(std::make_shared<MeshInstance>());
        ground->mesh = plane;
        ground->material_override = std::make_shared<Material>("ground");

        auto lines = diorama.add(std::make_shared<LineMesh>());
        for (int i = 0; i < 100; ++i) {
            const float x = -5.0f + 0.1f * static_cast<float>(i);
            lines->add_line({x, 0.1f, -3.0f}, {x, 3.0f, -3.0f}, glm::vec4(0.2f, 0.5f, 1.0f, 1.0f));
        }

        auto sun = diorama.add(std::make_shared<DirectionalLight>());
        sun->set_rotation_euler(-0.8f, -1.2f);
        sun->shadow_enabled = true;
        sun->shadow_max_distance = 30.0f;
        diorama.environment = std::make_shared<Environment>();

        // Both scenes get the same camera, so the two benchmarks differ by scene content and not
        // by view.
        for (Scene* s : {&diorama, &empty}) {
            s->camera.set_perspective(60.0f, static_cast<float>(WIDTH) / HEIGHT, 0.1f, 400.0f);
            s->camera.look_at({8.0f, 7.0f, 10.0f}, {0.0f, 2.0f, 0.0f});
        }

        std::vector<uint8_t> overlay(static_cast<size_t>(WIDTH) * HEIGHT * 4, 0);
        // An eighth of the bytes is 259,200, or 64,800 pixels: the first 67.5 rows. All four
        // channels get 180, and the rest stays zero.
        for (size_t i = 0; i < overlay.size() / 8; ++i) overlay[i] = 180;  // a band of translucent interface
        renderer->set_overlay(overlay.data(), WIDTH, HEIGHT, WIDTH * 4, {0, 0, WIDTH, HEIGHT});
    }

    // Needs a non-null renderer. The result is kept until after glFinish, so a failed render also
    // drains its queued commands; without that wait the timing would cover little more than
    // submission.
    bool frame(const Scene& scene) {
        const bool ok = renderer->render(scene, scene.camera, RenderTarget::offscreen({WIDTH, HEIGHT}));
        glFinish();
        return ok;
    }
};

// Built on the first call and shared from then on, so the repeated calls the library makes while
// settling on an iteration count do not rebuild the scene.
Bench& bench() {
    static Bench b;
    return b;
}

// The scene comes through a function because it lives in the Bench, which may not exist until
// bench() is called here.
void run(benchmark::State& state, const Scene& (*pick)(Bench&)) {
    Bench& b = bench();
    if (!b.renderer) {
        state.SkipWithError("no GL context or renderer");
        return;
    }
    const Scene& scene = pick(b);
    for (int i = 0; i < 3; ++i) b.frame(scene);  // uploads and the driver's program variants
    // Read after the warm-up frames so that they don't count. The total is treated as running:
    // from 30 to 130 over 10 iterations gives 10 draws a frame.
    const uint64_t draws = b.renderer->stats().draw_calls;
    for (auto _ : state) {
        if (!b.frame(scene)) {
            state.SkipWithError("render failed");
            return;
        }
    }
    // The max keeps the divisor at 1 or more, should no iteration have run.
    state.counters["draws_per_frame"] = static_cast<double>(b.renderer->stats().draw_calls - draws) /
                                        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_RenderSteadyFrame(benchmark::State& state) {
    // The explicit return type is needed: a deduced one would be Scene by value, which does not
    // fit the pointer type run() takes.
    run(state, [](Bench& b) -> const Scene& { return b.diorama; });
}
void BM_RenderEmptyFrame(benchmark::State& state) {
    run(state, [](Bench& b) -> const Scene& { return b.empty; });
}

}  // namespace

// Wall-clock time, since drawing done on the driver's own threads would not show in this thread's
// CPU time.
BENCHMARK(BM_RenderSteadyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderEmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();  // the floor: clear, post stage, overlay
BENCHMARK_MAIN();
