// Launch to the first frame: the real program started headless on seed 1, ten times, each with a fresh data
// folder, timed from the start of the process to the line saying the first frame has been drawn and
// written ("[App] screenshot written to ..."), and to the process's exit. Reports the median, the fastest
// and the slowest launch (goal: a median of at most 0.5 s on every core). VERDANTIA_LAUNCH_BINARY names
// another build of the program to time instead, for a before-and-after comparison in one sitting.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int LAUNCHES = 10;

struct Launch {
    double first_frame = -1.0;  // seconds to the first frame written; negative when it never came
    double exit = -1.0;         // seconds to the process's exit
    bool ok = false;
};

Launch launch_once(const std::filesystem::path& data_dir) {
    const std::filesystem::path shot = data_dir / "first.png";
    const std::string data = data_dir.string(), shot_path = shot.string();
    const char* binary = std::getenv("VERDANTIA_LAUNCH_BINARY");  // another build of the program, to compare
    std::vector<std::string> args = {binary && *binary ? binary : VERDANTIA_BINARY, "--headless", "--seed", "1", "--frames", "1",
                                     "--size", "480x480", "--data-dir", data, "--screenshot", shot_path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);

    Launch result;
    const auto t0 = std::chrono::steady_clock::now();
    const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return {};
    }
    std::FILE* lines = fdopen(out[0], "r");
    char line[4096];
    while (lines && std::fgets(line, sizeof line, lines)) {
        if (result.first_frame < 0.0 && std::string(line).rfind("[App] screenshot written", 0) == 0)
            result.first_frame = since();
    }
    if (lines) std::fclose(lines);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit = since();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && result.first_frame >= 0.0;
    return result;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void BM_LaunchToFirstFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("verdantia-bench-launch-" + std::to_string(getpid()));
    std::vector<double> first, exits;
    for (auto _ : state) {
        first.clear();
        exits.clear();
        for (int i = 0; i < LAUNCHES; ++i) {
            const std::filesystem::path dir = root / std::to_string(i);
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            const Launch l = launch_once(dir);
            if (!l.ok) {
                state.SkipWithError("the program did not draw its first frame");
                std::filesystem::remove_all(root);
                return;
            }
            first.push_back(l.first_frame);
            exits.push_back(l.exit);
        }
    }
    std::filesystem::remove_all(root);
    state.counters["first_frame_median_s"] = median(first);
    state.counters["first_frame_min_s"] = *std::min_element(first.begin(), first.end());
    state.counters["first_frame_max_s"] = *std::max_element(first.begin(), first.end());
    state.counters["exit_median_s"] = median(exits);
    state.counters["launches"] = LAUNCHES;
}

}  // namespace

BENCHMARK(BM_LaunchToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
