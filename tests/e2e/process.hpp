#pragma once
// Runs the game binary as a child process (argv, no shell) and collects its output and exit code.

#include <string>
#include <vector>

namespace verdantia::e2e {

struct ProcessResult {
    int exit_code = -1;   // -1 when it could not start or was killed by a signal
    std::string output;   // standard output and standard error, interleaved
};

/// Runs `argv[0]` with `argv` and the environment plus SDL_VIDEODRIVER=offscreen. Waits for it to end.
ProcessResult run_process(const std::vector<std::string>& argv);

}  // namespace verdantia::e2e
