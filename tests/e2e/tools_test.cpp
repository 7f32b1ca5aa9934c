// End to end: the tools chosen by scenario commands and keys, worked by mouse taps and drags on the rock
// in the middle of the view, change the state the hash sees, the same way at every thread count.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/image/image.hpp"
#include "process.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

// Share of the pixels within `radius` of the middle whose colour differs by more than 24 levels.
double share_changed_near_middle(const engine::Image& a, const engine::Image& b, int radius) {
    int changed = 0, seen = 0;
    for (int y = a.height / 2 - radius; y < a.height / 2 + radius; ++y)
        for (int x = a.width / 2 - radius; x < a.width / 2 + radius; ++x) {
            const uint8_t *p = a.pixel(x, y), *q = b.pixel(x, y);
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
            ++seen;
        }
    return static_cast<double>(changed) / seen;
}

TEST(HeadlessTools, TapsAndDragsOnTheRockChangeTheStateTheSameAtEveryThreadCount) {
    const fs::path dir = fresh_dir("tools");
    // Time stands still, so only the tools change the state. All taps land on the middle of the view,
    // where the camera looks at the rock.
    const std::string tap = "mouse_down left 120 120\nmouse_up left 120 120\n";
    const std::string script =
        "ui_visible off\n"  // the pictures compare the rock alone
        "speed 0\n"
        "state_hash\n"  // 0: the fresh rock
        "tool spring\n" +
        tap + "state_hash\n" +  // 1: a spring
        tap +                   // the same node within 300 ms: nothing
        "state_hash\n"          // 2
        "wait 0.5\n" +
        tap +
        "state_hash\n"  // 3: the spring gone, its water left
        "key 2\n"
        "species 200\n"
        "drag left 110 120 130 120 4\n"
        "state_hash\n"  // 4: sphagnum sown along the drag
        "screenshot " +
        (dir / "before.png").string() +
        "\n"
        "wait_frames 1\n"
        "tool punch\n" +
        tap +
        "wait_frames 5\n"
        "state_hash\n"  // 5: a hole, re-meshed
        "screenshot " +
        (dir / "after.png").string() +
        "\n"
        "wait_frames 1\n"
        "tool none\n" +
        tap +
        "state_hash\n"  // 6: with no tool a tap is the camera's alone
        "undo\n"
        "wait_frames 2\n"
        "state_hash\n";  // 7: the punch taken back
    const fs::path path = write_file(dir / "tools.txt", script);

    std::vector<std::vector<std::string>> runs;
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const ProcessResult r =
            run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--seed", "1", "--size", "240x240", "--threads",
                         threads, "--scenario", path.string(), "--data-dir", (dir / "data").string()});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(r.err.find("[Render]"), std::string::npos) << r.err;
        EXPECT_EQ(lines_starting(r.out, "tool "), (std::vector<std::string>{"tool spring", "tool punch", "tool none"}));
        EXPECT_EQ(lines_starting(r.out, "species "), (std::vector<std::string>{"species 200"}));
        const std::vector<std::string> h = lines_starting(r.out, "state_hash ");
        ASSERT_EQ(h.size(), 8u) << r.out;
        // "state_hash <state> grid <grid>": the state is the first 27 characters, the grid the rest.
        const auto state = [&](int i) { return h[i].substr(0, 27); };
        const auto grid = [&](int i) { return h[i].substr(28); };
        EXPECT_NE(state(1), state(0));
        EXPECT_EQ(grid(1), grid(0));
        EXPECT_EQ(h[2], h[1]);
        EXPECT_NE(state(3), state(1));
        EXPECT_NE(state(3), state(0));
        EXPECT_NE(state(4), state(3));
        EXPECT_EQ(grid(4), grid(0));
        EXPECT_NE(grid(5), grid(4));
        EXPECT_EQ(h[6], h[5]);
        // The punch recorded its snapshot before it carved: undo brings back the rock as it was.
        EXPECT_EQ(h[7], h[4]);
        runs.push_back(h);
    }
    EXPECT_EQ(runs[0], runs[1]);

    // The hole shows where the punch landed.
    const auto before = engine::load_png(dir / "before.png"), after = engine::load_png(dir / "after.png");
    ASSERT_TRUE(before && after);
    EXPECT_GT(share_changed_near_middle(*before, *after, 12), 0.2);
}

TEST(HeadlessTools, MossSownWhileTimeStandsStillShowsAtOnce) {
    const fs::path dir = fresh_dir("tools_paused_moss");
    // Six taps on one spot, 0.35 s of game time apart (past the tool's debounce; no tick runs at speed
    // 0), thicken young moss until it shows at this size; the picture is taken in the frame of the last.
    std::string taps;
    for (int i = 0; i < 6; ++i)
        taps += std::string(i ? "wait 0.35\n" : "") + "mouse_down left 120 120\nmouse_up left 120 120\n";
    const ProcessResult r = run_headless_script(dir,
                                                "ui_visible off\n"
                                                "speed 0\n"
                                                "wait_frames 2\n"
                                                "telemetry\n"
                                                "moss 150 0 10 0 2\n"
                                                "telemetry\n"
                                                "screenshot " + (dir / "before.png").string() + "\n"
                                                "wait_frames 1\n"
                                                "tool seed\n" +
                                                taps +
                                                "screenshot " + (dir / "after.png").string() + "\n"
                                                "telemetry\n",
                                                {"--lockstep", "--seed", "1", "--size", "240x240"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::vector<int> moss = moss_counts(r.out);
    ASSERT_EQ(moss.size(), 3u) << r.out;
    EXPECT_EQ(moss[0], 0);
    EXPECT_GT(moss[1], 0);
    EXPECT_GT(moss[2], moss[1]);
    // The taps' moss is in the frame of the last tap, with no tick between.
    const auto before = engine::load_png(dir / "before.png"), after = engine::load_png(dir / "after.png");
    ASSERT_TRUE(before && after);
    EXPECT_GT(share_changed_near_middle(*before, *after, 12), 0.005);
}

// A tap of a tool while the Passage of Time runs changes nothing: the night's erosion still lands.
TEST(HeadlessTools, APunchDuringThePassageOfTimeRestsAndTheErosionStands) {
    const fs::path dir = fresh_dir("tools_epoch_punch");
    const ProcessResult r = run_headless_script(dir,
                                                "tool punch\n"
                                                "epoch\n"
                                                "wait_frames 109\n"
                                                "mouse_down left 128 128\n"
                                                "mouse_up left 128 128\n"
                                                "wait_epoch\n",
                                                {"--lockstep", "--seed", "1", "--size", "256x256"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("its erosion is dropped"), std::string::npos) << r.output;
    EXPECT_EQ(lines_starting(r.out, "[Tools] the rock rests during the Passage of Time").size(), 1u) << r.out;
    const std::vector<std::string> over = lines_starting(r.out, "epoch over:");
    ASSERT_EQ(over.size(), 1u) << r.out;
    EXPECT_EQ(over[0].find("the rock stayed as it was"), std::string::npos) << over[0];
}

TEST(HeadlessTools, AnUnknownToolOrSpeciesIsRefusedBeforeTheFirstFrame) {
    const fs::path dir = fresh_dir("tools_bad");
    expect_each_line_refused(dir, {"tool hammer", "tool", "species 120", "species 100 150"});
}

}  // namespace
}  // namespace verdantia::e2e
