// End to end: the garden of the real game. It comes back exactly as it was saved, grows the same for the
// time away at every thread count, refuses bad files and sets them aside, survives being killed while it
// autosaves, is written on every way out, and stays untouched by a run that carves a rock of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <thread>

#include "game/garden/garden_file.hpp"
#include "process.hpp"
#include "wait_until.hpp"

extern char** environ;

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

ProcessResult run_game(int seed, const fs::path& script, const fs::path& data, std::vector<std::string> more = {}) {
    std::vector<std::string> argv = {VERDANTIA_BINARY, "--headless", "--lockstep",      "--seed",     std::to_string(seed),
                                     "--size",         "64x64",      "--scenario", script.string(), "--data-dir",
                                     data.string()};
    argv.insert(argv.end(), more.begin(), more.end());
    ProcessOptions options;
    options.deadline = std::chrono::seconds(300);
    return run_process(argv, options);
}

std::string only_line(const std::string& out, const std::string& start) {
    const std::vector<std::string> lines = lines_starting(out, start);
    if (lines.size() == 1) return lines[0];
    std::string none = "(not one line starting ";
    none += start;
    none += ")";
    return none;
}

std::vector<fs::path> files_starting(const fs::path& dir, const std::string& start) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(start, 0) == 0) found.push_back(e.path());
    return found;
}

// A garden with springs, a lake, three species, sand and cracks after a Passage of Time, on the rock of
// seed 1; written to `data`. Returns the hash it was saved with.
std::string grow_and_save(const fs::path& dir, const fs::path& data, const std::string& how) {
    const fs::path script = write_file(dir / "grow.txt", how + "state_hash\ngarden_save\n");
    const ProcessResult r = run_game(1, script, data);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(garden: saved garden.dat \(\d+ bytes\))"))) << r.out;
    return only_line(r.out, "state_hash ");
}

constexpr const char* A_LIVING_GARDEN =
    "spring 0 20 0\nspring 1 20 1\nspring -1 20 -1\n"
    "moss 100 -3 6 -3 1.2\nmoss 150 4 8 4 1.2\nmoss 200 0 2 5\n"
    "speed 5\nwait_ticks 150\nseed_damp\nwait_ticks 50\n"
    "epoch\nwait_epoch\nwait_ticks 20\ntelemetry\n";

TEST(HeadlessGarden, ASavedGardenLoadsBackToTheSameState) {
    const fs::path dir = fresh_dir("garden_round_trip");
    struct Case {
        const char* name;
        std::string how;
    };
    const Case cases[] = {
        {"springs, a lake, three species, sand and cracks after an epoch", A_LIVING_GARDEN},
        {"a bare fresh rock", ""},
        {"paused in humid air", "spring 0 20 0\nspeed 5\nwait_ticks 30\nhumidity 0.9\nspeed 0\n"},
    };
    const fs::path load = write_file(dir / "load.txt", "garden_load\nstate_hash\ntelemetry\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = dir / ("data_" + std::to_string(&c - cases));
        const std::string saved = grow_and_save(dir, data, c.how);
        // Another seed carves another rock first: the garden replaces it whole.
        const ProcessResult r = run_game(9, load, data);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(garden: resumed, \d+ s away)"))) << r.out;
        EXPECT_EQ(only_line(r.out, "state_hash "), saved);
    }
}

TEST(HeadlessGarden, TimeAwayGrowsTheSameAtEveryThreadCount) {
    const fs::path dir = fresh_dir("garden_away");
    const fs::path data = dir / "data";
    const std::string saved = grow_and_save(dir, data, A_LIVING_GARDEN);
    const fs::path script = write_file(dir / "away.txt", "garden_load\naway 3600\nstate_hash\ntelemetry\n");
    std::vector<std::string> hashes;
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const ProcessResult r = run_game(1, script, data, {"--threads", threads});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(only_line(r.out, "away: "), "away: grew 20000 ticks");
        hashes.push_back(only_line(r.out, "state_hash "));
        EXPECT_NE(hashes.back(), saved);  // it grew
        // The same springs: the grid is the saved one.
        EXPECT_EQ(hashes.back().substr(33), saved.substr(33));
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

TEST(HeadlessGarden, BadFilesAreRefusedSetAsideAndANewRockIsCarved) {
    const fs::path dir = fresh_dir("garden_bad");
    const std::vector<uint8_t> good = [&] {
        const fs::path data = dir / "good";
        grow_and_save(dir, data, "");
        return read_bytes(data / "garden.dat");
    }();
    ASSERT_GT(good.size(), 100u);
    const auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    const Case cases[] = {
        {"wrong magic", changed(0, 'X'), "wrong magic"},
        {"a newer version", changed(8, 9), "header's CRC"},  // the header is sealed by its CRC
        {"a damaged body", changed(good.size() / 2, static_cast<uint8_t>(good[good.size() / 2] ^ 0x5a)), ""},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 3)),
         "cut short"},
        {"empty", {}, "wrong magic"},
    };
    const fs::path load = write_file(dir / "load.txt", "garden_load\nstate_hash\n");
    const fs::path fresh = write_file(dir / "fresh.txt", "state_hash\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A scenario's load refuses it with one line, and moves it aside.
        const fs::path data = dir / ("data_" + std::to_string(&c - cases));
        fs::create_directories(data);
        write_bytes(data / "garden.dat", c.bytes);
        const ProcessResult r = run_game(4, load, data);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const std::string refused = only_line(r.out, "garden: refused: ");
        EXPECT_NE(refused.find(c.says), std::string::npos) << refused;
        EXPECT_FALSE(fs::exists(data / "garden.dat"));
        std::vector<fs::path> aside = files_starting(data, "garden.dat.broken-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read_bytes(aside[0]), c.bytes);  // never changed, only moved

        // A start that resumes finds it broken, says why in one line, sets it aside beside the first and
        // carves a new rock.
        write_bytes(data / "garden.dat", c.bytes);
        const ProcessResult start =
            run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--size", "64x64", "--scenario", fresh.string(),
                         "--data-dir", data.string(), "--garden", "--no-autosave"});
        ASSERT_EQ(start.exit_code, 0) << start.output;
        EXPECT_EQ(lines_starting(start.err, "[Garden] the garden was not loaded: ").size(), 1u) << start.output;
        EXPECT_EQ(files_starting(data, "garden.dat.broken-").size(), 2u);
        EXPECT_EQ(lines_starting(start.out, "[Diorama] Carving monolithic mountain stone...").size(), 1u);
        EXPECT_NE(only_line(start.out, "state_hash ").find("state_hash "), std::string::npos);
    }
}

TEST(HeadlessGarden, ASeededRunCarvesItsRockAndLeavesTheGardenAsItWas) {
    const fs::path dir = fresh_dir("garden_seed");
    const fs::path data = dir / "data";
    grow_and_save(dir, data, "spring 0 20 0\nspeed 5\nwait_ticks 20\n");
    const std::vector<uint8_t> before = read_bytes(data / "garden.dat");
    const fs::path script = write_file(dir / "hash.txt", "speed 5\nwait_ticks 20\nstate_hash\n");
    const ProcessResult with_garden = run_game(7, script, data);
    const ProcessResult without = run_game(7, script, dir / "empty");
    ASSERT_EQ(with_garden.exit_code, 0) << with_garden.output;
    EXPECT_EQ(only_line(with_garden.out, "state_hash "), only_line(without.out, "state_hash "));
    EXPECT_EQ(read_bytes(data / "garden.dat"), before);
    EXPECT_FALSE(fs::exists(data / "garden.dat.previous"));
}

TEST(HeadlessGarden, ANewRockFromTheDockKeepsTheGardenItReplaces) {
    const fs::path dir = fresh_dir("garden_new_rock");
    const fs::path data = dir / "data";
    // Paused before the hash, so no tick runs between it and the press.
    const fs::path script = write_file(dir / "replace.txt",
                                       "spring 0 20 0\nspeed 5\nwait_ticks 20\nspeed 0\nstate_hash\n"
                                       "ui_click btn_new_shape\nwait 1\nquit\n");
    const ProcessResult r = run_game(3, script, data, {"--garden"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    ASSERT_TRUE(fs::exists(data / "garden.dat.previous")) << r.out;
    const fs::path again = dir / "again";
    fs::create_directories(again);
    fs::copy_file(data / "garden.dat.previous", again / "garden.dat");
    const ProcessResult loaded = run_game(9, write_file(dir / "load.txt", "garden_load\nstate_hash\n"), again);
    ASSERT_EQ(loaded.exit_code, 0) << loaded.output;
    EXPECT_EQ(only_line(loaded.out, "state_hash "), only_line(r.out, "state_hash "));
}

// Starts the game with its output to files, waits until `ready` says so (by the clock), then sends `sig`.
struct Child {
    pid_t pid = -1;
    int status = 0;
};
Child spawn(const std::vector<std::string>& args, const fs::path& out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Child c;
    if (posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return c;
}
bool exited(Child& c) {
    return waitpid(c.pid, &c.status, WNOHANG) == c.pid;
}
void reap(Child& c) {
    while (waitpid(c.pid, &c.status, 0) < 0 && errno == EINTR) {
    }
}

// A headless run that keeps the garden as a windowed one does: it resumes it (or, given a seed, carves
// that rock) and autosaves it.
std::vector<std::string> garden_argv(std::optional<int> seed, const fs::path& script, const fs::path& data,
                                     std::vector<std::string> more) {
    std::vector<std::string> argv = {VERDANTIA_BINARY, "--headless", "--size",       "64x64",  "--scenario",
                                     script.string(),  "--data-dir", data.string(), "--garden"};
    if (seed) argv.insert(argv.end(), {"--seed", std::to_string(*seed)});
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
}

// Whether the garden file reads whole, with every check of the game's own reader.
bool whole(const fs::path& data) {
    game::GardenSnapshot garden;
    std::string why;
    return game::decode_garden(read_bytes(data / "garden.dat"), garden, why);
}

ino_t inode_of(const fs::path& file) {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(HeadlessGarden, EveryWayOutWritesTheGarden) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const fs::path dir = fresh_dir("garden_quit");
    // A run that goes on until it is told to end; the garden must be there once it has.
    const fs::path forever = write_file(dir / "forever.txt", "mouse_move 10 10\nwait 86400\n");
    const fs::path quits = write_file(dir / "quits.txt", "speed 5\nwait_ticks 10\nquit\n");
    struct Case {
        const char* name;
        int signal;  // 0: the scenario's quit, as a closed window's quit event ends the loop
    };
    for (const Case& c : {Case{"quit", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT}}) {
        SCOPED_TRACE(c.name);
        const fs::path data = dir / c.name;
        if (c.signal == 0) {
            const ProcessResult r = run_process(garden_argv(3, quits, data, {"--lockstep"}));
            ASSERT_EQ(r.exit_code, 0) << r.output;
        } else {
            const fs::path out = dir / (std::string(c.name) + ".out");
            Child child = spawn(garden_argv(3, forever, data, {}), out);
            ASSERT_GT(child.pid, 0);
            // The rock is on the table once the scenario has started (its first line prints nothing, so
            // the headless runs' ready log line is waited for).
            const bool ready = test_support::wait_until([&] {
                std::ifstream in(out);
                const std::string text{std::istreambuf_iterator<char>(in), {}};
                return exited(child) || text.find("Harmonizing diorama") != std::string::npos;
            });
            ASSERT_TRUE(ready);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(child.pid, c.signal);
            reap(child);
            ASSERT_TRUE(WIFEXITED(child.status)) << "ended by signal " << WTERMSIG(child.status);
            EXPECT_EQ(WEXITSTATUS(child.status), 0);
        }
        EXPECT_TRUE(whole(data));
    }
}

TEST(HeadlessGarden, AResumedGardenGrowsForTheTimeItWasAway) {
    const fs::path dir = fresh_dir("garden_resume");
    const fs::path data = dir / "data";
    grow_and_save(dir, data, "spring 0 20 0\nmoss 150 4 8 4 1.2\nspeed 5\nwait_ticks 20\n");
    const fs::path script = write_file(dir / "hash.txt", "wait_frames 2\nstate_hash\n");
    struct Case {
        const char* name;
        int64_t saved_ago;  // seconds before now, as the file says
        const char* line;   // the calm line, or none
    };
    const Case cases[] = {
        {"twelve minutes away", 12 * 60 + 20, "While you were away: 12 min of growth"},
        {"a clock that went backwards", -3600, nullptr},
    };
    const std::vector<uint8_t> saved = read_bytes(data / "garden.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game::GardenSnapshot garden;
        std::string why;
        ASSERT_TRUE(game::decode_garden(saved, garden, why)) << why;
        garden.saved_at = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count() -
                          c.saved_ago;
        write_bytes(data / "garden.dat", game::encode_garden(garden));
        const ProcessResult r = run_process(garden_argv(std::nullopt, script, data, {"--lockstep", "--no-autosave"}));
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(lines_starting(r.out, "[Diorama] Carving").size(), 0u) << "the garden was resumed, not carved";
        EXPECT_EQ(lines_starting(r.out, "While you were away: ").size(), c.line ? 1u : 0u) << r.out;
        if (c.line) {
            EXPECT_EQ(only_line(r.out, "While you were away: "), c.line);
        }
    }
}

TEST(HeadlessGarden, AFailedWriteSaysWhyAndKeepsTheOldGarden) {
    const fs::path dir = fresh_dir("garden_full_disc");
    const fs::path data = dir / "data";
    grow_and_save(dir, data, "");
    const std::vector<uint8_t> before = read_bytes(data / "garden.dat");
    // Files of at most 64 KiB: the garden (some 1 MB) cannot be written, the rest of the run goes on.
    ProcessOptions small;
    small.file_size_limit = 64 * 1024;
    const fs::path script = write_file(dir / "save.txt", "spring 0 20 0\nspeed 5\nwait_ticks 20\ngarden_save\n");
    const ProcessResult r = run_process(garden_argv(std::nullopt, script, data, {"--lockstep"}), small);
    EXPECT_EQ(r.exit_code, 1) << r.output;  // the scenario's save failed
    const std::string failed = only_line(r.out, "garden: failed: ");
    EXPECT_NE(failed.find("File too large"), std::string::npos) << failed;
    // The quit's write failed too, in one line, and the old garden stayed whole.
    EXPECT_EQ(lines_starting(r.err, "[Garden] the garden could not be written").size(), 1u) << r.err;
    EXPECT_EQ(read_bytes(data / "garden.dat"), before);
}

// A hundred kills at random moments while runs autosave several times a second (ten seconds of play pass
// in a fraction of a real one headless), in four folders side by side: after each, the garden is the old
// whole file or a new whole one, and the next start leaves no temporary file behind.
TEST(HeadlessGarden, AKillWhileAutosavingLeavesAWholeGarden) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const fs::path dir = fresh_dir("garden_kill");
    const fs::path grow = write_file(dir / "grow.txt", "spring 0 20 0\nspeed 5\nwait 100000\n");
    constexpr int CHAINS = 4;
    for (int c = 0; c < CHAINS; ++c) ASSERT_FALSE(grow_and_save(dir, dir / ("data_" + std::to_string(c)), "").empty());
    const unsigned random_seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(random_seed));
    struct Chain {
        int replaced = 0;
        std::vector<std::string> faults;
    };
    std::vector<Chain> chains(CHAINS);
    std::vector<std::thread> threads;
    for (int c = 0; c < CHAINS; ++c) {
        threads.emplace_back([&, c] {
            Chain& chain = chains[c];
            std::mt19937 random(random_seed + c);
            std::uniform_int_distribution<int> delay_us(0, 400'000);
            const fs::path data = dir / ("data_" + std::to_string(c));
            for (int k = 0; k < 100 / CHAINS; ++k) {
                const ino_t before = inode_of(data / "garden.dat");
                // Every third run carves a new rock in the garden's place (the old kept as
                // garden.dat.previous); the others resume it.
                Child child = spawn(garden_argv(k % 3 == 0 ? std::optional<int>(1 + k % 2) : std::nullopt, grow, data,
                                                {"--autosave-seconds", "10"}),
                                    dir / ("kill_" + std::to_string(c) + ".out"));
                if (child.pid <= 0) {
                    chain.faults.push_back("could not start the game");
                    return;
                }
                // Kill once the run has begun to autosave (a write renamed a new file into place), waited
                // for by the clock, then a random moment later, while it goes on saving.
                const bool saving = test_support::wait_until(
                    [&] { return exited(child) || inode_of(data / "garden.dat") != before; });
                if (saving) std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
                kill(child.pid, SIGKILL);
                reap(child);
                if (!saving) chain.faults.push_back("kill " + std::to_string(k) + ": no autosave came");
                if (!whole(data)) {
                    chain.faults.push_back("kill " + std::to_string(k) + " of folder " + std::to_string(c) +
                                           ": the garden is not whole");
                    return;
                }
                chain.replaced += inode_of(data / "garden.dat") != before;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int c = 0; c < CHAINS; ++c) {
        SCOPED_TRACE("folder " + std::to_string(c));
        EXPECT_TRUE(chains[c].faults.empty()) << chains[c].faults.front();
        EXPECT_GT(chains[c].replaced, 0);
        const fs::path data = dir / ("data_" + std::to_string(c));
        EXPECT_TRUE(fs::exists(data / "garden.dat.previous"));
        // The next start clears what killed writers left.
        const fs::path quit = write_file(dir / "quit.txt", "quit\n");
        ASSERT_EQ(run_process(garden_argv(std::nullopt, quit, data, {"--no-autosave", "--lockstep"})).exit_code, 0);
        for (const auto& e : fs::directory_iterator(data))
            EXPECT_EQ(e.path().filename().string().find("verdantia-tmp"), std::string::npos) << e.path();
    }
}

}  // namespace
}  // namespace verdantia::e2e
