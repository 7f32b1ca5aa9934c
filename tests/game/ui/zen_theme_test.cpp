/*
 * Compares what the theme's functions return with literal sizes, colours and style boxes, and
 * plays the icon button's press animation through a small UI root. The platform and the scale
 * override are shared by the tests, so the fixture puts both back after each one. A size is worked
 * out when an element is built, from the override if one is in force and otherwise from the
 * platform, so tests set the scale first and build afterwards. Button states are checked against
 * the same style functions that the table of styles pins to numbers.
 */
#include "game/ui/zen_theme.hpp"

#include <gtest/gtest.h>

#include "engine/platform/platform.hpp"
#include "engine/ui/ui_root.hpp"
#include "engine/ui/ui_test_helpers.hpp"

namespace verdantia::game {
namespace {

using engine::ui::ButtonState;
using engine::ui::Color;
using engine::ui::StyleBox;

// Each test starts on a desktop with no scale override and leaves it so.
class ZenThemeTest : public ::testing::Test {
protected:
    void SetUp() override { act_as(engine::DeviceKind::Desktop); }
    void TearDown() override {
        // A negative value removes the override. Without this, a scale set by one test would still
        // decide the sizes in the next, since SetUp resets the platform but not the override.
        ZenTheme::set_ui_scale_override(-1.0f);
        act_as(engine::DeviceKind::Desktop);
    }
    // May be called in the middle of a test to change device. An override in force still wins over
    // the new platform.
    static void act_as(engine::DeviceKind kind) {
        engine::set_platform(engine::make_platform(kind, std::filesystem::temp_directory_path() / "verdantia_theme"));
    }
};

TEST_F(ZenThemeTest, ScaleFollowsThePlatformUnlessOverridden) {
    EXPECT_FALSE(ZenTheme::is_mobile());
    EXPECT_FLOAT_EQ(ZenTheme::get_ui_scale(), 1.0f);
    act_as(engine::DeviceKind::Phone);
    EXPECT_TRUE(ZenTheme::is_mobile());
    EXPECT_FLOAT_EQ(ZenTheme::get_ui_scale(), 1.38f);

    // The platform is still the phone here, so the override replaces the platform's factor instead
    // of multiplying it: the button is 56 and not 56 × 1.38 = 77.28.
    ZenTheme::set_ui_scale_override(1.0f);
    EXPECT_EQ(ZenTheme::get_action_btn_size(), glm::vec2(56.0f, 56.0f));
    ZenTheme::set_ui_scale_override(ZenTheme::SCALE_MOBILE);
    EXPECT_FLOAT_EQ(ZenTheme::get_action_btn_size().x, 56.0f * 1.38f);
    EXPECT_FLOAT_EQ(ZenTheme::get_action_btn_size().y, 56.0f * 1.38f);
    ZenTheme::set_ui_scale_override(-1.0f);
    EXPECT_FLOAT_EQ(ZenTheme::get_ui_scale(), 1.38f);  // the phone's own scale again
    // Zero counts as no override, just like a negative value, so it cannot shrink the interface to
    // nothing.
    ZenTheme::set_ui_scale_override(0.0f);
    EXPECT_FLOAT_EQ(ZenTheme::get_ui_scale(), 1.38f);
}

TEST_F(ZenThemeTest, TouchScreenCountsAsMobileOnlyOffTheDesktopSystems) {
    engine::PlatformInfo p = engine::make_platform(engine::DeviceKind::Desktop);
    p.has_touch_screen = true;  // a touch laptop
    engine::set_platform(p);
    EXPECT_FALSE(ZenTheme::is_mobile());
    // With a system name outside the desktop ones the touch flag decides. The changed info has to
    // be installed again for the theme to see it.
    p.os_name = "FreeBSD";
    engine::set_platform(p);
    EXPECT_TRUE(ZenTheme::is_mobile());
}

TEST_F(ZenThemeTest, ColoursAreTheThemes) {
    EXPECT_EQ(ZenTheme::COLOR_TEXT_PRIMARY, Color(0.18f, 0.24f, 0.22f, 0.85f));
    EXPECT_EQ(ZenTheme::COLOR_TEXT_ACTIVE, Color(0.05f, 0.28f, 0.38f, 1.0f));
    EXPECT_EQ(ZenTheme::COLOR_HAIRLINE, Color(0.2f, 0.28f, 0.26f, 0.16f));
}

TEST_F(ZenThemeTest, EveryStyleHasItsColoursBordersRadiusAndShadow) {
    struct Case {
        const char* name;
        StyleBox style;
        Color bg, border;
        engine::ui::Sides widths;
        float radius;
        float shadow_alpha, shadow_size, shadow_dy;
    };
    // The alpha of 0 is a placeholder that with_alpha replaces: white(0.8f) gives {1, 1, 1, 0.8}.
    const Color W = {1, 1, 1, 0};
    auto white = [&](float a) { return engine::ui::with_alpha(W, a); };
    // The glass panel's arguments change its radius and background alpha and leave the border at
    // 0.95. An active liquid button is tinted and has a width of 2 on the second of its four
    // sides. Hovering raises the background alpha in both states, but the border changes in the
    // inactive one alone, from 0.85 to 0.95.
    const Case cases[] = {
        {"glass panel",
         ZenTheme::create_glass_panel_style(),
         white(0.8f),
         white(0.95f),
         {1, 1, 1, 1},
         24,
         0.08f,
         18,
         5},
        {"glass panel 36 / 0.5",
         ZenTheme::create_glass_panel_style(36, 0.5f),
         white(0.5f),
         white(0.95f),
         {1, 1, 1, 1},
         36,
         0.08f,
         18,
         5},
        {"liquid inactive",
         ZenTheme::create_liquid_btn_style(),
         white(0.42f),
         white(0.85f),
         {1, 1, 1, 1},
         22,
         0.04f,
         8,
         2},
        {"liquid active",
         ZenTheme::create_liquid_btn_style(true, 10),
         {0.35f, 0.7f, 0.85f, 0.38f},
         {0.55f, 0.9f, 1.0f, 0.9f},
         {1, 2, 1, 1},
         10,
         0.04f,
         8,
         2},
        {"liquid inactive hover",
         ZenTheme::create_liquid_btn_hover_style(),
         white(0.65f),
         white(0.95f),
         {1, 1, 1, 1},
         22,
         0.04f,
         8,
         2},
        {"liquid active hover",
         ZenTheme::create_liquid_btn_hover_style(true),
         {0.4f, 0.75f, 0.9f, 0.48f},
         {0.55f, 0.9f, 1.0f, 0.9f},
         {1, 2, 1, 1},
         22,
         0.04f,
         8,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.style.bg_color, c.bg);
        EXPECT_EQ(c.style.border_color, c.border);
        EXPECT_EQ(c.style.border, c.widths);
        EXPECT_EQ(c.style.corner_radius, engine::ui::Corners::all(c.radius));
        // The styles share one shadow tint, so the table holds just its alpha.
        EXPECT_EQ(c.style.shadow_color, Color(0.12f, 0.18f, 0.16f, c.shadow_alpha));
        EXPECT_EQ(c.style.shadow_size, c.shadow_size);
        EXPECT_EQ(c.style.shadow_offset, glm::vec2(0, c.shadow_dy));
    }
}

TEST_F(ZenThemeTest, FontsUseTheFamilyListsAndResolveToInstalledFaces) {
    EXPECT_EQ(ZenTheme::get_crisp_font().families(), ZenTheme::SANS_FAMILIES);
    EXPECT_EQ(ZenTheme::get_crisp_font(13, true).families(), ZenTheme::SERIF_FAMILIES);
    // This needs Noto Serif installed on the machine that runs the test. The sans face below may
    // be whichever one is found, as long as its name isn't empty.
    EXPECT_EQ(ZenTheme::get_crisp_font(13, true).resolved_family(), "Noto Serif");
    EXPECT_FALSE(ZenTheme::get_crisp_font(11).resolved_family().empty());
}

TEST_F(ZenThemeTest, IconButtonIsARoundFocuslessStoppingButtonWithItsIcon) {
    struct Case {
        float scale;
        glm::vec2 size;
        glm::vec2 expected;
        float radius;
    };
    // A size of zero asks for the scaled default, while a given size is used as it is. The radius
    // is half the shorter side without its fraction: 77.28 / 2 = 38.64 gives 38, and 120 × 44
    // gives 22.
    const Case cases[] = {
        {1.0f, {0, 0}, {56, 56}, 28}, {1.38f, {0, 0}, {56 * 1.38f, 56 * 1.38f}, 38}, {1.0f, {120, 44}, {120, 44}, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ZenTheme::set_ui_scale_override(c.scale);
        auto b = ZenTheme::create_zen_icon_btn(ZenIconView::Type::SPRING, "Mountain Spring Source", c.size);
        EXPECT_EQ(b->custom_minimum_size(), c.expected);
        EXPECT_EQ(b->tooltip_text(), "Mountain Spring Source");
        EXPECT_EQ(b->focus_mode(), engine::ui::FocusMode::None);
        EXPECT_EQ(b->mouse_filter(), engine::ui::MouseFilter::Stop);
        EXPECT_FALSE(b->is_flat());
        // The pivot is the middle of the button, so the press animation shrinks it towards its
        // centre.
        EXPECT_EQ(b->pivot_offset(), c.expected * 0.5f);
        EXPECT_EQ(b->style(ButtonState::Normal), ZenTheme::create_liquid_btn_style(false, int(c.radius)));
        EXPECT_EQ(b->style(ButtonState::Hover), ZenTheme::create_liquid_btn_hover_style(false, int(c.radius)));
        // Pressing has no look of its own beyond the hover style; the sinking scale is what shows
        // it.
        EXPECT_EQ(b->style(ButtonState::Pressed), b->style(ButtonState::Hover));
        // The fatal assertion stops the test before a null icon is dereferenced below.
        ZenIconView* icon = ZenTheme::get_zen_icon(*b);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->name(), "zen_icon");
        EXPECT_EQ(icon->icon_type(), ZenIconView::Type::SPRING);
        EXPECT_EQ(icon->icon_color(), ZenTheme::COLOR_TEXT_PRIMARY);
        // Anchors of 0, 0, 1, 1 stretch the icon over the whole button, whatever its size.
        EXPECT_EQ(icon->anchors(), (engine::ui::Sides{0, 0, 1, 1}));
    }
}

TEST_F(ZenThemeTest, ActiveStateRestylesAndSwitchingBackRestoresTheLook) {
    auto b = ZenTheme::create_zen_icon_btn(ZenIconView::Type::CHISEL, "Punch");
    // These are copies, not references, so they still hold the first look after the button has
    // been restyled.
    const StyleBox normal = b->style(ButtonState::Normal), hover = b->style(ButtonState::Hover);
    ZenTheme::set_btn_active_state(b.get(), true);
    EXPECT_EQ(b->style(ButtonState::Normal), ZenTheme::create_liquid_btn_style(true, 28));
    EXPECT_EQ(b->style(ButtonState::Hover), ZenTheme::create_liquid_btn_hover_style(true, 28));
    EXPECT_EQ(ZenTheme::get_zen_icon(*b)->icon_color(), ZenTheme::COLOR_TEXT_ACTIVE);
    ZenTheme::set_btn_active_state(b.get(), false);
    EXPECT_EQ(b->style(ButtonState::Normal), normal);
    EXPECT_EQ(b->style(ButtonState::Hover), hover);
    EXPECT_EQ(b->style(ButtonState::Pressed), hover);
    EXPECT_EQ(ZenTheme::get_zen_icon(*b)->icon_color(), ZenTheme::COLOR_TEXT_PRIMARY);

    // Without a minimum size the radius is 28; a null button is left alone.
    engine::ui::Button plain("Low");
    ZenTheme::set_btn_active_state(&plain, true);
    EXPECT_EQ(plain.style(ButtonState::Normal).corner_radius, engine::ui::Corners::all(28));
    // Nothing can be compared here; the call passes by returning without a crash.
    ZenTheme::set_btn_active_state(nullptr, true);
}

TEST_F(ZenThemeTest, PressSinksTheButtonAndReleaseSettlesItWithAnOvershoot) {
    engine::ui::UiRoot ui(200, 200);
    auto* b = ui.root().add_child(ZenTheme::create_zen_icon_btn(ZenIconView::Type::HOME, "Home"));
    b->set_anchors_preset(engine::ui::AnchorPreset::Center);
    // The button gets its place on screen from the layout, so this must come before its centre is
    // read for the press.
    ui.layout();
    const glm::vec2 c = b->rect().center();
    engine::ui::testing::press(ui, c);
    // The sink takes 0.1 s: halfway through, the scale lies between 1 and 0.91, and the second
    // update lands on 0.91.
    ui.update(0.05);
    EXPECT_GT(b->scale().x, 0.91f);
    EXPECT_LT(b->scale().x, 1.0f);
    ui.update(0.05);
    EXPECT_FLOAT_EQ(b->scale().x, 0.91f);
    engine::ui::testing::release(ui, c);
    // The overshoot comes and goes between the two ends, so it is sampled in steps of 0.01 s up to
    // 0.22 s. One long update would jump past it. The step after the loop brings the scale to
    // exactly 1.
    float peak = 0.0f;
    for (int i = 0; i < 22; ++i) {
        ui.update(0.01);
        peak = std::max(peak, b->scale().x);
    }
    EXPECT_GT(peak, 1.0f);  // the back curve overshoots
    EXPECT_LT(peak, 1.02f);
    ui.update(0.01);
    EXPECT_FLOAT_EQ(b->scale().x, 1.0f);
    EXPECT_FLOAT_EQ(b->scale().y, 1.0f);
    // The scale is about the centre: the centre stays put while sunk.
    engine::ui::testing::press(ui, c);
    ui.update(0.1);
    ui.layout();
    // Sends the button's local centre through its transform. With a corner as the pivot, a 56
    // pixel button at 0.91 would move its centre by 28 × 0.09 = 2.52 pixels, far over the
    // tolerance.
    const glm::vec2 moved = b->global_transform().apply(b->size() * 0.5f);
    EXPECT_NEAR(moved.x, c.x, 0.01f);
    EXPECT_NEAR(moved.y, c.y, 0.01f);
}

TEST_F(ZenThemeTest, HairlineSeparatorIs24ScaledPixelsTallAndCentred) {
    auto desk = ZenTheme::create_hairline_separator();
    EXPECT_EQ(desk->custom_minimum_size(), glm::vec2(1, 24));
    EXPECT_EQ(desk->color(), ZenTheme::COLOR_HAIRLINE);
    EXPECT_EQ(desk->v_size_flags(), engine::ui::SizeFlags::shrink_center());
    act_as(engine::DeviceKind::Phone);
    EXPECT_EQ(ZenTheme::create_hairline_separator()->custom_minimum_size(), glm::vec2(1, 33));  // int(24 × 1.38)
    // A height passed in loses its fraction but isn't scaled, even on the phone: 40.7 gives 40,
    // not 56.
    EXPECT_EQ(ZenTheme::create_hairline_separator(40.7f)->custom_minimum_size(), glm::vec2(1, 40));
}

TEST_F(ZenThemeTest, ElementsKeepTheSizeTheyWereBuiltWith) {
    ZenTheme::set_ui_scale_override(1.0f);
    auto b = ZenTheme::create_zen_icon_btn(ZenIconView::Type::UNDO, "Undo");
    // A button built now would be 112 wide; the existing one is not resized, so a change of scale
    // needs its elements built again.
    ZenTheme::set_ui_scale_override(2.0f);
    EXPECT_EQ(b->custom_minimum_size(), glm::vec2(56, 56));
}

}  // namespace
}  // namespace verdantia::game
