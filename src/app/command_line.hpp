#pragma once
// The command line of `verdantia`: every option, its range, and the one-line refusals. A library of
// its own so that the tests and the fuzzer can call it: it never exits the process and never throws.

#include <cstdint>
#include <optional>
#include <string>

namespace verdantia::app {

inline constexpr int MAX_FRAMES = 1000000;
inline constexpr int MAX_THREADS = 1024;
inline constexpr int MIN_SIDE = 64;
inline constexpr int MAX_SIDE = 8192;
inline constexpr int MAX_VOLUME = 100;
inline constexpr int MIN_AUTOSAVE_SECONDS = 10;
inline constexpr int MAX_AUTOSAVE_SECONDS = 3600;

enum class PlatformChoice { Desktop, Phone, Headset };
/// The first screen: the home menu or the diorama.
enum class StartChoice { Home, Diorama };
/// The scene a run opens on: the diorama or the moss specimen bench.
enum class SceneChoice { Main, Bench };

struct CommandLine {
    bool headless = false;
    bool lockstep = false;
    bool stats = false;
    std::string scenario;              // empty: none
    std::optional<int> width, height;  // --size, when given; otherwise the platform's own size
    std::optional<uint64_t> seed;      // 0 to 2^64 − 1
    std::optional<int> frames;         // 0 to MAX_FRAMES
    std::optional<int> threads;        // 1 to MAX_THREADS; none: every core
    std::string screenshot;            // empty: none
    PlatformChoice platform = PlatformChoice::Desktop;
    std::string data_dir;                 // empty: the per-user folder
    std::string storage_dir;              // empty: the system's picture folders (a simulated device's in data_dir)
    std::optional<std::string> ui_sheet;  // never empty when set
    std::optional<int> fidelity;          // --fidelity: 0 LOW, 1 MID, 2 HIGH; none: the game's own start
    std::optional<StartChoice> start;     // --start; none: the home menu with a display, else the diorama
    bool mute = false;                    // --mute: the sound starts muted
    std::optional<int> volume;            // --volume: 0 to MAX_VOLUME; none: full
    SceneChoice scene = SceneChoice::Main;  // --scene main|bench
    // The garden: a headless run resumes and autosaves only with --garden; --new-garden carves a new
    // rock even where a garden waits; --no-autosave writes it only when asked.
    bool garden = false;
    bool new_garden = false;
    bool no_autosave = false;
    std::optional<int> autosave_seconds;  // MIN_AUTOSAVE_SECONDS to MAX_AUTOSAVE_SECONDS
    bool xr = true;                         // --xr auto (true) or off: a run without a headset interface
};

struct CommandLineResult {
    CommandLine options;
    /// −1 to go on and run; otherwise the process should end with this code at once (0 after --help,
    /// 2 for a refused argument) after printing `out` to stdout and `error` to stderr.
    int exit_code = -1;
    std::string out;
    std::string error;  // one line, ending in a line break
    [[nodiscard]] bool done() const { return exit_code >= 0; }
};

/// Parses argv (argv[0] is the program). Never exits and never throws.
[[nodiscard]] CommandLineResult parse_command_line(int argc, const char* const* argv);

/// Makes `dir` (and its parents) and checks that a file can be written in it. Returns an error line
/// (without a line break) that starts with `option`, empty when the folder is ready.
[[nodiscard]] std::string prepare_data_dir(const std::string& dir, const std::string& option = "--data-dir");

}  // namespace verdantia::app
