// The sun's shadow box against the view it must cover.

#include "engine/render/shadow_frustum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace verdantia::engine {
namespace {

// Checks by arithmetic alone, with no renderer, the boxes that fit_shadow_frustum and
// fit_shadow_cascades place round a camera's view. Cameras that look at one fixed target are
// fitted with a light direction, a shadow distance, a map size and a reach toward the light. World
// points then go through the resulting matrix, either to see whether they fall in the box or,
// scaled by half the map size, to see where they land in texels. Cameras a small step apart must
// shift the map by whole texels, or shadow edges would shimmer as the view moves.
Camera diorama_camera(glm::vec3 eye) {
    Camera c;
    c.set_perspective(40.0f, 1.5f, 0.1f, 200.0f);
    c.look_at(eye, glm::vec3(0.0f, 4.8f, 0.0f));
    return c;
}

bool inside_box(const ShadowFrustum& f, glm::vec3 p) {
    const glm::vec4 clip = f.view_projection * glm::vec4(p, 1.0f);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    // Depth is tested along with x and y, so a point too near or too far along the light fails as
    // well. The extra 0.0001 allows for rounding on the box's faces.
    return glm::all(glm::lessThanEqual(glm::abs(ndc), glm::vec3(1.0001f)));
}

TEST(ShadowFrustumTest, CoversTheViewUpToTheShadowDistance) {
    const Camera cam = diorama_camera(glm::vec3(9.0f, 10.0f, 12.0f));
    const glm::vec3 light(0.4f, -0.8f, -0.3f);
    const ShadowFrustum f = fit_shadow_frustum(cam, light, 15.0f, 2048, 40.0f);
    ASSERT_TRUE(f.valid);
    // Points seen by the camera within 15 units fall in the box; its texel is the box width / 2048.
    const glm::mat4 inv = glm::inverse(cam.projection * cam.view);
    for (float x : {-1.0f, 0.0f, 1.0f}) {
        for (float y : {-1.0f, 0.0f, 1.0f}) {
            // The same screen position on the near plane (z = -1) and the far plane (z = 1) gives
            // the ray through it. The nine positions are the corners, the edge midpoints and the
            // centre.
            const glm::vec4 n = inv * glm::vec4(x, y, -1.0f, 1.0f);
            const glm::vec4 fa = inv * glm::vec4(x, y, 1.0f, 1.0f);
            const glm::vec3 ray = glm::normalize(glm::vec3(fa) / fa.w - glm::vec3(n) / n.w);
            // 0.2 lies just past the near plane at 0.1, and 14.9 just inside the shadow distance
            // of 15.
            for (float depth : {0.2f, 5.0f, 14.9f}) {
                // Distance along the ray that reaches this view depth.
                const glm::vec3 forward = -glm::vec3(cam.view[0][2], cam.view[1][2], cam.view[2][2]);
                // View depth is the ray's length times its cosine to the forward axis, so dividing
                // by that cosine gives the length; toward the corners it is longer than the depth.
                const glm::vec3 p = cam.position + ray * (depth / glm::dot(ray, forward));
                EXPECT_TRUE(inside_box(f, p)) << x << "," << y << " at depth " << depth;
                // Casters up to 40 units toward the light are still caught.
                EXPECT_TRUE(inside_box(f, p - glm::normalize(light) * 39.0f));
            }
        }
    }
    EXPECT_GT(f.texel_world_size, 0.0f);
    // Over 2048 texels, 0.03 allows a box about 61 units wide; a looser fit would make the shadow
    // coarser.
    EXPECT_LT(f.texel_world_size, 0.03f);
}

TEST(ShadowFrustumTest, MovesInWholeTexels) {
    const glm::vec3 light(0.3f, -0.9f, 0.2f);
    const ShadowFrustum a = fit_shadow_frustum(diorama_camera({9.0f, 10.0f, 12.0f}), light, 15.0f, 1024, 40.0f);
    // The eye moves by 0.013 and 0.007 while the target stays, so the view turns slightly as well
    // as shifting.
    const ShadowFrustum b = fit_shadow_frustum(diorama_camera({9.013f, 10.0f, 12.007f}), light, 15.0f, 1024, 40.0f);
    ASSERT_TRUE(a.valid && b.valid);
    // The texel size must match first: with a different scale, no shift could line the two maps
    // up.
    EXPECT_FLOAT_EQ(a.texel_world_size, b.texel_world_size);
    // A fixed world point lands on the same sub-texel position in both maps.
    const glm::vec3 p(1.3f, 2.1f, -0.7f);
    const glm::vec4 pa = a.view_projection * glm::vec4(p, 1.0f);
    const glm::vec4 pb = b.view_projection * glm::vec4(p, 1.0f);
    // Clip x and y run from -1 to 1 across 1024 texels, so one unit is 512 texels. A directional
    // light's box is orthographic, so w is 1 and needs no division.
    const glm::vec2 ta = glm::vec2(pa) * 512.0f;
    const glm::vec2 tb = glm::vec2(pb) * 512.0f;
    EXPECT_NEAR(glm::fract(ta.x), glm::fract(tb.x), 1e-2f);
    EXPECT_NEAR(glm::fract(ta.y), glm::fract(tb.y), 1e-2f);
}

TEST(ShadowFrustumTest, DegenerateInputsGiveNoBox) {
    const Camera cam = diorama_camera({9.0f, 10.0f, 12.0f});
    // A zero vector has no direction to look along.
    EXPECT_FALSE(fit_shadow_frustum(cam, glm::vec3(0.0f), 15.0f, 1024, 40.0f).valid);
    EXPECT_FALSE(fit_shadow_frustum(cam, glm::vec3(0, -1, 0), 0.05f, 1024, 40.0f).valid) << "inside the near plane";
    // A map without texels leaves no texel size to snap to.
    EXPECT_FALSE(fit_shadow_frustum(cam, glm::vec3(0, -1, 0), 15.0f, 0, 40.0f).valid);
    Camera flat;
    // A zero projection has no inverse, so the view's corners cannot be found.
    flat.projection = glm::mat4(0.0f);
    EXPECT_FALSE(fit_shadow_frustum(flat, glm::vec3(0, -1, 0), 15.0f, 1024, 40.0f).valid);
    // Straight down works too (the box's up vector must not be parallel to the light).
    EXPECT_TRUE(fit_shadow_frustum(cam, glm::vec3(0, -1, 0), 15.0f, 1024, 40.0f).valid);
}

// An orbit round the diorama's target at `zoom`, turned by `azimuth`.
Camera orbit_camera(float azimuth, float zoom) {
    // The sines and cosines form a unit vector raised 0.4 radians above the horizon, so the eye is
    // exactly `zoom` from the target at any azimuth.
    const glm::vec3 target(0.0f, 4.8f, 0.0f);
    Camera c = diorama_camera(target + zoom * glm::vec3(std::cos(0.4f) * std::sin(azimuth), std::sin(0.4f),
                                                        std::cos(0.4f) * std::cos(azimuth)));
    c.focus_distance = zoom;
    return c;
}

TEST(ShadowCascadesTest, SplitTheDepthsRoundTheFocusPoint) {
    const glm::vec3 light(0.4f, -0.8f, -0.3f);
    struct Case {
        float zoom;
        int count;
        float start, end;
    };
    // The rock at the default zoom (15) lies mid-range, not at the fade edge; zoomed far out the
    // range starts well away from the eye.
    for (const Case& c : {Case{15.0f, 4, 0.1f, 30.0f}, Case{5.0f, 2, 0.1f, 17.0f}, Case{50.0f, 4, 35.0f, 65.0f},
                          Case{15.0f, 9, 0.1f, 30.0f}}) {
        // The range is zoom plus and minus this distance, its start held at the near plane: 15 and
        // 15 give 0.1 to 30, 5 and 12 give 0.1 to 17, 50 and 15 give 35 to 65.
        const float distance = c.zoom == 5.0f ? 12.0f : 15.0f;
        const ShadowCascades s =
            fit_shadow_cascades(orbit_camera(0.65f, c.zoom), light, distance, c.count, 1024, 40.0f);
        ASSERT_TRUE(s.valid()) << c.zoom;
        // Asking for 9 cascades is not an error; the count is cut to the maximum.
        EXPECT_EQ(s.count, std::min(c.count, MAX_SHADOW_CASCADES));
        EXPECT_NEAR(s.split[0], c.start, 1e-3f);
        // The splits are the borders between slices, so there is one more of them than there are
        // cascades.
        EXPECT_NEAR(s.split[s.count], c.end, 1e-3f);
        EXPECT_EQ(s.from_near_plane, c.zoom <= distance);
        for (int i = 0; i < s.count; ++i) {
            EXPECT_LT(s.split[i], s.split[i + 1]);
            EXPECT_TRUE(s.cascade[i].valid);
            if (i > 0) {
                // Farther slices may be coarser but never finer than the one before.
                EXPECT_GE(s.cascade[i].texel_world_size, s.cascade[i - 1].texel_world_size);
            }
        }
        // The target itself is in the cascade that holds its depth.
        int holder = 0;
        while (holder < s.count - 1 && c.zoom >= s.split[holder + 1]) ++holder;
        // The camera looks straight at the target, so its view depth equals the zoom, which is
        // what the search compares with the splits.
        EXPECT_TRUE(inside_box(s.cascade[holder], glm::vec3(0.0f, 4.8f, 0.0f)));
    }
    // A shadow distance of 0 leaves no depth range to split, and the zero light below has no
    // direction.
    EXPECT_FALSE(fit_shadow_cascades(orbit_camera(0.65f, 15.0f), light, 0.0f, 4, 1024, 40.0f).valid());
    EXPECT_FALSE(fit_shadow_cascades(orbit_camera(0.65f, 15.0f), glm::vec3(0.0f), 15.0f, 4, 1024, 40.0f).valid());
}

TEST(ShadowCascadesTest, OrbitingMovesEveryCascadeInWholeTexels) {
    const glm::vec3 light(0.35f, -0.85f, 0.25f);
    constexpr int MAP = 1024;
    const ShadowCascades a = fit_shadow_cascades(orbit_camera(0.65f, 15.0f), light, 15.0f, 4, MAP, 40.0f);
    // On an orbit of radius 15 these turns move the eye by roughly 0.03 to 0.7 units, from a tiny
    // step to a clear one.
    for (float turn : {0.002f, 0.013f, 0.05f}) {
        const ShadowCascades b = fit_shadow_cascades(orbit_camera(0.65f + turn, 15.0f), light, 15.0f, 4, MAP, 40.0f);
        ASSERT_TRUE(a.valid() && b.valid());
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(a.cascade[c].texel_world_size, b.cascade[c].texel_world_size) << c;
            for (const glm::vec3 p : {glm::vec3(1.3f, 2.1f, -0.7f), glm::vec3(-3.0f, 0.5f, 2.2f)}) {
                const glm::vec2 ta = glm::vec2(a.cascade[c].view_projection * glm::vec4(p, 1.0f)) * (MAP * 0.5f);
                const glm::vec2 tb = glm::vec2(b.cascade[c].view_projection * glm::vec4(p, 1.0f)) * (MAP * 0.5f);
                const glm::vec2 moved = tb - ta;
                // The map may move by many texels, but only by whole ones: a shift of 7.01 passes
                // and one of 7.4 fails.
                EXPECT_NEAR(moved.x, std::round(moved.x), 2e-2f) << "cascade " << c << " turn " << turn;
                EXPECT_NEAR(moved.y, std::round(moved.y), 2e-2f) << "cascade " << c << " turn " << turn;
            }
        }
    }
}

}  // namespace
}  // namespace verdantia::engine
