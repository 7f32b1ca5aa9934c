// Incremental drawing: what is repainted, and that repainting only the damaged region gives the same
// picture as drawing everything afresh.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/ui/box_container.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/color_rect.hpp"
#include "engine/ui/custom_draw.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/margin_container.hpp"
#include "engine/ui/painter.hpp"
#include "engine/ui/panel_container.hpp"
#include "engine/ui/ui_root.hpp"
#include "engine/ui/ui_test_helpers.hpp"

namespace verdantia::engine::ui {
namespace {

using namespace testing;

std::vector<uint8_t> snapshot(const UiRoot& ui) {
    return {ui.pixels(), ui.pixels() + static_cast<size_t>(ui.stride()) * ui.height()};
}

// A small interface: a shadowed panel holding a label, and two buttons far apart.
struct Scene {
    UiRoot ui{400, 300};
    PanelContainer* panel;
    Label* label;
    Button* left;
    Button* right;

    Scene() {
        StyleBox s;
        s.bg_color = {1, 1, 1, 0.8f};
        s.set_corner_radius_all(12);
        s.set_border_width_all(1);
        s.border_color = {1, 1, 1, 1};
        s.shadow_color = {0, 0, 0, 0.2f};
        s.shadow_size = 10;
        s.shadow_offset = {0, 4};
        s.set_content_margin_all(12);
        panel = ui.root().add<PanelContainer>(s);
        panel->set_anchors_preset(AnchorPreset::Center);
        label = panel->add<Label>("Still water");
        left = ui.root().add<Button>("Left");
        left->set_anchors_preset(AnchorPreset::TopLeft, 10);
        right = ui.root().add<Button>("Right");
        right->set_anchors_preset(AnchorPreset::BottomRight, 10);
    }

    // Renders incrementally, then compares with a full repaint of the same state.
    void expect_matches_full_redraw() {
        ui.render();
        const auto incremental = snapshot(ui);
        ui.queue_full_redraw();
        ui.render();
        EXPECT_TRUE(incremental == snapshot(ui)) << "the damaged-region repaint left stale pixels";
    }
};

TEST(Redraw, NothingChangedDrawsNothing) {
    Scene s;
    const auto first = s.ui.render();
    EXPECT_TRUE(first.changed);
    EXPECT_EQ(first.dirty, (PixelRect{0, 0, 400, 300}));
    const auto second = s.ui.render();
    EXPECT_FALSE(second.changed);
    EXPECT_TRUE(second.dirty.empty());
}

TEST(Redraw, AHoverRepaintsOnlyThatButton) {
    Scene s;
    s.ui.render();
    move(s.ui, s.left->rect().center());
    const auto frame = s.ui.render();
    ASSERT_TRUE(frame.changed);
    const PixelRect button = PixelRect::covering(s.left->rect());
    EXPECT_TRUE(frame.dirty.contains(button));
    EXPECT_LT(frame.dirty.area(), button.area() * 2);
    EXPECT_FALSE(frame.dirty.intersects(PixelRect::covering(s.right->rect())));
    s.expect_matches_full_redraw();
}

// A panel looks the same under the pointer or not: the pointer entering it, and going from a button on it
// to the panel around the button, repaints neither the panel as a whole.
TEST(Redraw, APanelUnderThePointerIsNotRepaintedForIt) {
    Scene s;
    Button* on_panel = s.panel->add<Button>("On the panel");
    s.ui.render();
    const PixelRect panel = PixelRect::covering(s.panel->rect());
    move(s.ui, s.panel->rect().position + glm::vec2(3.0f));  // the panel's margin, beside its children
    EXPECT_FALSE(s.ui.render().changed);
    move(s.ui, on_panel->global_transform().apply(on_panel->size() * 0.5f));
    const auto onto = s.ui.render();
    ASSERT_TRUE(onto.changed);
    EXPECT_LT(onto.dirty.area(), panel.area());
    move(s.ui, s.panel->rect().position + glm::vec2(3.0f));
    const auto off = s.ui.render();
    ASSERT_TRUE(off.changed) << "the button's hover ends";
    EXPECT_LT(off.dirty.area(), panel.area());
    s.expect_matches_full_redraw();
}

// Rows and margins look the same under the pointer or not. A bar whose last button rebuilds itself when pressed
// (the pressed one freed, a new one in its place) leaves the pointer over the row until the next layout, and
// the pointer resting between two buttons is over the row as well: neither repaints the row as a whole.
TEST(Redraw, ContainersUnderThePointerAreNotRepaintedForIt) {
    Scene s;
    auto* margin = s.ui.root().add<MarginContainer>(Sides{8, 8, 8, 8});
    margin->set_anchors_preset(AnchorPreset::CenterBottom, 10);
    auto* row = margin->add<HBoxContainer>(20.0f);
    Button* far_end = row->add<Button>("Stays");
    for (int i = 0; i < 3; ++i) row->add<Button>("Stays");
    std::function<void()> rebuild_last = [&] {
        Button* b = row->add<Button>("Rebuilt");
        b->own(b->pressed.connect([b, &rebuild_last] {
            b->queue_free();
            rebuild_last();
        }));
    };
    rebuild_last();
    s.ui.render();
    const PixelRect bar = PixelRect::covering(Rect{margin->position(), margin->size()});
    const PixelRect far = PixelRect::covering(Rect{far_end->global_transform().apply({0, 0}), far_end->size()});
    const Control* last = row->child(4);
    const PixelRect last_px = PixelRect::covering(Rect{last->global_transform().apply({0, 0}), last->size()});

    move(s.ui, far_end->global_transform().apply(far_end->size() * 0.5f));
    s.ui.render();
    move(s.ui, far_end->global_transform().apply({far_end->size().x + 10.0f, far_end->size().y * 0.5f}));
    const auto between = s.ui.render();
    ASSERT_TRUE(between.changed) << "the button's hover ends";
    EXPECT_FALSE(between.dirty.intersects(last_px)) << "the row under the pointer was repainted whole";

    click(s.ui, last->global_transform().apply(last->size() * 0.5f));
    const auto rebuilt = s.ui.render();
    ASSERT_TRUE(rebuilt.changed);
    EXPECT_FALSE(rebuilt.dirty.intersects(far)) << "the rebuilt button's row was repainted whole";
    EXPECT_LT(rebuilt.dirty.area(), bar.area() / 2);
    s.expect_matches_full_redraw();
}

// A bar rebuilt on a press (its buttons freed, new ones made in their place): where a new button looks
// exactly like the one it replaces, its pixels stay; only the button whose look changed is repainted.
TEST(Redraw, AButtonRebuiltInPlaceWithTheSameLookIsNotRepainted) {
    Scene s;
    auto* row = s.ui.root().add<HBoxContainer>(20.0f);
    row->set_anchors_preset(AnchorPreset::CenterBottom, 10);
    const char* texts[3] = {"Shade", "Sun", "Wet"};
    std::vector<Button*> buttons;
    auto rebuild = [&](int changed) {
        for (Button* b : buttons) b->queue_free();
        buttons.clear();
        for (int i = 0; i < 3; ++i) {
            Button* b = row->add<Button>(texts[i]);
            if (i == changed) b->set_font_color(ButtonState::Normal, {0.9f, 0.2f, 0.1f, 1.0f});
            buttons.push_back(b);
        }
    };
    rebuild(-1);
    s.ui.render();
    auto on_screen = [](const Control* c) {
        return PixelRect::covering(Rect{c->global_transform().apply({0, 0}), c->size()});
    };
    const PixelRect first = on_screen(buttons[0]), middle = on_screen(buttons[1]), last = on_screen(buttons[2]);

    rebuild(1);
    const auto frame = s.ui.render();
    ASSERT_TRUE(frame.changed);
    EXPECT_TRUE(frame.dirty.contains(middle));
    EXPECT_FALSE(frame.dirty.intersects(first));
    EXPECT_FALSE(frame.dirty.intersects(last));
    s.expect_matches_full_redraw();

    rebuild(-1);
    EXPECT_TRUE(s.ui.render().dirty.contains(middle)) << "the middle one looks as it first did again";
    s.expect_matches_full_redraw();
}

// Where the pixels of a rebuilt control may differ from those of the one it replaces, they are repainted.
TEST(Redraw, ARebuiltControlIsRepaintedWhereItsPixelsMayDiffer) {
    struct Case {
        const char* name;
        // Makes the old control, then (after a frame) frees it and makes the new one; returns the new one.
        std::function<Control*(Control& parent, Button*& old)> build;
        std::function<Control*(Control& parent, Button* old)> replace;
    };
    auto place = [](Button* b, float x) {
        b->set_anchors_preset(AnchorPreset::TopLeft);
        b->set_offsets(x, 100, x + 120, 140);
        return b;
    };
    const Case cases[] = {
        {"another text", [&](Control& p, Button*& old) { return old = place(p.add<Button>("Moss"), 40); },
         [&](Control& p, Button* old) {
             old->queue_free();
             return place(p.add<Button>("Stone"), 40);
         }},
        {"changed after its last frame, then freed",
         [&](Control& p, Button*& old) { return old = place(p.add<Button>("Moss"), 40); },
         [&](Control& p, Button* old) {
             old->set_text("Stone");
             old->queue_free();
             return place(p.add<Button>("Stone"), 40);
         }},
        {"drawn over a sibling it was drawn under",
         [&](Control& p, Button*& old) {
             old = place(p.add<Button>("Moss"), 40);
             place(p.add<Button>("Stone"), 100);  // overlaps the right half of the old one, over it
             return old;
         },
         [&](Control& p, Button* old) {
             old->queue_free();
             return place(p.add<Button>("Moss"), 40);  // now the last child: over the sibling
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        auto* layer = s.ui.root().add<Control>();
        layer->set_anchors_preset(AnchorPreset::FullRect);
        layer->set_mouse_filter(MouseFilter::Ignore);
        Button* old = nullptr;
        c.build(*layer, old);
        s.ui.render();
        Control* now = c.replace(*layer, old);
        const auto frame = s.ui.render();
        ASSERT_TRUE(frame.changed);
        EXPECT_TRUE(
            frame.dirty.contains(PixelRect::covering(Rect{now->global_transform().apply({0, 0}), now->size()})));
        s.expect_matches_full_redraw();
    }
}

TEST(Redraw, EveryKindOfChangeRepaintsOldAndNewPlaces) {
    Scene s;
    s.ui.render();
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"move", [&] { s.left->set_anchors_preset(AnchorPreset::TopLeft, 60); }},
        {"text grows the panel", [&] { s.label->set_text("Still water runs deep under moss"); }},
        {"colour",
         [&] {
             s.label->set_font_color({0.6f, 0.1f, 0.1f, 1});
         }},
        {"fade", [&] { s.panel->set_opacity(0.4f); }},
        {"scale about the centre",
         [&] {
             s.right->set_pivot_centered(true);
             s.right->set_scale({0.91f, 0.91f});
         }},
        {"rotate", [&] { s.right->set_rotation(0.3f); }},
        {"hide", [&] { s.panel->hide(); }},
        {"show", [&] { s.panel->show(); }},
        {"remove", [&] { s.left->queue_free(); }},
        {"restyle",
         [&] {
             StyleBox st = s.panel->style();
             st.shadow_size = 20;
             s.panel->set_style(st);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const auto frame = s.ui.render();
        EXPECT_TRUE(frame.changed);
        s.expect_matches_full_redraw();
    }
}

TEST(Redraw, HiddenAreaGoesBackToTransparent) {
    Scene s;
    s.ui.render();
    const glm::vec2 c = s.panel->rect().center();
    EXPECT_GT(pixel(s.ui, int(c.x), int(c.y)).a, 0.5f);
    s.panel->hide();
    s.ui.render();
    EXPECT_EQ(pixel(s.ui, int(c.x), int(c.y)).a, 0.0f);
}

TEST(Redraw, FullRepaintAfterManyFramesMatchesAFreshInterface) {
    // Only pixels that were painted are cleared before a repaint; whatever moved, faded or disappeared
    // over the frames, a full repaint must equal the same state drawn on a new image.
    auto settle = [](Scene& s) {
        s.panel->set_anchors_preset(AnchorPreset::TopRight, 20);
        s.left->hide();
        s.label->set_text("Moss");
    };
    Scene s;
    s.ui.render();
    s.panel->set_anchors_preset(AnchorPreset::BottomLeft, 5);
    s.panel->set_opacity(0.5f);
    s.ui.render();
    s.panel->set_opacity(1.0f);
    s.right->set_translation({-150, -60});
    s.ui.render();
    s.right->set_translation({0, 0});
    settle(s);
    s.ui.render();
    s.ui.queue_full_redraw();
    s.ui.render();
    Scene fresh;
    settle(fresh);
    fresh.ui.render();
    EXPECT_TRUE(snapshot(s.ui) == snapshot(fresh.ui)) << "a repaint left pixels of an earlier frame";
}

TEST(Redraw, PaintingThroughTheCairoContextCountsAsInk) {
    // A custom control that draws with Cairo itself, not through the painter's helpers.
    UiRoot ui(40, 40);
    auto* custom = ui.root().add<CustomDraw>([](Painter& p, glm::vec2 size) {
        cairo_rectangle(p.cr(), 0, 0, size.x, size.y);
        cairo_set_source_rgba(p.cr(), 1, 0, 0, 1);
        cairo_fill(p.cr());
    });
    custom->set_anchors_preset(AnchorPreset::FullRect);
    ui.render();
    EXPECT_EQ(pixel(ui, 20, 20).a, 1.0f);
    custom->set_draw_function([](Painter&, glm::vec2) {});
    ui.render();
    EXPECT_EQ(pixel(ui, 20, 20).a, 0.0f);
}

TEST(Redraw, OpacityScalesTheWholeSubtree) {
    UiRoot ui(100, 100);
    auto* outer = ui.root().add<Control>();
    outer->set_anchors_preset(AnchorPreset::FullRect);
    auto* rect = outer->add<ColorRect>(Color(0.2f, 0.4f, 0.6f, 1.0f));
    rect->set_anchors_preset(AnchorPreset::FullRect);
    outer->set_opacity(0.5f);
    ui.render();
    const glm::vec4 p = pixel(ui, 50, 50);
    EXPECT_NEAR(p.a, 0.5f, 0.01f);
    EXPECT_NEAR(p.r, 0.2f, 0.02f);
    EXPECT_NEAR(p.b, 0.6f, 0.02f);
}

TEST(Redraw, TextIsShapedOnceAndReusedAcrossFrames) {
    Scene s;
    s.ui.render();
    const int shaped = s.label->text_layout().shape_count();
    for (int i = 0; i < 5; ++i) {
        move(s.ui, i % 2 ? s.left->rect().center() : glm::vec2(200, 5));
        s.ui.queue_full_redraw();
        s.ui.render();
    }
    EXPECT_EQ(s.label->text_layout().shape_count(), shaped);
    s.label->set_text("Moss");
    s.ui.render();
    EXPECT_EQ(s.label->text_layout().shape_count(), shaped + 1);
}

TEST(Redraw, ImageIsPremultipliedBgraAndConvertsToStraightRgba) {
    UiRoot ui(4, 4);
    auto* r = ui.root().add<ColorRect>(Color(1.0f, 0.5f, 0.0f, 0.5f));
    r->set_anchors_preset(AnchorPreset::FullRect);
    ui.render();
    const uint8_t* px = ui.pixels();
    // Little-endian ARGB32: bytes B, G, R, A, colour premultiplied by alpha.
    EXPECT_NEAR(px[0], 0, 1);
    EXPECT_NEAR(px[1], 64, 1);
    EXPECT_NEAR(px[2], 128, 1);
    EXPECT_NEAR(px[3], 128, 1);
    const Image img = ui.to_image();
    EXPECT_NEAR(img.pixel(0, 0)[0], 255, 1);
    EXPECT_NEAR(img.pixel(0, 0)[1], 128, 1);
    EXPECT_NEAR(img.pixel(0, 0)[2], 0, 1);
    EXPECT_NEAR(img.pixel(0, 0)[3], 128, 1);
}

TEST(Redraw, ResizeRedrawsEverythingAtTheNewSize) {
    Scene s;
    s.ui.render();
    s.ui.resize(500, 200);
    const auto f = s.ui.render();
    EXPECT_EQ(f.dirty, (PixelRect{0, 0, 500, 200}));
    EXPECT_EQ(s.right->rect().end(), glm::vec2(490, 190));
    s.ui.resize(0, 10);  // ignored
    EXPECT_EQ(s.ui.width(), 500);
}

}  // namespace
}  // namespace verdantia::engine::ui
