// End to end: the real binary, headless, driven by scenarios.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "engine/image/image.hpp"
#include "process.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the built binary as a child process and judges it only by what it leaves behind: exit
// codes, text on its output streams, pictures and state hashes. Each test takes a folder of its
// own from fresh_dir, writes its scenario there and points the run at paths inside it, so that
// tests do not meet each other's files. The pictures are loaded back and boiled down to a few
// numbers by the helpers below, which are compared with wide limits, while hashes, messages and
// image sizes are compared exactly. ASSERT stands where later lines would read a picture or an
// index that a failed run never produced, EXPECT where the test can go on.
struct Stats {
    double mean = 0;
    double stddev = 0;
};

// Luminance statistics of a box given in fractions of the image.
Stats luminance(const engine::Image& img, double x0, double y0, double x1, double y1) {
    // The sum and the sum of squares are gathered in one pass, so both statistics come out without
    // a second walk over the pixels.
    double sum = 0, sum2 = 0;
    int n = 0;
    // The bounds are cut down to whole pixels and the upper one is left out: 0.4 to 0.6 of a 320
    // pixel side covers 128 to 191, so that box holds 64 x 64 = 4096 pixels.
    for (int y = static_cast<int>(y0 * img.height); y < static_cast<int>(y1 * img.height); ++y)
        for (int x = static_cast<int>(x0 * img.width); x < static_cast<int>(x1 * img.width); ++x) {
            const uint8_t* p = img.pixel(x, y);
            // The weights add up to 1, so the result stays on the 0 to 255 scale of the stored
            // channels. Alpha takes no part.
            const double l = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            sum += l;
            sum2 += l * l;
            ++n;
        }
    Stats s;
    // The box must hold at least one pixel. With n at 0 the mean is not a number, and both limits
    // on it in the orbit test would fail.
    s.mean = sum / n;
    // Variance is the mean of the squares less the square of the mean. Half the pixels at 100 and
    // half at 120 give 12200 - 12100 = 100, so a deviation of 10. In a flat box rounding can push
    // the difference just below zero, and the max keeps the square root from returning NaN.
    s.stddev = std::sqrt(std::max(0.0, sum2 / n - s.mean * s.mean));
    return s;
}

// Share of pixels in the box that differ from the sky colour at the top corners by more than 40 levels.
double share_unlike_sky(const engine::Image& img, double x0, double y0, double x1, double y1) {
    // One pixel stands for the whole sky, so the scene must leave that corner free and the image
    // must be at least 3 pixels each way. It is taken two pixels in from the edges.
    const uint8_t* sky = img.pixel(2, 2);
    int differ = 0, n = 0;
    for (int y = static_cast<int>(y0 * img.height); y < static_cast<int>(y1 * img.height); ++y)
        for (int x = static_cast<int>(x0 * img.width); x < static_cast<int>(x1 * img.width); ++x) {
            const uint8_t* p = img.pixel(x, y);
            const int d = std::abs(p[0] - sky[0]) + std::abs(p[1] - sky[1]) + std::abs(p[2] - sky[2]);
            // The three channel differences are added before the test, and the limit itself does
            // not count: 10 + 15 + 15 = 40 is still sky, 10 + 15 + 16 = 41 is not.
            differ += d > 40;
            ++n;
        }
    return static_cast<double>(differ) / n;
}

// Averages over every stored byte, alpha included. Where alpha is equal in both pictures it thins
// the result: a change of 12 in each colour channel gives 9, not 12. The index runs over the first
// picture's bytes, so the second must hold at least as many, and the first must not be empty.
double mean_abs_difference(const engine::Image& a, const engine::Image& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return sum / a.rgba.size();
}

TEST(Headless, OrbitAndZoomShowALitRockFromTwoViews) {
    const fs::path dir = fresh_dir("orbit");
    const fs::path before = dir / "before.png", after = dir / "after.png";
    // The interface is hidden before the first picture, so that no panel can pass for rock or
    // cover the sky sample. Both pictures come from one run, which leaves the drag and the wheel
    // as the scripted changes between them.
    const fs::path script = write_file(dir / "orbit.txt",
                                       "ui_visible off\n"
                                       "wait_frames 2\n"
                                       "screenshot " +
                                           before.string() +
                                           "\n"
                                           "drag left 160 160 300 140 20   # turn the camera\n"
                                           "wheel up 6                     # and come closer\n"
                                           "wait_frames 2\n"
                                           "screenshot " +
                                           after.string() +
                                           "\n"
                                           "quit\n");
    const ProcessResult r =
        run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--seed", "11", "--size", "320x320", "--scenario",
                     script.string(), "--data-dir", (dir / "data").string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[Diorama] Carving monolithic mountain stone..."), std::string::npos) << r.output;

    const auto a = engine::load_png(before), b = engine::load_png(after);
    // Both files must have loaded before the pointers below are formed, since dereferencing an
    // empty result is undefined.
    ASSERT_TRUE(a && b) << r.output;
    ASSERT_EQ(a->width, 320);
    ASSERT_EQ(a->height, 320);
    for (const engine::Image* img : {&*a, &*b}) {
        // The rock fills the middle of the frame: unlike the sky, and shaded, not one flat colour.
        EXPECT_GT(share_unlike_sky(*img, 0.35, 0.35, 0.65, 0.65), 0.9);
        // A single flat colour could differ from the sky everywhere and still pass the check
        // above. The spread of brightness is what shows shading.
        EXPECT_GT(luminance(*img, 0.3, 0.3, 0.7, 0.7).stddev, 6.0);
        // Lit: neither black nor burnt out.
        const Stats centre = luminance(*img, 0.4, 0.4, 0.6, 0.6);
        EXPECT_GT(centre.mean, 40.0);
        EXPECT_LT(centre.mean, 235.0);
    }
    // The camera moved between the two pictures.
    EXPECT_GT(mean_abs_difference(*a, *b), 8.0);
}

TEST(Headless, TheSameSeedGivesTheSamePicture) {
    const fs::path dir = fresh_dir("seed");
    std::vector<engine::Image> shots;
    for (int run = 0; run < 2; ++run) {
        // The two runs share a data folder but not a picture name. With one name the second run
        // would overwrite the first picture.
        const fs::path shot = dir / ("shot" + std::to_string(run) + ".png");
        const ProcessResult r =
            run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--seed", "5", "--size", "160x160", "--frames",
                         "3", "--screenshot", shot.string(), "--data-dir", (dir / "data").string()});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        auto img = engine::load_png(shot);
        ASSERT_TRUE(img);
        shots.push_back(*img);
    }
    // The limit is on the average byte and not on equality: at 160x160 with four bytes a pixel the
    // differences may add up to just under 102400.
    EXPECT_LT(mean_abs_difference(shots[0], shots[1]), 1.0);
}

TEST(Headless, TheInterfaceSheetIsWrittenFromTheCommandLineAndFromAScenario) {
    const fs::path dir = fresh_dir("sheet");
    const fs::path direct = dir / "direct.png", scripted = dir / "scripted.png";
    // The sheet is asked for without --headless, a size or a scenario, so the option has to do its
    // work alone.
    const ProcessResult r = run_process({VERDANTIA_BINARY, "--ui-sheet", direct.string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const fs::path script = write_file(dir / "sheet.txt", "ui_sheet " + scripted.string() + "\nquit\n");
    const ProcessResult s = run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--size", "128x128", "--seed",
                                         "2", "--scenario", script.string(), "--data-dir", (dir / "data").string()});
    ASSERT_EQ(s.exit_code, 0) << s.output;
    const auto a = engine::load_png(direct), b = engine::load_png(scripted);
    ASSERT_TRUE(a && b);
    EXPECT_GT(a->width, 600);
    // Comparing the vectors compares their lengths too. The scripted run has a 128x128 window
    // while the sheet is wider than 600, so its size cannot come from the window.
    EXPECT_EQ(a->rgba, b->rgba);  // the same sheet, whichever way it was asked for

    // Folders cannot be made under /proc, not even by root, so the write fails whoever runs the
    // tests. Permission bits on an ordinary folder would not stop root.
    const ProcessResult bad = run_process({VERDANTIA_BINARY, "--ui-sheet", "/proc/verdantia/sheet.png"});
    EXPECT_EQ(bad.exit_code, 1) << bad.output;
    const fs::path bad_script = write_file(dir / "bad_sheet.txt", "ui_sheet /proc/verdantia/sheet.png\nquit\n");
    const ProcessResult scripted_bad =
        run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--size", "128x128", "--seed", "2", "--scenario",
                     bad_script.string(), "--data-dir", (dir / "data").string()});
    // A sheet that cannot be written ends with 1, on the command line and in a script alike. Exit
    // code 2 is what the next test expects for arguments and scripts refused before they run.
    EXPECT_EQ(scripted_bad.exit_code, 1) << scripted_bad.output;
    EXPECT_NE(scripted_bad.err.find("line 1: could not write the interface sheet /proc/verdantia/sheet.png"),
              std::string::npos)
        << scripted_bad.err;
}

TEST(Headless, BadArgumentsAndScenarioLinesExitWithTwoAndOneLineBeforeTheFirstFrame) {
    const fs::path dir = fresh_dir("bad");
    const fs::path shot = dir / "never.png";
    // A plain file where a folder is wanted. Neither this path nor one below it can be turned into
    // a folder, which gives two failures that do not depend on permissions.
    const fs::path a_file = write_file(dir / "a_file", "not a folder\n");
    const fs::path big_script = dir / "big.txt";
    // One byte more than 1 MiB, 1048577 in all. The file holds nothing but '#', so its size is the
    // only thing to complain of. The stream is a temporary and closes at the end of this
    // statement, before a run can read the file.
    std::ofstream(big_script) << std::string((1u << 20) + 1, '#');
    const auto script = [&](const std::string& name, const std::string& text) {
        return write_file(dir / name, "screenshot " + shot.string() + "\n" + text).string();
    };
    struct Case {
        std::vector<std::string> args;
        // Text that must occur somewhere in the error stream. It also labels the case when a check
        // fails.
        const char* says;
    };
    // Many values sit one step outside a limit, such as 1000001 frames where 1000000 is the most.
    // The seed 18446744073709551616 is 2^64, one more than an unsigned 64-bit number holds, and -1
    // would become a huge seed if it were wrapped instead of refused.
    const std::vector<Case> cases = {
        {{"--size", "big"}, "--size"},
        {{"--size", "10x10"}, "--size"},
        {{"--platform", "toaster"}, "--platform"},
        {{"--frames", "-3"}, "--frames"},
        {{"--frames", "-1"}, "--frames: '-1' is not a whole number from 0 to 1000000"},
        {{"--frames", "1000001"}, "--frames"},
        {{"--seed", "-1"}, "--seed: '-1' is not a whole number from 0 to 18446744073709551615"},
        {{"--seed", "18446744073709551616"}, "--seed"},
        {{"--seed", "12abc"}, "--seed"},
        {{"--threads", "0"}, "--threads"},
        {{"--threads", "1025"}, "--threads"},
        {{"--volume", "101"}, "--volume: '101' is not a whole number from 0 to 100"},
        {{"--volume", "-1"}, "--volume"},
        {{"--volume", "loud"}, "--volume: 'loud' is not a whole number from 0 to 100"},
        {{"--volume", ""}, "--volume"},
        {{"--data-dir", a_file.string()}, "--data-dir"},
        {{"--data-dir", (a_file / "below").string()}, "--data-dir"},
        {{"--data-dir", "/proc/verdantia"}, "--data-dir"},
        {{"--storage-dir", a_file.string()}, "--storage-dir: cannot make the folder"},
        {{"--storage-dir", "/proc/verdantia"}, "--storage-dir:"},
        {{"--ui-sheet", ""}, "--ui-sheet"},
        {{"--autosave-seconds", "9"}, "--autosave-seconds: '9' is not a whole number from 10 to 3600"},
        {{"--autosave-seconds", "3601"}, "--autosave-seconds"},
        {{"--autosave-seconds", "1e2"}, "--autosave-seconds"},
        {{"--garden", "yes"}, "yes"},
        {{"--scenario", script("away.txt", "away 43201\n")}, "line 2: '43201' is out of range"},
        {{"--scenario", script("load.txt", "garden_load now\n")}, "line 2: 'garden_load' expects"},
        {{"--no-such-flag"}, "no-such-flag"},
        {{"--scenario", (dir / "missing.txt").string()}, "--scenario"},
        {{"--scenario", big_script.string()}, "at most"},
        {{"--scenario", script("engine.txt", "wait_frames 1\nscreenshot\n")}, "line 3: 'screenshot' expects"},
        {{"--scenario", script("nan.txt", "pan 0 nan\n")}, "line 2: 'nan' is not a finite number"},
        {{"--scenario", script("unknown.txt", "wait_frames 1\nbrush seed\n")}, "line 3: unknown command 'brush'"},
        {{"--scenario", script("game.txt", "wait_ticks many\n")}, "line 2: 'many' is not a whole number"},
        {{"--scenario", script("ticks.txt", "wait_ticks 480001\n")}, "line 2: '480001' is out of range"},
        {{"--scenario", script("hash.txt", "state_hash now\n")}, "line 2: 'state_hash' expects"},
        {{"--scenario", script("mute.txt", "mute maybe\n")}, "line 2: 'maybe' is not a STATE (on, off)"},
        {{"--scenario", script("wait_sound.txt", "wait_sound -1\n")}, "line 2: '-1' is out of range"},
    };
    for (const Case& c : cases) {
        // A small valid command line to which each case adds its own arguments. They come last, so
        // a case may repeat --size or --data-dir, and the later, bad value must still be refused.
        std::vector<std::string> argv = {VERDANTIA_BINARY, "--headless", "--size",
                                         "128x128",        "--data-dir", (dir / "data").string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.says);
        const ProcessResult r = run_process(argv);
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Counting line breaks catches both extra lines and a message that does not end its line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;  // one line, and a short one
        EXPECT_LT(r.err.size(), 200u) << r.err;
        // All cases share this path and nothing removes the file, so one run that draws makes the
        // cases after it fail as well. The first failure is the one to look at.
        EXPECT_FALSE(fs::exists(shot));  // refused before the first frame
    }
    // Help is no error: it ends with 0 and its text goes to standard output, unlike the refusals
    // above.
    const ProcessResult help = run_process({VERDANTIA_BINARY, "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--scenario"), std::string::npos);
}

TEST(Headless, AScenarioThatIsNotARegularFileIsRefusedAtOnce) {
    // Opening a pipe that no one writes would wait for ever, and a device may never end.
    const fs::path dir = fresh_dir("not_regular");
    const fs::path fifo = dir / "fifo";
    // mkfifo fails if the name is already taken, so the folder has to be fresh. Nothing in this
    // test opens the pipe for writing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ProcessOptions in_time;
    // The deadline turns a run that hangs into a failed check instead of a test that never ends.
    in_time.deadline = std::chrono::seconds(120);
    for (const fs::path& path : {fifo, fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        const ProcessResult r = run_process(
            {VERDANTIA_BINARY, "--headless", "--scenario", path.string(), "--data-dir", (dir / "data").string()},
            in_time);
        // Looked at first, because the exit code and error text of a run that was cut off would
        // say nothing about the refusal.
        ASSERT_FALSE(r.timed_out) << "still waiting to open " << path;
        EXPECT_EQ(r.exit_code, 2) << r.output;
        // The whole error stream is compared, so a second line or a prefix fails too.
        EXPECT_EQ(r.err, path.string() + " is not a regular file\n");
    }
}

TEST(Headless, AtMostASecondOfTicksWaitsWhenFramesRunFasterThanTicks) {
    // Without lock-step, waiting frames cost almost nothing and a minute of game time at speed 5 asks for
    // some 1,700 ticks. What had not run by the pause is at most a second's worth (27) and the one
    // running, so a wait for 29 while time stands still is refused.
    const fs::path dir = fresh_dir("backlog");
    // Time is stopped before the wait. At any running speed the missing ticks would simply arrive
    // and the wait would succeed. The wait is the fourth line of the script, which is the line the
    // message must name.
    const ProcessResult r =
        run_headless_script(dir, "speed 5\nwait 60\nspeed 0\nwait_ticks 29\n", {"--size", "64x64", "--stats"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.err.find("line 4: time stands still (speed 0): 29 more ticks would never come"), std::string::npos)
        << r.err;
    // The counts are left open because they depend on how fast the machine runs frames and ticks.
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\[Stats\] ticks \d+ completed, \d+ requests dropped;)")))
        << r.out;
}

// The "state_hash" lines of a run.
std::vector<std::string> hash_lines(const std::string& out) {
    std::vector<std::string> lines;
    // Each hit is cut off just before its line break. On a last line without one the count becomes
    // huge and substr stops at the end of the text. The search goes on one character after the
    // hit, so the same line is not found twice.
    for (size_t at = out.find("state_hash "); at != std::string::npos; at = out.find("state_hash ", at + 1))
        lines.push_back(out.substr(at, out.find('\n', at) - at));
    return lines;
}

// One thread against four shows that the split of the work does not matter, and the second run at
// four shows that repeating it does not either. Both comparisons wait until all three runs are
// gathered.
TEST(Headless, ASeededLockstepRunHashesTheSameAtEveryThreadCount) {
    const fs::path dir = fresh_dir("hash");
    const fs::path script = write_file(dir / "ticks.txt", "state_hash\nwait_ticks 12\nstate_hash\n");
    std::vector<std::vector<std::string>> runs;
    for (const char* threads : {"1", "4", "4"}) {
        const ProcessResult r =
            run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--seed", "31", "--size", "128x128", "--threads",
                         threads, "--stats", "--scenario", script.string(), "--data-dir", (dir / "data").string()});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        runs.push_back(hash_lines(r.out));
        // The two state_hash commands must give exactly two lines, and the indexes below rely on
        // it.
        ASSERT_EQ(runs.back().size(), 2u) << r.out;
        // regex_match has to cover the whole line, so trailing text or a hash of another length
        // fails.
        for (const std::string& line : runs.back())
            EXPECT_TRUE(std::regex_match(line, std::regex("state_hash [0-9a-f]{16} grid [0-9a-f]{16}"))) << line;
        // The grid is the same rock before and after the ticks.
        EXPECT_EQ(runs.back()[0].substr(39), runs.back()[1].substr(39));
        // The script waited for its ticks, and drew none of the frames it waited through.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(ticks (\d+) completed)"))) << r.out;
        // At least 12, not exactly: the script waits for 12 and the count covers the whole run.
        EXPECT_GE(std::stoi(m[1]), 12);
        // The space before the 0 matters: without it "10 drawn" would match as well.
        EXPECT_NE(r.out.find(" 0 drawn"), std::string::npos) << r.out;
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[1], runs[2]);
    // Another seed carves another rock.
    const ProcessResult other =
        run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--seed", "32", "--size", "128x128", "--scenario",
                     script.string(), "--data-dir", (dir / "data").string()});
    ASSERT_EQ(other.exit_code, 0) << other.output;
    EXPECT_NE(hash_lines(other.out), runs[0]);
}

TEST(Headless, WithoutADisplayThePictureGoesToTheDataFolderAndNoStrayLineIsPrinted) {
    const fs::path dir = fresh_dir("nodisplay");
    const fs::path work = dir / "work", data = dir / "data";
    fs::create_directories(work);
    // As a newcomer's first run: no display, no video driver chosen, no runtime folder.
    ProcessOptions bare;
    bare.env = {{"SDL_VIDEODRIVER", std::nullopt},
                {"DISPLAY", std::nullopt},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"XDG_RUNTIME_DIR", std::nullopt}};
    // An empty folder of its own as the working directory, so that a file written to a relative
    // path shows up in the is_empty check at the end.
    bare.working_dir = work.string();

    const ProcessResult plain =
        run_process({VERDANTIA_BINARY, "--frames", "2", "--size", "128x128", "--data-dir", data.string()}, bare);
    ASSERT_EQ(plain.exit_code, 0) << plain.output;
    const fs::path picture = data / "verdantia-headless.png";
    EXPECT_TRUE(fs::exists(picture));
    EXPECT_NE(plain.out.find(picture.string()), std::string::npos) << plain.out;
    EXPECT_EQ(plain.output.find("XDG_RUNTIME_DIR"), std::string::npos) << plain.output;
    // Removed so that the check after the scripted run speaks of that run alone and not of the
    // picture left by this one.
    fs::remove(picture);

    // The same bare surroundings, but with a scenario that takes no screenshot. Such a run must
    // not leave the picture that the plain run makes unasked.
    const fs::path script = write_file(dir / "quit.txt", "wait_frames 2\nquit\n");
    const ProcessResult scripted = run_process(
        {VERDANTIA_BINARY, "--size", "128x128", "--scenario", script.string(), "--data-dir", data.string()}, bare);
    ASSERT_EQ(scripted.exit_code, 0) << scripted.output;
    EXPECT_FALSE(fs::exists(picture));
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_EQ(scripted.output.find("XDG_RUNTIME_DIR"), std::string::npos) << scripted.output;
}

TEST(Headless, AnExplicitSizeIsHonouredOnEveryPlatform) {
    const fs::path dir = fresh_dir("size");
    struct Case {
        const char* platform;
        std::vector<std::string> size;
        int width, height;
    };
    // An explicit size must come out as given, without being turned or replaced by the platform's
    // own. The last two cases give none and so show the platform's default.
    const Case cases[] = {
        {"phone", {"--size", "200x200"}, 200, 200},
        {"headset", {"--size", "200x120"}, 200, 120},
        {"phone", {}, 540, 960},    // a phone's own window stands upright
        {"headset", {}, 960, 960},  // a headset's window mirrors its view: not turned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + std::to_string(c.width));
        // Each case overwrites the same file. As all four expected sizes differ, a picture left
        // over from the case before would fail the size checks.
        const fs::path shot = dir / "shot.png";
        std::vector<std::string> argv = {
            VERDANTIA_BINARY, "--headless", "--lockstep",           "--seed",   "3",
            "--frames",       "0",          "--platform",           c.platform, "--screenshot",
            shot.string(),    "--data-dir", (dir / "data").string()};
        // An empty size list adds nothing here, which leaves the choice to --platform.
        argv.insert(argv.end(), c.size.begin(), c.size.end());
        const ProcessResult r = run_process(argv);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        const auto img = engine::load_png(shot);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, c.width);
        EXPECT_EQ(img->height, c.height);
    }
}

}  // namespace
}  // namespace verdantia::e2e

namespace verdantia::e2e {
namespace {

// A run killed while it wrote a picture leaves its temporary file; the next start removes it from the
// folders it writes to once it is a minute old, and leaves everything else alone.
TEST(Headless, TheNextStartRemovesWhatAKilledWriterLeftBehind) {
    const fs::path dir = fresh_dir("stale");
    const fs::path data = dir / "data", shots = dir / "shots";
    fs::create_directories(data);
    fs::create_directories(shots);
    // Moves the file's time back from what it is now, so the file must already exist. Five minutes
    // is well past the minute after which leftovers are removed.
    const auto backdate = [](const fs::path& p) {
        fs::last_write_time(p, fs::last_write_time(p) - std::chrono::minutes(5));
    };
    const fs::path stale_data = write_file(data / ".save_slot.dat.verdantia-tmp-4242-0", "half");
    const fs::path stale_shot = write_file(shots / ".a.png.verdantia-tmp-4242-1", "half");
    // Named like the stale ones but not backdated, so only its age can save it.
    const fs::path fresh_shot = write_file(shots / ".b.png.verdantia-tmp-4243-0", "being written");
    const fs::path someone_elses = write_file(shots / "notes.txt.tmp", "keep");
    // The foreign file is made old as well. It must survive because of its name, not because it is
    // recent.
    for (const auto& p : {stale_data, stale_shot, someone_elses}) backdate(p);

    // The screenshot target is what makes the shots folder one that this run writes to. The data
    // folder is named on the command line, so both places are covered by one start.
    const fs::path script =
        write_file(dir / "shot.txt", "wait_frames 1\nscreenshot " + (shots / "a.png").string() + "\n");
    const ProcessResult r = run_process({VERDANTIA_BINARY, "--headless", "--size", "96x96", "--scenario",
                                         script.string(), "--data-dir", data.string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(fs::exists(stale_data));
    EXPECT_FALSE(fs::exists(stale_shot));
    EXPECT_TRUE(fs::exists(fresh_shot)) << "a fresh temporary file may belong to a writer at work";
    EXPECT_TRUE(fs::exists(someone_elses));
    // The new picture has the name that the stale file beside it was meant for, so the leftover
    // must not hinder the next write.
    EXPECT_TRUE(fs::exists(shots / "a.png"));
}

}  // namespace
}  // namespace verdantia::e2e
