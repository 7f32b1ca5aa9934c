// End to end: the real binary, headless, driven by scenarios.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/image/image.hpp"
#include "process.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(testing::TempDir()) / ("verdantia_e2e_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

fs::path write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
    return path;
}

struct Stats {
    double mean = 0;
    double stddev = 0;
};

// Luminance statistics of a box given in fractions of the image.
Stats luminance(const engine::Image& img, double x0, double y0, double x1, double y1) {
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = static_cast<int>(y0 * img.height); y < static_cast<int>(y1 * img.height); ++y)
        for (int x = static_cast<int>(x0 * img.width); x < static_cast<int>(x1 * img.width); ++x) {
            const uint8_t* p = img.pixel(x, y);
            const double l = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            sum += l;
            sum2 += l * l;
            ++n;
        }
    Stats s;
    s.mean = sum / n;
    s.stddev = std::sqrt(std::max(0.0, sum2 / n - s.mean * s.mean));
    return s;
}

// Share of pixels in the box that differ from the sky colour at the top corners by more than 40 levels.
double share_unlike_sky(const engine::Image& img, double x0, double y0, double x1, double y1) {
    const uint8_t* sky = img.pixel(2, 2);
    int differ = 0, n = 0;
    for (int y = static_cast<int>(y0 * img.height); y < static_cast<int>(y1 * img.height); ++y)
        for (int x = static_cast<int>(x0 * img.width); x < static_cast<int>(x1 * img.width); ++x) {
            const uint8_t* p = img.pixel(x, y);
            const int d = std::abs(p[0] - sky[0]) + std::abs(p[1] - sky[1]) + std::abs(p[2] - sky[2]);
            differ += d > 40;
            ++n;
        }
    return static_cast<double>(differ) / n;
}

double mean_abs_difference(const engine::Image& a, const engine::Image& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return sum / a.rgba.size();
}

TEST(Headless, OrbitAndZoomShowALitRockFromTwoViews) {
    const fs::path dir = fresh_dir("orbit");
    const fs::path before = dir / "before.png", after = dir / "after.png";
    const fs::path script = write_file(dir / "orbit.txt",
                                       "wait_frames 2\n"
                                       "screenshot " + before.string() + "\n"
                                       "drag left 160 160 300 140 20   # turn the camera\n"
                                       "wheel up 6                     # and come closer\n"
                                       "wait_frames 2\n"
                                       "screenshot " + after.string() + "\n"
                                       "quit\n");
    const ProcessResult r = run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--seed", "11", "--size",
                                         "320x320", "--scenario", script.string(), "--data-dir", (dir / "data").string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[Diorama] Carving monolithic mountain stone..."), std::string::npos) << r.output;

    const auto a = engine::load_png(before), b = engine::load_png(after);
    ASSERT_TRUE(a && b) << r.output;
    ASSERT_EQ(a->width, 320);
    ASSERT_EQ(a->height, 320);
    for (const engine::Image* img : {&*a, &*b}) {
        // The rock fills the middle of the frame: unlike the sky, and shaded, not one flat colour.
        EXPECT_GT(share_unlike_sky(*img, 0.35, 0.35, 0.65, 0.65), 0.9);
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
        const fs::path shot = dir / ("shot" + std::to_string(run) + ".png");
        const ProcessResult r = run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--seed", "5", "--size",
                                             "160x160", "--frames", "3", "--screenshot", shot.string(), "--data-dir",
                                             (dir / "data").string()});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        auto img = engine::load_png(shot);
        ASSERT_TRUE(img);
        shots.push_back(*img);
    }
    EXPECT_LT(mean_abs_difference(shots[0], shots[1]), 1.0);
}

TEST(Headless, TheInterfaceSheetIsWrittenFromTheCommandLineAndFromAScenario) {
    const fs::path dir = fresh_dir("sheet");
    const fs::path direct = dir / "direct.png", scripted = dir / "scripted.png";
    const ProcessResult r = run_process({VERDANTIA_BINARY, "--ui-sheet", direct.string()});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const fs::path script = write_file(dir / "sheet.txt", "ui_sheet " + scripted.string() + "\nquit\n");
    const ProcessResult s = run_process({VERDANTIA_BINARY, "--headless", "--lockstep", "--size", "128x128", "--seed",
                                         "2", "--scenario", script.string(), "--data-dir", (dir / "data").string()});
    ASSERT_EQ(s.exit_code, 0) << s.output;
    const auto a = engine::load_png(direct), b = engine::load_png(scripted);
    ASSERT_TRUE(a && b);
    EXPECT_GT(a->width, 600);
    EXPECT_EQ(a->rgba, b->rgba);  // the same sheet, whichever way it was asked for

    const ProcessResult bad = run_process({VERDANTIA_BINARY, "--ui-sheet", "/proc/verdantia/sheet.png"});
    EXPECT_EQ(bad.exit_code, 1) << bad.output;
}

TEST(Headless, BadArgumentsAndScenarioLinesExitWithTwoAndSayWhy) {
    const fs::path dir = fresh_dir("bad");
    const fs::path bad_script = write_file(dir / "bad.txt", "wait_frames 1\nscreenshot\n");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--size", "big"}, "--size"},
        {{"--size", "10x10"}, "--size"},
        {{"--platform", "toaster"}, "--platform"},
        {{"--frames", "-3"}, "--frames"},
        {{"--no-such-flag"}, "no-such-flag"},
        {{"--scenario", (dir / "missing.txt").string()}, "--scenario"},
        {{"--scenario", bad_script.string()}, "line 2: 'screenshot' expects"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {VERDANTIA_BINARY, "--headless"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.says);
        const ProcessResult r = run_process(argv);
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    const ProcessResult help = run_process({VERDANTIA_BINARY, "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("--scenario"), std::string::npos);
}

}  // namespace
}  // namespace verdantia::e2e
