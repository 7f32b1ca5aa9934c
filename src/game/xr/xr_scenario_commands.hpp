#pragma once
// The scenario commands of headset mode, which the main scene offers. Each prints one line; each but
// `xr_state` fails (an error line, exit code 1) outside VR, and those that go through the runtime fail
// when it lacks the way in: controllers through XR_EXT_conformance_automation, the rest through the
// scripted test runtime's own command function.
//
//   xr_pose head|left|right X Y Z [YAW PITCH ROLL]   metres and degrees, in the play space
//                              -> "xr_pose right 0.20 1.10 -0.30 yaw 0 pitch -30 roll 0"
//   xr_controller left|right on|off                  -> "xr_controller left off"
//   xr_session focus|unfocus|hide|stop|restart|exit|lose
//                              holds until the session answers -> "xr_session FOCUSED" ("flat" after a loss)
//   xr_recentre                the runtime recentres; holds until the play space followed
//                              -> "xr_recentre head 0.00 1.60 0.00 yaw 0"
//   xr_screenshot PREFIX       the runtime writes the next frame as PREFIX-left.png and PREFIX-right.png;
//                              holds until both are written -> "xr_screenshot PREFIX 480x480"
//   xr_state                   -> "xr_state vr on session FOCUSED refresh 72 physics 72 foveation 3 left
//                              tracked right tracked" ("xr_state vr off" in flat mode)

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/automation/scenario.hpp"
#include "game/xr/xr_manager.hpp"

namespace verdantia::game {

/// The rows of the commands above, for the scene's parser table.
[[nodiscard]] std::vector<engine::ScenarioCommandShape> xr_scenario_commands();

/// Runs `action` if it is one of the commands above; none when it is another command. `draw_next_frame`
/// makes the loop draw (and so submit) the next frame even headless.
[[nodiscard]] std::optional<engine::ScenarioOutcome> run_xr_scenario_command(
    XRManager& xr, const std::function<void()>& draw_next_frame, const engine::ScenarioAction& action);

/// The line `xr_state` prints, without its line end.
[[nodiscard]] std::string xr_state_line(const XRManager& xr);

}  // namespace verdantia::game
