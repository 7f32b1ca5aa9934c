#pragma once
// Comparison of an interface picture with its golden image in tests/data/ui. To accept a deliberate
// change of the look, run the test with VERDANTIA_UPDATE_GOLDEN=1, which rewrites the golden file (the
// test then reports itself skipped), and look at the new picture before committing it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/image/image.hpp"

namespace verdantia::game::golden {

// Software rasterisers differ by a few levels; hinting may move a glyph edge by a pixel. The tests draw
// with pinned fonts (tests/data/ui/fonts.conf), so on the project's machines pictures match exactly.
inline constexpr int CHANNEL_TOLERANCE = 8;
inline constexpr double FRACTION_ALLOWED_BEYOND = 0.001;

inline std::filesystem::path golden_file(const std::string& name) {
    return std::filesystem::path(VERDANTIA_TEST_DATA_DIR) / "ui" / (name + ".png");
}

inline std::filesystem::path output_folder() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "verdantia_ui_goldens";
    std::filesystem::create_directories(dir);
    return dir;
}

/// Writes `actual` beside the test's outputs and compares it with tests/data/ui/NAME.png; on a mismatch
/// the failure names the rendered picture and a difference picture (red beyond the tolerance).
inline void expect_matches_golden(const engine::Image& actual, const std::string& name) {
    ASSERT_FALSE(actual.empty()) << name << ": nothing was drawn";
    const std::filesystem::path actual_path = output_folder() / (name + "_actual.png");
    ASSERT_TRUE(engine::save_png(actual_path, actual));
    const char* update = std::getenv("VERDANTIA_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::filesystem::copy_file(actual_path, golden_file(name), std::filesystem::copy_options::overwrite_existing);
        GTEST_SKIP() << "golden image rewritten: " << golden_file(name);
    }
    const auto golden = engine::load_png(golden_file(name));
    ASSERT_TRUE(golden.has_value()) << "no golden image at " << golden_file(name)
                                    << "; make it with VERDANTIA_UPDATE_GOLDEN=1";
    ASSERT_EQ(actual.width, golden->width) << name << ": size changed; rendered image: " << actual_path;
    ASSERT_EQ(actual.height, golden->height) << name << ": size changed; rendered image: " << actual_path;

    engine::Image diff(actual.width, actual.height);
    long long beyond = 0;
    int worst = 0;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const uint8_t* a = actual.pixel(x, y);
            const uint8_t* g = golden->pixel(x, y);
            int d = 0;
            for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[c]) - int(g[c])));
            worst = std::max(worst, d);
            uint8_t* o = diff.pixel(x, y);
            const auto v = static_cast<uint8_t>(std::min(255, d * 4));
            o[0] = v;
            o[1] = d > CHANNEL_TOLERANCE ? 0 : v;
            o[2] = d > CHANNEL_TOLERANCE ? 0 : v;
            o[3] = 255;
            if (d > CHANNEL_TOLERANCE) ++beyond;
        }
    }
    const double fraction = double(beyond) / (double(actual.width) * actual.height);
    if (fraction > FRACTION_ALLOWED_BEYOND) {
        const std::filesystem::path diff_path = output_folder() / (name + "_diff.png");
        (void)engine::save_png(diff_path, diff);
        ADD_FAILURE() << name << " differs from " << golden_file(name) << ": " << beyond << " pixels ("
                      << fraction * 100.0 << " %) beyond " << CHANNEL_TOLERANCE << " levels, worst " << worst
                      << "\n  rendered: " << actual_path << "\n  difference (red beyond tolerance): " << diff_path;
    }
}

}  // namespace verdantia::game::golden
