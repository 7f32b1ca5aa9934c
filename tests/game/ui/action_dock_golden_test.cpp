// The dock's look against golden images: every bar, a tool pulsing, the lock of an epoch and a tooltip
// at the desktop scale (1.0) and on a phone (1.38), and the whole dock fitted into a 480-pixel window and
// a phone held upright. To accept a deliberate change of the look:
//
//     VERDANTIA_UPDATE_GOLDEN=1 build/release/tests/ui_tests --gtest_filter='ActionDockGolden.*'
//
// and look at every rewritten tests/data/ui/dock_*.png before committing it.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/platform.hpp"
#include "engine/ui/custom_draw.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/painter.hpp"
#include "engine/ui/ui_root.hpp"
#include "engine/ui/ui_test_helpers.hpp"
#include "game/ui/action_dock.hpp"
#include "game/ui/golden_image.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game::dock_golden {
namespace {

using engine::ui::AnchorPreset;
using engine::ui::UiRoot;

// A calm stand-in for the diorama behind the dock: mist above, a mossy stone band below, so the glass
// and the translucent buttons read as they do in the game.
void draw_backdrop(engine::ui::Painter& p, glm::vec2 size) {
    cairo_t* cr = p.cr();
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, size.y);
    cairo_pattern_add_color_stop_rgb(g, 0.0, 0.86, 0.92, 0.91);
    cairo_pattern_add_color_stop_rgb(g, 0.6, 0.72, 0.80, 0.78);
    cairo_pattern_add_color_stop_rgb(g, 1.0, 0.42, 0.52, 0.46);
    cairo_rectangle(cr, 0, 0, size.x, size.y);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_pattern_t* wash = cairo_pattern_create_radial(size.x * 0.3, size.y, 0, size.x * 0.3, size.y, size.x * 0.5);
    cairo_pattern_add_color_stop_rgba(wash, 0.0, 0.30, 0.46, 0.30, 0.45);
    cairo_pattern_add_color_stop_rgba(wash, 1.0, 0.30, 0.46, 0.30, 0.0);
    cairo_rectangle(cr, 0, 0, size.x, size.y);
    cairo_set_source(cr, wash);
    cairo_fill(cr);
    cairo_pattern_destroy(wash);
}

// The platform (and so the scale) of one picture, put back afterwards.
class ActAs {
public:
    explicit ActAs(engine::DeviceKind device) { act(device); }
    ~ActAs() { act(engine::DeviceKind::Desktop); }
    ActAs(const ActAs&) = delete;
    ActAs& operator=(const ActAs&) = delete;

private:
    static void act(engine::DeviceKind device) {
        engine::set_platform(engine::make_platform(device, std::filesystem::temp_directory_path() / "verdantia_dock"));
    }
};

using Setup = std::function<void(ActionDock&, UiRoot&)>;

// One window of `size` with the backdrop, an optional caption at the top left and the dock at the bottom
// centre as the coordinator places it (int(36 s) up, fitted to the window), after `setup`.
engine::Image draw_window(glm::vec2 size, const std::string& caption, const Setup& setup) {
    UiRoot ui(static_cast<int>(size.x), static_cast<int>(size.y));
    auto* backdrop = ui.root().add<engine::ui::CustomDraw>(draw_backdrop);
    backdrop->set_anchors_preset(AnchorPreset::FullRect);
    const float s = ZenTheme::get_ui_scale();
    if (!caption.empty()) {
        auto* label = ui.root().add<engine::ui::Label>(caption);
        label->set_font(ZenTheme::get_crisp_font(12));
        label->set_font_size(std::round(12.0f * s));
        label->set_font_color(ZenTheme::COLOR_TEXT_PRIMARY);
        label->set_anchors_preset(AnchorPreset::TopLeft, std::round(10.0f * s));
    }
    auto* dock = ui.root().add<ActionDock>();
    dock->set_anchors_preset(AnchorPreset::CenterBottom, std::floor(36.0f * s));
    dock->set_h_grow_direction(engine::ui::GrowDirection::Both);
    dock->fit_to(size);
    ui.layout();
    if (setup) setup(*dock, ui);
    ui.update(1.0);  // press animations and rebuilds settle
    (void)ui.render();
    return ui.to_image();
}

// Pictures of equal width one above the other.
engine::Image stack(const std::vector<engine::Image>& parts) {
    int w = 0;
    int h = 0;
    for (const auto& p : parts) {
        w = std::max(w, p.width);
        h += p.height;
    }
    engine::Image out(w, h);
    out.fill(255, 255, 255, 255);
    int y0 = 0;
    for (const auto& p : parts) {
        for (int y = 0; y < p.height; ++y) std::memcpy(out.pixel(0, y0 + y), p.pixel(0, y), size_t(p.width) * 4);
        y0 += p.height;
    }
    return out;
}

// A press through the pointer path, the pointer then taken off the dock (no tooltip).
void click(ActionDock& dock, UiRoot& ui, const char* name) {
    auto* c = dock.find_child(name);
    ASSERT_NE(c, nullptr) << name;
    ui.layout();
    engine::ui::testing::click(ui, c->global_transform().apply(c->size() * 0.5f));
    engine::ui::testing::move(ui, {2.0f, 2.0f});
    ui.update(0.0);
}

// Every state of the dock at the scale of `device`, one strip each.
engine::Image draw_states(engine::DeviceKind device) {
    const ActAs as(device);
    const float s = ZenTheme::get_ui_scale();
    const glm::vec2 strip{std::round(800.0f * s), std::round(150.0f * s)};
    std::vector<engine::Image> strips;
    strips.push_back(draw_window(strip, "main bar", {}));
    strips.push_back(draw_window(strip, "seed bar, Sheet Moss seeding", [](ActionDock& d, UiRoot& ui) {
        click(d, ui, "btn_seed");
        click(d, ui, "btn_species_150");
    }));
    strips.push_back(draw_window(strip, "humidity bar, Rainforest Mist", [](ActionDock& d, UiRoot& ui) {
        click(d, ui, "btn_mist");
        click(d, ui, "btn_humidity_high");
    }));
    strips.push_back(draw_window(strip, "speed bar, Bloom Flow", [](ActionDock& d, UiRoot& ui) {
        click(d, ui, "btn_time");
        click(d, ui, "btn_speed_5");
    }));
    strips.push_back(draw_window(strip, "after: bloom, sheet moss chosen, mist high; undo available",
                                 [](ActionDock& d, UiRoot&) {
                                     d.select_speed(5.0f);
                                     d.select_species(150);
                                     d.select_humidity(0.75f);
                                     d.collapse();
                                     d.set_undo_enabled(true);
                                 }));
    strips.push_back(draw_window(strip, "spring pulsing", [](ActionDock& d, UiRoot& ui) {
        click(d, ui, "btn_spring");
        d.process_pulse(0.35 / 0.9);  // pulse 0.35
    }));
    strips.push_back(draw_window(strip, "punch pulsing", [](ActionDock& d, UiRoot& ui) {
        click(d, ui, "btn_punch");
        d.process_pulse(0.7 / 0.9);  // pulse 0.7
    }));
    strips.push_back(draw_window(strip, "locked by an epoch", [](ActionDock& d, UiRoot&) {
        d.set_undo_enabled(true);
        for (auto* b : d.lockable_buttons()) b->set_disabled(true);  // as the coordinator does
        d.process_pulse(0.016);
    }));
    strips.push_back(draw_window(strip, "tooltip", [](ActionDock& d, UiRoot& ui) {
        ui.layout();
        engine::ui::testing::move(ui, d.btn_spring->global_transform().apply(d.btn_spring->size() * 0.5f));
        ui.update(0.6);
    }));
    return stack(strips);
}

TEST(ActionDockGolden, EveryStateAtTheDesktopScale) {
    golden::expect_matches_golden(draw_states(engine::DeviceKind::Desktop), "dock_states_1.00");
}

TEST(ActionDockGolden, EveryStateOnAPhone) {
    golden::expect_matches_golden(draw_states(engine::DeviceKind::Phone), "dock_states_1.38");
}

TEST(ActionDockGolden, FittedIntoA480PixelWindow) {
    const ActAs as(engine::DeviceKind::Desktop);
    golden::expect_matches_golden(draw_window({480, 480}, "480 x 480", {}), "dock_fit_480");
}

TEST(ActionDockGolden, FittedIntoAPhoneHeldUpright) {
    const ActAs as(engine::DeviceKind::Phone);
    golden::expect_matches_golden(draw_window({540, 960}, "540 x 960", {}), "dock_fit_540x960");
}

}  // namespace
}  // namespace verdantia::game::dock_golden
