/*
 * Turns parsed scenario actions into calls on the XR interface and printed result lines. The table
 * declares each command's arguments, and the runner reads them by position, so the two must change
 * together. Commands that finish at once return an empty outcome; those that wait on the runtime
 * return a function that yields false until its condition holds. Such a function outlives the call
 * that made it, so it holds the manager by reference, copies the rest and reads the manager's
 * state afresh each time.
 */
#include "game/xr/xr_scenario_commands.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <glm/gtc/quaternion.hpp>

namespace verdantia::game {
namespace {

using Arg = engine::ScenarioArgShape;
using Outcome = engine::ScenarioOutcome;
using Action = engine::ScenarioAction;

constexpr double POSE_LIMIT = 100.0;   // metres from the play space's origin
constexpr double ANGLE_LIMIT = 360.0;  // degrees

using engine::print_scenario_line;

// One limit serves both ends of the range, so ANGLE_LIMIT declares -360 to 360.
Arg real(const char* name, double limit, bool optional = false) {
    return {Arg::Kind::Real, name, -limit, limit, {}, optional};
}
Arg choice(const char* name, std::vector<std::string> choices) {
    return {Arg::Kind::Choice, name, 0.0, 0.0, std::move(choices), false};
}

// A pose's orientation from yaw (about +y), pitch (about +x) and roll (about -z), degrees, in that order.
glm::quat orientation_of(float yaw, float pitch, float roll) {
    // The product acts on a vector from right to left: roll first, then pitch, then yaw about the
    // play space's vertical. Yaw 90 alone turns ahead from -z to -x, which `yaw_of` reads back as
    // 90.
    return glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0)) *
           glm::angleAxis(glm::radians(pitch), glm::vec3(1, 0, 0)) *
           glm::angleAxis(glm::radians(roll), glm::vec3(0, 0, -1));
}

// The heading of `q` in degrees: 0 straight ahead (-z), positive turned to the left.
float yaw_of(const glm::quat& q) {
    // Only the horizontal part of the forward direction is measured: facing -x gives atan2(1, 0),
    // which is 90 degrees.
    const glm::vec3 ahead = q * glm::vec3(0, 0, -1);
    const float yaw = std::round(glm::degrees(std::atan2(-ahead.x, -ahead.z)));
    // A slight turn to the right, such as -0.3 degrees, rounds to negative zero, which compares
    // equal to zero and is replaced here.
    return yaw == 0.0f ? 0.0f : yaw;  // no "-0"
}

// The session state a `xr_session` verb is answered by.
const char* answer_of(const std::string& verb) {
    // These words are compared as strings with the interface's state name, so they must match it
    // exactly. "flat" is the word the wait itself supplies once VR is off.
    if (verb == "focus" || verb == "restart") return "FOCUSED";
    if (verb == "unfocus") return "VISIBLE";
    if (verb == "hide") return "SYNCHRONIZED";
    if (verb == "stop") return "IDLE";
    if (verb == "exit") return "EXITING";
    return "flat";  // lose
}

// The first field carries the error text; the second, the wait function, stays empty.
Outcome not_in_vr(const Action& a) {
    return {fmt::format("{}: not in VR", a.command), {}};
}

}  // namespace

// The flag after the arguments is true for the commands whose outcome carries a wait function. The
// angles are optional one by one here, so the rule of all three or none is kept by the runner.
std::vector<engine::ScenarioCommandShape> xr_scenario_commands() {
    return {
        {"xr_pose",
         {choice("WHO", {"head", "left", "right"}), real("X", POSE_LIMIT), real("Y", POSE_LIMIT), real("Z", POSE_LIMIT),
          real("YAW", ANGLE_LIMIT, true), real("PITCH", ANGLE_LIMIT, true), real("ROLL", ANGLE_LIMIT, true)},
         false,
         "place the head or a controller in the play space (metres, degrees)"},
        {"xr_controller",
         {choice("HAND", {"left", "right"}), choice("STATE", {"on", "off"})},
         false,
         "turn a controller on or off"},
        {"xr_session",
         {choice("EVENT", {"focus", "unfocus", "hide", "stop", "restart", "exit", "lose"})},
         true,
         "make the runtime move the session; holds until it has answered"},
        {"xr_recentre", {}, true, "make the runtime recentre; holds until the play space followed"},
        {"xr_screenshot",
         {{Arg::Kind::Path, "PREFIX", 0.0, 0.0, {}, false}},
         true,
         "the runtime writes the next frame's eyes as PREFIX-left.png and PREFIX-right.png"},
        {"xr_state", {}, false, "print the headset's state"},
    };
}

std::string xr_state_line(const XRManager& xr) {
    engine::XrInterface* i = xr.xr_interface();
    // The physics figure below was fixed when VR was set up, while the refresh rate is asked of
    // the interface now, so the two can differ.
    if (!xr.is_vr_active() || !i) return "xr_state vr off";
    return fmt::format("xr_state vr on session {} refresh {} physics {} foveation {} left {} right {}",
                       i->session_state_name(), static_cast<int>(std::lround(i->refresh_rate())), xr.physics_rate(),
                       i->foveation_level(), xr.rig().left_controller.tracked ? "tracked" : "untracked",
                       xr.rig().right_controller.tracked ? "tracked" : "untracked");
}

std::optional<Outcome> run_xr_scenario_command(XRManager& xr, const std::function<void()>& draw_next_frame,
                                               const Action& a) {
    const std::string& c = a.command;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    if (c.rfind("xr_", 0) != 0) return std::nullopt;
    // Answered before the VR check, because flat mode is a valid state to report.
    if (c == "xr_state") {
        print_scenario_line(xr_state_line(xr));
        return Outcome{};
    }
    engine::XrInterface* i = xr.xr_interface();
    if (!xr.is_vr_active() || !i) {
        // Outside VR the listed commands fail with an error, while another name with the prefix is
        // still passed on as not ours.
        if (c != "xr_pose" && c != "xr_controller" && c != "xr_session" && c != "xr_recentre" && c != "xr_screenshot")
            return std::nullopt;
        return not_in_vr(a);
    }
    // None means the runtime took the line; a value is the error to return. It captures locals by
    // reference, so it must not be used inside a wait function.
    const auto test_command = [&](const std::string& line) -> std::optional<Outcome> {
        if (i->has_test_commands() && i->run_test_command(line)) return std::nullopt;
        return Outcome{fmt::format("{}: the runtime does not take \"{}\"", c, line), {}};
    };
    if (c == "xr_pose") {
        const std::string& who = a.values[0].text;
        const float x = static_cast<float>(a.values[1].number), y = static_cast<float>(a.values[2].number),
                    z = static_cast<float>(a.values[3].number);
        float angles[3] = {0, 0, 0};
        // Copies however many angles were given; the count check below then turns away one or two
        // of them before anything is moved. With four values the angles stay 0.
        for (size_t k = 0; k < 3 && 4 + k < a.values.size(); ++k)
            angles[k] = static_cast<float>(a.values[4 + k].number);
        if (a.values.size() != 4 && a.values.size() != 7)
            return Outcome{"xr_pose: give all of YAW PITCH ROLL or none", {}};
        if (who == "head") {
            // The head goes to the test runtime as text in degrees, whereas a controller takes a
            // quaternion through the interface.
            if (auto refused =
                    test_command(fmt::format("head {} {} {} {} {} {}", x, y, z, angles[0], angles[1], angles[2])))
                return refused;
        } else {
            const engine::XrHand hand = who == "left" ? engine::XrHand::Left : engine::XrHand::Right;
            if (!i->set_controller_pose(hand, {orientation_of(angles[0], angles[1], angles[2]), {x, y, z}}))
                return Outcome{"xr_pose: the runtime offers no XR_EXT_conformance_automation", {}};
        }
        print_scenario_line(fmt::format("xr_pose {} {:.2f} {:.2f} {:.2f} yaw {:g} pitch {:g} roll {:g}", who, x, y, z, angles[0],
                               angles[1], angles[2]));
        return Outcome{};
    }
    if (c == "xr_controller") {
        const engine::XrHand hand = a.values[0].text == "left" ? engine::XrHand::Left : engine::XrHand::Right;
        if (!i->set_controller_active(hand, a.values[1].text == "on"))
            return Outcome{"xr_controller: the runtime offers no XR_EXT_conformance_automation", {}};
        print_scenario_line(fmt::format("xr_controller {} {}", a.values[0].text, a.values[1].text));
        return Outcome{};
    }
    if (c == "xr_session") {
        const std::string verb = a.values[0].text;
        if (auto refused = test_command("session " + verb)) return refused;
        const std::string answer = answer_of(verb);
        return Outcome{{}, [&xr, answer] {
                           // The interface is fetched again on each check because a lost session
                           // clears the manager's pointer. After "lose", that leaves VR inactive,
                           // the state reads "flat" and the wait ends.
                           engine::XrInterface* now = xr.xr_interface();
                           const std::string state =
                               xr.is_vr_active() && now ? now->session_state_name() : std::string("flat");
                           if (state != answer) return false;
                           print_scenario_line("xr_session " + state);
                           return true;
                       }};
    }
    if (c == "xr_recentre") {
        if (auto refused = test_command("recentre")) return refused;
        // Comparing counts keeps earlier recentres from ending the wait: with 2 counted before, it
        // holds until the count changes.
        const int before = xr.recentres();
        std::optional<int64_t> followed;  // the VR frame in which the play space followed
        return Outcome{{}, [&xr, before, followed]() mutable {
                           // No recentre is counted outside VR, so losing the session ends the
                           // wait, without a line.
                           if (!xr.is_vr_active()) return true;
                           if (xr.recentres() == before) return false;
                           // The rig's head is renewed only by a frame update. If the recentre is
                           // first seen at frame 120, the head is printed at 121 or later.
                           if (!followed) followed = xr.vr_frames();
                           if (xr.vr_frames() <= *followed) return false;  // a head located since
                           const engine::XrRigidPose& head = xr.rig().head;
                           print_scenario_line(fmt::format("xr_recentre head {:.2f} {:.2f} {:.2f} yaw {:.0f}", head.position.x,
                                                  head.position.y, head.position.z, yaw_of(head.orientation)));
                           return true;
                       }};
    }
    // xr_screenshot
    const std::string prefix = a.values[0].text;
    // The capture is requested before the frame is, so that the request is already in place when
    // that frame is drawn.
    if (auto refused = test_command("capture " + prefix)) return refused;
    if (draw_next_frame) draw_next_frame();
    // Read now and copied, since the interface may be gone by the time the files are found.
    const glm::ivec2 size = i->eye_size();
    return Outcome{{}, [&xr, prefix, size] {
                       if (!xr.is_vr_active()) return true;
                       // With an error code the file checks do not throw; a failed check counts as
                       // not written yet and is tried again.
                       std::error_code ec;
                       if (!std::filesystem::exists(prefix + "-left.png", ec) ||
                           !std::filesystem::exists(prefix + "-right.png", ec))
                           return false;
                       print_scenario_line(fmt::format("xr_screenshot {} {}x{}", prefix, size.x, size.y));
                       return true;
                   }};
}

}  // namespace verdantia::game
