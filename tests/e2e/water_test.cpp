// End to end: water from springs near the top of a seeded rock, through the ticks and onto the screen.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "engine/image/image.hpp"
#include "process.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

// Share of pixels whose colour differs by more than 24 levels (summed over R, G and B).
double share_changed(const engine::Image& a, const engine::Image& b) {
    int changed = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint8_t *p = a.pixel(x, y), *q = b.pixel(x, y);
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
        }
    return static_cast<double>(changed) / (a.width * a.height);
}

TEST(HeadlessWater, SpringsMakeFallsAndALakeTheSameAtEveryThreadCountAndTheyShow) {
    const fs::path dir = fresh_dir("water");
    const std::string springs = "spring 0 20 0\nspring 1 20 1\nspring -1.5 20 0.5\n";
    // The scene alone: the pictures compare the rock without the interface.
    const std::string run =
        "ui_visible off\n"
        "speed 5\n"
        "wait_ticks 250\n"
        "telemetry\n"
        "state_hash\n"
        "rain\n"
        "debug_layer streams on\n"
        "debug_layer pools on\n"
        "state_hash\n";
    const fs::path wet_script =
        write_file(dir / "wet.txt", springs + run + "screenshot " + (dir / "wet.png").string() + "\n");
    const fs::path dry_script = write_file(dir / "dry.txt", run + "screenshot " + (dir / "dry.png").string() + "\n");

    std::vector<std::vector<std::string>> hashes;
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const ProcessResult r =
            run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--seed", "1", "--size", "240x240", "--threads",
                         threads, "--scenario", wet_script.string(), "--data-dir", (dir / "data").string()});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        // Every water shader compiled and linked.
        EXPECT_EQ(r.err.find("[Render]"), std::string::npos) << r.err;
        const auto telemetry = lines_starting(r.out, "Sim Tick:");
        ASSERT_EQ(telemetry.size(), 1u) << r.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(
            telemetry[0], m, std::regex(R"(Sim Tick: ([ \d]{2}\d)ms \| Moss: (\d+) \| Lakes: (\d+) \| Falls: (\d+))")))
            << telemetry[0];
        EXPECT_GE(std::stoi(m[1]), 0);
        EXPECT_GT(std::stoi(m[3]), 0) << "seed 1 holds a lake";
        EXPECT_GT(std::stoi(m[4]), 0) << "the springs leave the rock over a lip";
        hashes.push_back(lines_starting(r.out, "state_hash "));
        ASSERT_EQ(hashes.back().size(), 2u) << r.out;
        // The rain changed the state.
        EXPECT_NE(hashes.back()[0].substr(0, 27), hashes.back()[1].substr(0, 27));
    }
    EXPECT_EQ(hashes[0], hashes[1]);

    // The same rock without springs: the water's sheets, lake, wet stone and markers change the picture.
    const ProcessResult dry =
        run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--seed", "1", "--size", "240x240", "--scenario",
                     dry_script.string(), "--data-dir", (dir / "data").string()});
    ASSERT_EQ(dry.exit_code, 0) << dry.output;
    const auto wet = engine::load_png(dir / "wet.png"), plain = engine::load_png(dir / "dry.png");
    ASSERT_TRUE(wet && plain);
    EXPECT_GT(share_changed(*wet, *plain), 0.01);
}

TEST(HeadlessWater, AnUnknownDebugLayerIsRefusedBeforeTheFirstFrame) {
    const fs::path dir = fresh_dir("water_layer");
    expect_each_line_refused(dir,
                             {"debug_layer rivers on", "debug_layer streams maybe", "debug_layer streams", "rain now"});
}

}  // namespace
}  // namespace verdantia::e2e
