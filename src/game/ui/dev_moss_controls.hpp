#pragma once
// `DevMossControls`: the moss tuning block at the bottom of the developer panel's window. Three presets
// (Lush, Balanced, Strict), four sliders (spore rate, growth speed, spread maturity, spread rate), the
// permissive-niches box and a button that seeds every damp surface, with a status line.
//
// It edits the controller's live `sim::MossConfig` through `get_moss_config()` each time it needs it and
// keeps no copy; without a controller, or when it offers no configuration, no control changes anything.
// Showing the configuration (after construction and after a preset) moves the sliders and the box
// without writing the configuration back. The controls write on the main thread; each frame the
// controller hands the next tick a whole copy under `sim_mutex`, so no tick sees half a preset.
//
// Controls are named for scripts: "btn_preset_lush|bal|strict", "slider_spore|growth|spread_mass|
// spread_mult", "lbl_spore|growth|spread_mass|spread_mult", "chk_permissive", "btn_seed_damp",
// "lbl_status". Sizes grow with the interface scale s on phones. Main thread only.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ui/box_container.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/check_box.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/slider.hpp"
#include "game/ui/dev_panel_diorama.hpp"

namespace verdantia::game {

class DevMossControls : public engine::ui::VBoxContainer {
public:
    /// One slider row: its range, step, start value, configuration field and label forms.
    struct Row {
        std::string_view param;  // the configuration field's name, as `moss_param` takes it
        std::string_view title;  // "Spore Rate"
        double min, max, step, start;
        float sim::MossConfig::*field;
        bool rate;  // a rate row: labels end in "x"
    };
    enum RowIndex { SPORE = 0, GROWTH = 1, SPREAD_MASS = 2, SPREAD_MULT = 3, ROW_COUNT = 4 };
    static const std::array<Row, ROW_COUNT>& rows();
    /// The row whose field is `param`, or empty.
    [[nodiscard]] static std::optional<int> row_of(std::string_view param);

    /// The label in the row's own form ("Spore Rate: 3.5x", "Growth Speed: 1.00", "Spread Maturity: 75").
    [[nodiscard]] static std::string row_label(int row, double value);
    /// The label in the generic form of a row just built ("Spread Maturity: 75.00", "Spore Rate: 3.5x").
    [[nodiscard]] static std::string generic_label(int row, double value);

    /// Builds the block, then shows the configuration's present values. `diorama` (observing, may be
    /// null) must outlive the block.
    explicit DevMossControls(DevPanelDiorama* diorama);

    /// Replaces the controller (null for none); the controls show its configuration.
    void set_diorama(DevPanelDiorama* diorama);

    /// The presses, callable directly: "lush", "balanced" or "strict" (others do nothing). False without
    /// a configuration (nothing happens, not even the status line).
    bool apply_preset(std::string_view key);
    /// Seeds every damp surface; false when the controller does not offer it (the status stays).
    bool seed_damp_surfaces();
    /// Moves every slider and the box to the configuration's values without writing it.
    void show_config();

    engine::ui::Label* heading = nullptr;
    engine::ui::Button* btn_preset_lush = nullptr;
    engine::ui::Button* btn_preset_bal = nullptr;
    engine::ui::Button* btn_preset_strict = nullptr;
    std::array<engine::ui::Label*, ROW_COUNT> labels{};
    std::array<engine::ui::Slider*, ROW_COUNT> sliders{};
    engine::ui::Label*& lbl_spore = labels[SPORE];
    engine::ui::Label*& lbl_growth = labels[GROWTH];
    engine::ui::Label*& lbl_spread_mass = labels[SPREAD_MASS];
    engine::ui::Label*& lbl_spread_mult = labels[SPREAD_MULT];
    engine::ui::Slider*& slider_spore = sliders[SPORE];
    engine::ui::Slider*& slider_growth = sliders[GROWTH];
    engine::ui::Slider*& slider_spread_mass = sliders[SPREAD_MASS];
    engine::ui::Slider*& slider_spread_mult = sliders[SPREAD_MULT];
    engine::ui::CheckBox* chk_permissive = nullptr;
    engine::ui::Button* btn_seed_damp = nullptr;
    engine::ui::Label* lbl_status = nullptr;

private:
    [[nodiscard]] sim::MossConfig* _config() const { return diorama_ ? diorama_->get_moss_config() : nullptr; }
    void _on_slider(int row, double value);

    DevPanelDiorama* diorama_ = nullptr;
    bool showing_ = false;  // the sliders move to show the configuration: nothing is written
};

}  // namespace verdantia::game
