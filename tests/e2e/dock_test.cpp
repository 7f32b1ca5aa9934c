// End to end through the action dock alone: the speed, a spring and moss sown from the dock's tools, the
// humidity, the Passage of Time with its lock, undo by Ctrl+Z and a new landscape, the same state at one
// and at four threads.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

// The eight buttons an epoch locks.
const std::vector<std::string> LOCKED = {"btn_spring", "btn_seed",  "btn_punch",     "btn_undo",
                                         "btn_mist",   "btn_photo", "btn_new_shape", "btn_epoch"};

TEST(HeadlessDock, TheDockAloneWorksTheRockTheSameAtEveryThreadCount) {
    const fs::path dir = fresh_dir("dock");
    // A 480-pixel window: the dock is scaled to fit, the rock fills the middle.
    std::string script =
        "state_hash\n"  // 0: the fresh rock
        "ui_click btn_time\nui_click btn_speed_5\nui_click btn_collapse\n"
        "ui_click btn_spring\n"
        "ui_tap 240 240\n"  // on the rock: the tools take it
        "state_hash\n"      // 1: a spring
        "ui_click btn_seed\nui_click btn_species_150\n"
        "drag left 230 235 250 245 4\n"
        "state_hash\n"  // 2: sheet moss along the drag
        "ui_click btn_collapse\nui_click btn_mist\nui_click btn_humidity_high\nui_click btn_collapse\n"
        "dock\n"
        "wait_ticks 20\n"
        "state_hash\n"  // 3: just before the epoch, which records it for undo
        "ui_click btn_epoch\n";
    for (const std::string& b : LOCKED) script += "ui_state " + b + "\n";
    script +=
        "ui_state btn_home\nui_state btn_time\n"
        "ui_click btn_spring\n"  // locked: the press is the dock's and does nothing
        "dock\n"
        "wait_epoch\n"
        "dock\n"
        "key ctrl+Z\n"
        "state_hash\n"  // 4: the night's erosion taken back
        "ui_click btn_new_shape\n"
        "wait 1\n"
        "state_hash\n"  // 5: a new rock
        "dock\n";
    const fs::path path = write_file(dir / "dock.txt", script);

    std::vector<std::vector<std::string>> runs;
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const ProcessResult r =
            run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--seed", "1", "--size", "480x480", "--threads",
                         threads, "--scenario", path.string(), "--data-dir", (dir / "data").string()});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const std::vector<std::string> clicks = lines_starting(r.out, "ui_click ");
        ASSERT_EQ(clicks.size(), 13u) << r.out;
        // Each press was taken by the control named; the one on a locked button says so.
        for (const std::string& c : clicks) {
            const std::string name = c.substr(9, c.find(' ', 9) - 9);
            const bool locked = c.ends_with(" (disabled)");
            EXPECT_EQ(c, "ui_click " + name + " -> " + name + (locked ? " (disabled)" : ""));
            EXPECT_EQ(locked, &c == &clicks[11]) << c;
        }
        EXPECT_EQ(lines_starting(r.out, "ui_tap "), std::vector<std::string>{"ui_tap 240 240 -> scene"});

        for (const std::string& b : LOCKED) {
            const std::vector<std::string> s = lines_starting(r.out, "ui_state " + b + " ");
            ASSERT_EQ(s.size(), 1u) << b;
            EXPECT_NE(s[0].find(" visible 1 enabled 0 active 0 opacity 0.40 rect "), std::string::npos) << s[0];
        }
        for (const char* b : {"btn_home", "btn_time"}) {
            const std::vector<std::string> s = lines_starting(r.out, std::string("ui_state ") + b + " ");
            ASSERT_EQ(s.size(), 1u) << b;
            EXPECT_NE(s[0].find(" enabled 1 "), std::string::npos) << s[0];
        }
        EXPECT_EQ(lines_starting(r.out, "dock "),
                  (std::vector<std::string>{
                      "dock submenu NONE speed 5 humidity 0.75 species 150 tool none undo on locked off",
                      "dock submenu NONE speed 5 humidity 0.75 species 150 tool none undo off locked on",
                      // Unlocked: the epoch's own snapshot makes undo available now, not before.
                      "dock submenu NONE speed 5 humidity 0.75 species 150 tool none undo on locked off",
                      // A new rock starts with no history.
                      "dock submenu NONE speed 5 humidity 0.75 species 150 tool none undo off locked off",
                  }));
        ASSERT_EQ(lines_starting(r.out, "epoch over:").size(), 1u) << r.out;

        const std::vector<std::string> h = lines_starting(r.out, "state_hash ");
        ASSERT_EQ(h.size(), 6u) << r.out;
        const auto state = [&](int i) { return h[i].substr(0, 27); };
        const auto grid = [&](int i) { return h[i].substr(28); };
        EXPECT_NE(state(1), state(0));
        EXPECT_NE(state(2), state(1));
        EXPECT_EQ(grid(2), grid(0));
        EXPECT_EQ(h[4], h[3]) << "Ctrl+Z brings back the rock as the epoch found it";
        EXPECT_NE(grid(5), grid(4));
        runs.push_back(h);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(HeadlessDock, AControlThatIsNotShownIsAnErrorOfItsLine) {
    const fs::path dir = fresh_dir("dock_bad_name");
    const ProcessResult r = run_headless_script(dir,
                                                "ui_click btn_spring\n"
                                                "ui_click btn_species_100\n"  // the seed bar is closed
                                                "ui_visible off\n"
                                                "ui_click btn_spring\n"  // the interface is hidden
                                                "ui_visible on\n"
                                                "ui_state btn_species_100\n"
                                                "ui_state btn_collapse\n"  // hidden controls report
                                                "ui_click btn_spring\n",
                                                {"--lockstep", "--seed", "1", "--size", "240x240"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.err.find("scenario line 2: no visible control is named 'btn_species_100'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("scenario line 4: no visible control is named 'btn_spring'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("scenario line 6: no control is named 'btn_species_100'"), std::string::npos) << r.err;
    EXPECT_EQ(lines_starting(r.out, "ui_visible "), (std::vector<std::string>{"ui_visible off", "ui_visible on"}));
    EXPECT_EQ(lines_starting(r.out, "ui_state btn_collapse visible 0 ").size(), 1u) << r.out;
    EXPECT_EQ(lines_starting(r.out, "ui_click btn_spring -> btn_spring").size(), 2u) << r.out;
}

TEST(HeadlessDock, MalformedInterfaceLinesAndChordsAreRefusedBeforeTheFirstFrame) {
    const fs::path dir = fresh_dir("dock_refused");
    expect_each_line_refused(dir, {"ui_click", "ui_tap 10", "ui_tap 5000 5", "ui_visible maybe", "ui_state a b",
                                   "dock now", "wait_ui 2", "key hyper+Z", "key ctrl+NoSuchKey", "key_down ctrl+"});
}

}  // namespace
}  // namespace verdantia::e2e
