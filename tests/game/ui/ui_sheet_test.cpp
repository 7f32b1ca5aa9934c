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
#include "game/ui/golden_image.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game {
namespace {

namespace fs = std::filesystem;

fs::path output_dir() {
    const fs::path dir = fs::temp_directory_path() / "verdantia_ui_sheet";
    fs::create_directories(dir);
    return dir;
}

TEST(UiSheet, MatchesGoldenImage) {
    // Through the file the command writes, so the written PNG is what is compared.
    const fs::path written = output_dir() / "ui_sheet.png";
    ASSERT_TRUE(render_ui_sheet(written));
    const auto sheet = engine::load_png(written);
    ASSERT_TRUE(sheet.has_value());
    golden::expect_matches_golden(*sheet, "ui_sheet_golden");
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
