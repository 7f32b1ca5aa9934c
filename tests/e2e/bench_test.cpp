// The moss specimen bench end to end: the real program opened on the bench, every framing visited and
// photographed, the batch of nine, a snap that cannot be written; and the diorama left for the bench
// and found again as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/process.hpp"
#include "engine/image/image.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

const char* const KEYS[] = {"overview",    "flat_slab", "boulder",        "crevice",      "shade_macro",
                            "sun_macro",   "sphagnum_macro", "rim_profile", "crevice_slope"};

ProcessResult run_in(const fs::path& dir, const std::string& script, std::vector<std::string> args) {
    const fs::path path = write_file(dir / "script.txt", script);
    std::vector<std::string> argv = {VERDANTIA_BINARY, "--headless", "--lockstep", "--scenario", path.string(),
                                     "--data-dir", (dir / "data").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.working_dir = dir.string();
    options.deadline = std::chrono::seconds(600);
    return run_process(argv, options);
}

std::vector<uint8_t> pixels_of(const fs::path& path) {
    const auto image = engine::load_png(path);
    return image ? image->rgba : std::vector<uint8_t>{};
}

TEST(BenchEndToEnd, EveryFramingTheSnapsAndTheBatch) {
    const fs::path dir = fresh_dir("bench_presets");
    std::string script = "bench_stats\n";
    for (int i = 0; i < 9; ++i)
        script += std::string("bench_preset ") + KEYS[i] + "\nwait_camera\nscreenshot shot_" + KEYS[i] + ".png\n";
    script += "bench_camera\nbench_snap\nbench_snap custom.png\nbench_snap_all\n";
    std::ofstream(dir / "blocked") << "a file where a folder should be";
    script += "bench_snap blocked/snap.png\n";
    const ProcessResult r = run_in(dir, script, {"--scene", "bench", "--size", "240x240"});
    // The snap into the blocked folder fails the run, and says why.
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(lines_starting(r.out, "bench tufts"),
              std::vector<std::string>{"bench tufts 606 pincushion 180 sheet 246 sphagnum 180 slab 168 boulder 219 "
                                       "crevice 219 triangles 962 2232 1346"});
    EXPECT_EQ(lines_starting(r.out, "camera settled").size(), 9u);
    EXPECT_EQ(lines_starting(r.out, "bench_preset 8 Crevice Slope").size(), 1u);
    EXPECT_EQ(lines_starting(r.out, "bench_camera preset 8 target 3.800 1.050 0.000 rot -0.150 -0.650 dist 2.200").size(),
              1u)
        << r.out;
    EXPECT_EQ(lines_starting(r.out, "bench_snap screenshot_testbench_crevice_slope.png").size(), 1u) << r.out;
    EXPECT_EQ(lines_starting(r.out, "bench_snap custom.png").size(), 1u);
    EXPECT_EQ(lines_starting(r.out, "bench_snap_all 9 screenshots").size(), 1u);
    EXPECT_EQ(lines_starting(r.out, "bench_snap failed: ").size(), 1u) << r.out;
    EXPECT_NE(r.err.find("[TESTBENCH] Could not save screenshot: blocked/snap.png: "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("[TESTBENCH] Saved screenshot: screenshot_testbench_overview.png"), std::string::npos);

    std::vector<std::vector<uint8_t>> shots, batch;
    for (const char* key : KEYS) {
        SCOPED_TRACE(key);
        const std::vector<uint8_t> shot = pixels_of(dir / (std::string("shot_") + key + ".png"));
        const std::vector<uint8_t> snap = pixels_of(dir / (std::string("screenshot_testbench_") + key + ".png"));
        ASSERT_FALSE(shot.empty());
        ASSERT_FALSE(snap.empty());
        shots.push_back(shot);
        batch.push_back(snap);
    }
    // Nine different pictures each time.
    for (size_t i = 0; i < shots.size(); ++i)
        for (size_t j = i + 1; j < shots.size(); ++j) {
            EXPECT_FALSE(shots[i] == shots[j]) << KEYS[i] << " and " << KEYS[j];
            EXPECT_FALSE(batch[i] == batch[j]) << KEYS[i] << " and " << KEYS[j];
        }
    EXPECT_FALSE(fs::exists(dir / "blocked" / "snap.png"));
    // No temporary file is left beside the pictures.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".verdantia-tmp"), std::string::npos) << entry.path();
}

TEST(BenchEndToEnd, TheDioramaLeftForTheBenchIsFoundAsItWas) {
    const fs::path dir = fresh_dir("bench_home");
    // There through the loop's command and back through the bench's home button, whose switch holds the
    // lines after it until the diorama is back.
    const std::string script =
        "speed 5\nspring 0 6 0\nwait_ticks 40\nstate_hash\n"
        "scene bench\nui_click bench_btn_boulder\nwait_camera\nbench_camera\nwait 2\nbench_stats\n"
        "ui_click bench_btn_home\nstate_hash\nwait_ticks 5\ntelemetry\n"
        "scene bench\nbench_stats\nscene main\nstate_hash\n";
    const ProcessResult r = run_in(dir, script, {"--seed", "3", "--size", "240x240", "--threads", "2"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    const std::vector<std::string> hashes = lines_starting(r.out, "state_hash");
    ASSERT_EQ(hashes.size(), 3u) << r.out;
    EXPECT_EQ(hashes[0], hashes[1]);  // paused while the bench ran, nothing lost
    EXPECT_EQ(lines_starting(r.out, "scene bench ready").size(), 2u);
    EXPECT_EQ(lines_starting(r.out, "scene main ready").size(), 1u);
    EXPECT_EQ(lines_starting(r.out, "ui_click bench_btn_boulder -> bench_btn_boulder").size(), 1u) << r.out;
    EXPECT_EQ(lines_starting(r.out, "bench_camera preset 2 target 0.000 1.400 0.000").size(), 1u) << r.out;
    EXPECT_EQ(lines_starting(r.out, "bench tufts 606").size(), 2u);  // the bench built anew the second time
    EXPECT_EQ(lines_starting(r.out, "Sim Tick:").size(), 1u);       // and the diorama lives on after
    EXPECT_NE(hashes[2], hashes[1]);
}

TEST(BenchEndToEnd, TheHomeMenusBenchButtonLeavesTheGardenAndTheBenchsHomeFindsItAsItWas) {
    const fs::path dir = fresh_dir("bench_menu");
    // Paused before the menu's button, so that the hash before the bench is the one the diorama keeps.
    const std::string script =
        "ui_click btn_enter\nwait_landscape\nwait_ui\nspeed 5\nspring 0 6 0\nwait_ticks 40\nspeed 0\n"
        "home\nwait_ui\nstate_hash\nui_click btn_testbench\nbench_stats\nui_click bench_btn_home\nstate_hash\n";
    const ProcessResult r =
        run_in(dir, script, {"--seed", "3", "--size", "480x480", "--threads", "2", "--start", "home"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    const std::vector<std::string> hashes = lines_starting(r.out, "state_hash");
    ASSERT_EQ(hashes.size(), 2u) << r.out;
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(lines_starting(r.out, "ui_click btn_testbench -> btn_testbench").size(), 1u) << r.out;
    EXPECT_EQ(lines_starting(r.out, "bench tufts 606").size(), 1u) << r.out;
}

TEST(BenchEndToEnd, CommandsOfTheSceneNotRunningAndBadNamesAreRefused) {
    const fs::path dir = fresh_dir("bench_refused");
    // At run time, with a line that says why.
    ProcessResult r = run_in(dir, "bench_stats\n", {"--size", "240x240"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.err.find("bench_stats is a command of the bench scene, and the main scene is running"),
              std::string::npos)
        << r.err;
    r = run_in(dir, "state_hash\n", {"--scene", "bench", "--size", "240x240"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.err.find("state_hash is a command of the main scene, and the bench scene is running"),
              std::string::npos)
        << r.err;
    // Before the first frame.
    expect_each_line_refused(dir, {"bench_preset 9", "bench_preset Rim", "bench_preset rim_profile later",
                                   "scene garden", "bench_snap_all now"});
    // A bad scene on the command line: one line, exit code 2.
    r = run_process({VERDANTIA_BINARY, "--headless", "--scene", "garden"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "--scene: 'garden' is not main or bench\n");
}

}  // namespace
}  // namespace verdantia::e2e
