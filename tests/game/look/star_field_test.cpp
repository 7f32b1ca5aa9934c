#include "game/look/star_field.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/scene.hpp"

namespace verdantia::game {
namespace {

TEST(StarField, OneMeshOfDiamondsOnTheDomeTheSameEveryTime) {
    const StarField field;
    const StarField again;
    const auto& mesh = *field.node()->mesh;
    EXPECT_EQ(field.node()->name, "CelestialStarField");
    EXPECT_EQ(mesh.triangle_count(), 360u);
    EXPECT_EQ(mesh.vertex_count(), 1080u);
    EXPECT_FALSE(mesh.indexed());
    EXPECT_EQ(mesh.data().positions, again.node()->mesh->data().positions);
    EXPECT_EQ(mesh.data().colors, again.node()->mesh->data().colors);
    EXPECT_FALSE(field.node()->cast_shadow);
    EXPECT_EQ(field.material()->blend, engine::BlendMode::Additive);

    const glm::vec3 center = StarField::DEFAULT_CENTER;
    const auto& p = mesh.data().positions;
    const auto& c = mesh.data().colors;
    int big = 0;
    for (size_t star = 0; star < 180; ++star) {
        SCOPED_TRACE(star);
        const glm::vec3 top = p[star * 6], right = p[star * 6 + 1], bottom = p[star * 6 + 2], left = p[star * 6 + 5];
        const glm::vec3 middle = (top + bottom) * 0.5f;
        const float r = glm::distance(middle, center);
        EXPECT_GE(r, 0.92f * 65.0f - 1e-3f);
        EXPECT_LE(r, 1.08f * 65.0f + 1e-3f);
        // Elevation between 0.12 and 0.85 of a right angle above the centre.
        const float elevation = std::asin((middle.y - center.y) / r);
        EXPECT_GT(elevation, 0.12f * 1.5707963f - 1e-3f);
        EXPECT_LT(elevation, 0.85f * 1.5707963f + 1e-3f);
        // The diamond faces the centre; its width is 0.65 of its height.
        const float s = glm::distance(top, bottom) * 0.5f;
        EXPECT_NEAR(glm::distance(left, right) * 0.5f, 0.65f * s, 1e-3f);
        EXPECT_NEAR(glm::dot(top - bottom, center - middle), 0.0f, 1e-2f);
        EXPECT_NEAR(glm::dot(right - left, center - middle), 0.0f, 1e-2f);
        EXPECT_GE(s, 0.18f - 1e-4f);
        EXPECT_LE(s, 0.38f * 1.45f + 1e-4f);
        if (s > 0.38f + 1e-4f) ++big;
        for (int k = 0; k < 6; ++k) EXPECT_EQ(c[star * 6 + k], c[star * 6]);
        EXPECT_GE(c[star * 6].a, 0.4f);
        EXPECT_LE(c[star * 6].a, 0.9f);
        const glm::vec3 tint(c[star * 6]);
        EXPECT_TRUE(std::find(StarField::TINTS.begin(), StarField::TINTS.end(), tint) != StarField::TINTS.end());
    }
    EXPECT_GT(big, 0);  // about one star in ten is enlarged
    EXPECT_LT(big, 45);
}

TEST(StarField, OpacityShowsAboveTheThresholdClampsAndTwinklesOnlyWhileShown) {
    StarField field;
    EXPECT_FALSE(field.visible());
    EXPECT_EQ(field.material_alpha(), 0.0f);

    struct Case {
        float alpha;
        bool visible;
        float base;
    };
    for (const Case c :
         {Case{0.004f, false, 0.004f}, Case{0.006f, true, 0.006f}, Case{1.7f, true, 1.0f}, Case{-1.0f, false, 0.0f}}) {
        SCOPED_TRACE(c.alpha);
        field.set_star_alpha(c.alpha);
        EXPECT_EQ(field.visible(), c.visible);
        EXPECT_EQ(field.base_alpha(), c.base);
        EXPECT_NEAR(field.material_alpha(), c.base * 0.92f, 1e-6f);  // twinkle phase 0 so far
    }

    // Hidden: frames leave the material alone.
    field.frame_update(0.5);
    EXPECT_EQ(field.material_alpha(), 0.0f);

    // Shown: the opacity swings between 84 % and 100 % of the requested value, all stars together.
    field.set_star_alpha(0.85f);
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 200; ++i) {
        field.frame_update(1.0 / 60.0);
        low = std::min(low, field.material_alpha());
        high = std::max(high, field.material_alpha());
    }
    EXPECT_NEAR(low, 0.85f * 0.84f, 2e-3f);
    EXPECT_NEAR(high, 0.85f, 2e-3f);
    // The phase is kept: hiding and showing again continues from where it stood.
    const float before = field.material_alpha();
    field.set_star_alpha(0.0f);
    field.set_star_alpha(0.85f);
    EXPECT_NEAR(field.material_alpha(), before, 1e-6f);
}

// The dome hangs round the eye: from the default view, from low at the rock's side and zoomed out
// all the way, a sky full of stars is in the frame, and every star stands farther off than the
// diorama can be. Hidden, the field is not moved.
TEST(StarField, FollowsTheViewSoTheStarsFillTheFrameFromEveryCamera) {
    StarField field;
    const glm::mat4 start = field.node()->transform;
    const glm::vec3 target(0.0f, 4.8f, 0.0f);
    const auto eye_at = [&](float pitch, float yaw, float zoom) {
        return target +
               zoom * glm::vec3(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
    };
    field.follow_view(glm::lookAt(eye_at(0.4f, 0.0f, 15.0f), target, glm::vec3(0, 1, 0)));
    EXPECT_EQ(field.node()->transform, start) << "hidden";

    field.set_star_alpha(0.85f);
    const glm::mat4 projection = glm::perspective(glm::radians(70.0f), 1.0f, 0.1f, 400.0f);
    struct View {
        const char* name;
        float pitch, yaw, zoom;
    };
    for (const View v : {View{"default", 0.4f, 0.0f, 15.0f}, View{"low at the side", 0.05f, 1.9f, 12.0f},
                         View{"from above, far", 1.3f, 4.0f, 50.0f}, View{"from below", -1.3f, 2.5f, 8.0f}}) {
        SCOPED_TRACE(v.name);
        const glm::vec3 eye = eye_at(v.pitch, v.yaw, v.zoom);
        const glm::mat4 view = glm::lookAt(eye, target, glm::vec3(0, 1, 0));
        field.follow_view(view);
        const glm::mat4 to_world = field.node()->world_transform();
        const auto& p = field.node()->mesh->data().positions;
        int in_frame = 0;
        float nearest = 1e9f;
        for (size_t star = 0; star < 180; ++star) {
            const glm::vec3 middle = glm::vec3(to_world * glm::vec4((p[star * 6] + p[star * 6 + 2]) * 0.5f, 1.0f));
            nearest = std::min(nearest, glm::distance(middle, eye));
            const glm::vec4 clip = projection * view * glm::vec4(middle, 1.0f);
            if (clip.w > 0.0f && std::abs(clip.x) < clip.w && std::abs(clip.y) < clip.w) ++in_frame;
        }
        EXPECT_GE(in_frame, 45);
        EXPECT_GT(nearest, 0.92f * 65.0f - 0.1f);
    }
}

}  // namespace
}  // namespace verdantia::game
