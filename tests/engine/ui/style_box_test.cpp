// Flat styles drawn into pixels: fill, per-side borders, rounded corners and the soft shadow.

#include "engine/ui/style_box.hpp"

#include <gtest/gtest.h>

#include "engine/ui/panel_container.hpp"
#include "engine/ui/ui_root.hpp"
#include "engine/ui/ui_test_helpers.hpp"

namespace verdantia::engine::ui {
namespace {

using namespace testing;

// A 100 × 60 box at (50, 50) on a 200 × 200 interface.
struct Drawn {
    UiRoot ui{200, 200};
    explicit Drawn(const StyleBox& s) {
        auto* p = ui.root().add<PanelContainer>(s);
        p->set_anchors(0, 0, 0, 0);
        p->set_offsets(50, 50, 150, 110);
        ui.render();
    }
    glm::vec4 at(int x, int y) const { return pixel(ui, x, y); }
};

StyleBox bordered() {
    StyleBox s;
    s.bg_color = {0.2f, 0.4f, 0.6f, 1.0f};
    s.border_color = {1.0f, 0.0f, 0.0f, 1.0f};
    s.border = {1, 3, 1, 1};
    s.set_corner_radius_all(10);
    return s;
}

TEST(StyleBox, FillsInsideItsBorderWithPerSideWidths) {
    Drawn d(bordered());
    const glm::vec4 centre = d.at(100, 80);
    EXPECT_NEAR(centre.b, 0.6f, 0.01f);
    EXPECT_NEAR(centre.a, 1.0f, 0.01f);
    // Top border three pixels deep, the left one one pixel wide.
    for (int y : {50, 51, 52}) EXPECT_NEAR(d.at(100, y).r, 1.0f, 0.02f) << "row " << y;
    EXPECT_NEAR(d.at(100, 53).b, 0.6f, 0.02f);
    EXPECT_NEAR(d.at(50, 80).r, 1.0f, 0.02f);
    EXPECT_NEAR(d.at(51, 80).b, 0.6f, 0.02f);
    // Outside the rounded corner nothing is drawn; just outside the box neither.
    EXPECT_EQ(d.at(50, 50).a, 0.0f);
    EXPECT_EQ(d.at(100, 49).a, 0.0f);
}

TEST(StyleBox, ShadowFadesOutOverItsSizeBelowTheOffsetBox) {
    StyleBox s;
    s.bg_color = {1, 1, 1, 0};  // only the shadow shows
    s.shadow_color = {0, 0, 0, 0.5f};
    s.shadow_size = 16;
    s.shadow_offset = {0, 6};
    Drawn d(s);
    // Under the (offset) box the shadow has its full colour.
    EXPECT_NEAR(d.at(100, 80).a, 0.5f, 0.01f);
    // Below the box (bottom at 110 + 6): falls with distance, gone after 16 px.
    float last = 1.0f;
    for (int y = 117; y < 133; y += 3) {
        const float a = d.at(100, y).a;
        EXPECT_LT(a, last) << "row " << y;
        last = a;
    }
    EXPECT_EQ(d.at(100, 134).a, 0.0f);
    // The offset moves it down: above the box it reaches less far than below.
    EXPECT_LT(d.at(100, 40).a, d.at(100, 126).a);
    EXPECT_EQ(d.at(100, 39).a, 0.0f);  // 50 + 6 − 16 = 40 is where it ends above
}

TEST(StyleBox, VisualRectCoversTheShadow) {
    StyleBox s;
    s.shadow_size = 18;
    s.shadow_offset = {0, 5};
    const Rect v = s.visual_rect({{10, 10}, {100, 50}});
    EXPECT_EQ(v, (Rect{{-8, -3}, {136, 86}}));  // y from 10 + 5 − 18 to 60 + 5 + 18
    s.shadow_size = 0;
    EXPECT_EQ(s.visual_rect({{10, 10}, {100, 50}}), (Rect{{10, 10}, {100, 50}}));
}

TEST(StyleBox, CornersShrinkToFitTheSides) {
    const Corners pill = fitted_corners(Corners::all(40), {100, 56});
    EXPECT_FLOAT_EQ(pill.top_left, 28.0f);  // a pill, not overlapping arcs
    const Corners ok = fitted_corners(Corners::all(10), {100, 56});
    EXPECT_FLOAT_EQ(ok.bottom_right, 10.0f);
}

TEST(StyleBox, ShadowMasksAreBuiltOnceForAGivenShape) {
    StyleBox s;
    s.shadow_size = 7;
    s.shadow_offset = {0, 2};
    s.set_corner_radius_all(13);
    Drawn d(s);
    const int built = shadow_masks_built();
    d.ui.queue_full_redraw();
    d.ui.render();
    EXPECT_EQ(shadow_masks_built(), built);
}

TEST(StyleBox, MarginsDefaultToTheBorderWidths) {
    StyleBox s = bordered();
    EXPECT_EQ(s.margins(), (Sides{1, 3, 1, 1}));
    s.content_margin.left = 12;
    EXPECT_EQ(s.margins(), (Sides{12, 3, 1, 1}));
    EXPECT_EQ(s.minimum_size(), glm::vec2(13, 4));
}

}  // namespace
}  // namespace verdantia::engine::ui
