// The icon and style sheet against its golden image. To accept a deliberate change of the look:
//
//     VERDANTIA_UPDATE_GOLDEN=1 build/release/tests/ui_tests --gtest_filter='UiSheet.*'
//
// which rewrites tests/data/ui/ui_sheet_golden.png (copy it to docs/ui_sheet.png for the README).

#include "game/ui/ui_sheet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/image/image.hpp"
#include "engine/ui/raster_cache.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game {
namespace {

namespace fs = std::filesystem;

// Software rasterisers differ by a few levels; hinting may move a glyph edge by a pixel. The tests draw
// with pinned fonts (tests/data/ui/fonts.conf), so on the project's machines the sheet matches exactly.
constexpr int CHANNEL_TOLERANCE = 8;
constexpr double FRACTION_ALLOWED_BEYOND = 0.001;  // a 0.2-unit change of the stroke width moves 0.3 %

fs::path golden_path() {
    return fs::path(VERDANTIA_TEST_DATA_DIR) / "ui" / "ui_sheet_golden.png";
}

fs::path output_dir() {
    const fs::path dir = fs::temp_directory_path() / "verdantia_ui_sheet";
    fs::create_directories(dir);
    return dir;
}

TEST(UiSheet, MatchesGoldenImage) {
    const fs::path actual_path = output_dir() / "ui_sheet_actual.png";
    ASSERT_TRUE(render_ui_sheet(actual_path));

    const char* update = std::getenv("VERDANTIA_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        fs::copy_file(actual_path, golden_path(), fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "golden image rewritten: " << golden_path();
    }

    const auto actual = engine::load_png(actual_path);
    const auto golden = engine::load_png(golden_path());
    ASSERT_TRUE(actual.has_value());
    ASSERT_TRUE(golden.has_value()) << "no golden image at " << golden_path()
                                    << "; make it with VERDANTIA_UPDATE_GOLDEN=1";
    ASSERT_EQ(actual->width, golden->width) << "sheet size changed; rendered image: " << actual_path;
    ASSERT_EQ(actual->height, golden->height) << "sheet size changed; rendered image: " << actual_path;

    engine::Image diff(actual->width, actual->height);
    long long beyond = 0;
    int worst = 0;
    for (int y = 0; y < actual->height; ++y) {
        for (int x = 0; x < actual->width; ++x) {
            const uint8_t* a = actual->pixel(x, y);
            const uint8_t* g = golden->pixel(x, y);
            int d = 0;
            for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[c]) - int(g[c])));
            worst = std::max(worst, d);
            uint8_t* o = diff.pixel(x, y);
            const uint8_t v = static_cast<uint8_t>(std::min(255, d * 4));
            o[0] = v;
            o[1] = d > CHANNEL_TOLERANCE ? 0 : v;
            o[2] = d > CHANNEL_TOLERANCE ? 0 : v;
            o[3] = 255;
            if (d > CHANNEL_TOLERANCE) ++beyond;
        }
    }
    const double fraction = double(beyond) / (double(actual->width) * actual->height);
    if (fraction > FRACTION_ALLOWED_BEYOND) {
        const fs::path diff_path = output_dir() / "ui_sheet_diff.png";
        (void)engine::save_png(diff_path, diff);
        ADD_FAILURE() << "the sheet differs from " << golden_path() << ": " << beyond << " pixels (" << fraction * 100.0
                      << " %) beyond " << CHANNEL_TOLERANCE << " levels, worst " << worst
                      << "\n  rendered: " << actual_path << "\n  difference (red beyond tolerance): " << diff_path;
    }
}

TEST(UiSheet, CachedPicturesLookLikeDirectDrawing) {
    // Boxes, icons and texts come from the raster cache; drawn directly, every pixel must agree within
    // the rounding of compositing (a clipped glyph or a misplaced picture would differ by far more).
    const engine::Image cached = draw_ui_sheet();
    engine::ui::set_raster_cache_enabled(false);
    const engine::Image direct = draw_ui_sheet();
    engine::ui::set_raster_cache_enabled(true);
    ASSERT_FALSE(cached.empty());
    ASSERT_EQ(cached.width, direct.width);
    ASSERT_EQ(cached.height, direct.height);
    int worst = 0;
    for (int y = 0; y < cached.height; ++y)
        for (int x = 0; x < cached.width; ++x)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(int(cached.pixel(x, y)[c]) - int(direct.pixel(x, y)[c])));
    EXPECT_LE(worst, 4);
}

TEST(UiSheet, LeavesTheScaleOverrideAsItFoundIt) {
    ZenTheme::set_ui_scale_override(1.2f);
    const engine::Image sheet = draw_ui_sheet();
    EXPECT_FALSE(sheet.empty());
    EXPECT_FLOAT_EQ(ZenTheme::ui_scale_override(), 1.2f);
    ZenTheme::set_ui_scale_override(-1.0f);
}

TEST(UiSheet, ReportsAPathItCannotWrite) {
    // A folder that is really a file cannot hold the picture.
    const fs::path blocker = output_dir() / "not_a_folder";
    { std::ofstream(blocker) << "x"; }
    EXPECT_FALSE(render_ui_sheet(blocker / "sheet.png"));
}

}  // namespace
}  // namespace verdantia::game
