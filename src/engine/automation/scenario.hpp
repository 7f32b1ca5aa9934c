#pragma once
// Scenario scripts: timed steps that drive the real program, one command a line. `#` starts a comment.
// The script starts in the first frame in which the scene is ready (the first landscape is shown).
//
//   wait SECONDS              let game time pass, 0 to 86400 (headless frames are 1/60 s each)
//   wait_frames N             let N frames pass, 0 to 5184000 (a day of 1/60 s frames)
//   key NAME                  press and release a key (SDL key names: Escape, Space, F, Return, ...)
//   key_down NAME / key_up NAME
//   mouse_down BUTTON X Y     BUTTON is left, right or middle; X Y in window pixels, inside the window
//   mouse_up BUTTON X Y
//   mouse_move X Y            motion to (X, Y); the relative movement is from the last pointer position
//   drag BUTTON X1 Y1 X2 Y2 [FRAMES]   press at 1, move in FRAMES equal steps (1 to 3600, default 10),
//                                      release at 2
//   wheel up|down [STEPS] [X Y]        wheel steps, one a frame (1 to 3600)
//   touch_down FINGER X Y / touch_up FINGER X Y          FINGER 0 to 9
//   touch_drag FINGER X1 Y1 X2 Y2 [FRAMES]   a finger already down moves from 1 to 2
//   pan DX DY                 trackpad pan gesture, each −10000 to 10000
//   magnify FACTOR            trackpad pinch, 0.01 to 100 (above 1 spreads the fingers)
//   screenshot PATH           writes the next drawn frame as a PNG
//   quit                      ends the program
//
// and the commands that the scene registers (`AppScene::scenario_commands`).
//
// The parser is a table: one `ScenarioCommandShape` a command, with its argument shapes. Every number
// must be finite and inside its row's range; window coordinates are checked as the float the event
// carries. Drags and wheels are played a frame at a time, so a script's memory does not grow with its
// repeat counts. Adding an engine command: one row in the table of scenario.cpp.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input_event.hpp"

namespace verdantia::engine {

/// Writes `text` and a line end to standard output in one write, flushed: the line a scenario command
/// prints, never interleaved with another.
void print_scenario_line(std::string_view text);

/// One argument of a command.
struct ScenarioArgShape {
    enum class Kind {
        Word,     // any word
        Choice,   // one of `choices`
        Integer,  // a whole number in [min, max]
        Real,     // a finite number in [min, max]
        Path,     // a file path (one word)
        WindowX,  // a window coordinate: 0 <= x < width, as a float
        WindowY,  // 0 <= y < height, as a float
    };
    Kind kind = Kind::Word;
    std::string name;  // as the usage line shows it: "SECONDS", "X1"
    double min = 0.0;
    double max = 0.0;
    std::vector<std::string> choices;
    bool optional = false;  // optional arguments come last
};

/// One row of the parser's table.
struct ScenarioCommandShape {
    std::string name;
    std::vector<ScenarioArgShape> args;
    bool waits = false;  // the command may hold the script until its outcome's `wait_until` is true
    std::string help;
};

/// One parsed argument: the word as written and, for numbers and coordinates, its value.
struct ScenarioValue {
    std::string text;
    double number = 0.0;
};

struct ScenarioAction {
    enum class Kind { Input, Screenshot, Quit, Command };
    Kind kind = Kind::Input;
    InputEvent event;                   // Input
    std::filesystem::path path;         // Screenshot
    std::string command;                // Command: a command of the scene
    std::vector<ScenarioValue> values;  // Command: its arguments, as many as were given
    bool waits = false;                 // Command: the script holds after it (see `ScenarioPlayer::hold_until`)
    int line = 0;                       // the script line it came from
};

/// What the scene says after running one of its commands.
struct ScenarioOutcome {
    std::string error;                 // empty when the command ran
    std::function<bool()> wait_until;  // when set, the script holds until it returns true
};

/// One parsed line. Drags and wheels stay one step each and are expanded while playing.
struct ScenarioStep {
    enum class Kind { Action, WaitSeconds, WaitFrames, Drag, TouchDrag, Wheel };
    Kind kind = Kind::Action;
    ScenarioAction action;                   // Action
    double seconds = 0.0;                    // WaitSeconds
    int frames = 0;                          // WaitFrames; Drag and TouchDrag: steps; Wheel: steps
    MouseButton button = MouseButton::None;  // Drag, Wheel
    int finger = 0;                          // TouchDrag
    glm::vec2 from{0.0f}, to{0.0f};          // Drag, TouchDrag; Wheel: `from` is where
    bool move_first = false;                 // Drag: the pointer moves to `from` before the press
    glm::vec2 pointer_before{0.0f};          // Drag: where that move starts
    int line = 0;
};

struct ScenarioParseResult {
    std::vector<ScenarioStep> steps;
    std::string error;  // "line N: ..." when the script is malformed; steps are then empty
    [[nodiscard]] bool ok() const { return error.empty(); }
};

/// Largest scenario file read, in bytes.
inline constexpr size_t MAX_SCENARIO_BYTES = 1u << 20;

/// The engine's own commands: the rows of the table above.
[[nodiscard]] const std::vector<ScenarioCommandShape>& engine_scenario_commands();

/// Parses a script. The window size bounds the coordinates. `game_commands` are the scene's rows; an
/// engine command of the same name wins. A UTF-8 byte-order mark at the start is skipped; a NUL byte
/// anywhere is refused. Messages show bytes outside printable ASCII as \xNN.
[[nodiscard]] ScenarioParseResult parse_scenario(std::string_view text, int window_width, int window_height,
                                                 const std::vector<ScenarioCommandShape>& game_commands = {});

/// Reads a script of at most MAX_SCENARIO_BYTES from a regular file into `text` (a pipe, a device or a
/// folder is refused without blocking). Returns an error text naming the file, empty on success.
[[nodiscard]] std::string read_scenario_file(const std::filesystem::path& path, std::string& text);
/// `read_scenario_file`, then `parse_scenario`.
[[nodiscard]] ScenarioParseResult load_scenario(const std::filesystem::path& path, int window_width, int window_height,
                                                const std::vector<ScenarioCommandShape>& game_commands = {});

/// `text` with every byte outside printable ASCII written as \xNN, for messages.
[[nodiscard]] std::string escape_bytes(std::string_view text);

/// Plays parsed steps against the frame clock. Each call to `advance` is one frame.
class ScenarioPlayer {
public:
    ScenarioPlayer() = default;
    explicit ScenarioPlayer(std::vector<ScenarioStep> steps) : steps_(std::move(steps)) {}
    /// The actions due in this frame of `frame_seconds` game time. A frame's actions end after an
    /// action that `waits`; its caller then calls `hold_until` with the command's predicate, if any.
    [[nodiscard]] std::vector<ScenarioAction> advance(double frame_seconds);
    /// Holds the script from the next frame on until `ready` returns true (checked once a frame).
    void hold_until(std::function<bool()> ready) { hold_ = std::move(ready); }
    [[nodiscard]] bool finished() const {
        return next_ >= steps_.size() && wait_left_ <= 0.0 && frames_left_ <= 0 && !hold_;
    }

private:
    /// Adds step `next_`'s actions of this frame to `due`; true when the step is done.
    bool _play_step(const ScenarioStep& s, std::vector<ScenarioAction>& due);

    std::vector<ScenarioStep> steps_;
    size_t next_ = 0;
    int sub_ = 0;  // frames of step `next_` played so far (drags and wheels)
    double wait_left_ = 0.0;
    int frames_left_ = 0;
    std::function<bool()> hold_;
};

}  // namespace verdantia::engine
