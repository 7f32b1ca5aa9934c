// End to end: the Passage of Time on a seeded rock with streams and moss, through the scenario commands.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "process.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

// Runs one script at one worker thread and again at four, and compares the hashes printed at three
// points: before the epoch, after it, and after the fast-forward.
TEST(HeadlessEpoch, ErodesTheSameAtEveryThreadCountAndRefusesASecondStart) {
    const fs::path dir = fresh_dir("epoch");
    // The first wait_epoch comes before any epoch, to draw the "no epoch is running" line. The
    // second epoch directly follows the first, so it meets one still running and is refused.
    const fs::path script = write_file(dir / "epoch.txt",
                                       "wait_epoch\n"
                                       "spring 0 20 0\n"
                                       "spring 1 20 1\n"
                                       "speed 5\n"
                                       "wait_ticks 80\n"
                                       "seed_damp\n"
                                       "wait_ticks 40\n"
                                       "state_hash\n"
                                       "epoch\n"
                                       "epoch\n"
                                       "wait_epoch\n"
                                       "state_hash\n"
                                       "fast_forward\n"
                                       "wait_ticks 20\n"
                                       "state_hash\n");
    std::vector<std::vector<std::string>> hashes;
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const ProcessResult r =
            run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--seed", "1", "--size", "160x160", "--threads",
                         threads, "--scenario", script.string(), "--data-dir", (dir / "data").string()});
        // The idle wait and the refused epoch are answers on stdout, not failures, so the run must
        // still exit with 0.
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(lines_starting(r.out, "wait_epoch: no epoch is running").size(), 1u) << r.out;
        EXPECT_EQ(lines_starting(r.out, "epoch started").size(), 1u) << r.out;
        EXPECT_EQ(lines_starting(r.out, "epoch refused: an epoch is running").size(), 1u) << r.out;
        EXPECT_EQ(lines_starting(r.out, "fast_forward 50 ticks").size(), 1u) << r.out;
        const auto over = lines_starting(r.out, "epoch over:");
        ASSERT_EQ(over.size(), 1u) << r.out;
        std::smatch m;
        // The submatches in m point into over[0], so over has to outlive them.
        ASSERT_TRUE(std::regex_match(
            over[0], m, std::regex(R"(epoch over: carved (\d+\.\d\d) sand (\d+\.\d\d) springs re-attached (\d+))")))
            << over[0];
        EXPECT_GT(std::stod(m[1]), 10.0);
        hashes.push_back(lines_starting(r.out, "state_hash "));
        // Three lines must exist before two are indexed. "state_hash " takes 11 characters, the
        // hash 16 and " grid " 6, so substr(33) leaves the grid hash alone.
        ASSERT_EQ(hashes.back().size(), 3u) << r.out;
        // "state_hash <16> grid <16>": the eroded clone is the grid afterwards.
        EXPECT_NE(hashes.back()[0].substr(33), hashes.back()[1].substr(33));
    }
    // Whole lines are compared, state and grid alike. A failed ASSERT above returns from the test,
    // so both entries exist here.
    EXPECT_EQ(hashes[0], hashes[1]);
}

}  // namespace
}  // namespace verdantia::e2e
