#pragma once
// Scenario scripts: timed steps that drive the real program, one command a line. `#` starts a comment.
// The script starts in the first frame in which the scene is ready (the first landscape is shown).
//
//   wait SECONDS              let game time pass (headless frames are 1/60 s each)
//   wait_frames N             let N frames pass
//   key NAME                  press and release a key (SDL key names: Escape, Space, F, Return, ...)
//   key_down NAME / key_up NAME
//   mouse_down BUTTON X Y     BUTTON is left, right or middle; X Y in window pixels
//   mouse_up BUTTON X Y
//   mouse_move X Y            motion to (X, Y); the relative movement is from the last pointer position
//   drag BUTTON X1 Y1 X2 Y2 [FRAMES]   press at 1, move in FRAMES equal steps (default 10), release at 2
//   wheel up|down [STEPS] [X Y]        wheel steps, one a frame
//   touch_down FINGER X Y / touch_up FINGER X Y
//   touch_drag FINGER X1 Y1 X2 Y2 [FRAMES]   a finger already down moves from 1 to 2
//   pan DX DY                 trackpad pan gesture
//   magnify FACTOR            trackpad pinch (above 1 spreads the fingers)
//   screenshot PATH           writes the next drawn frame as a PNG
//   ui_sheet PATH             writes the interface's icon and style sheet as a PNG
//   quit                      ends the program
//
// Adding a command: one entry in the parser's table and, if it acts on the game, one `ScenarioAction`
// kind that the app handles.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/input_event.hpp"

namespace verdantia::engine {

struct ScenarioAction {
    enum class Kind { Input, Screenshot, UiSheet, Quit, Command };
    Kind kind = Kind::Input;
    InputEvent event;           // Input
    std::filesystem::path path; // Screenshot, UiSheet
    std::string command;        // Command: a game command handed to the scene as written
    std::vector<std::string> args;
    int line = 0;               // the script line it came from
};

/// One parsed step: either a wait or the actions of one frame.
struct ScenarioStep {
    double wait_seconds = 0.0;
    int wait_frames = 0;
    std::vector<ScenarioAction> actions;
};

struct ScenarioParseResult {
    std::vector<ScenarioStep> steps;
    std::string error;  // "line N: ..." when the script is malformed; steps are then empty
    [[nodiscard]] bool ok() const { return error.empty(); }
};

/// Parses a script. Window size bounds the coordinates (they must lie inside it). Game commands that
/// the engine does not know are refused unless listed in `game_commands`.
[[nodiscard]] ScenarioParseResult parse_scenario(const std::string& text, int window_width, int window_height,
                                                 const std::vector<std::string>& game_commands = {});
[[nodiscard]] ScenarioParseResult load_scenario(const std::filesystem::path& path, int window_width,
                                                int window_height, const std::vector<std::string>& game_commands = {});

/// Plays parsed steps against the frame clock. Each call to `advance` is one frame.
class ScenarioPlayer {
public:
    explicit ScenarioPlayer(std::vector<ScenarioStep> steps) : steps_(std::move(steps)) {}
    /// The actions due in this frame of `frame_seconds` game time.
    [[nodiscard]] std::vector<ScenarioAction> advance(double frame_seconds);
    [[nodiscard]] bool finished() const { return next_ >= steps_.size() && wait_left_ <= 0.0 && frames_left_ <= 0; }

private:
    std::vector<ScenarioStep> steps_;
    size_t next_ = 0;
    double wait_left_ = 0.0;
    int frames_left_ = 0;
};

}  // namespace verdantia::engine
