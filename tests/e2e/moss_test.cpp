// End to end: moss sown by scenario commands grows on the rock of a seeded run, is counted by the
// telemetry, and the run hashes the same at every worker-thread count.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "process.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

TEST(HeadlessMoss, SownAndSeededMossGrowsAndHashesTheSameAtEveryThreadCount) {
    const fs::path dir = fresh_dir("moss");
    const fs::path script = dir / "moss.txt";
    std::ofstream(script) << "telemetry\n"
                             "spring 0 20 0\nspring 1 20 1\n"
                             "moss 100 -3 6 -3 1.2\nmoss 150 4 8 4 1.2\nmoss 200 0 2 5\n"
                             "speed 5\nwait_ticks 20\ntelemetry\n"
                             "wait_ticks 200\nseed_damp\nwait_ticks 20\ntelemetry\nstate_hash\n";
    std::vector<std::string> hashes;
    for (const char* threads : {"1", "4"}) {
        const ProcessResult r =
            run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--seed", "1", "--size", "128x128", "--threads",
                         threads, "--scenario", script.string(), "--data-dir", (dir / "data").string()});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const std::vector<int> counts = moss_counts(r.out);
        ASSERT_EQ(counts.size(), 3u) << r.out;
        EXPECT_EQ(counts[0], 0);  // a fresh rock is bare
        EXPECT_GT(counts[1], 0);  // the sown patches show after a tick
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(seeded (\d+))"))) << r.out;
        EXPECT_GT(std::stoi(m[1]), 0);  // the springs' water has made stone damp
        EXPECT_GT(counts[2], counts[1]);
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(state_hash [0-9a-f]{16} grid [0-9a-f]{16})"))) << r.out;
        hashes.push_back(m[0]);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

}  // namespace
}  // namespace verdantia::e2e
