#include "game/camera/orbit_camera.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

namespace verdantia::game {
namespace {

using engine::InputEvent;
using engine::MouseButton;

void wheel(OrbitCamera& cam, MouseButton b, int steps) {
    for (int i = 0; i < steps; ++i) {
        cam.handle_input(InputEvent::mouse_button(b, true, {0, 0}));
        cam.handle_input(InputEvent::mouse_button(b, false, {0, 0}));
    }
}

TEST(OrbitCamera, StartsFifteenUnitsFromTheDefaultTarget) {
    OrbitCamera cam;
    const glm::vec3 p = cam.position();
    EXPECT_NEAR(p.x, 8.36f, 0.01f);
    EXPECT_NEAR(p.y, 10.64f, 0.01f);
    EXPECT_NEAR(p.z, 11.00f, 0.01f);
    EXPECT_NEAR(glm::distance(p, cam.target), 15.0f, 1e-4f);
    // The view looks at the target: it maps the target onto the negative view axis.
    const glm::vec4 t = cam.view_matrix() * glm::vec4(cam.target, 1.0f);
    EXPECT_NEAR(t.x, 0.0f, 1e-4f);
    EXPECT_NEAR(t.y, 0.0f, 1e-4f);
    EXPECT_NEAR(t.z, -15.0f, 1e-4f);
}

TEST(OrbitCamera, WheelAndTrackpadZoomWithinTheLimits) {
    OrbitCamera cam;
    wheel(cam, MouseButton::WheelUp, 4);  // closer, 0.5 each (press only counts)
    EXPECT_FLOAT_EQ(cam._zoom_level, 13.0f);
    wheel(cam, MouseButton::WheelUp, 100);
    EXPECT_EQ(cam._zoom_level, 5.0f);
    wheel(cam, MouseButton::WheelDown, 200);
    EXPECT_EQ(cam._zoom_level, 50.0f);

    cam._zoom_level = 10.0f;
    cam.handle_input(InputEvent::pan({0.0f, 2.0f}));
    EXPECT_FLOAT_EQ(cam._zoom_level, 11.0f);
    cam.handle_input(InputEvent::magnify(2.0f));  // spreading the fingers comes closer
    EXPECT_FLOAT_EQ(cam._zoom_level, 5.5f);
}

TEST(OrbitCamera, DraggingTurnsElevationWithinLimitsAndAzimuthWithoutWrapping) {
    OrbitCamera cam;
    cam.handle_input(InputEvent::mouse_motion({10, 10}, {100, 0}));  // not dragging: nothing
    EXPECT_FLOAT_EQ(cam._rot_y, 0.65f);
    cam.handle_input(InputEvent::mouse_button(MouseButton::Right, true, {10, 10}));
    cam.handle_input(InputEvent::mouse_motion({10, 10}, {-100, 0}));
    EXPECT_FLOAT_EQ(cam._rot_y, 1.15f);
    cam.handle_input(InputEvent::mouse_motion({10, 10}, {0, -100000}));  // dragging up raises it
    EXPECT_FLOAT_EQ(cam._rot_x, 1.3f);
    cam.handle_input(InputEvent::mouse_motion({10, 10}, {0, 100000}));
    EXPECT_FLOAT_EQ(cam._rot_x, -1.3f);
    cam.handle_input(InputEvent::mouse_motion({10, 10}, {-10000, 0}));
    EXPECT_FLOAT_EQ(cam._rot_y, 1.15f + 50.0f);                                      // no wrapping
    cam.handle_input(InputEvent::mouse_button(MouseButton::Left, false, {10, 10}));  // either button ends it
    EXPECT_FALSE(cam._is_dragging);
}

TEST(OrbitCamera, PinchScalesFromTheDistanceWhenTheSecondFingerTouched) {
    OrbitCamera cam;
    cam._zoom_level = 10.0f;
    cam.handle_input(InputEvent::touch(0, true, {100, 100}));
    cam.handle_input(InputEvent::touch(1, true, {300, 100}));
    EXPECT_FLOAT_EQ(cam._initial_pinch_dist, 200.0f);
    cam.handle_input(InputEvent::touch_drag(1, {200, 100}, {-100, 0}));  // half the distance
    EXPECT_FLOAT_EQ(cam._zoom_level, 20.0f);
    cam.handle_input(InputEvent::touch_drag(1, {100, 100}, {-100, 0}));  // fingers together
    EXPECT_EQ(cam._zoom_level, 50.0f);
    const float rot_y = cam._rot_y;

    // Lifting one finger of the pinch and moving the other turns the camera.
    cam.handle_input(InputEvent::touch(1, false, {100, 100}));
    cam.handle_input(InputEvent::touch_drag(0, {140, 100}, {40, 0}));
    EXPECT_FLOAT_EQ(cam._rot_y, rot_y - 40 * 0.005f);
}

TEST(OrbitCamera, OneFingerDoesNotTurnTwiceWhenTheTouchIsAlsoAnEmulatedMouse) {
    OrbitCamera cam;
    cam.handle_input(InputEvent::touch(0, true, {100, 100}));
    cam.handle_input(InputEvent::mouse_button(MouseButton::Left, true, {100, 100}));
    cam.handle_input(InputEvent::touch_drag(0, {150, 100}, {50, 0}));
    cam.handle_input(InputEvent::mouse_motion({150, 100}, {50, 0}));
    EXPECT_FLOAT_EQ(cam._rot_y, 0.65f - 50 * 0.005f);
}

TEST(OrbitCamera, ToolsAndTheHomeMenuGateInput) {
    OrbitCamera cam;
    cam.handle_input(InputEvent::touch(0, true, {100, 100}));
    cam.handle_input(InputEvent::mouse_button(MouseButton::Left, true, {100, 100}));

    // A tool becomes active: the finger is forgotten and the drag ends.
    cam.is_painting = true;
    cam.handle_input(InputEvent::touch_drag(0, {150, 100}, {50, 0}));
    EXPECT_TRUE(cam._touch_points.empty());
    EXPECT_FALSE(cam._is_dragging);
    cam.is_painting = false;
    cam.handle_input(InputEvent::touch(0, true, {10, 10}));
    EXPECT_EQ(cam._touch_points.size(), 1u);

    // Home menu: nothing turns or zooms, a held button does not leave it dragging; fingers stay.
    cam.handle_input(InputEvent::mouse_button(MouseButton::Left, true, {100, 100}));
    cam.is_locked = true;
    wheel(cam, MouseButton::WheelUp, 3);
    cam.handle_input(InputEvent::mouse_motion({150, 100}, {50, 0}));
    EXPECT_FLOAT_EQ(cam._zoom_level, 15.0f);
    EXPECT_FLOAT_EQ(cam._rot_y, 0.65f);
    EXPECT_FALSE(cam._is_dragging);
    EXPECT_EQ(cam._touch_points.size(), 1u);
    cam.is_locked = false;
    cam.handle_input(InputEvent::mouse_motion({150, 100}, {50, 0}));
    EXPECT_FLOAT_EQ(cam._rot_y, 0.65f);
}

TEST(OrbitCamera, TheFieldOfViewSpansTheShorterSideOfTheFrame) {
    OrbitCamera cam;
    const glm::mat4 square = cam.projection_matrix(1.0f);
    const glm::mat4 wide = cam.projection_matrix(16.0f / 9.0f);
    const glm::mat4 upright = cam.projection_matrix(9.0f / 16.0f);
    EXPECT_FLOAT_EQ(wide[1][1], square[1][1]);     // landscape: the height keeps the angle
    EXPECT_FLOAT_EQ(upright[0][0], square[0][0]);  // portrait: the width keeps it
    EXPECT_LT(upright[1][1], square[1][1]);
}

TEST(OrbitCamera, FrameUpdateAutoRotatesAndPlacesTheCamera) {
    OrbitCamera cam;
    cam.auto_rotate = true;
    cam.target = {0, 8, 0};
    cam.frame_update(0.5);
    EXPECT_FLOAT_EQ(cam._rot_y, 0.65f + 0.04f);
    EXPECT_NEAR(glm::distance(cam.position(), cam.target), 15.0f, 1e-4f);
}

TEST(OrbitCamera, ScreenPointsBecomeRaysIntoTheViewAtAnyAspect) {
    OrbitCamera cam;
    cam._rot_y = 2.1f;
    cam._update_transform();
    const glm::vec3 forward = glm::normalize(cam.target - cam.position());
    const float half_fov = glm::radians(cam.fov_y_degrees) * 0.5f;
    auto angle = [&](const engine::Ray& r) {
        return std::acos(std::clamp(glm::dot(r.direction, forward), -1.0f, 1.0f));
    };

    for (const glm::ivec2 viewport : {glm::ivec2(800, 600), glm::ivec2(360, 640), glm::ivec2(1, 1)}) {
        SCOPED_TRACE(testing::Message() << viewport.x << " x " << viewport.y);
        const glm::vec2 size(viewport);
        const engine::Ray centre = cam.screen_point_to_ray(size * 0.5f, viewport);
        EXPECT_LT(angle(centre), 1e-3f) << "the centre looks at the target";
        EXPECT_NEAR(glm::distance(centre.origin, cam.position()), cam.near_plane, 1e-4f);
        // The field of view spans the shorter side: its edge midpoints are half the angle off.
        const glm::vec2 edge =
            viewport.x >= viewport.y ? glm::vec2(size.x * 0.5f, 0.0f) : glm::vec2(0.0f, size.y * 0.5f);
        EXPECT_NEAR(angle(cam.screen_point_to_ray(edge, viewport)), half_fov, 1e-4f);

        // A world point drawn at a pixel lies on that pixel's ray (the pixel from the camera's own
        // matrices, measured from the top left).
        const glm::mat4 view_projection = cam.projection_matrix(size.x / size.y) * cam.view_matrix();
        const glm::vec3 p = cam.target + glm::vec3(1.5f, -0.8f, 0.6f);
        const glm::vec4 clip = view_projection * glm::vec4(p, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        const glm::vec2 pixel((ndc.x * 0.5f + 0.5f) * size.x, (0.5f - ndc.y * 0.5f) * size.y);
        const engine::Ray ray = cam.screen_point_to_ray(pixel, viewport);
        EXPECT_LT(glm::length(glm::cross(p - ray.origin, ray.direction)), 1e-4f);
        EXPECT_GT(glm::dot(p - ray.origin, ray.direction), 0.0f);
    }
}

// A base slab under a rock whose centre of gravity (the target) is 4.5 above it: radius 6, 2 thick.
bool inside_slab(const OrbitCamera::KeepOut& k, glm::vec3 p, float clearance) {
    return p.y > k.bottom - clearance && p.y < k.top + clearance &&
           glm::distance(glm::vec2(p.x, p.z), k.center) < k.radius + clearance;
}

TEST(OrbitCamera, TheEyeStaysOutOfTheBaseAtEveryPitchAndZoom) {
    OrbitCamera cam;
    cam.target = {0.3f, 6.0f, -0.2f};
    const OrbitCamera::KeepOut slab{.center = {0.1f, 0.0f}, .radius = 6.0f, .bottom = -0.5f, .top = 1.5f};
    cam.keep_out = slab;
    bool moved_some = false;
    for (float zoom = 5.0f; zoom <= 12.0f; zoom += 0.25f) {
        for (float pitch = -1.3f; pitch <= 1.3f; pitch += 0.05f) {
            for (float azimuth : {0.0f, 0.65f, 2.0f, -2.5f}) {
                cam._zoom_level = zoom;
                cam._rot_x = pitch;
                cam._rot_y = azimuth;
                cam._update_transform();
                const glm::vec3 eye = cam.position();
                EXPECT_FALSE(inside_slab(slab, eye, OrbitCamera::KEEP_OUT_CLEARANCE - 1e-3f))
                    << "zoom " << zoom << " pitch " << pitch;
                // Still looking at the target from the orbit's direction, never closer than the zoom.
                const glm::vec3 dir(std::cos(pitch) * std::sin(azimuth), std::sin(pitch),
                                    std::cos(pitch) * std::cos(azimuth));
                EXPECT_NEAR(glm::dot(glm::normalize(eye - cam.target), dir), 1.0f, 1e-4f);
                EXPECT_GE(cam.focus_distance(), zoom - 1e-4f);
                EXPECT_NEAR(glm::distance(eye, cam.target), cam.focus_distance(), 1e-3f);
                if (cam.focus_distance() > zoom + 1e-3f) moved_some = true;
                // The orbit state and its limits are the player's; the volume only moves the eye.
                EXPECT_EQ(cam._zoom_level, zoom);
                EXPECT_EQ(cam._rot_x, pitch);
            }
        }
    }
    EXPECT_TRUE(moved_some) << "the lowest pitches at zooms 5 to 7 end inside the slab without the volume";

    // Out of the volume's way the camera sits exactly on its orbit.
    cam._zoom_level = 15.0f;
    cam._rot_x = 0.4f;
    cam._update_transform();
    EXPECT_FLOAT_EQ(cam.focus_distance(), 15.0f);
    cam.keep_out.reset();
    cam._zoom_level = 6.0f;
    cam._rot_x = -1.3f;
    cam._update_transform();
    EXPECT_TRUE(inside_slab(slab, cam.position(), 0.0f)) << "the case the volume is for";
}

}  // namespace
}  // namespace verdantia::game
