// The look against golden pictures: a seeded rock by day, at dusk, at night under the stars, with moss
// at night, and at visual fidelity HIGH with the tilt-shift blur, small and headless. To accept a deliberate change:
//
//     VERDANTIA_UPDATE_GOLDEN=1 build/release/tests/e2e_tests --gtest_filter='Look.*'
//
// which rewrites the pictures in tests/data/look/.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "engine/image/image.hpp"
#include "process.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

// Software GL on another machine may round a few levels differently and move an edge by a pixel.
constexpr int CHANNEL_TOLERANCE = 10;
constexpr double FRACTION_ALLOWED_BEYOND = 0.01;

ProcessResult run_game(const fs::path& dir, const std::string& script, std::vector<std::string> extra = {},
                       const std::string& seed = "1") {
    const fs::path file = dir / "look.txt";
    // The look of the scene alone: the interface is hidden, so the golden pictures hold the rock only.
    std::ofstream(file) << "ui_visible off\n" << script;
    std::vector<std::string> argv = {VERDANTIA_BINARY,
                                     "--headless",
                                     "--lockstep",
                                     "--seed",
                                     seed,
                                     "--size",
                                     "240x240",
                                     "--threads",
                                     "2",
                                     "--scenario",
                                     file.string(),
                                     "--data-dir",
                                     (dir / "data").string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return run_process(argv);
}

bool updating() {
    const char* update = std::getenv("VERDANTIA_UPDATE_GOLDEN");
    return update && std::string(update) == "1";
}

// Compares a picture with its golden copy (or rewrites the copy when updating).
void expect_matches_golden(const fs::path& actual_path, const std::string& name) {
    const fs::path golden_path = fs::path(VERDANTIA_TEST_DATA_DIR) / "look" / (name + ".png");
    if (updating()) {
        fs::copy_file(actual_path, golden_path, fs::copy_options::overwrite_existing);
        return;
    }
    const auto actual = engine::load_png(actual_path);
    const auto golden = engine::load_png(golden_path);
    ASSERT_TRUE(actual.has_value()) << actual_path;
    ASSERT_TRUE(golden.has_value()) << "no golden image at " << golden_path
                                    << "; make it with VERDANTIA_UPDATE_GOLDEN=1";
    ASSERT_EQ(actual->width, golden->width);
    ASSERT_EQ(actual->height, golden->height);
    long long beyond = 0;
    int worst = 0;
    for (int y = 0; y < actual->height; ++y) {
        for (int x = 0; x < actual->width; ++x) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(actual->pixel(x, y)[c]) - int(golden->pixel(x, y)[c])));
            worst = std::max(worst, d);
            if (d > CHANNEL_TOLERANCE) ++beyond;
        }
    }
    const double fraction = double(beyond) / (double(actual->width) * actual->height);
    EXPECT_LE(fraction, FRACTION_ALLOWED_BEYOND)
        << name << " differs from " << golden_path << ": " << beyond << " pixels beyond " << CHANNEL_TOLERANCE
        << " levels, worst " << worst << "; rendered: " << actual_path;
}

double mean_luma(const engine::Image& img) {
    double sum = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.pixel(x, y);
            sum += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        }
    return sum / (double(img.width) * img.height);
}

TEST(Look, DayDuskAndNightMatchTheirGoldenPictures) {
    const fs::path dir = fresh_dir("hours", "verdantia_look_");
    const fs::path day = dir / "day.png", dusk = dir / "dusk.png", night = dir / "night.png";
    const ProcessResult r =
        run_game(dir, "wait_frames 2\nscreenshot " + day.string() + "\nwait_frames 1\ndusk\nwait 1\nscreenshot " +
                          dusk.string() + "\nwait 2\nscreenshot " + night.string() + "\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    expect_matches_golden(day, "day");
    expect_matches_golden(dusk, "dusk");
    expect_matches_golden(night, "night");
    // Whatever the golden pictures hold, the hours fall in order.
    const auto a = engine::load_png(day), b = engine::load_png(dusk), c = engine::load_png(night);
    ASSERT_TRUE(a && b && c);
    EXPECT_GT(mean_luma(*a), mean_luma(*b) + 10.0);
    EXPECT_GT(mean_luma(*b), mean_luma(*c) + 5.0);
    // At night the rock shows by the moon, and a sky full of stars stands round it: bright points
    // in the upper part of the frame, each brighter than the pixels round it.
    const auto luma = [&](int x, int y) {
        const uint8_t* p = c->pixel(x, y);
        return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    };
    double rock = 0;
    for (int y = 110; y <= 130; ++y)
        for (int x = 110; x <= 130; ++x) rock += luma(x, y);
    EXPECT_GT(rock / 441.0, 20.0) << "the moonlit rock in the middle of the frame";
    int stars = 0;
    for (int y = 1; y < 70; ++y)
        for (int x = 1; x < c->width - 1; ++x) {
            bool peak = luma(x, y) > 40.0;
            for (int dy = -1; dy <= 1 && peak; ++dy)
                for (int dx = -1; dx <= 1 && peak; ++dx) peak = luma(x, y) >= luma(x + dx, y + dy);
            stars += peak;
        }
    EXPECT_GE(stars, 15);
}

// Linear luminance of an sRGB-encoded pixel.
double linear_luma(const uint8_t* p) {
    const auto lin = [](uint8_t v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(p[0]) + 0.7152 * lin(p[1]) + 0.0722 * lin(p[2]);
}

TEST(Look, MossAtNightKeepsItsShadeAgainstTheStone) {
    const fs::path dir = fresh_dir("moss_night", "verdantia_look_");
    const fs::path day = dir / "day.png", night = dir / "night.png";
    // A rock with a lake in its hollow and a fall into it: two springs, the damp stone seeded, moss grown
    // in humid air; then the hollow closer up by day and in the depth of night.
    const ProcessResult r = run_game(dir,
                                     "spring 0 20 0\nspring 1 20 1\nhumidity 0.9\nspeed 5\nwait_ticks 150\n"
                                     "seed_damp\nwait_ticks 250\nspeed 0\nwheel up 12\nwait_frames 2\nscreenshot " +
                                         day.string() + "\nnight\nwait_frames 2\nscreenshot " + night.string() +
                                         "\nquit\n",
                                     {}, "20261231");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    expect_matches_golden(night, "night_moss");
    const auto d = engine::load_png(day), n = engine::load_png(night);
    ASSERT_TRUE(d && n);
    // Pixels are told apart by day, over the rock that fills the frame: moss is green, stone a
    // warm grey (the sky is brighter, the lake bluer, the earthen base more saturated).
    double moss_day = 0, moss_night = 0, stone_day = 0, stone_night = 0;
    int moss_pixels = 0, stone_pixels = 0;
    for (int y = 30; y < 235; ++y)
        for (int x = 10; x < 230; ++x) {
            const uint8_t* p = d->pixel(x, y);
            const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
            const double l = linear_luma(p);
            if (p[1] > 1.15 * p[0] && p[1] > 1.1 * p[2] && hi > 30) {
                moss_day += l;
                moss_night += linear_luma(n->pixel(x, y));
                ++moss_pixels;
            } else if (hi - lo < 0.14 * hi && p[0] + 4 >= p[2] && hi > 60 && hi < 215) {
                stone_day += l;
                stone_night += linear_luma(n->pixel(x, y));
                ++stone_pixels;
            }
        }
    ASSERT_GT(moss_pixels, 150) << "moss in view";
    ASSERT_GT(stone_pixels, 2000) << "stone in view";
    const double by_day = moss_day / stone_day, at_night = moss_night / stone_night;
    // Moss is lit by the moon as the stone is: neither black holes nor glowing patches.
    EXPECT_NEAR(at_night / by_day, 1.0, 0.3) << "moss / stone by day " << by_day << ", at night " << at_night;
}

TEST(Look, HighFidelityFromTheCommandLineBlursTheEdgesOnly) {
    const fs::path dir = fresh_dir("high", "verdantia_look_");
    const fs::path high = dir / "high.png", mid = dir / "mid.png";
    const ProcessResult r =
        run_game(dir,
                 "wait_frames 2\nscreenshot " + high.string() +
                     "\nwait_frames 1\nfidelity MID\nwait_frames 1\nscreenshot " + mid.string() + "\nquit\n",
                 {"--fidelity", "HIGH"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    expect_matches_golden(high, "high");
    const auto h = engine::load_png(high), m = engine::load_png(mid);
    ASSERT_TRUE(h && m);
    // The centre is the same picture; the corners, where the blur and the vignette act, are not: the
    // sky there darkens by about 3 %.
    const auto mean_difference = [&](int x0, int y0, int x1, int y1) {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) sum += int(m->pixel(x, y)[c]) - int(h->pixel(x, y)[c]);
        return sum / ((x1 - x0) * (y1 - y0) * 3.0);
    };
    EXPECT_LT(std::abs(mean_difference(100, 100, 140, 140)), 0.5) << "the blur leaves the centre alone";
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{224, 0}}) {
        const double darker = mean_difference(x, y, x + 16, y + 16);
        EXPECT_GT(darker, 3.0) << x << "," << y;
        EXPECT_LT(darker, 12.0) << x << "," << y;
    }
}

TEST(Look, AnUnknownFidelityIsRefusedWithExitTwo) {
    const fs::path dir = fresh_dir("refused", "verdantia_look_");
    for (const std::string level : {"ULTRA", "high", "2", ""}) {
        const ProcessResult r = run_process({VERDANTIA_BINARY, "--headless", "--fidelity", level, "--data-dir",
                                             (dir / "data").string(), "--frames", "1"});
        EXPECT_EQ(r.exit_code, 2) << level << ": " << r.output;
        EXPECT_NE(r.err.find("--fidelity"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
}  // namespace verdantia::e2e
