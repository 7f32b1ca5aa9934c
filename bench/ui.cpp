// Interface drawing: a 960 × 960 interface with a dock of twelve icon buttons, two glass panels and
// twenty labels. BM_UiFullRedraw repaints all of it (goal: at most 4 ms); BM_UiHoverRedraw routes a
// mouse move that changes one button's hover and repaints only the damaged region (goal: at most 1 ms).
// Text shaping, shadow masks and the raster cache's pictures (boxes, icons, texts) are warm, so a
// repaint composites finished pictures; "rasterised" counts pictures drawn afresh per repaint (0 when
// every look has been seen before).
//
// The real coordinator (`MainUI`) in the diorama at 960 × 960, the dock in after its entrance, each beside
// a full redraw of the same interface in the same run ("x_full": its time as a multiple of that):
// BM_MainUiIdleFrame, a frame update and repaint with nothing moving (goal: x_full at most 0.05);
// BM_MainUiPulseFrame, the same with the spring's ring pulsing (at most 0.25); BM_MainUiSpeciesPress, a
// press and release on a species of the seed bar: the bar rebuilt, its events, the repaint (at most 1.0;
// it also reports "x_full_main_bar", beside a full redraw of the dock's main bar, and splits its time into
// "press_us", the input, the rebuild and the frame update, and "repaint_us", the layout and the repaint of
// the rebuilt buttons).
//
// The developer panel in that coordinator, each beside a full redraw of the interface as it stands (the
// window open where it is open): BM_DevPanelWindowFrame, a frame with the window open and the telemetry
// line changing (goal: x_full at most 0.15); BM_DevPanelPillFrame, a frame with the pill shown (at most
// 0.05); BM_DevPanelSliderDrag, a frame of a drag along the growth slider (at most 0.3); BM_DevPanelOpen,
// the corner button's press that opens the window (at most 1.0); BM_DevPanelPresetPress, a press of a moss
// preset, every slider and the box moved (at most 1.0).
//
// The first screen's loaders over the diorama, beside a full redraw of the interface as it stands:
// BM_LoadingCardFrame, the loading card with its circle turning (at most 0.25); BM_ErosionLoaderFrame, the
// erosion loader breathing at night (at most 0.15).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <glm/common.hpp>
#include <memory>
#include <optional>
#include <string>

#include "engine/async/scheduler.hpp"
#include "engine/ui/box_container.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/margin_container.hpp"
#include "engine/ui/panel_container.hpp"
#include "engine/ui/raster_cache.hpp"
#include "engine/ui/ui_root.hpp"
#include "game/ui/main_ui.hpp"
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

engine::Task finished() {
    co_return;
}

// What the developer panel calls: a live moss configuration and a telemetry line that a benchmark changes.
class PanelHooks final : public game::DevPanelDiorama {
public:
    sim::MossConfig config;
    std::string telemetry = "Sim Tick:   3ms | Moss: 1200 | Lakes: 1 | Falls: 4";
    [[nodiscard]] std::optional<int> moss_tuft_count() const override { return 1200; }
    sim::MossConfig* get_moss_config() override { return &config; }
    std::optional<std::string> telemetry_line() override { return telemetry; }
};

// A diorama that is ready and takes what the dock asks of it.
class ReadyDiorama final : public game::UiDiorama {
public:
    PanelHooks hooks;
    game::DevPanelDiorama* dev_panel_hooks() override { return &hooks; }
    [[nodiscard]] bool is_diorama_ready() const override { return true; }
    void set_ambient_humidity(float) override {}
    engine::Task generate_new_landscape_with_loading(Progress) override { return finished(); }
    engine::Task trigger_long_cycle(std::function<void()> on_done) override {
        if (on_done) on_done();
        return finished();
    }
    void undo_last_action() override {}
    void redo_last_undo() override {}
    [[nodiscard]] int visual_fidelity() const override { return 1; }
    engine::Signal<int>& visual_fidelity_changed() override { return fidelity_; }
    engine::Signal<>& epoch_night_reached() override { return night_; }
    engine::Signal<>& epoch_day_starting() override { return day_; }

private:
    engine::Signal<int> fidelity_;
    engine::Signal<> night_, day_;
};

constexpr double FRAME = 1.0 / 60.0;

// The coordinator after the first landscape, the dock in and settled, the pictures warm.
struct Coordinator {
    engine::Scheduler scheduler;
    ReadyDiorama diorama;
    std::unique_ptr<game::MainUI> ui;

    Coordinator() {
        game::ZenTheme::set_ui_scale_override(1.0f);
        ui = std::make_unique<game::MainUI>(scheduler, &diorama, glm::ivec2(960, 960),
                                            game::MainUI::StartScreen::Diorama);
        for (int i = 0; i < 90; ++i) frame();  // the entrance and the first tooltips' timers run out
    }
    void frame() {
        scheduler.run_frame(FRAME);
        ui->frame_update(FRAME);
        benchmark::DoNotOptimize(ui->ui().render());
    }
    glm::vec2 centre_of(const char* name) {
        UiRoot& root = ui->ui();
        root.layout();
        const Control* c = root.root().find_child(name);
        return c->global_transform().apply(c->size() * 0.5f);
    }
    void click(const char* name) {
        const glm::vec2 at = centre_of(name);
        UiRoot& root = ui->ui();
        root.handle_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, true, at));
        root.handle_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, false, at));
    }
    game::DevPanel& panel() { return *ui->developer_panel(); }
    // The window open, scrolled down to the moss block, settled.
    void open_window_at_moss() {
        panel().set_mode(game::DevPanel::Mode::MAXIMIZED);
        frame();
        panel().scroll->set_scroll({0.0f, 1e6f});
        for (int i = 0; i < 30; ++i) frame();
    }
    // Seconds of one full redraw of this interface now: the best of a few.
    double full_redraw_seconds() {
        double best = 1e9;
        for (int r = 0; r < 20; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            ui->ui().queue_full_redraw();
            benchmark::DoNotOptimize(ui->ui().render());
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    }
};

// Runs `step` (one frame's work) in the timing loop and reports it beside a full redraw measured before
// and after, so a machine that grows busier meanwhile does not bend the ratio.
template <typename Step>
double run_beside_full_redraw(benchmark::State& state, Coordinator& c, Step step) {
    const double full_before = c.full_redraw_seconds();
    double total = 0.0;
    long long pixels = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pixels += step().dirty.area();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double full = std::min(full_before, c.full_redraw_seconds());
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["x_full"] = mean / full;
    state.counters["full_ms"] = full * 1000.0;
    state.counters["dirty_px"] = static_cast<double>(pixels) / static_cast<double>(state.iterations());
    verdantia::bench::report_sweep_ratio(state, mean);
    return mean;
}

void BM_MainUiFullRedraw(benchmark::State& state) {
    Coordinator c;
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        c.ui->ui().queue_full_redraw();
        benchmark::DoNotOptimize(c.ui->ui().render());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    verdantia::bench::report_sweep_ratio(state, total / static_cast<double>(state.iterations()));
}

void BM_MainUiIdleFrame(benchmark::State& state) {
    Coordinator c;
    run_beside_full_redraw(state, c, [&] {
        c.scheduler.run_frame(FRAME);
        c.ui->frame_update(FRAME);
        return c.ui->ui().render();
    });
}

void BM_MainUiPulseFrame(benchmark::State& state) {
    Coordinator c;
    c.click("btn_spring");
    for (int i = 0; i < 30; ++i) c.frame();  // the press animation has settled; the ring pulses on
    run_beside_full_redraw(state, c, [&] {
        c.scheduler.run_frame(FRAME);
        c.ui->frame_update(FRAME);
        return c.ui->ui().render();
    });
}

void BM_MainUiSpeciesPress(benchmark::State& state) {
    Coordinator c;
    // Beside the seed bar's own full redraw ("x_full"), also beside the main bar's, the dock as it first
    // shows ("x_full_main_bar"): the seed bar is less than half as wide, so it repaints in less.
    const double main_bar = c.full_redraw_seconds();
    c.click("btn_seed");
    for (int i = 0; i < 30; ++i) c.frame();
    bool sheet = false;
    double pressing = 0.0;  // the press and release, the rebuild and the frame update, before the repaint
    const double mean = run_beside_full_redraw(state, c, [&] {
        const auto t0 = std::chrono::steady_clock::now();
        sheet = !sheet;
        c.click(sheet ? "btn_species_150" : "btn_species_100");
        c.scheduler.run_frame(FRAME);
        c.ui->frame_update(FRAME);
        pressing += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return c.ui->ui().render();
    });
    state.counters["x_full_main_bar"] = mean / main_bar;
    const double press = pressing / static_cast<double>(state.iterations());
    state.counters["press_us"] = press * 1e6;
    state.counters["repaint_us"] = (mean - press) * 1e6;
}

void BM_DevPanelWindowFrame(benchmark::State& state) {
    Coordinator c;
    c.panel().set_mode(game::DevPanel::Mode::MAXIMIZED);
    for (int i = 0; i < 30; ++i) c.frame();
    int tick = 0;
    run_beside_full_redraw(state, c, [&] {
        c.diorama.hooks.telemetry =
            fmt::format("Sim Tick: {:3d}ms | Moss: {} | Lakes: 1 | Falls: 4", tick % 40, 1200 + tick);
        ++tick;
        c.scheduler.run_frame(FRAME);
        c.ui->frame_update(FRAME);
        return c.ui->ui().render();
    });
}

void BM_DevPanelPillFrame(benchmark::State& state) {
    Coordinator c;
    c.panel().set_mode(game::DevPanel::Mode::MINIMIZED);
    for (int i = 0; i < 30; ++i) c.frame();
    int tick = 0;
    run_beside_full_redraw(state, c, [&] {
        c.diorama.hooks.telemetry = fmt::format("Sim Tick: {:3d}ms | Moss: {} | Lakes: 1 | Falls: 4", tick % 40, 1200);
        ++tick;
        c.scheduler.run_frame(FRAME);
        c.ui->frame_update(FRAME);
        return c.ui->ui().render();
    });
}

void BM_DevPanelSliderDrag(benchmark::State& state) {
    Coordinator c;
    c.open_window_at_moss();
    UiRoot& root = c.ui->ui();
    const Control* slider = root.root().find_child("slider_growth");
    const glm::vec2 left = slider->global_transform().apply({slider->size().x * 0.2f, slider->size().y * 0.5f});
    const glm::vec2 right = slider->global_transform().apply({slider->size().x * 0.8f, slider->size().y * 0.5f});
    root.handle_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, true, left));
    c.frame();
    int step = 0;
    run_beside_full_redraw(state, c, [&] {
        // The pointer moves a slider step's worth a frame, back and forth across the track.
        const float t = static_cast<float>(step % 40) / 40.0f;
        const glm::vec2 at = (step / 40) % 2 == 0 ? glm::mix(left, right, t) : glm::mix(right, left, t);
        ++step;
        root.handle_input(engine::InputEvent::mouse_motion(at, glm::vec2(1.0f, 0.0f)));
        c.scheduler.run_frame(FRAME);
        c.ui->frame_update(FRAME);
        return c.ui->ui().render();
    });
    root.handle_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, false, right));
}

void BM_DevPanelOpen(benchmark::State& state) {
    Coordinator c;
    c.panel().set_mode(game::DevPanel::Mode::MAXIMIZED);
    for (int i = 0; i < 30; ++i) c.frame();
    const double full = c.full_redraw_seconds();  // the interface with the window open
    const glm::vec2 at = c.centre_of("dev_btn");
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        c.panel().set_mode(game::DevPanel::Mode::MINIMIZED);
        c.frame();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        c.ui->ui().handle_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, true, at));
        c.ui->ui().handle_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, false, at));
        c.scheduler.run_frame(FRAME);
        c.ui->frame_update(FRAME);
        benchmark::DoNotOptimize(c.ui->ui().render());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["x_full"] = mean / std::min(full, c.full_redraw_seconds());
    state.counters["full_ms"] = full * 1000.0;
    verdantia::bench::report_sweep_ratio(state, mean);
}

void BM_DevPanelPresetPress(benchmark::State& state) {
    Coordinator c;
    c.open_window_at_moss();
    bool lush = false;
    run_beside_full_redraw(state, c, [&] {
        lush = !lush;
        c.click(lush ? "btn_preset_lush" : "btn_preset_strict");
        c.scheduler.run_frame(FRAME);
        c.ui->frame_update(FRAME);
        return c.ui->ui().render();
    });
}

// The loading card up over the diorama, its circle turning: each frame repaints the circle alone.
void BM_LoadingCardFrame(benchmark::State& state) {
    Coordinator c;
    c.ui->show_loading_screen("Sculpting weathered rock faces...", 0.55f);
    for (int i = 0; i < 30; ++i) c.frame();
    run_beside_full_redraw(state, c, [&] {
        c.scheduler.run_frame(FRAME);
        c.ui->frame_update(FRAME);
        return c.ui->ui().render();
    });
}

// The erosion loader at night, faded in, breathing and turning: its small column is all that changes.
void BM_ErosionLoaderFrame(benchmark::State& state) {
    Coordinator c;
    c.ui->show_erosion_loader("Erroding...");
    for (int i = 0; i < 60; ++i) c.frame();
    run_beside_full_redraw(state, c, [&] {
        c.scheduler.run_frame(FRAME);
        c.ui->frame_update(FRAME);
        return c.ui->ui().render();
    });
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_UiFullRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UiColdRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UiHoverRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainUiFullRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainUiIdleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainUiPulseFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainUiSpeciesPress)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DevPanelWindowFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DevPanelPillFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DevPanelSliderDrag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DevPanelOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DevPanelPresetPress)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadingCardFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ErosionLoaderFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
