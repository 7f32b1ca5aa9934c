// Layout: anchors and offsets with grow directions, the containers, minimum sizes, and transforms.

#include <gtest/gtest.h>

#include <numbers>

#include "engine/ui/box_container.hpp"
#include "engine/ui/center_container.hpp"
#include "engine/ui/color_rect.hpp"
#include "engine/ui/grid_container.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/margin_container.hpp"
#include "engine/ui/panel_container.hpp"
#include "engine/ui/scroll_container.hpp"
#include "engine/ui/ui_root.hpp"
#include "engine/ui/ui_test_helpers.hpp"

namespace verdantia::engine::ui {
namespace {

// A plain control of a fixed minimum size.
std::unique_ptr<Control> block(glm::vec2 min) {
    // Ownership goes to the caller as a unique_ptr. The tests pass it straight to add_child and
    // keep the plain pointer that returns, so that pointer is only good while the UiRoot of the
    // test lives.
    auto c = std::make_unique<ColorRect>(Color(0.5f));
    c->set_custom_minimum_size(min);
    return c;
}

TEST(Layout, AnchorPresetsPlaceAControlOfItsMinimumSize) {
    struct Case {
        const char* name;
        AnchorPreset preset;
        // Distance kept from the edges the preset is anchored to, so it pushes inward: down from
        // the top, left from the right edge. On an axis where the preset centres the control it
        // has no effect.
        float margin;
        Rect expected;
    };
    // Root 400 × 300, block 40 × 20.
    const Case cases[] = {
        {"top left, 10 in", AnchorPreset::TopLeft, 10, {{10, 10}, {40, 20}}},
        {"top right grows left", AnchorPreset::TopRight, 10, {{350, 10}, {40, 20}}},
        {"bottom left grows up", AnchorPreset::BottomLeft, 0, {{0, 280}, {40, 20}}},
        {"bottom right", AnchorPreset::BottomRight, 5, {{355, 275}, {40, 20}}},
        {"centre grows both ways", AnchorPreset::Center, 0, {{180, 140}, {40, 20}}},
        {"centre top", AnchorPreset::CenterTop, 20, {{180, 20}, {40, 20}}},
        {"centre bottom", AnchorPreset::CenterBottom, 36, {{180, 244}, {40, 20}}},
        {"bottom wide grows up", AnchorPreset::BottomWide, 0, {{0, 280}, {400, 20}}},
        {"full rect with margin", AnchorPreset::FullRect, 8, {{8, 8}, {384, 284}}},
        {"left wide", AnchorPreset::LeftWide, 0, {{0, 0}, {40, 300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each case, so that no anchors or offsets carry over from the previous
        // preset.
        UiRoot ui(400, 300);
        Control* b = ui.root().add_child(block({40, 20}));
        // Top right with margin 10 gives x = 400 − 10 − 40 = 350; centre bottom with margin 36
        // gives y = 300 − 36 − 20 = 244 and x = (400 − 40) / 2 = 180.
        b->set_anchors_preset(c.preset, c.margin);
        ui.layout();
        EXPECT_EQ(b->rect(), c.expected);
    }
}

TEST(Layout, AnchorsAndOffsetsFollowTheParentAndNeverShrinkBelowTheMinimum) {
    UiRoot ui(200, 100);
    Control* c = ui.root().add<Control>();
    // Each edge is its anchor times the parent's size plus its offset, in the order left, top,
    // right, bottom. Left is 0.25 × 200 + 10 = 60 and right is 0.75 × 200 − 10 = 140, hence a
    // width of 80; top and bottom are 50 − 5 and 50 + 5.
    c->set_anchors(0.25f, 0.5f, 0.75f, 0.5f);
    c->set_offsets(10, -5, -10, 5);
    ui.layout();
    EXPECT_EQ(c->rect(), (Rect{{60, 45}, {80, 10}}));
    // Only the anchored part follows the parent, the offsets stay fixed: left is 100 + 10 = 110,
    // right is 300 − 10 = 290.
    ui.resize(400, 100);
    ui.layout();
    EXPECT_EQ(c->rect(), (Rect{{110, 45}, {180, 10}}));

    // The offsets ask for a height of 10, from 45 to 55, so the minimum of 30 adds 20. The grow
    // direction decides where they go: Begin keeps the bottom at 55 (y 25), End keeps the top at
    // 45, Both keeps the middle at 50 (y 35).
    c->set_custom_minimum_size({0, 30});
    for (auto [grow, y] :
         {std::pair{GrowDirection::Begin, 25.0f}, {GrowDirection::End, 45.0f}, {GrowDirection::Both, 35.0f}}) {
        c->set_v_grow_direction(grow);
        ui.layout();
        EXPECT_EQ(c->rect().position.y, y);
        EXPECT_EQ(c->rect().size.y, 30.0f);
    }
}

TEST(Layout, BoxSharesSpareRoomByStretchRatioAndKeepsMinimums) {
    UiRoot ui(300, 50);
    auto* box = ui.root().add<HBoxContainer>(10.0f);
    box->set_anchors_preset(AnchorPreset::FullRect);
    Control* fixed = box->add_child(block({50, 10}));
    Control* one = box->add_child(block({0, 10}));
    Control* two = box->add_child(block({0, 10}));
    // Only children with the expand flag take spare room. The first block has no such flag and
    // stays 50 wide, though it still fills the box's height.
    one->set_h_size_flags(SizeFlags::expand_fill());
    two->set_h_size_flags(SizeFlags::expand_fill());
    two->set_stretch_ratio(2.0f);
    ui.layout();
    // 300 − 50 − 2 × 10 = 230 spare, split 1 : 2.
    EXPECT_EQ(fixed->rect(), (Rect{{0, 0}, {50, 50}}));
    // The shares are about 76.7 and 153.3; a pixel of tolerance admits whole-pixel rounding, while
    // the check on the end of the last child makes sure the row still reaches the right edge.
    EXPECT_NEAR(one->rect().size.x, 230.0f / 3.0f, 1.0f);
    EXPECT_NEAR(two->rect().size.x, 460.0f / 3.0f, 1.0f);
    EXPECT_NEAR(two->rect().end().x, 300.0f, 0.5f);

    // A child whose share would be below its minimum keeps the minimum; the others share the rest.
    one->set_custom_minimum_size({150, 10});
    ui.layout();
    // A third of 230 is below 150, so this child leaves the sharing at its minimum and the other
    // gets 300 − 50 − 20 − 150 = 80.
    EXPECT_EQ(one->rect().size.x, 150.0f);
    EXPECT_NEAR(two->rect().size.x, 80.0f, 1.0f);
}

TEST(Layout, BoxAlignsAndCentresAcrossAndSkipsHiddenChildren) {
    UiRoot ui(200, 60);
    auto* box = ui.root().add<HBoxContainer>(4.0f);
    box->set_anchors_preset(AnchorPreset::FullRect);
    box->set_alignment(BoxContainer::Alignment::Center);
    Control* a = box->add_child(block({20, 10}));
    Control* hidden = box->add_child(block({500, 10}));
    Control* b = box->add_child(block({30, 20}));
    hidden->hide();
    b->set_v_size_flags(SizeFlags::shrink_center());
    ui.layout();
    // The hidden child adds neither its 500 width nor a gap: 20 + 4 + 30 = 54. Across the box the
    // largest child counts, not the sum.
    EXPECT_EQ(box->minimum_size(), glm::vec2(54, 20));
    EXPECT_EQ(a->rect(), (Rect{{73, 0}, {20, 60}}));  // (200 − 54) / 2 = 73; fills the height
    // x is 73 + 20 + 4 = 97, and shrinking to the centre gives y = (60 − 20) / 2 = 20.
    EXPECT_EQ(b->rect(), (Rect{{97, 20}, {30, 20}}));
}

TEST(Layout, NestedContainersAddUpTheirMinimumSizes) {
    UiRoot ui(800, 600);
    StyleBox style;
    style.content_margin = {3, 4, 5, 6};
    auto* panel = ui.root().add<PanelContainer>(style);
    panel->set_anchors_preset(AnchorPreset::Center);
    auto* margin = panel->add<MarginContainer>(Sides{10, 20, 10, 20});
    auto* col = margin->add<VBoxContainer>(8.0f);
    col->add_child(block({100, 30}));
    col->add_child(block({60, 40}));
    ui.layout();
    // Width 100 + 20 + 8, height 30 + 8 + 40 + 40 + 10.
    EXPECT_EQ(panel->minimum_size(), glm::vec2(128, 128));
    // The panel is only as large as its minimum, centred at (800 − 128) / 2 and (600 − 128) / 2.
    // Rects are relative to the parent, which is why the column below is at (10, 20).
    EXPECT_EQ(panel->rect(), (Rect{{336, 236}, {128, 128}}));
    EXPECT_EQ(col->rect(), (Rect{{10, 20}, {100, 78}}));  // in the margin container, itself at (3, 4)
}

TEST(Layout, CenterContainerCentresOnWholePixels) {
    UiRoot ui(101, 51);
    auto* center = ui.root().add<CenterContainer>();
    center->set_anchors_preset(AnchorPreset::FullRect);
    Control* c = center->add_child(block({20, 20}));
    ui.layout();
    // The exact centre would be (40.5, 15.5); both halves are rounded down.
    EXPECT_EQ(c->rect(), (Rect{{40, 15}, {20, 20}}));
}

TEST(Layout, GridSizesColumnsAndRowsByTheirLargestChild) {
    UiRoot ui(400, 200);
    auto* grid = ui.root().add<GridContainer>(2, 6.0f, 2.0f);
    grid->set_anchors_preset(AnchorPreset::TopLeft);
    // Children fill the two columns row by row, so the third one starts a second row under the
    // first. The first column is 70 wide because of that third block, and the first row 30 high
    // because of the second.
    Control* a = grid->add_child(block({50, 10}));
    Control* b = grid->add_child(block({20, 30}));
    Control* c = grid->add_child(block({70, 12}));
    ui.layout();
    EXPECT_EQ(grid->minimum_size(), glm::vec2(70 + 6 + 20, 30 + 2 + 12));
    EXPECT_EQ(a->rect(), (Rect{{0, 0}, {70, 30}}));
    EXPECT_EQ(b->rect(), (Rect{{76, 0}, {20, 30}}));
    EXPECT_EQ(c->rect(), (Rect{{0, 32}, {70, 12}}));

    // An expanding column takes the spare width.
    grid->set_anchors_preset(AnchorPreset::TopWide);
    // The flag on one child makes its whole column expand.
    b->set_h_size_flags(SizeFlags::expand_fill());
    ui.layout();
    EXPECT_EQ(b->rect().end().x, 400.0f);
}

TEST(Layout, ScrollContainerScrollsItsContentWithinBounds) {
    UiRoot ui(200, 100);
    auto* scroll = ui.root().add<ScrollContainer>(false, true);
    scroll->set_anchors_preset(AnchorPreset::FullRect);
    auto* col = scroll->add<VBoxContainer>(0.0f);
    for (int i = 0; i < 10; ++i) col->add_child(block({50, 30}));
    ui.layout();
    EXPECT_EQ(scroll->minimum_size(), glm::vec2(50, 0));  // no height needed along the scrolling axis
    EXPECT_EQ(col->rect().size, glm::vec2(200, 300));     // fills the width, takes its full height
    EXPECT_EQ(scroll->max_scroll(), glm::vec2(0, 200));
    // Deliberately beyond the end: ten blocks of 30 in a view of 100 leave 300 − 100 = 200 to
    // scroll, and the value is clamped to that.
    scroll->set_scroll({0, 500});
    ui.layout();
    EXPECT_EQ(scroll->scroll(), glm::vec2(0, 200));
    EXPECT_EQ(col->rect().position, glm::vec2(0, -200));

    // The wheel over a child (which stops the pointer) still scrolls.
    scroll->set_scroll({0, 0});
    EXPECT_TRUE(ui.handle_input(InputEvent::mouse_button(MouseButton::WheelDown, true, {20, 20})));
    EXPECT_GT(scroll->scroll().y, 0.0f);
    // Content outside the view is not hit.
    scroll->set_scroll({0, 0});
    ui.layout();
    // This point lies within the 300 high column but below the 100 high view.
    EXPECT_EQ(ui.control_at({20, 150}), nullptr);
}

TEST(Layout, ScaleAndRotationTurnAboutThePivot) {
    UiRoot ui(200, 200);
    Control* c = ui.root().add_child(block({40, 20}));
    c->set_anchors_preset(AnchorPreset::TopLeft, 50);
    // The pivot becomes (20, 10) in the control's own space, which is (70, 60) in the root;
    // rotation and scale leave that point where it is.
    c->set_pivot_centered(true);
    c->set_rotation(std::numbers::pi_v<float> * 0.5f);
    c->set_scale({2.0f, 2.0f});
    ui.layout();
    const Transform2D& xf = c->global_transform();
    const glm::vec2 centre = xf.apply({20, 10});
    EXPECT_NEAR(centre.x, 70.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 60.0f, 1e-4f);
    // Turned a quarter and doubled: the 40 × 20 block now covers 40 × 80 about (70, 60).
    const Rect b = xf.bounds_of({{0, 0}, {40, 20}});
    EXPECT_NEAR(b.size.x, 40.0f, 1e-3f);
    EXPECT_NEAR(b.size.y, 80.0f, 1e-3f);
    // The turned block spans x 50 to 90 and y 20 to 100. Scaled without the turn it would span x
    // 30 to 110 and y 40 to 80, and both of these hit tests would come out the other way round.
    EXPECT_EQ(ui.control_at({70, 25}), c);  // inside only because of the rotation
    EXPECT_EQ(ui.control_at({35, 60}), nullptr);
    // Translation moves what is drawn and hit, not the layout.
    c->set_translation({0, 35});
    ui.layout();
    EXPECT_EQ(c->rect().position, glm::vec2(50, 50));
    EXPECT_NEAR(c->global_transform().apply({20, 10}).y, 95.0f, 1e-4f);
}

TEST(Layout, LabelMinimumSizeFollowsItsTextAndSize) {
    UiRoot ui(400, 100);
    auto* l = ui.root().add<Label>("Moss");
    ui.layout();
    // Kept by value, since the label's minimum changes with the next steps. This one is measured
    // at the default font size, which has to be near 16 for the ratio of 2 below to hold.
    const glm::vec2 small = l->minimum_size();
    EXPECT_GT(small.x, 10.0f);
    l->set_font_size(32.0f);
    ui.layout();
    const glm::vec2 big = l->minimum_size();
    EXPECT_NEAR(big.x / small.x, 2.0f, 0.25f);
    l->set_text("Moss\nStone");
    ui.layout();
    // A second line nearly doubles the height; 1.8 leaves some slack for line spacing.
    EXPECT_GT(l->minimum_size().y, big.y * 1.8f);
}

}  // namespace
}  // namespace verdantia::engine::ui
