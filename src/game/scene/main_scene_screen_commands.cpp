// The first screen's scenario commands: the home menu, the window mode and waiting for a landscape.
//   home                     as the dock's home button: "home menu shown"
//   fullscreen on|off|toggle "fullscreen on" or "fullscreen off", with " (unchanged)" when nothing
//                            happened; "fullscreen: not a desktop" on a phone or headset
//   display_mode             "display_mode windowed saved fullscreen size 960x960 pos X Y": the mode, the
//                            saved choice, the window's size and place before it last went fullscreen
//   wait_landscape           holds until no landscape is being carved, then "landscape ready"

#include <fmt/format.h>

#include <cstdio>

#include "game/scene/main_scene.hpp"
#include "game/ui/display_mode_manager.hpp"

namespace verdantia::game {
namespace {

using Arg = engine::ScenarioArgShape;
using Outcome = engine::ScenarioOutcome;
using Action = engine::ScenarioAction;

using engine::print_scenario_line;

const char* mode_name(bool fullscreen) {
    return fullscreen ? "fullscreen" : "windowed";
}

}  // namespace

const std::vector<MainScene::Command>& MainScene::screen_commands() {
    static const std::vector<Command> table = {
        {{"home", {}, false, "show the home menu, as the dock's home button does"},
         [](MainScene& s, const Action&) -> Outcome {
             s.ui_->show_home_menu();
             print_scenario_line("home menu shown");
             return {};
         }},
        {{"fullscreen",
          {{Arg::Kind::Choice, "MODE", 0.0, 0.0, {"on", "off", "toggle"}, false}},
          false,
          "switch the window to fullscreen, back, or to the other mode"},
         [](MainScene&, const Action& a) -> Outcome {
             if (!DisplayModeManager::is_pc()) {
                 print_scenario_line("fullscreen: not a desktop");
                 return {};
             }
             const bool before = DisplayModeManager::is_fullscreen();
             const std::string& mode = a.values[0].text;
             DisplayModeManager::set_fullscreen(mode == "toggle" ? !before : mode == "on");
             const bool after = DisplayModeManager::is_fullscreen();
             print_scenario_line(fmt::format("fullscreen {}{}", after ? "on" : "off", after == before ? " (unchanged)" : ""));
             return {};
         }},
        {{"display_mode", {}, false, "print the window mode, the saved one and the remembered window"},
         [](MainScene&, const Action&) -> Outcome {
             const glm::ivec2 size = DisplayModeManager::last_window_size();
             const glm::ivec2 pos = DisplayModeManager::last_window_pos();
             print_scenario_line(fmt::format("display_mode {} saved {} size {}x{} pos {} {}",
                                    mode_name(DisplayModeManager::is_fullscreen()),
                                    mode_name(DisplayModeManager::load_preference()), size.x, size.y, pos.x, pos.y));
             return {};
         }},
        {{"wait_landscape", {}, true, "wait until no landscape is being carved"},
         [](MainScene& s, const Action&) -> Outcome {
             return {{}, [&s] {
                         const LandscapePipeline& l = s.diorama_->landscape();
                         if (!l.is_ready() || l.is_generating()) return false;
                         print_scenario_line("landscape ready");
                         return true;
                     }};
         }},
    };
    return table;
}

}  // namespace verdantia::game
