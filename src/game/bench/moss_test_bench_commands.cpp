// The bench's scenario commands: one table of name, argument shape and handler, as the main scene's.

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "engine/core/log.hpp"
#include "game/bench/moss_test_bench.hpp"

namespace verdantia::game {
namespace {

using Arg = engine::ScenarioArgShape;
using Outcome = engine::ScenarioOutcome;
using Action = engine::ScenarioAction;

using engine::print_scenario_line;

// Every preset by index and by key, so that the parser refuses anything else before the first frame.
std::vector<std::string> preset_choices() {
    // Indices come first, then keys, so "7" and "rim_profile" are both accepted for the same
    // preset.
    std::vector<std::string> out;
    for (int i = 0; i < bench::PRESET_COUNT; ++i) out.push_back(std::to_string(i));
    for (int i = 0; i < bench::PRESET_COUNT; ++i) out.push_back(bench::preset_key(i));
    return out;
}

}  // namespace

// The table is built once, on the first call, and its handlers capture nothing so that they
// convert to plain function pointers. Being written inside a member function, they can reach the
// bench's private camera and batch. An outcome holds an error text and a condition: an empty
// outcome means done at once, while a condition keeps the command open until it returns true.
const std::vector<MossTestBench::Command>& MossTestBench::commands() {
    static const std::vector<Command> table = {
        {{"bench_preset",
          {{Arg::Kind::Choice, "NAME", 0.0, 0.0, preset_choices(), false},
           {Arg::Kind::Choice, "now", 0.0, 0.0, {"now"}, true}},
          false,
          "apply a framing of the bench (an index 0 to 8 or its name in lower case with underscores)"},
         [](MossTestBench& b, const Action& a) -> Outcome {
             const std::optional<int> index = bench::find_preset(a.values[0].text);
             if (!index) return {"no such preset", {}};
             // The only second value the shape admits is "now", so its presence alone is enough:
             // "bench_preset 7 now" has two values and jumps, "bench_preset 7" has one and glides.
             b._apply_preset(*index, a.values.size() > 1);
             print_scenario_line(fmt::format("bench_preset {} {}", *index, bench::PRESETS[static_cast<size_t>(*index)].name));
             return {};
         }},
        {{"wait_camera", {}, true, "wait until the bench's camera has reached its targets"},
         [](MossTestBench& b, const Action&) -> Outcome {
             // The line is printed inside the condition, so it appears when the camera has settled
             // and not when the command starts. The bench is held by reference and must outlive
             // the wait.
             return {{}, [&b] {
                         if (!b.camera_.settled()) return false;
                         print_scenario_line("camera settled");
                         return true;
                     }};
         }},
        {{"bench_camera", {}, false, "print the bench camera's preset, targets and present values"},
         [](MossTestBench& b, const Action&) -> Outcome {
             const bench::BenchCamera& c = b.camera_;
             print_scenario_line(fmt::format("bench_camera preset {} target {:.3f} {:.3f} {:.3f} rot {:.3f} {:.3f} dist {:.3f} "
                                    "present {:.3f} {:.3f} {:.3f} rot {:.3f} {:.3f} dist {:.3f}",
                                    c.current_preset(), c.target_cam_pos.x, c.target_cam_pos.y, c.target_cam_pos.z,
                                    c.target_cam_rot.x, c.target_cam_rot.y, c.target_cam_dist, c.cur_cam_pos.x,
                                    c.cur_cam_pos.y, c.cur_cam_pos.z, c.cur_cam_rot.x, c.cur_cam_rot.y,
                                    c.cur_cam_dist));
             return {};
         }},
        {{"bench_snap",
          {{Arg::Kind::Path, "PATH", 0.0, 0.0, {}, true}},
          true,
          "a screenshot of the bench, interface included (default: the preset's name)"},
         [](MossTestBench& b, const Action& a) -> Outcome {
             // The flag is shared because this handler returns before the frame is read back; the
             // callback and the condition each keep it alive.
             auto finished = std::make_shared<bool>(false);
             b.take_screenshot(a.values.empty() ? std::string() : a.values[0].text,
                               [finished, &b](const std::string& name, const std::string& why) {
                                   *finished = true;
                                   if (!name.empty()) {
                                       print_scenario_line("bench_snap " + name);
                                       return;
                                   }
                                   print_scenario_line("bench_snap failed: " + why);
                                   // The flag was set before the outcome was examined, so a failed
                                   // screenshot ends the wait and marks the run as failed instead
                                   // of stalling it.
                                   if (b.host.report_failure) b.host.report_failure();
                               });
             return {{}, [finished] { return *finished; }};
         }},
        {{"bench_snap_all", {}, true, "a screenshot of every preset in turn"},
         [](MossTestBench& b, const Action&) -> Outcome {
             // A second batch is refused because assigning to batch_ would replace the running
             // coroutine, whose locals its pending screenshot callback still refers to.
             if (!b.batch_.done()) return {"a batch of screenshots is already running", {}};
             auto finished = std::make_shared<bool>(false);
             b.batch_ = b._batch_snap_all([finished, &b](int written) {
                 *finished = true;
                 print_scenario_line(fmt::format("bench_snap_all {} screenshots", written));
                 // Fewer files than presets, say 8 of 9, fails the run even though the batch
                 // itself went through to its end.
                 if (written != bench::PRESET_COUNT && b.host.report_failure) b.host.report_failure();
             });
             return {{}, [finished] { return *finished; }};
         }},
        {{"bench_stats", {}, false, "print the bench's tuft and triangle counts"},
         [](MossTestBench& b, const Action&) -> Outcome {
             print_scenario_line(b.stats_line());
             return {};
         }},
    };
    return table;
}

std::vector<engine::ScenarioCommandShape> MossTestBench::scenario_commands() const { return command_shapes(); }

std::vector<engine::ScenarioCommandShape> MossTestBench::command_shapes() {
    std::vector<engine::ScenarioCommandShape> shapes;
    // Copied, not moved, because the static table is still needed to dispatch commands.
    for (const Command& c : commands()) shapes.push_back(c.shape);
    for (engine::ScenarioCommandShape& c : ui_scenario_commands()) shapes.push_back(std::move(c));
    return shapes;
}

// The interface's commands are tried first, and an empty optional means the action is not one of
// them. A name present in both sets would therefore go to the interface. The bench's own table is
// then searched by exact name.
engine::ScenarioOutcome MossTestBench::run_scenario_command(const engine::ScenarioAction& action) {
    if (std::optional<Outcome> ui = run_ui_scenario_command(*this, action)) return *ui;
    for (const Command& c : commands())
        if (c.shape.name == action.command) return c.run(*this, action);
    return {"unknown command", {}};
}

}  // namespace verdantia::game
