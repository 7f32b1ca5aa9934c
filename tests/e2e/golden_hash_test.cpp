// End to end: one seeded lock-step run through everything the ticks touch (springs feeding falls and a
// lake, sown and seeded moss, rain, a change of the air's humidity, a Passage of Time and the ticks on the
// eroded rock) prints the state hashes pinned below, at every worker-thread count. The values were taken
// from a run of this scenario and pin the simulation's results bit for bit: a change that only makes the
// tick faster, or moves its data, leaves them as they are. A change that means to alter the results
// says so and takes the new values from a run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* SCENARIO =
    "spring 0 20 0\n"
    "spring 1 20 1\n"
    "spring -1.5 20 0.5\n"
    "speed 5\n"
    "wait_ticks 200\n"
    "moss 150 0 10 0 2\n"
    "moss 200 1 8 1 1.5\n"
    "seed_damp\n"
    "wait_ticks 100\n"
    "rain\n"
    "humidity 0.6\n"
    "wait_ticks 50\n"
    "telemetry\n"
    "state_hash\n"
    "epoch\n"
    "wait_epoch\n"
    "wait_ticks 60\n"
    "telemetry\n"
    "state_hash\n";

// Before the night (grid and state, then the grid alone), and after it on the eroded rock.
const std::vector<std::string> GOLDEN = {
    "state_hash 1d4847bb58d1c921 grid bf0f250127fbd33a",
    "state_hash a5d885b01bfb1e15 grid 67df3ccd9d398317",
};

TEST(HeadlessGoldenHash, ASeededRunOfWaterMossRainAndAnEpochHashesAsPinnedAtEveryThreadCount) {
    const fs::path dir = fresh_dir("golden_hash");
    const fs::path script = write_file(dir / "golden.txt", SCENARIO);
    for (const char* threads : {"1", "2", "4", "8"}) {
        SCOPED_TRACE(threads);
        const ProcessResult r =
            run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--seed", "1", "--size", "160x160", "--threads",
                         threads, "--scenario", script.string(), "--data-dir", (dir / "data").string()});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        // The run did what the scenario means: falls and a lake before the night, moss on the rock.
        const auto telemetry = lines_starting(r.out, "Sim Tick:");
        ASSERT_EQ(telemetry.size(), 2u) << r.out;
        EXPECT_NE(telemetry[0].find("Lakes: 1"), std::string::npos) << telemetry[0];
        EXPECT_EQ(telemetry[0].find("Falls: 0"), std::string::npos) << telemetry[0];
        EXPECT_EQ(lines_starting(r.out, "epoch over:").size(), 1u) << r.out;
        EXPECT_EQ(lines_starting(r.out, "state_hash "), GOLDEN) << r.out;
    }
}

}  // namespace
}  // namespace verdantia::e2e
