// End to end: the save slot of the real game survives being killed while it saves, and a saved rock
// loads onto another.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <thread>

#include "process.hpp"

extern char** environ;

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> game_argv(int seed, const fs::path& scenario, const fs::path& data) {
    return {VERDANTIA_BINARY, "--headless", "--lockstep",      "--seed",     std::to_string(seed), "--size",
            "64x64",          "--scenario", scenario.string(), "--data-dir", data.string()};
}

// Starts the game with its output thrown away, lets it run for `delay`, then kills it. Returns true if
// the kill ended it (false: it had already finished).
bool run_and_kill(const std::vector<std::string>& args, std::chrono::microseconds delay) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A hundred kills at random moments, in four folders side by side, each killed run saving a rock other
// than the one its folder holds: after every kill the slot is exactly the previous whole slot or the new
// whole one. Killed writers leave only temporary files of the game's own naming, which it clears later.
TEST(HeadlessSaveSlot, AKillWhileSavingLeavesTheOldSlotOrTheNewOneWhole) {
    const fs::path dir = fresh_dir("save_slot_kill");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const fs::path once = write_file(dir / "once.txt", "save\n");
    std::string many;
    for (int i = 0; i < 200; ++i) many += "save\n";  // about a second of saving
    const fs::path again_and_again = write_file(dir / "many.txt", many);

    // What each rock's slot holds, from a clean run each; seed 1's is the "old" slot every folder starts
    // with, also written by a clean run.
    constexpr int SEEDS[] = {1, 2, 3};
    constexpr int CHAINS = 4;
    std::map<int, std::vector<uint8_t>> expected;
    for (const int seed : SEEDS) {
        const fs::path data = dir / ("clean_" + std::to_string(seed));
        const ProcessResult r = run_process(game_argv(seed, once, data));
        ASSERT_EQ(r.exit_code, 0) << r.output;
        ASSERT_NE(r.out.find("save: wrote save_slot.dat (1572864 bytes)"), std::string::npos) << r.out;
        expected[seed] = read_bytes(data / "save_slot.dat");
        ASSERT_EQ(expected[seed].size(), 1572864u);
    }
    ASSERT_NE(expected[1], expected[2]);
    ASSERT_NE(expected[2], expected[3]);
    for (int c = 0; c < CHAINS; ++c) {
        const fs::path data = dir / ("chain_" + std::to_string(c));
        ASSERT_EQ(run_process(game_argv(1, once, data)).exit_code, 0);
        ASSERT_EQ(read_bytes(data / "save_slot.dat"), expected[1]);
    }

    const unsigned random_seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(random_seed));
    struct Chain {
        int kills = 0, mid_run = 0, kept_old = 0, took_new = 0;
        std::vector<std::string> faults;
    };
    std::vector<Chain> chains(CHAINS);
    std::vector<std::thread> threads;
    for (int c = 0; c < CHAINS; ++c) {
        threads.emplace_back([&, c] {
            Chain& chain = chains[c];
            std::mt19937 random(random_seed + c);
            // The game starts saving some 0.15 s after it starts and saves for about a second.
            std::uniform_int_distribution<int> delay_us(50'000, 600'000);
            std::uniform_int_distribution<int> other_seed(1, 2);
            const fs::path data = dir / ("chain_" + std::to_string(c));
            int held = 1;
            for (int k = 0; k < 25; ++k) {
                const int seed = (held - 1 + other_seed(random)) % 3 + 1;  // never the rock the slot holds
                chain.mid_run +=
                    run_and_kill(game_argv(seed, again_and_again, data), std::chrono::microseconds(delay_us(random)));
                ++chain.kills;
                const std::vector<uint8_t> now = read_bytes(data / "save_slot.dat");
                if (now == expected[held]) {
                    ++chain.kept_old;
                } else if (now == expected[seed]) {
                    ++chain.took_new;
                    held = seed;
                } else {
                    chain.faults.push_back("kill " + std::to_string(k) + " of folder " + std::to_string(c) +
                                           ": the slot is neither whole slot (" + std::to_string(now.size()) +
                                           " bytes)");
                    return;
                }
            }
            for (const auto& entry : fs::directory_iterator(data)) {
                const std::string name = entry.path().filename().string();
                if (name == "save_slot.dat" || name == "runtime") continue;
                if (!std::regex_match(name, std::regex(R"(\.save_slot\.dat\.verdantia-tmp-[0-9]+-[0-9]+)")))
                    chain.faults.push_back("folder " + std::to_string(c) + " holds " + name);
            }
        });
    }
    for (std::thread& t : threads) t.join();

    int kills = 0, mid_run = 0, kept_old = 0, took_new = 0;
    for (const Chain& chain : chains) {
        for (const std::string& fault : chain.faults) ADD_FAILURE() << fault;
        kills += chain.kills, mid_run += chain.mid_run, kept_old += chain.kept_old, took_new += chain.took_new;
    }
    EXPECT_EQ(kills, 100);
    // Most kills land while the game runs; some before its first save is in place, most after.
    EXPECT_GE(mid_run, 90);
    EXPECT_GE(took_new, 1);
    RecordProperty("kept_old", kept_old);
    RecordProperty("took_new", took_new);
    fs::remove_all(dir);
}

TEST(HeadlessSaveSlot, ARockSavedOnOneSeedLoadsOntoAnotherAndFailuresAreReported) {
    const fs::path dir = fresh_dir("save_slot_load");
    const fs::path data = dir / "data";
    const std::regex grid_hash(R"(state_hash [0-9a-f]{16} grid ([0-9a-f]{16}))");
    const auto grids = [&](const std::string& out) {
        std::vector<std::string> found;
        for (std::sregex_iterator it(out.begin(), out.end(), grid_hash), end; it != end; ++it)
            found.push_back((*it)[1]);
        return found;
    };
    const fs::path save = write_file(dir / "save.txt", "state_hash\nsave\n");
    const ProcessResult a = run_process(game_argv(1, save, data));
    ASSERT_EQ(a.exit_code, 0) << a.output;
    ASSERT_EQ(grids(a.out).size(), 1u) << a.out;

    const fs::path load =
        write_file(dir / "load.txt", "state_hash\nload\nstate_hash\nspeed 5\nwait_ticks 5\nstate_hash\n");
    const ProcessResult b = run_process(game_argv(2, load, data));
    ASSERT_EQ(b.exit_code, 0) << b.output;
    EXPECT_NE(b.out.find("load: loaded save_slot.dat\n"), std::string::npos) << b.out;
    const std::vector<std::string> after = grids(b.out);
    ASSERT_EQ(after.size(), 3u) << b.out;
    EXPECT_NE(after[0], grids(a.out)[0]);
    EXPECT_EQ(after[1], grids(a.out)[0]);
    // The ticks that follow run on the loaded stone and leave it as it is.
    EXPECT_EQ(after[2], grids(a.out)[0]);

    // Without a slot the game says so and goes on.
    const ProcessResult none = run_process(game_argv(2, load, dir / "empty"));
    ASSERT_EQ(none.exit_code, 0) << none.output;
    EXPECT_NE(none.out.find("load: no save slot\n"), std::string::npos) << none.out;

    // A folder where the slot should be: the save fails and the run says so in its exit code, the load is
    // refused, and the folder is left as it was.
    const fs::path blocked = dir / "blocked";
    fs::create_directories(blocked / "save_slot.dat");
    const ProcessResult failed = run_process(game_argv(2, write_file(dir / "both.txt", "save\nload\n"), blocked));
    EXPECT_NE(failed.exit_code, 0);
    EXPECT_NE(failed.out.find("save: failed: cannot rename"), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("load: failed: " + (blocked / "save_slot.dat").string() + " is not a regular file\n"),
              std::string::npos)
        << failed.out;
    EXPECT_TRUE(fs::is_directory(blocked / "save_slot.dat"));
    for (const auto& entry : fs::directory_iterator(blocked))
        EXPECT_EQ(entry.path().filename().string().find("verdantia-tmp"), std::string::npos) << entry.path();
}

TEST(HeadlessSaveSlot, ASaveLargerThanTheFileSizeLimitFailsAndKeepsTheOldSlot) {
    // Under `ulimit -f 1024` the slot of 1.5 MiB cannot be written: the write fails and says why; the
    // signal that such a write raises must not end the game.
    const fs::path dir = fresh_dir("save_slot_fsize");
    const fs::path data = dir / "data";
    const fs::path save = write_file(dir / "save.txt", "save\nstate_hash\n");
    const ProcessResult first = run_process(game_argv(1, save, data));
    ASSERT_EQ(first.exit_code, 0) << first.output;
    const std::vector<uint8_t> old_slot = read_bytes(data / "save_slot.dat");
    ASSERT_EQ(old_slot.size(), 1572864u);

    ProcessOptions limited;
    limited.file_size_limit = 1024 * 1024;
    const ProcessResult r = run_process(game_argv(2, save, data), limited);
    EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal;
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(lines_starting(r.out, "save: failed: ").size(), 1u) << r.out;
    EXPECT_NE(r.out.find("File too large"), std::string::npos) << r.out;
    EXPECT_EQ(lines_starting(r.out, "state_hash ").size(), 1u) << "the run did not go on after the failed save";
    EXPECT_EQ(read_bytes(data / "save_slot.dat"), old_slot);
    for (const auto& entry : fs::directory_iterator(data))
        EXPECT_EQ(entry.path().filename().string().find("verdantia-tmp"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace verdantia::e2e
