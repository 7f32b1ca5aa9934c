// Fuzz target: the scenario parser and player on arbitrary bytes, with a fixed window and two commands
// of a pretend scene (one with a choice and a bounded count, one that waits).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/automation/scenario.hpp"

namespace {

using namespace verdantia::engine;

const std::vector<ScenarioCommandShape>& game_commands() {
    using Arg = ScenarioArgShape;
    static const std::vector<ScenarioCommandShape> specs = {
        {"tool",
         {{Arg::Kind::Choice, "TOOL", 0, 0, {"seed", "spring"}, false},
          {Arg::Kind::Integer, "SPECIES", 100, 200, {}, true},
          {Arg::Kind::Real, "RADIUS", 0.1, 8.0, {}, true}},
         false,
         "choose a tool"},
        {"wait_ticks", {{Arg::Kind::Integer, "N", 0, 480000, {}, false}}, true, "wait for ticks"},
        {"load", {{Arg::Kind::Path, "PATH", 0, 0, {}, false}}, false, "load a file"},
    };
    return specs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MAX_SCENARIO_BYTES) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ScenarioParseResult r = parse_scenario(text, 960, 540, game_commands());
    if (!r.ok()) {
        // A refusal names its line and carries no raw bytes.
        if (r.error.rfind("line ", 0) != 0 || !r.steps.empty()) __builtin_trap();
        for (const char ch : r.error)
            if (ch < 0x20 || ch > 0x7e) __builtin_trap();
        return 0;
    }
    // Play a bounded number of frames: every event inside the window and finite.
    ScenarioPlayer player(std::move(r.steps));
    for (int frame = 0; frame < 20000 && !player.finished(); ++frame) {
        for (const ScenarioAction& a : player.advance(1.0 / 60.0)) {
            const glm::vec2 p = a.event.position;
            if (a.kind == ScenarioAction::Kind::Input && !(p.x >= 0 && p.x < 960 && p.y >= 0 && p.y < 540))
                __builtin_trap();
            if (a.waits) player.hold_until([] { return true; });
        }
    }
    return 0;
}
