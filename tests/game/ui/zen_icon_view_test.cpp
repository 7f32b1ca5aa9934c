/*
 * Checks the icons in two forms: as the primitive lists ZenIconView returns in design units, where
 * widths, radii and colours can be compared as numbers, and as pixels drawn through a UiRoot. The
 * pixel tests of size and rotation use ink_of, which draws one icon alone and returns the box
 * around its ink. The two forms are tied by design_scale, which fits 56 design units to the
 * smaller side of the element. The last test reads the changed flag of successive renders to tell
 * which setter calls cause a repaint.
 */
#include "game/ui/zen_icon_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>

#include "engine/ui/ui_root.hpp"
#include "engine/ui/ui_test_helpers.hpp"

namespace verdantia::game {
namespace {

using Type = ZenIconView::Type;
using engine::ui::Color;
constexpr float PI = std::numbers::pi_v<float>;
const Color C = ZenIconView::DEFAULT_COLOR;

TEST(ZenIconView, StartsAsAPointerIgnoringHomeIconOf32Pixels) {
    ZenIconView v;
    EXPECT_EQ(v.icon_type(), Type::HOME);
    EXPECT_EQ(v.icon_color(), Color(0.18f, 0.24f, 0.22f, 0.85f));
    EXPECT_FLOAT_EQ(v.stroke_width(), 1.8f);
    EXPECT_EQ(v.active_pulse(), 0.0f);
    EXPECT_EQ(v.mouse_filter(), engine::ui::MouseFilter::Ignore);
    EXPECT_EQ(v.custom_minimum_size(), glm::vec2(32, 32));
}

TEST(ZenIconView, EveryIconFitsItsDesignBox) {
    // Relies on the enum values running from 0 without gaps up to TYPE_COUNT.
    for (int i = 0; i < ZenIconView::TYPE_COUNT; ++i) {
        const auto type = static_cast<Type>(i);
        SCOPED_TRACE(ZenIconView::type_name(type));
        const auto prims = ZenIconView::primitives(type, C, 1.8f, 1.0f);  // the widest pulse ring too
        ASSERT_FALSE(prims.empty());
        for (const IconPrimitive& p : prims) {
            const float reach = p.kind == IconPrimitive::Kind::Polyline ? 0.0f : p.radius;
            // The design box reaches 28 units to each side of the origin. Points are given a full
            // stroke width of margin, twice what a straight stroke covers to its side, which
            // leaves room for caps and corners.
            for (glm::vec2 q : p.points) EXPECT_LE(std::max(std::abs(q.x), std::abs(q.y)) + p.width, 28.0f);
            if (p.kind != IconPrimitive::Kind::Polyline) {
                // Arcs and dots are bounded by their radius and half the stroke instead, measured
                // from their centre.
                EXPECT_LE(std::max(std::abs(p.centre.x), std::abs(p.centre.y)) + reach + p.width * 0.5f, 28.0f);
            }
        }
    }
    EXPECT_EQ(ZenIconView::type_name(Type::MOSS_SPHAGNUM), "MOSS_SPHAGNUM");
}

TEST(ZenIconView, PulseRingGrowsAndFadesOnlyOnSpringAndChisel) {
    // The alpha of 0.4 differs from the ring's expected 0.275, so a ring that took over the icon's
    // alpha would be caught.
    const Color half_alpha{0.1f, 0.2f, 0.3f, 0.4f};
    for (Type t : {Type::SPRING, Type::CHISEL}) {
        SCOPED_TRACE(ZenIconView::type_name(t));
        const auto with = ZenIconView::primitives(t, half_alpha, 1.8f, 0.5f);
        // A pulse this close to zero counts as none and adds no ring, so the lists differ by
        // exactly one primitive, appended last.
        const auto without = ZenIconView::primitives(t, half_alpha, 1.8f, 0.0005f);
        ASSERT_EQ(with.size(), without.size() + 1);
        const IconPrimitive& ring = with.back();
        EXPECT_EQ(ring.kind, IconPrimitive::Kind::Arc);
        EXPECT_FLOAT_EQ(ring.radius, 16.0f);
        EXPECT_FLOAT_EQ(ring.end - ring.start, 2.0f * PI);
        EXPECT_FLOAT_EQ(ring.width, 1.4f);
        EXPECT_EQ(ring.color, Color(0.1f, 0.2f, 0.3f, 0.275f));  // regardless of the colour's own alpha
    }
    EXPECT_EQ(ZenIconView::primitives(Type::SEED, C, 1.8f, 0.5f).size(),
              ZenIconView::primitives(Type::SEED, C, 1.8f, 0.0f).size());
}

TEST(ZenIconView, StrokeFactorsAndShapesFollowTheTable) {
    // A stroke of 2 makes the factors easy to read off: 2.6 is 1.3 times the stroke, 2.8 is 1.4
    // times and 1.6 is 0.8 times.
    const float w = 2.0f;
    const auto still = ZenIconView::primitives(Type::TIME_STILLNESS, C, w, 0);
    ASSERT_EQ(still.size(), 2u);
    EXPECT_FLOAT_EQ(still[0].width, 2.6f);

    const auto chisel = ZenIconView::primitives(Type::CHISEL, C, w, 0);
    EXPECT_FLOAT_EQ(chisel[0].width, 2.8f);  // the handle

    const auto spring = ZenIconView::primitives(Type::SPRING, C, w, 0);
    EXPECT_TRUE(spring[0].closed);
    EXPECT_EQ(spring[0].points.size(), 11u);
    EXPECT_FLOAT_EQ(spring[1].color.a, C.a * 0.5f);  // the highlight
    EXPECT_FLOAT_EQ(spring[1].width, 1.6f);

    // Sphagnum: a stem and five spokes of 6.5 from (0, −1), the first pointing straight up, each ending in a dot.
    const auto sph = ZenIconView::primitives(Type::MOSS_SPHAGNUM, C, w, 0);
    ASSERT_EQ(sph.size(), 11u);
    for (int a = 0; a < 5; ++a) {
        // The stem is entry 0, then spokes and dots alternate: spoke 0 is entry 1 with its dot at
        // 2, and spoke 4 is entry 9 with its dot at 10.
        const IconPrimitive& spoke = sph[1 + 2 * a];
        const IconPrimitive& dot = sph[2 + 2 * a];
        EXPECT_NEAR(glm::length(spoke.points[1] - glm::vec2(0, -1)), 6.5f, 1e-5f);
        EXPECT_FLOAT_EQ(spoke.width, 1.7f);
        EXPECT_EQ(dot.kind, IconPrimitive::Kind::Dot);
        EXPECT_FLOAT_EQ(dot.radius, 1.2f);
        EXPECT_EQ(dot.centre, spoke.points[1]);
    }
    EXPECT_NEAR(sph[1].points[1].x, 0.0f, 1e-5f);
    // y grows downward, so straight up from (0, −1) by 6.5 ends at −7.5.
    EXPECT_NEAR(sph[1].points[1].y, -7.5f, 1e-5f);

    // Recarve: an open circle with a dot at its start, sized by the stroke.
    const auto rec = ZenIconView::primitives(Type::RECARVE, C, w, 0);
    EXPECT_FLOAT_EQ(rec[0].start, 0.45f);
    // The two ends leave a gap of 0.45 + 0.25 = 0.7 radians, about 40 degrees.
    EXPECT_FLOAT_EQ(rec[0].end, 2.0f * PI - 0.25f);
    EXPECT_FLOAT_EQ(rec[1].radius, 1.1f);
    EXPECT_NEAR(rec[1].centre.x, 8.5f * std::cos(0.45f), 1e-5f);

    EXPECT_EQ(ZenIconView::primitives(Type::CAMERA, C, w, 0).size(), 9u);  // eight bracket lines and a lens
    EXPECT_EQ(ZenIconView::primitives(Type::FULLSCREEN, C, w, 0).size(), 8u);
    EXPECT_EQ(ZenIconView::primitives(Type::DEV, C, w, 0).size(), 3u);
}

// Ink bounds of an icon drawn alone in an element of `size`.
struct Ink {
    // Starts inside out, so the first inked pixel sets both corners. An icon that drew nothing
    // keeps a hugely negative extent and fails the size checks.
    glm::vec2 lo{1e9f}, hi{-1e9f};
    [[nodiscard]] glm::vec2 centre() const { return (lo + hi) * 0.5f; }
    [[nodiscard]] glm::vec2 extent() const { return hi - lo; }
};

// Leaves 10 px free on each side of the element, so ink that strays outside it is measured instead
// of being cut off at the image edge.
Ink ink_of(Type type, glm::vec2 size, float rotation = 0.0f) {
    engine::ui::UiRoot ui(int(size.x) + 20, int(size.y) + 20);
    auto* v = ui.root().add<ZenIconView>(type, Color(0, 0, 0, 1));
    v->set_anchors(0, 0, 0, 0);
    v->set_offsets(10, 10, 10 + size.x, 10 + size.y);
    // Without this the default minimum of 32 × 32 would stretch smaller elements, such as the 56 ×
    // 28 case, and change the scale under test.
    v->set_custom_minimum_size({0, 0});
    v->set_rotation(rotation);
    ui.render();
    Ink ink;
    for (int y = 0; y < ui.height(); ++y)
        for (int x = 0; x < ui.width(); ++x)
            if (engine::ui::testing::pixel(ui, x, y).a > 0.1f) {
                ink.lo = glm::min(ink.lo, glm::vec2(x, y));
                // The far corner is one past the pixel, so a single inked pixel measures 1 × 1 and
                // not 0.
                ink.hi = glm::max(ink.hi, glm::vec2(x + 1, y + 1));
            }
    return ink;
}

TEST(ZenIconView, DrawsScaledToTheSmallerSideAboutTheCentre) {
    // DEV: dots of radius 1.6 at x = −6, 0, 6, so the ink spans 15.2 design units across and 3.2 down.
    struct Case {
        glm::vec2 size;
        float k;
    };
    // The smaller side decides: 56 × 28 gives 28 / 56 = 0.5, although its width alone would give
    // 1.
    for (const Case& c : {Case{{32, 32}, 32.0f / 56.0f}, Case{{56, 28}, 0.5f}, Case{{112, 112}, 2.0f}}) {
        SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y);
        EXPECT_FLOAT_EQ(ZenIconView::design_scale(c.size), c.k);
        const Ink ink = ink_of(Type::DEV, c.size);
        EXPECT_NEAR(ink.centre().x, 10 + c.size.x * 0.5f, 1.0f);
        EXPECT_NEAR(ink.centre().y, 10 + c.size.y * 0.5f, 1.0f);
        // At 32 × 32 this is 15.2 × 32 / 56, about 8.7 px.
        EXPECT_NEAR(ink.extent().x, 15.2f * c.k, 2.0f);  // plus partly covered edge pixels
    }
}

TEST(ZenIconView, SpinningAboutItsCentreKeepsItInPlace) {
    const Ink still = ink_of(Type::COLLAPSE, {56, 56});
    const Ink turned = ink_of(Type::COLLAPSE, {56, 56}, PI);
    // The element covers 10 to 66, so its centre is at 38 and a half turn takes x to 76 − x.
    // Turning about a corner would throw the ink far from there.
    EXPECT_NEAR(turned.centre().x, 2 * 38.0f - still.centre().x, 1.0f);  // mirrored about x = 38
    // A half turn mirrors y as well, so an unchanged centre also shows that the ink sits level
    // with the middle of the element.
    EXPECT_NEAR(turned.centre().y, still.centre().y, 1.0f);
}

TEST(ZenIconView, ChangingAFieldRedrawsTheIcon) {
    engine::ui::UiRoot ui(56, 56);
    auto* v = ui.root().add<ZenIconView>(Type::MIST_LOW);
    v->set_anchors_preset(engine::ui::AnchorPreset::FullRect);
    ui.render();
    // The first render uses up the initial drawing. Each later check renders again and so clears
    // the flag, which lets the next one see only its own setter.
    EXPECT_FALSE(ui.render().changed);
    v->set_icon_type(Type::MIST_HIGH);
    EXPECT_TRUE(ui.render().changed);
    EXPECT_EQ(v->icon_color(), C);
    v->set_icon_type(Type::MIST_HIGH);
    // Setting the value a field already has must not cost a repaint.
    EXPECT_FALSE(ui.render().changed);
    v->set_active_pulse(0.3f);  // ignored by this icon, but a changed field still repaints
    EXPECT_TRUE(ui.render().changed);
    v->set_icon_color(Color(1, 0, 0, 1));
    EXPECT_TRUE(ui.render().changed);
}

}  // namespace
}  // namespace verdantia::game
