// Interface drawing: a 960 × 960 interface with a dock of twelve icon buttons, two glass panels and
// twenty labels. BM_UiFullRedraw repaints all of it (goal: at most 4 ms); BM_UiHoverRedraw routes a
// mouse move that changes one button's hover and repaints only the damaged region (goal: at most 1 ms).
// Text shaping, shadow masks and the raster cache's pictures (boxes, icons, texts) are warm, so a
// repaint composites finished pictures; "rasterised" counts pictures drawn afresh per repaint (0 when
// every look has been seen before).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>

#include "engine/ui/box_container.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/margin_container.hpp"
#include "engine/ui/panel_container.hpp"
#include "engine/ui/raster_cache.hpp"
#include "engine/ui/ui_root.hpp"
#include "game/ui/zen_theme.hpp"
#include "reference_sweep.hpp"

namespace {

using namespace verdantia;
using namespace verdantia::engine::ui;
using Type = game::ZenIconView::Type;

struct Interface {
    UiRoot ui{960, 960};
    Button* hover_target = nullptr;

    Interface() {
        game::ZenTheme::set_ui_scale_override(1.0f);
        // The dock: a glass pill at the bottom with twelve icon buttons and two separators.
        auto* dock = ui.root().add<PanelContainer>(game::ZenTheme::create_glass_panel_style(36));
        dock->set_anchors_preset(AnchorPreset::CenterBottom, 36);
        dock->set_opacity(0.82f);
        auto* margin = dock->add<MarginContainer>(Sides{14, 8, 14, 8});
        auto* bar = margin->add<HBoxContainer>(14.0f);
        const Type icons[12] = {Type::HOME,   Type::TIME_FLOW, Type::SPRING, Type::SEED,
                                Type::CHISEL, Type::UNDO,      Type::MIST,   Type::EPOCH,
                                Type::CAMERA, Type::RECARVE,   Type::DEV,    Type::TESTBENCH};
        for (int i = 0; i < 12; ++i) {
            Button* b = bar->add_child(game::ZenTheme::create_zen_icon_btn(icons[i], "tooltip"));
            if (i == 4) hover_target = b;
            if (i == 0 || i == 8) bar->add_child(game::ZenTheme::create_hairline_separator());
        }
        // Two panels holding the twenty labels between them.
        for (int p = 0; p < 2; ++p) {
            auto* panel = ui.root().add<PanelContainer>(game::ZenTheme::create_glass_panel_style());
            panel->set_anchors_preset(p == 0 ? AnchorPreset::TopLeft : AnchorPreset::TopRight, 40);
            auto* m = panel->add<MarginContainer>(Sides{24, 20, 24, 20});
            auto* col = m->add<VBoxContainer>(8.0f);
            for (int i = 0; i < 10; ++i) {
                auto* l = col->add<Label>(fmt::format("Telemetry line {} · moss {} · lakes {}", p * 10 + i, 31 * i, i));
                l->set_font(game::ZenTheme::get_crisp_font(13, i == 0));
                l->set_font_size(i == 0 ? 16.0f : 13.0f);
                l->set_font_color(game::ZenTheme::COLOR_TEXT_PRIMARY);
            }
        }
        ui.render();  // warm: text shaped, shadow masks and pictures built
    }
};

void BM_UiFullRedraw(benchmark::State& state) {
    Interface f;
    double total = 0.0;
    const long long rasterised = engine::ui::raster_cache_stats().rasterised;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f.ui.queue_full_redraw();
        benchmark::DoNotOptimize(f.ui.render());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["rasterised"] = static_cast<double>(engine::ui::raster_cache_stats().rasterised - rasterised) /
                                   static_cast<double>(state.iterations());
    verdantia::bench::report_sweep_ratio(state, total / static_cast<double>(state.iterations()));
}

// The first frame, or one after every look changed: the raster cache is empty, so each box, icon and text
// is rasterised into its picture and then composited. No goal; it shows what a miss costs.
void BM_UiColdRedraw(benchmark::State& state) {
    Interface f;
    double total = 0.0;
    for (auto _ : state) {
        engine::ui::clear_raster_cache();
        const auto t0 = std::chrono::steady_clock::now();
        f.ui.queue_full_redraw();
        benchmark::DoNotOptimize(f.ui.render());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    verdantia::bench::report_sweep_ratio(state, total / static_cast<double>(state.iterations()));
}

void BM_UiHoverRedraw(benchmark::State& state) {
    Interface f;
    f.ui.layout();
    const glm::vec2 on = f.hover_target->global_transform().apply(f.hover_target->size() * 0.5f);
    const glm::vec2 off = on + glm::vec2(0, -200);
    bool inside = false;
    double total = 0.0;
    long long pixels = 0;
    const long long rasterised = engine::ui::raster_cache_stats().rasterised;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        inside = !inside;
        f.ui.handle_input(engine::InputEvent::mouse_motion(inside ? on : off, {0, 0}));
        const auto frame = f.ui.render();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        pixels += frame.dirty.area();
        benchmark::DoNotOptimize(frame);
    }
    state.counters["dirty_px"] = static_cast<double>(pixels) / static_cast<double>(state.iterations());
    state.counters["rasterised"] = static_cast<double>(engine::ui::raster_cache_stats().rasterised - rasterised) /
                                   static_cast<double>(state.iterations());
    verdantia::bench::report_sweep_ratio(state, total / static_cast<double>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_UiFullRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UiColdRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UiHoverRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
