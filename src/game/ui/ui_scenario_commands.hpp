#pragma once
// The scenario commands that work a scene's flat interface, for any scene that offers a `UiRoot`:
//
//   ui_click NAME        a left press and release at the centre of the visible control NAME, through the
//                        scene's whole input path; prints "ui_click NAME -> TAKER"
//   ui_tap X Y           the same at a window point; prints "ui_tap X Y -> TAKER"
//   ui_state NAME        prints "ui_state NAME visible 1 enabled 1 active 0 opacity 1.00 rect X Y W H", then
//                        ` text "..."` for labels and buttons and ` value V` for bars and sliders
//   wait_ui              holds the script until no interface animation runs
//   ui_visible on|off    shows or hides the whole flat interface, drawn and hit alike
//
// TAKER is the control that took the press (the one named, or a layer over it), with " (disabled)" for a
// disabled button, or "scene" when no control took it. A NAME that matches no visible control is an
// error of the script line (ui_state also reports a hidden control, as "visible 0"; only a name that no
// control has is an error there).

#include <optional>
#include <string>
#include <vector>

#include "engine/automation/scenario.hpp"
#include "engine/input/input_event.hpp"
#include "engine/ui/ui_root.hpp"

namespace verdantia::game {

/// What a scene offers the interface's scenario commands.
class UiScenarioHost {
public:
    virtual ~UiScenarioHost() = default;
    /// The scene's flat interface, laid out at the window's size; null when it has none.
    virtual engine::ui::UiRoot* scenario_ui() = 0;
    /// Sends one event through the scene's whole input path (camera, interface, shortcuts, tools).
    virtual void route_scenario_input(const engine::InputEvent& event) = 0;
    /// Shows or hides the whole flat interface, drawn and hit alike.
    virtual void set_scenario_ui_visible(bool visible) = 0;
};

/// The rows of the commands above, for the scene's parser table.
[[nodiscard]] std::vector<engine::ScenarioCommandShape> ui_scenario_commands();

/// Runs `action` if it is one of the commands above; none when it is another command.
[[nodiscard]] std::optional<engine::ScenarioOutcome> run_ui_scenario_command(UiScenarioHost& host,
                                                                             const engine::ScenarioAction& action);

/// The line `ui_state NAME` prints for `control`, without its line end.
[[nodiscard]] std::string ui_state_line(const std::string& name, const engine::ui::Control& control);

/// The control named `name` under `root` that is visible in the tree (the first depth-first), or null.
[[nodiscard]] engine::ui::Control* find_visible_control(engine::ui::Control& root, const std::string& name);

}  // namespace verdantia::game
