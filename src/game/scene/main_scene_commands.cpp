// The main scene's scenario commands: one table of name, argument shape and handler. The parser reads
// the shapes (`scenario_commands`), so a bad line is refused before the first frame; a parsed line runs
// its row's handler (`run_scenario_command`).

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "game/scene/main_scene.hpp"
#include "game/ui/ui_sheet.hpp"
#include "game/xr/xr_scenario_commands.hpp"

namespace verdantia::game {
namespace {

using Arg = engine::ScenarioArgShape;
using Outcome = engine::ScenarioOutcome;
using Action = engine::ScenarioAction;

// A day of game time in ticks of 0.18 s.
constexpr double MAX_WAIT_TICKS = 480000.0;
// An hour of sound.
constexpr double MAX_WAIT_SOUND_SECONDS = 3600.0;
// Scenario points in scene units: far beyond any rock, within what a float holds exactly enough.
constexpr double COORD_LIMIT = 1000.0;
constexpr double MAX_MOSS_RADIUS = 16.0;  // the grid's span
// The orbit camera's elevation limit, radians, which `photo_frame` keeps to.
constexpr float CAMERA_PITCH_LIMIT = 1.3f;
// How far from a `spring` point its node may lie, rock-local units: the whole grid.
constexpr float SPRING_REACH = 32.0f;
// In the order of the marker types, and of the tools after none.
constexpr std::array<std::string_view, sim::WaterDebugVectors::TYPE_COUNT> LAYERS{"streams", "waterfalls", "moisture",
                                                                                  "mist",    "pools",      "springs"};
constexpr std::array<std::string_view, 5> TOOLS{"none", "spray", "seed", "spring", "punch"};

// One line of a scenario command's output on stdout.
using engine::print_scenario_line;

// Arguments are positional, so an optional one has to come after the required ones; a handler
// learns whether it was given from the number of values. The bounds travel with the shape, which
// is why the handlers use these numbers without checking their range again.
Arg real(const char* name, double min, double max, bool optional = false) {
    return {Arg::Kind::Real, name, min, max, {}, optional};
}
// The two zeros fill the bounds, which a choice has no use for. The chosen word arrives as text,
// so a handler that needs a number converts it itself, as `speed` and `species` do.
Arg choice(const char* name, std::vector<std::string> choices) {
    return {Arg::Kind::Choice, name, 0.0, 0.0, std::move(choices), false};
}
// Gives three required values in a row, which `point_of` reads back. The two have to keep the same
// order and count.
std::vector<Arg> point() {
    return {real("X", -COORD_LIMIT, COORD_LIMIT), real("Y", -COORD_LIMIT, COORD_LIMIT),
            real("Z", -COORD_LIMIT, COORD_LIMIT)};
}
// `first` is the index of X among the command's values: 0 for `spring`, 1 for `moss`, whose
// species comes first. Nothing is checked here; the row's shape has to contain the whole `point()`
// from that index on.
glm::vec3 point_of(const Action& a, size_t first) {
    return {a.values[first].number, a.values[first + 1].number, a.values[first + 2].number};
}

// What `undo` or `redo` (`verb`) did, with the steps left for it.
std::string history_line(std::string_view verb, UndoOutcome outcome, int left) {
    // Three outcomes return their own line, and NothingToUndo leaves the switch for the line below
    // it. With verb "redo" and 2 steps left, Done gives "redo: restored (2 left)"; with nothing
    // there it gives "redo: nothing to redo", and `left` goes unused.
    switch (outcome) {
        case UndoOutcome::Done:
            return fmt::format("{}: restored ({} left)", verb, left);
        case UndoOutcome::RefusedWhileGenerating:
            return fmt::format("{}: refused while a landscape is being generated", verb);
        case UndoOutcome::RefusedDuringEpoch:
            return fmt::format("{}: refused during the Passage of Time", verb);
        case UndoOutcome::NothingToUndo:
            break;
    }
    return fmt::format("{}: nothing to {}", verb, verb);
}

}  // namespace

// The table is built on the first call and kept. Handlers are plain function pointers, so their
// lambdas capture nothing and reach all state through the scene they are passed. An outcome has
// two parts: an error text, empty on success, and a condition that holds the script until it
// returns true, empty when the command is finished at once. In this table the flag after the
// arguments is true on just those rows whose handler can return such a condition.
const std::vector<MainScene::Command>& MainScene::commands() {
    // An edit of the rock waits while the Passage of Time runs: it says so in one line, as undo does.
    static constexpr auto refused = [](MainScene& s, const Action& a) {
        // True means the line has been printed and the caller must leave the rock alone. Callers
        // then return an empty outcome, so a refusal shows in the output without counting as an
        // error. Being static, the lambda can be named inside the handlers without a capture.
        if (!s.diorama_->edits_refused()) return false;
        print_scenario_line(fmt::format("{}: refused during the Passage of Time", a.command));
        return true;
    };
    static const std::vector<Command> table = {
        {{"ui_sheet",
          {{Arg::Kind::Path, "PATH", 0.0, 0.0, {}, false}},
          false,
          "write the interface's icon and style sheet as a PNG"},
         [](MainScene&, const Action& a) -> Outcome {
             // The path comes from the script and may hold any bytes, so it is escaped before it
             // goes into the error text.
             if (!render_ui_sheet(a.values[0].text))
                 return {fmt::format("could not write the interface sheet {}", engine::escape_bytes(a.values[0].text)),
                         {}};
             return {};
         }},
        {{"wait_ticks",
          {{Arg::Kind::Integer, "N", 0.0, MAX_WAIT_TICKS, {}, false}},
          true,
          "wait until N more simulation ticks have completed"},
         [](MainScene& s, const Action& a) -> Outcome {
             SimulationLoop& loop = s.diorama_->simulation();
             // Without the thread no tick would complete, and the condition below could stay false
             // for ever; the command reports an error instead of waiting.
             if (!loop.thread_running) return {"the simulation is not running", {}};
             const auto wanted = static_cast<int64_t>(a.values[0].number);
             // The commands of one frame happen at one moment: the ticks are counted from the first
             // command of the frame, so that ticks the simulation thread finished since then (the first
             // ticks of a `fast_forward` just before) still count as coming. While time stands still no
             // tick is requested: a wait for more than are coming would hold the script for ever.
             const TickCount now = loop.tick_count();
             // `run_scenario_command` fills the base count before it calls a handler, so the
             // optional holds a value here. Example: the frame's first command saw 100 completed
             // ticks, a `fast_forward` followed, and 7 of its ticks are already done. `wait_ticks
             // 50` then aims at 150, not at 157, and ends with the fast-forward.
             const int64_t target = *s.frame_ticks_completed_ + wanted;
             // Example at speed 0 with 100 ticks completed and 20 coming: `wait_ticks 20` aims at
             // 120 and is accepted, `wait_ticks 30` aims at 130 and is turned down.
             if (loop.simulation_speed <= 0.0 && target > now.completed + now.coming)
                 return {fmt::format("time stands still (speed 0): {} more ticks would never come", wanted), {}};
             // The condition runs long after this handler has returned, so the target is captured
             // by value, while the loop is a reference to an object the controller keeps. Its
             // second half covers time being stopped during the wait: once the speed is 0 and no
             // tick is coming, the script goes on even though the target was not reached.
             return {{}, [&loop, target] {
                         const TickCount count = loop.tick_count();
                         return count.completed >= target || (loop.simulation_speed <= 0.0 && count.coming == 0);
                     }};
         }},
        {{"state_hash", {}, false, "print the hash of the grid and the graph's state"},
         [](MainScene& s, const Action&) -> Outcome {
             print_scenario_line(s.state_hash_line());
             return {};
         }},
        {{"spring", point(), false,
          "a spring on the rock's surface node nearest that point (scene units, the rock's floor centred at 0)"},
         [](MainScene& s, const Action& a) -> Outcome {
             if (refused(s, a)) return {};
             // The script's point is in scene units, while the controller looks for nodes in the
             // rock's own space, so it is converted first; otherwise a moved root would shift the
             // spring. Finding no node within reach is an error, unlike the refusal above, which
             // only prints.
             if (!s.diorama_->place_spring_near(s._scenario_point_to_rock(point_of(a, 0)), SPRING_REACH))
                 return {"no rock surface near that point", {}};
             return {};
         }},
        {{"speed", {choice("S", {"0", "1", "5"})}, false, "the speed of time"},
         [](MainScene& s, const Action& a) -> Outcome {
             // The shape admits only "0", "1" and "5", so the conversion cannot throw. A new
             // choice has to be a number too.
             s.diorama_->set_simulation_speed(std::stod(a.values[0].text));
             return {};
         }},
        {{"humidity", {real("H", 0.0, 1.0)}, false, "the humidity of the open air"},
         [](MainScene& s, const Action& a) -> Outcome {
             s.diorama_->set_ambient_humidity(a.values[0].number);
             return {};
         }},
        {{"telemetry", {}, false, "print the simulation's telemetry line"},
         [](MainScene& s, const Action&) -> Outcome {
             print_scenario_line(s.diorama_->telemetry_line());
             return {};
         }},
        {{"fidelity", {choice("LEVEL", {"LOW", "MID", "HIGH"})}, false, "the visual fidelity"},
         [](MainScene& s, const Action& a) -> Outcome {
             const std::string& level = a.values[0].text;
             // HIGH is the fallback of the chain, so a level added to the choices needs its own
             // branch here or it would act as HIGH.
             s.diorama_->set_visual_fidelity(level == "LOW"   ? static_cast<int>(VisualFidelity::LOW)
                                             : level == "MID" ? static_cast<int>(VisualFidelity::MID)
                                                              : static_cast<int>(VisualFidelity::HIGH));
             return {};
         }},
        {{"night", {}, true, "dusk falls into a starry night; the script goes on once it is dark"},
         [](MainScene& s, const Action&) -> Outcome {
             // The task is kept in the scene because the condition asks it for completion after
             // the handler has returned. `night`, `day` and `dusk` share this one slot: a `day`
             // after a `dusk` replaces the stored task, and the wait then follows the newer
             // transition.
             s.transition_ = s.diorama_->transition_to_night();
             return {{}, [&s] { return s.transition_.done(); }};
         }},
        {{"day", {}, true, "the day returns; the script goes on once it is light"},
         [](MainScene& s, const Action&) -> Outcome {
             s.transition_ = s.diorama_->transition_to_day();
             return {{}, [&s] { return s.transition_.done(); }};
         }},
        {{"rain", {}, false, "a shower over the whole rock"},
         [](MainScene& s, const Action& a) -> Outcome {
             // During the Passage of Time only the refusal is printed; no shower starts, and the
             // script goes on.
             if (!refused(s, a)) s.diorama_->trigger_rain();
             return {};
         }},
        {{"debug_layer",
          {choice("LAYER", {LAYERS.begin(), LAYERS.end()}), choice("STATE", {"on", "off"})},
          false,
          "show or hide one layer of the water's debug markers"},
         [](MainScene& s, const Action& a) -> Outcome {
             // The position in LAYERS is itself the layer's number: "mist" is found at 3 and
             // switches layer 3. Reordering the names would switch other layers than the ones
             // asked for.
             const auto it = std::find(LAYERS.begin(), LAYERS.end(), a.values[0].text);
             if (it == LAYERS.end()) return {fmt::format("unknown debug layer '{}'", a.values[0].text), {}};
             s.diorama_->debug_layers().set_debug_layer(static_cast<int>(it - LAYERS.begin()),
                                                        a.values[1].text == "on");
             return {};
         }},
        {{"dusk", {}, false, "dusk begins to fall into night; the script goes on at once"},
         [](MainScene& s, const Action&) -> Outcome {
             // Same transition as `night`, but no condition is returned, so later commands run
             // while the light is still changing.
             s.transition_ = s.diorama_->transition_to_night();
             return {};
         }},
        {{"moss",
          [] {
              // The list is assembled in a lambda called on the spot because the point's three
              // values have to be spliced in between the other two. The result is SPECIES, X, Y,
              // Z, RADIUS at indices 0 to 4, which the handler below relies on.
              std::vector<Arg> args{choice("SPECIES", {"100", "150", "200"})};
              for (Arg& p : point()) args.push_back(std::move(p));
              args.push_back(real("RADIUS", 0.0, MAX_MOSS_RADIUS, true));
              return args;
          }(),
          false,
          "sow moss of a species on the nodes within RADIUS (default 0.5) of the rock's surface node nearest that "
          "point"},
         [](MainScene& s, const Action& a) -> Outcome {
             if (refused(s, a)) return {};
             // Only RADIUS is optional, so there are either 4 or 5 values. Four mean it was left
             // out and the default applies.
             const float radius = a.values.size() == 5 ? static_cast<float>(a.values[4].number) : 0.5f;
             const int sown = s.diorama_->seed_moss_near(std::stoi(a.values[0].text),
                                                         s._scenario_point_to_rock(point_of(a, 1)), radius);
             // A count of zero is reported as an error, so that a script does not go on believing
             // it has moss.
             if (sown == 0) return {"no rock surface to sow moss on", {}};
             return {};
         }},
        {{"seed_damp", {}, false, "seed every damp bare surface with moss; prints how many nodes it seeded"},
         [](MainScene& s, const Action& a) -> Outcome {
             // The seeding happens while the line is being built, so it must stay behind the
             // refusal check; the number printed is the controller's own count.
             if (!refused(s, a)) print_scenario_line(fmt::format("seeded {}", s.diorama_->seed_all_damp_surfaces()));
             return {};
         }},
        {{"undo", {}, false, "take back the last sculpting step; prints what it did"},
         [](MainScene& s, const Action&) -> Outcome {
             DioramaController& d = *s.diorama_;
             // `refused` is not asked here, because the outcome itself tells of a running
             // generation or epoch. The history size is read only afterwards, so the line shows
             // what is left after this step and not before it.
             const UndoOutcome outcome = d.undo_last_action();
             print_scenario_line(history_line("undo", outcome, d.history().undo_manager().get_history_size()));
             return {};
         }},
        {{"redo", {}, false, "re-apply the step the last undo took back; prints what it did"},
         [](MainScene& s, const Action&) -> Outcome {
             DioramaController& d = *s.diorama_;
             // Mirrors `undo`, but counts the steps that can still be redone.
             const UndoOutcome outcome = d.redo_last_undo();
             print_scenario_line(history_line("redo", outcome, d.history().undo_manager().get_redo_size()));
             return {};
         }},
        {{"tool",
          {choice("TOOL", {TOOLS.begin(), TOOLS.end()})},
          false,
          "choose the tool that taps and drags on the rock use, as its key does; prints \"tool TOOL\""},
         [](MainScene& s, const Action& a) -> Outcome {
             const auto it = std::find(TOOLS.begin(), TOOLS.end(), a.values[0].text);
             if (it == TOOLS.end()) return {fmt::format("unknown tool '{}'", a.values[0].text), {}};
             // The tool keys' path through the dock, which then shows the tool in hand. Spring and punch
             // toggle like their buttons: only a tool that is not in hand yet is pressed.
             MainUI& ui = *s.ui_;
             // The index in TOOLS becomes the enum value, so "seed" at index 2 has to be
             // Tool::Seed. The names must follow the enum's order.
             const auto chosen = static_cast<Tool>(it - TOOLS.begin());
             using Shortcut = MainUI::ToolShortcut;
             // Starts as true so that a spring or punch already in hand counts as success. Neither
             // is pressed in that case, since a second press would put the tool away, and the line
             // "tool spring" is printed all the same.
             bool done = true;
             switch (chosen) {
                 case Tool::None:
                     done = ui.use_tool_shortcut(Shortcut::None);
                     break;
                 case Tool::Spray:
                     done = ui.use_tool_shortcut(Shortcut::Spray);
                     break;
                 case Tool::Seed:
                     done = ui.use_tool_shortcut(Shortcut::Seed);
                     break;
                 case Tool::Spring:
                     if (!ui.spring_active()) done = ui.use_tool_shortcut(Shortcut::Spring);
                     break;
                 case Tool::Punch:
                     if (!ui.punch_active()) done = ui.use_tool_shortcut(Shortcut::Punch);
                     break;
             }
             // When the dock declines, the command ends with an error and no "tool" line appears,
             // so that line on stdout means the tool is in hand.
             if (!done) return {fmt::format("the dock cannot take the tool {} now", a.values[0].text), {}};
             print_scenario_line(fmt::format("tool {}", a.values[0].text));
             return {};
         }},
        {{"species",
          {choice("SPECIES", {"100", "150", "200"})},
          false,
          "sow this moss species, as its button of the seed bar does; prints \"species SPECIES\""},
         [](MainScene& s, const Action& a) -> Outcome {
             if (!s.ui_->select_species(std::stoi(a.values[0].text)))
                 return {fmt::format("the dock cannot take the species {} now", a.values[0].text), {}};
             // Prints the species the dock reports after the choice, not the script's argument, so
             // the line shows the state actually reached.
             print_scenario_line(fmt::format("species {}", s.ui_->action_dock->selected_seed_species()));
             return {};
         }},
        {{"dock", {}, false, "print the dock's state"},
         [](MainScene& s, const Action&) -> Outcome {
             print_scenario_line(s.ui_->dock_line());
             return {};
         }},
        {{"save", {}, false, "write the rock to the save slot; prints what it wrote or why it failed"},
         [](MainScene& s, const Action&) -> Outcome {
             DioramaController& d = *s.diorama_;
             const bool saved = d.save_game();
             // Fetched after the save, for the message only. The size is worked out at 6 bytes a
             // voxel and not read from the file, so 1000 voxels print as 6000 bytes. The grid may
             // be null when the save failed, hence it is dereferenced in the success branch only.
             const std::shared_ptr<const sim::VoxelData> grid = d.get_voxel_data();
             print_scenario_line(saved ? fmt::format("save: wrote {} ({} bytes)", DioramaPersistence::SAVE_SLOT_FILE_NAME,
                                            6 * grid->voxel_count())
                              : fmt::format("save: failed: {}",
                                            grid ? d.history().persistence().last_error() : "no rock yet"));
             if (!saved) return {"the save slot could not be written", {}};
             return {};
         }},
        {{"load", {}, false, "put the rock of the save slot on the table; prints what it did"},
         [](MainScene& s, const Action&) -> Outcome {
             DioramaController& d = *s.diorama_;
             // Each outcome is only printed, and the command then succeeds; a script that needs
             // the rock has to look at the line. The last branch of the chain takes whatever is
             // not named before it, so a new outcome would be reported as a refusal during the
             // Passage of Time until it gets its own branch.
             const LoadOutcome outcome = d.load_game();
             print_scenario_line(outcome == LoadOutcome::Loaded
                            ? fmt::format("load: loaded {}", DioramaPersistence::SAVE_SLOT_FILE_NAME)
                        : outcome == LoadOutcome::NoSaveSlot ? "load: no save slot"
                        : outcome == LoadOutcome::Unreadable
                            ? fmt::format("load: failed: {}", d.history().persistence().last_error())
                        : outcome == LoadOutcome::NoStone ? "load: failed: the slot holds no stone"
                        : outcome == LoadOutcome::NoGrid  ? "load: refused: no rock yet"
                        : outcome == LoadOutcome::RefusedWhileGenerating
                            ? "load: refused while a landscape is being generated"
                            : "load: refused during the Passage of Time");
             return {};
         }},
        {{"photo", {choice("MODE", {"on", "off"})}, false, "enter or leave photo mode"},
         [](MainScene& s, const Action& a) -> Outcome {
             MainUI& ui = *s.ui_;
             const bool on = a.values[0].text == "on";
             // Asking for the mode already in force changes nothing and is no error, so a script
             // may repeat the command.
             if (on == ui.is_in_photo_mode) {
                 print_scenario_line(fmt::format("photo {} (unchanged)", a.values[0].text));
                 return {};
             }
             if (on) {
                 // The reason is asked for before entering, and an empty one means photo mode may
                 // begin. A refusal goes both to stdout and into the error. Leaving has no such
                 // check.
                 if (const std::string why = ui.photo_refusal(); !why.empty()) {
                     print_scenario_line("photo refused: " + why);
                     return {"photo refused: " + why, {}};
                 }
                 ui.enter_photo_mode();
             } else {
                 ui.exit_photo_mode();
             }
             print_scenario_line(fmt::format("photo {}", a.values[0].text));
             return {};
         }},
        {{"shutter", {}, false, "press the shutter in photo mode"},
         [](MainScene& s, const Action&) -> Outcome {
             // Busy and a question for permission are ordinary results, and the script goes on.
             // Only pressing outside photo mode leaves the switch and ends as an error.
             switch (s.ui_->press_shutter()) {
                 case MainUI::ShutterOutcome::Pressed:
                     print_scenario_line("shutter pressed");
                     return {};
                 case MainUI::ShutterOutcome::PermissionAsked:
                     print_scenario_line("shutter: permission asked");
                     return {};
                 case MainUI::ShutterOutcome::Busy:
                     print_scenario_line("shutter ignored: busy");
                     return {};
                 case MainUI::ShutterOutcome::NotInPhotoMode:
                     break;
             }
             print_scenario_line("shutter refused: not in photo mode");
             return {"shutter refused: not in photo mode", {}};
         }},
        {{"wait_photo", {}, true, "wait until nothing is captured, asked or written; prints what the saves did"},
         [](MainScene& s, const Action&) -> Outcome {
             // The outcomes are taken only once nothing is busy, so the lines come out together,
             // in one go, on the call that ends the wait. If no save reported anything, the single
             // line is "photo none".
             return {{}, [&s] {
                         if (s.ui_->is_photo_busy()) return false;
                         const std::vector<std::string> outcomes = s.ui_->take_photo_outcomes();
                         if (outcomes.empty()) print_scenario_line("photo none");
                         for (const std::string& line : outcomes) print_scenario_line(line);
                         return true;
                     }};
         }},
        {{"photo_frame",
          {real("YAW", -COORD_LIMIT, COORD_LIMIT, true), real("PITCH", -COORD_LIMIT, COORD_LIMIT, true),
           real("ZOOM", 0.0, COORD_LIMIT, true)},
          false,
          "set the orbit camera (within its limits) and print where it is"},
         [](MainScene& s, const Action& a) -> Outcome {
             OrbitCamera& c = s.camera_;
             if (!a.values.empty()) {
                 // All three arguments are optional to the parser, so that the bare command can
                 // merely print. One or two values therefore get this far and have to be turned
                 // down here.
                 if (a.values.size() != 3) return {"photo_frame takes YAW PITCH ZOOM, or nothing", {}};
                 // The lock stops only a change; without arguments a locked camera can still be
                 // asked where it is.
                 if (c.is_locked) {
                     print_scenario_line("photo_frame refused: the camera is locked");
                     return {"photo_frame refused: the camera is locked", {}};
                 }
                 // Yaw is taken as given, while pitch and zoom are clamped: a pitch of 2.0 becomes
                 // 1.3 and -2.0 becomes -1.3. These fields are written directly, so
                 // `_update_transform` has to follow to move the camera. The line below prints the
                 // clamped values.
                 c._rot_y = static_cast<float>(a.values[0].number);
                 c._rot_x = std::clamp(static_cast<float>(a.values[1].number), -CAMERA_PITCH_LIMIT,
                                       CAMERA_PITCH_LIMIT);
                 c._zoom_level = std::clamp(static_cast<float>(a.values[2].number), c.min_zoom, c.max_zoom);
                 c._update_transform();
             }
             print_scenario_line(fmt::format("photo_frame yaw {:.2f} pitch {:.2f} zoom {:.1f}", c._rot_y, c._rot_x,
                                    c._zoom_level));
             return {};
         }},
        {{"epoch", {}, false, "start the Passage of Time; the script goes on at once"},
         [](MainScene& s, const Action&) -> Outcome {
             DioramaController& d = *s.diorama_;
             // Generation is tested first, so its message wins if both hold. A refusal is printed
             // but is no error, and the task of an epoch already running is then left untouched.
             const char* refusal = d.landscape().is_generating() ? "epoch refused: a landscape is being generated"
                                   : d.epoch().is_in_progress()  ? "epoch refused: an epoch is running"
                                                                 : nullptr;
             if (!refusal) s.epoch_ = d.trigger_long_cycle();
             print_scenario_line(refusal ? refusal : "epoch started");
             return {};
         }},
        {{"wait_epoch", {}, true, "wait until the running Passage of Time is over; prints what it did"},
         [](MainScene& s, const Action&) -> Outcome {
             const EpochCycle& epoch = s.diorama_->epoch();
             // Asked before any waiting, so that a report left from an earlier epoch is not
             // printed as if it were new.
             if (!epoch.is_in_progress()) {
                 print_scenario_line("wait_epoch: no epoch is running");
                 return {};
             }
             return {{}, [&epoch] {
                         // The report is read only after the epoch has ended. The rock may have
                         // stayed as it was even then, which adds the last part of the line.
                         if (epoch.is_in_progress()) return false;
                         const EpochReport& e = epoch.last_epoch();
                         print_scenario_line(fmt::format("epoch over: carved {:.2f} sand {:.2f} springs re-attached {}{}",
                                                e.carved_sediment, e.deposited_sand, e.springs_reattached,
                                                e.rock_replaced ? "" : "; the rock stayed as it was"));
                         return true;
                     }};
         }},
        {{"sound", {}, false, "print the sound's voices, level and mute"},
         [](MainScene& s, const Action&) -> Outcome {
             print_scenario_line(GardenSound::status_line(s.sound_.status()));
             return {};
         }},
        {{"wait_sound",
          {real("SECONDS", 0.0, MAX_WAIT_SOUND_SECONDS)},
          true,
          "let SECONDS of sound play by the sound card's clock (at once without one); prints \"sound played T s\""},
         [](MainScene& s, const Action& a) -> Outcome {
             // The goal is a point on the sound's running clock: with 12.5 s already played,
             // `wait_sound 3` waits for 15.5. The line printed at the end gives that total, not
             // the 3 seconds asked for.
             const double until = s.sound_.seconds_played() + a.values[0].number;
             return {{}, [&s, until] {
                         // The device is asked anew on each call, so the wait also ends if it
                         // closes midway, when the clock could no longer be counted on to reach
                         // the goal.
                         if (s.sound_.status().device_open && s.sound_.seconds_played() < until) return false;
                         print_scenario_line(fmt::format("sound played {:.3f} s", s.sound_.seconds_played()));
                         return true;
                     }};
         }},
        {{"mute", {choice("STATE", {"on", "off"})}, false, "mute the sound or let it play"},
         [](MainScene& s, const Action& a) -> Outcome {
             s.sound_.choose_muted(a.values[0].text == "on");
             print_scenario_line(fmt::format("mute {}", a.values[0].text));
             return {};
         }},
        {{"fast_forward", {}, false, "run the next 50 ticks before any requested one"},
         [](MainScene& s, const Action&) -> Outcome {
             // Only queues the ticks and returns. A `wait_ticks` in the same frame is what holds
             // the script until they are done.
             s.diorama_->_fast_forward();
             print_scenario_line(fmt::format("fast_forward {} ticks", DioramaController::FAST_FORWARD_TICKS));
             return {};
         }},
        {{"garden_save", {}, false, "write the garden to garden.dat; prints its size or why it failed"},
         [](MainScene& s, const Action&) -> Outcome {
             std::string why;
             // A negative result means failure, and `why` then holds the reason; otherwise the
             // result is the size in bytes. A failure is both printed and returned as an error.
             const int64_t bytes = s.garden_->save_now(why);
             print_scenario_line(bytes >= 0 ? fmt::format("garden: saved {} ({} bytes)", GardenStore::FILE_NAME, bytes)
                                   : fmt::format("garden: failed: {}", why));
             if (bytes < 0) return {"the garden could not be written", {}};
             return {};
         }},
        {{"garden_load", {}, false, "resume the garden of garden.dat, growing nothing for the time away"},
         [](MainScene& s, const Action&) -> Outcome {
             // On the spot: the next command sees the garden as it was saved, before any tick.
             s.garden_load_ = s.garden_->resume(/*grow_for_time_away=*/false, /*on_the_spot=*/true);
             // The outcome can be read right away because the resume was asked for on the spot. A
             // refusal is only printed and the script goes on, unlike a failed `garden_save`.
             const Garden::ResumeOutcome& r = s.garden_->last_resume();
             print_scenario_line(r.kind == Garden::ResumeOutcome::Kind::Resumed
                            ? fmt::format("garden: resumed, {} s away", r.seconds_away)
                            : fmt::format("garden: refused: {}", r.why));
             return {};
         }},
        {{"away",
          {real("SECONDS", 0.0, static_cast<double>(Garden::MAX_AWAY_SECONDS))},
          true,
          "grow the garden as if it had been closed that long; prints the ticks it grew"},
         [](MainScene& s, const Action& a) -> Outcome {
             s.garden_->away(a.values[0].number);
             // The grown ticks are read only after the catch-up has ended, so the line shows the
             // final count and not a partial one.
             return {{}, [&s] {
                         if (s.garden_->is_catching_up()) return false;
                         print_scenario_line(fmt::format("away: grew {} ticks", s.diorama_->simulation().catch_up_ticks_grown()));
                         return true;
                     }};
         }},
    };
    return table;
}

std::vector<engine::ScenarioCommandShape> MainScene::scenario_commands() const { return command_shapes(); }

// Needs no scene, so scripts can be checked before one exists. It gathers from the same five
// sources that `run_scenario_command` searches; a source added here alone would give commands that
// parse and then end as unknown.
std::vector<engine::ScenarioCommandShape> MainScene::command_shapes() {
    std::vector<engine::ScenarioCommandShape> shapes;
    for (const Command& c : commands()) shapes.push_back(c.shape);
    for (const Command& c : dev_panel_commands()) shapes.push_back(c.shape);
    for (const Command& c : screen_commands()) shapes.push_back(c.shape);
    for (engine::ScenarioCommandShape& c : ui_scenario_commands()) shapes.push_back(std::move(c));
    for (engine::ScenarioCommandShape& c : xr_scenario_commands()) shapes.push_back(std::move(c));
    return shapes;
}

// Offers the command to the interface's set, then to the headset's, then to the scene's three
// tables; an empty optional means the name was not theirs. The first match wins, so a name used
// twice would hide the later row.
engine::ScenarioOutcome MainScene::run_scenario_command(const engine::ScenarioAction& action) {
    // Filled only while empty, so the frame's later commands keep the first one's count. It has to
    // come before any handler runs, because `wait_ticks` dereferences it without a check.
    if (!frame_ticks_completed_) frame_ticks_completed_ = diorama_->simulation().ticks_completed.load();
    if (std::optional<Outcome> ui = run_ui_scenario_command(*this, action)) return *ui;
    // Requests a capture and throws the image away: the request is what matters here, not the
    // picture. Without a host that captures frames it does nothing.
    const auto draw_next_frame = [this] {
        if (host.capture_frame) host.capture_frame([](const engine::Image&) {});
    };
    if (std::optional<Outcome> xr = run_xr_scenario_command(xr_, draw_next_frame, action)) return *xr;
    // The list holds pointers so that the tables are not copied for each command.
    for (const std::vector<Command>* table : {&commands(), &dev_panel_commands(), &screen_commands()}) {
        const auto row = std::find_if(table->begin(), table->end(),
                                      [&](const Command& c) { return c.shape.name == action.command; });
        if (row != table->end()) return row->run(*this, action);
    }
    // Reached only when no source knows the name; the error repeats it, so the script's author can
    // see which command was meant.
    return {fmt::format("unknown command '{}'", action.command), {}};
}

}  // namespace verdantia::game
