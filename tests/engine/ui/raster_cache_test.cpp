// The raster cache: pictures rasterised once and blitted afterwards, at the right place and phase, only
// under whole-pixel translations, within the clip, inside groups, and within the memory budget.

#include "engine/ui/raster_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "engine/ui/style_box.hpp"

namespace verdantia::engine::ui {
namespace {

// An ARGB32 image with a context on it, optionally over an opaque backdrop (so translucent edges are
// compared as the screen shows them).
struct Canvas {
    cairo_surface_t* surface;
    cairo_t* cr;
    explicit Canvas(int w = 64, int h = 64, bool backdrop = false)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {
        if (backdrop) {
            cairo_set_source_rgb(cr, 0.3, 0.5, 0.4);
            cairo_paint(cr);
        }
    }
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    uint32_t at(int x, int y) {
        cairo_surface_flush(surface);
        const auto* row = cairo_image_surface_get_data(surface) + static_cast<size_t>(y) * stride();
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
    int stride() const { return cairo_image_surface_get_stride(surface); }
    // The largest channel difference to `o` over the whole image.
    int max_difference(Canvas& o) {
        int worst = 0;
        const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t a = at(x, y), b = o.at(x, y);
                for (int s = 0; s < 32; s += 8)
                    worst = std::max(worst,
                                     std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff)));
            }
        return worst;
    }
};

uint8_t alpha(uint32_t p) {
    return static_cast<uint8_t>(p >> 24);
}

// A translucent anti-aliased disc in a 20 × 20 box at the origin, counting how often it is rasterised.
struct Disc {
    int calls = 0;
    void operator()(cairo_t* cr) {
        ++calls;
        cairo_arc(cr, 10.0, 10.0, 8.3, 0.0, 2.0 * std::numbers::pi);
        cairo_set_source_rgba(cr, 0.9, 0.2, 0.1, 0.7);
        cairo_fill(cr);
    }
};
const Rect DISC_BOUNDS{{0.0f, 0.0f}, {20.0f, 20.0f}};

TEST(RasterCache, RasterisesOnceAndBlitsAfterwards) {
    clear_raster_cache();
    Canvas a;
    Disc disc;
    cairo_translate(a.cr, 10, 12);
    const long long before = raster_cache_stats().rasterised;
    ASSERT_TRUE(draw_cached(a.cr, RasterKey("disc"), DISC_BOUNDS, disc));
    Canvas b;
    cairo_translate(b.cr, 30, 12);  // moved by whole pixels: the same picture
    ASSERT_TRUE(draw_cached(b.cr, RasterKey("disc"), DISC_BOUNDS, disc));
    EXPECT_EQ(disc.calls, 1);
    EXPECT_EQ(raster_cache_stats().rasterised, before + 1);
    EXPECT_EQ(raster_cache_stats().pictures, 1);
    // Where the disc's centre is, and not around it.
    EXPECT_GT(alpha(a.at(20, 22)), 150);
    EXPECT_EQ(alpha(a.at(5, 22)), 0);
    EXPECT_EQ(a.at(20, 22), b.at(40, 22));
    // Another key, or another phase, is another picture.
    ASSERT_TRUE(draw_cached(b.cr, RasterKey("disc").add(1), DISC_BOUNDS, disc));
    cairo_translate(b.cr, 0.5, 0);
    ASSERT_TRUE(draw_cached(b.cr, RasterKey("disc"), DISC_BOUNDS, disc));
    EXPECT_EQ(disc.calls, 3);
}

TEST(RasterCache, KeysSeparateTheirParts) {
    EXPECT_NE(RasterKey("k").add("ab").add("c").bytes(), RasterKey("k").add("a").add("bc").bytes());
    EXPECT_NE(RasterKey("k").add("x").bytes(), RasterKey("k").add(true).bytes());
    EXPECT_NE(RasterKey("k").add(1.0f).bytes(), RasterKey("k").add(1.0f + 1e-6f).bytes());
}

TEST(RasterCache, MatchesDirectDrawingAtEveryPhase) {
    StyleBox s;
    s.bg_color = {1.0f, 1.0f, 1.0f, 0.6f};
    s.border_color = {0.9f, 1.0f, 1.0f, 0.9f};
    s.border = {1, 2, 1, 1};
    s.set_corner_radius_all(9.5f);
    s.shadow_color = {0.1f, 0.2f, 0.15f, 0.3f};
    s.shadow_size = 6;
    s.shadow_offset = {0, 2};
    const struct { double x, y; } places[] = {{12, 9}, {12.25, 9}, {12.5, 9.75}, {11.9, 10.1}};
    for (const auto& at : places) {
        SCOPED_TRACE(testing::Message() << "at (" << at.x << ", " << at.y << ")");
        clear_raster_cache();
        Canvas cached(64, 64, true), direct(64, 64, true);
        cairo_translate(cached.cr, at.x, at.y);
        cairo_translate(direct.cr, at.x, at.y);
        const long long before = raster_cache_stats().rasterised;
        s.draw(cached.cr, {{0.0f, 0.0f}, {37.5f, 30.0f}});
        EXPECT_EQ(raster_cache_stats().rasterised, before + 1) << "the box did not come from the cache";
        set_raster_cache_enabled(false);
        s.draw(direct.cr, {{0.0f, 0.0f}, {37.5f, 30.0f}});
        set_raster_cache_enabled(true);
        // Compositing a finished picture rounds differently from compositing each layer: a level or two.
        EXPECT_LE(cached.max_difference(direct), 2);
    }
}

TEST(RasterCache, LeavesScaledRotatedAndOddTargetsToTheCaller) {
    Disc disc;
    {
        Canvas c;
        cairo_scale(c.cr, 0.91, 0.91);  // a press animation
        EXPECT_FALSE(draw_cached(c.cr, RasterKey("disc"), DISC_BOUNDS, disc));
    }
    {
        Canvas c;
        cairo_rotate(c.cr, 0.3);  // a spinning icon
        EXPECT_FALSE(draw_cached(c.cr, RasterKey("disc"), DISC_BOUNDS, disc));
    }
    {
        Canvas c;
        cairo_surface_set_device_offset(c.surface, 0.5, 0.0);
        EXPECT_FALSE(draw_cached(c.cr, RasterKey("disc"), DISC_BOUNDS, disc));
    }
    {
        Canvas c;  // larger than a picture may be
        const float side = std::sqrt(static_cast<float>(RASTER_PICTURE_MAX_BYTES) / 4.0f) + 8.0f;
        EXPECT_FALSE(draw_cached(c.cr, RasterKey("disc"), Rect{{0, 0}, {side, side}}, disc));
    }
    EXPECT_EQ(disc.calls, 0);
}

TEST(RasterCache, BlitsOnlyInsideTheClipAndInPlaceInsideGroups) {
    clear_raster_cache();
    Disc disc;
    Canvas c;
    cairo_rectangle(c.cr, 0, 0, 20, 64);
    cairo_clip(c.cr);
    cairo_translate(c.cr, 10, 10);
    ASSERT_TRUE(draw_cached(c.cr, RasterKey("disc"), DISC_BOUNDS, disc));
    EXPECT_GT(alpha(c.at(19, 20)), 150);
    EXPECT_EQ(alpha(c.at(21, 20)), 0);  // clipped away

    // A group over part of the canvas has its own pixel origin; the picture still lands at (40, 30).
    Canvas g;
    cairo_rectangle(g.cr, 35, 25, 29, 39);
    cairo_clip(g.cr);
    cairo_push_group(g.cr);
    cairo_translate(g.cr, 40, 30);
    ASSERT_TRUE(draw_cached(g.cr, RasterKey("disc"), DISC_BOUNDS, disc));
    cairo_identity_matrix(g.cr);
    cairo_pop_group_to_source(g.cr);
    cairo_paint(g.cr);
    EXPECT_EQ(disc.calls, 1);
    EXPECT_EQ(g.at(49, 40), c.at(19, 20));
    EXPECT_EQ(alpha(g.at(38, 40)), 0);
}

TEST(RasterCache, KeepsWithinItsBudgetDroppingTheLeastRecentlyUsed) {
    clear_raster_cache();
    Canvas c(8, 8);
    int calls = 0;
    auto fill = [&calls](cairo_t* cr) {
        ++calls;
        cairo_set_source_rgba(cr, 0, 0, 1, 0.5);
        cairo_paint(cr);
    };
    const Rect big{{0, 0}, {512, 512}};  // 1 MiB a picture
    const int count = static_cast<int>(RASTER_CACHE_BYTES >> 20) + 8;
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(draw_cached(c.cr, RasterKey("big").add(i), big, fill));
        EXPECT_LE(raster_cache_stats().bytes, RASTER_CACHE_BYTES);
    }
    EXPECT_EQ(calls, count);
    ASSERT_TRUE(draw_cached(c.cr, RasterKey("big").add(count - 1), big, fill));  // recent: kept
    EXPECT_EQ(calls, count);
    ASSERT_TRUE(draw_cached(c.cr, RasterKey("big").add(0), big, fill));  // oldest: dropped
    EXPECT_EQ(calls, count + 1);
    clear_raster_cache();
    EXPECT_EQ(raster_cache_stats().bytes, 0u);
}

}  // namespace
}  // namespace verdantia::engine::ui
