// The developer panel's scenario commands: its mode, the moss sliders and box, the presets and the moss
// configuration. Each works on the panel's own controls, as a player's press or drag would.

#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "game/scene/main_scene.hpp"

namespace verdantia::game {
namespace {

using Arg = engine::ScenarioArgShape;
using Outcome = engine::ScenarioOutcome;
using Action = engine::ScenarioAction;

// Wide enough for any value a script means; each row then refuses what lies outside its own range.
constexpr double PARAM_LIMIT = 1.0e6;

using engine::print_scenario_line;

// HIDDEN breaks out to the shared return below, so a value outside the enumerators also gets a
// name and the function never runs off its end. The names are upper case while the command's
// choices are lower case: "dev_panel hidden" prints "dev_panel HIDDEN".
const char* mode_name(DevPanel::Mode mode) {
    switch (mode) {
        case DevPanel::Mode::MINIMIZED:
            return "MINIMIZED";
        case DevPanel::Mode::MAXIMIZED:
            return "MAXIMIZED";
        case DevPanel::Mode::HIDDEN:
            break;
    }
    return "HIDDEN";
}

// The refusal of the handlers that need the panel, returned before they touch any of its controls.
// The first member carries the reason; the second, a condition to wait for, stays empty.
Outcome no_panel() {
    return {"this interface has no developer panel", {}};
}

}  // namespace

// The table is built on the first call and shared from then on. Its handlers capture nothing and
// receive the scene as an argument, so no entry is tied to one scene. They read a.values by
// position, so reordering an entry's arguments means changing the indices in its handler too.
const std::vector<MainScene::Command>& MainScene::dev_panel_commands() {
    static const std::vector<Command> table = {
        {{"dev_panel",
          {{Arg::Kind::Choice, "MODE", 0.0, 0.0, {"hidden", "minimized", "maximized", "cycle"}, false}},
          false,
          "the developer panel's mode, or the next one as its corner button gives it"},
         [](MainScene& s, const Action& a) -> Outcome {
             DevPanel* panel = s.ui_->developer_panel();
             if (!panel) return no_panel();
             const std::string& m = a.values[0].text;
             // "cycle" goes through the button's signal, which leaves the choice of the next mode
             // to what is connected there. Of the other choices "maximized" is not tested by name:
             // a choice added to the list would land there unless it gets its own branch.
             if (m == "cycle")
                 panel->dev_btn->pressed.emit();
             else
                 panel->set_mode(m == "hidden"      ? DevPanel::Mode::HIDDEN
                                 : m == "minimized" ? DevPanel::Mode::MINIMIZED
                                                    : DevPanel::Mode::MAXIMIZED);
             // Read back from the panel, since after "cycle" the argument doesn't tell which mode
             // was reached.
             print_scenario_line(fmt::format("dev_panel {}", mode_name(panel->current_mode())));
             return {};
         }},
        {{"moss_param",
          {{Arg::Kind::Choice,
            "NAME",
            0.0,
            0.0,
            {"spore_rate_mult", "growth_rate", "spread_min_moss", "spread_rate_mult", "permissive_niches"},
            false},
           {Arg::Kind::Real, "VALUE", -PARAM_LIMIT, PARAM_LIMIT, {}, false}},
          false,
          "move a moss slider of the developer panel (snapped to its step), or set permissive_niches 0|1"},
         [](MainScene& s, const Action& a) -> Outcome {
             DevPanel* panel = s.ui_->developer_panel();
             if (!panel) return no_panel();
             DevMossControls& moss = *panel->moss_controls;
             const std::string& name = a.values[0].text;
             const double value = a.values[1].number;
             if (name == "permissive_niches") {
                 // The declared range of VALUE is shared with the sliders and far wider, so the
                 // switch checks its own: 0.5 is refused here. Comparing exactly is fine, as 0 and
                 // 1 have exact doubles.
                 if (value != 0.0 && value != 1.0) return {"permissive_niches takes 0 or 1", {}};
                 moss.chk_permissive->set_pressed(value == 1.0);
                 print_scenario_line(fmt::format("moss_param permissive_niches {:d}", moss.chk_permissive->is_pressed()));
                 return {};
             }
             // The result is dereferenced at once, so every name in the choice list except
             // permissive_niches, handled above, must have a row.
             const int row = *DevMossControls::row_of(name);
             const DevMossControls::Row& r = DevMossControls::rows()[static_cast<size_t>(row)];
             // The small tolerance keeps a bound from being refused over rounding: with a maximum
             // of 2, 2.0000000005 passes and 2.1 does not.
             if (value < r.min - 1e-9 || value > r.max + 1e-9)
                 return {fmt::format("{} takes {:g} to {:g}", name, r.min, r.max), {}};
             // One index serves rows, sliders and labels, so the three must keep the same order.
             engine::ui::Slider* slider = moss.sliders[static_cast<size_t>(row)];
             slider->set_value(value);
             // Prints the slider's own value, not the argument, because snapping may have changed
             // it.
             print_scenario_line(fmt::format("moss_param {} {:g} label \"{}\"", name, slider->value(),
                                    moss.labels[static_cast<size_t>(row)]->text()));
             return {};
         }},
        {{"moss_preset",
          {{Arg::Kind::Choice, "PRESET", 0.0, 0.0, {"lush", "balanced", "strict"}, false}},
          false,
          "press a moss preset of the developer panel; prints its status line"},
         [](MainScene& s, const Action& a) -> Outcome {
             DevPanel* panel = s.ui_->developer_panel();
             if (!panel) return no_panel();
             DevMossControls& moss = *panel->moss_controls;
             const std::string& key = a.values[0].text;
             // As with the modes, the last choice, "strict", is the untested fallback.
             engine::ui::Button* b = key == "lush"       ? moss.btn_preset_lush
                                     : key == "balanced" ? moss.btn_preset_bal
                                                         : moss.btn_preset_strict;
             b->pressed.emit();
             // Read after the emit, so that the line shows what the press left in the label.
             print_scenario_line(fmt::format("moss_preset \"{}\"", moss.lbl_status->text()));
             return {};
         }},
        {{"moss_config", {}, false, "print the moss configuration's ten fields"},
         [](MainScene& s, const Action&) -> Outcome {
             // Taken from the diorama rather than the panel's controls, so this command also works
             // where there is no panel.
             const sim::MossConfig& c = s.diorama_->get_moss_config();
             // The placeholders are filled by position: the arguments must follow the order of the
             // names in the string.
             print_scenario_line(fmt::format(
                 "moss_config spore_rate_mult {:g} min_germ_moist {:g} initial_spore_mass {:g} permissive_niches {:d} "
                 "growth_rate {:g} suit_growth_thresh {:g} spread_min_moss {:g} spread_rate_mult {:g} "
                 "spread_suit_thresh {:g} dieback_rate_mult {:g}",
                 c.spore_rate_mult, c.min_germ_moist, c.initial_spore_mass, c.permissive_niches, c.growth_rate,
                 c.suit_growth_thresh, c.spread_min_moss, c.spread_rate_mult, c.spread_suit_thresh,
                 c.dieback_rate_mult));
             return {};
         }},
    };
    return table;
}

}  // namespace verdantia::game
