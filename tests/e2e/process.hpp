#pragma once
// Runs the game binary as a child process (argv, no shell) and collects its output and exit code.

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace verdantia::e2e {

struct ProcessResult {
    int exit_code = -1;  // -1 when it could not start or was killed by a signal
    int signal = 0;      // the signal that ended it, if one did
    bool timed_out = false;
    std::string out;     // standard output
    std::string err;     // standard error
    std::string output;  // both: standard output, then standard error
};

struct ProcessOptions {
    /// Environment changes: a value sets the variable, none removes it. By default the child gets
    /// SDL_VIDEODRIVER=offscreen on top of this environment, and an OpenXR runtime manifest that does not
    /// exist, so that no headset or runtime on the machine changes a flat run.
    std::vector<std::pair<std::string, std::optional<std::string>>> env = {
        {"SDL_VIDEODRIVER", "offscreen"}, {"XR_RUNTIME_JSON", NO_XR_RUNTIME}, {"XR_ENABLE_API_LAYERS", std::nullopt}};
    static constexpr const char* NO_XR_RUNTIME = "/nonexistent/verdantia/no_openxr_runtime.json";
    std::string working_dir;  // empty: this process's
    /// The child is killed once it has run this long (and `timed_out` set); none: it may run for ever.
    std::optional<std::chrono::seconds> deadline;
    /// The largest file the child may write, in bytes (`ulimit -f`); none: this process's limit.
    std::optional<uint64_t> file_size_limit;
};

/// Runs `argv[0]` with `argv`. Waits for it to end or for the deadline.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

/// An empty folder of the test run's temporary folder, named `prefix` + `name` + `_` + the process id;
/// emptied first if it exists.
std::filesystem::path fresh_dir(const std::string& name, const std::string& prefix = "verdantia_e2e_");
/// Writes `text` to `path` and returns the path.
std::filesystem::path write_file(const std::filesystem::path& path, const std::string& text);

/// The lines of `out` that start with `start`, in order, without their line ends.
std::vector<std::string> lines_starting(const std::string& out, const std::string& start);
/// The number in "Sim Tick: ... | Moss: N | ..." of each telemetry line of `out`, in order.
std::vector<int> moss_counts(const std::string& out);
/// Runs the game headless on the scenario `script`, written to `dir`/script.txt, with its data folder in
/// `dir`/data and `args` added.
ProcessResult run_headless_script(const std::filesystem::path& dir, const std::string& script,
                                  const std::vector<std::string>& args = {});
/// Expects each of `lines`, alone in a scenario, to be refused before the first frame: exit code 2 and a
/// message naming line 1.
void expect_each_line_refused(const std::filesystem::path& dir, const std::vector<std::string>& lines);

}  // namespace verdantia::e2e
