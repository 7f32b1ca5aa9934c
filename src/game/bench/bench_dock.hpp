#pragma once
// The moss bench's interface: a glass dock across the top ("⌂ Home", a button per framing, "📷 Snap")
// and, in flat mode, an information panel in the bottom-left corner. The bench has its own glass
// styles, apart from the game's theme. Built in code under a full-screen layer that lets the pointer
// through; main-thread only.

#include <glm/vec2.hpp>
#include <string>
#include <vector>

#include "engine/core/signal.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/control.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/panel_container.hpp"
#include "engine/ui/style_box.hpp"

namespace verdantia::game::bench {

class BenchDock {
public:
    static constexpr const char* FONT_FAMILIES = "Georgia, serif";
    static constexpr float FONT_SIZE = 14.0f;
    static constexpr float SPACING = 10.0f;      // between the dock's items
    static constexpr float EDGE_MARGIN = 12.0f;  // the dock keeps this far from the window's sides
    static constexpr float TOP_MARGIN = 12.0f;
    /// The information panel's five lines; every line begins with a space and the last ends with one.
    static constexpr const char* INFO_TEXT =
        " MOSS TEST BENCH\n"
        " \u2022 Left: Flat Slab (Carpet & Edge)\n"
        " \u2022 Center: Rounded Boulder (Silhouette & Rim)\n"
        " \u2022 Right: Crevice / Ledge (Wall Draping & AO)\n"
        " \u2022 Rows: Velvet Shade | Golden Sun | Sphagnum ";

    [[nodiscard]] static engine::ui::StyleBox glass_panel_style();
    /// Normal, hover and pressed looks, font, size and colour of a glass button, at least 70 × 36 px.
    static void apply_glass_button_style(engine::ui::Button& button);

    /// Builds the dock (named "bench_dock", its buttons "bench_btn_home", "bench_btn_<preset key>",
    /// "bench_btn_snap") and, with `info_panel`, the panel (its text "bench_info") under `layer`.
    BenchDock(engine::ui::Control& layer, bool info_panel);

    /// Fits the dock to a view of `width` pixels: one row when it fits between the margins, else two
    /// centred rows, scaled down only if those are still too wide. Centred at the top.
    void fit(float width);
    [[nodiscard]] int row_count() const { return rows_; }
    [[nodiscard]] float scale() const;

    [[nodiscard]] engine::ui::PanelContainer* panel() const { return panel_; }
    [[nodiscard]] engine::ui::Label* info() const { return info_; }
    [[nodiscard]] engine::ui::Button* button(const std::string& name) const;

    engine::Signal<> home_pressed;
    engine::Signal<int> preset_pressed;
    engine::Signal<> snap_pressed;

private:
    void _arrange(int rows);

    engine::ui::PanelContainer* panel_ = nullptr;
    engine::ui::Control* rows_box_ = nullptr;  // a column of one or two rows
    std::vector<engine::ui::Control*> items_;  // in order: home, separator, presets, separator, snap
    engine::ui::Label* info_ = nullptr;
    int rows_ = 0;
    std::vector<engine::Connection> connections_;
};

}  // namespace verdantia::game::bench
