// The bench's framings and flat camera, and where the headset's stand and strip put things.

#include "game/bench/bench_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace verdantia::game::bench {
namespace {

using engine::InputEvent;
using engine::MouseButton;

TEST(BenchCamera, OneFrameMovesATenthAndALongFrameLands) {
    BenchCamera cam;
    cam.apply_preset(7, false);  // Rim Profile, from the Overview
    cam.frame_update(1.0 / 60.0);
    // A frame of 1/60 s covers a tenth of the gap, so the distance goes from 10.8 to 9.94. The 1/6
    // s frame further down covers all that is left.
    EXPECT_NEAR(cam.cur_cam_dist, 10.8f + 0.1f * (2.2f - 10.8f), 1e-5);
    EXPECT_NEAR(cam.cur_cam_rot.y, 0.1f * 1.45f, 1e-6);
    EXPECT_NEAR(cam.cur_cam_pos.y, 1.1f + 0.1f * 0.7f, 1e-6);
    EXPECT_FALSE(cam.settled());
    cam.frame_update(1.0 / 6.0);
    EXPECT_TRUE(cam.settled());
    // Compared exactly, since the camera must land on the target and not merely come close to it.
    EXPECT_EQ(cam.cur_cam_rot.y, 1.45f);
    EXPECT_EQ(cam.cur_cam_dist, 2.2f);
    // Near horizontal, from the side: the eye a little above the target, along the yaw.
    const glm::vec3 eye = cam.eye();
    // Distance times the sine of the yaw times the cosine of the pitch, about 2.18. The height
    // above the target is 2.2 × sin(0.05), about 0.11, which puts the eye near 1.91.
    EXPECT_NEAR(eye.x, 2.2f * std::sin(1.45f) * std::cos(-0.05f), 1e-4);
    EXPECT_GT(eye.y, 1.8f);
    EXPECT_LT(eye.y, 1.8f + 0.2f);
}

TEST(BenchCamera, ImmediatePresetSetsThePresentValues) {
    BenchCamera cam;
    cam.apply_preset(3, true);
    EXPECT_TRUE(cam.settled());
    EXPECT_EQ(cam.cur_cam_pos, glm::vec3(3.8f, 1.1f, 0.0f));
    EXPECT_EQ(cam.current_preset(), 3);
    // The count is one past the last valid index. Such a call leaves the current preset as it was.
    cam.apply_preset(PRESET_COUNT, true);  // out of range: nothing
    EXPECT_EQ(cam.current_preset(), 3);
}

TEST(BenchCamera, ZoomAndPitchStopAtTheirLimitsAndANotchMovesOnce) {
    BenchCamera cam;
    const float before = cam.target_cam_dist;
    // A notch is a press and a release: it moves 0.6 once.
    cam.handle_input(InputEvent::mouse_button(MouseButton::WheelUp, true, {10, 10}));
    // The release half of the notch must not zoom, or each notch would move the camera by 1.2.
    cam.handle_input(InputEvent::mouse_button(MouseButton::WheelUp, false, {10, 10}));
    EXPECT_NEAR(cam.target_cam_dist, before - 0.6f, 1e-5);
    // A hundred notches ask for 60 units, far more than the range holds, so the target must stop
    // exactly at the limit.
    for (int i = 0; i < 100; ++i) cam.handle_input(InputEvent::mouse_button(MouseButton::WheelUp, true, {10, 10}));
    EXPECT_EQ(cam.target_cam_dist, BenchCamera::MIN_DIST);
    for (int i = 0; i < 100; ++i) cam.handle_input(InputEvent::mouse_button(MouseButton::WheelDown, true, {10, 10}));
    EXPECT_EQ(cam.target_cam_dist, BenchCamera::MAX_DIST);

    cam.handle_input(InputEvent::mouse_button(MouseButton::Left, true, {100, 100}));
    // Dragging down lowers the pitch and dragging right lowers the yaw. Further down, 200 px to
    // the right gives −1.0, which is 0.005 radians per pixel.
    cam.handle_input(InputEvent::mouse_motion({100, 2000}, {0, 1900}));
    EXPECT_EQ(cam.target_cam_rot.x, -BenchCamera::PITCH_LIMIT);
    cam.handle_input(InputEvent::mouse_motion({100, -3000}, {0, -5000}));
    EXPECT_EQ(cam.target_cam_rot.x, BenchCamera::PITCH_LIMIT);
    cam.handle_input(InputEvent::mouse_motion({300, -3000}, {200, 0}));
    EXPECT_NEAR(cam.target_cam_rot.y, -1.0f, 1e-5);
    // The orbit was begun with the left button, and the release of the right one ends it too.
    cam.handle_input(InputEvent::mouse_button(MouseButton::Right, false, {300, -3000}));
    cam.handle_input(InputEvent::mouse_motion({900, 0}, {600, 0}));  // not orbiting: nothing
    EXPECT_NEAR(cam.target_cam_rot.y, -1.0f, 1e-5);
}

TEST(BenchCamera, APresetGlidesTheShortWay) {
    BenchCamera cam;
    cam.apply_preset(7, true);
    // Turned three times round by dragging: the yaw is 1.45 − 6π, the same view.
    const float turns = 6.0f * std::numbers::pi_v<float>;
    cam.handle_input(InputEvent::mouse_button(MouseButton::Left, true, {0, 0}));
    // The relative motion is left empty, so the turn must come from the difference between pointer
    // positions. Dragging right by this much lowers the yaw by 6π.
    cam.handle_input(InputEvent::mouse_motion({turns / BenchCamera::ORBIT_SPEED, 0}, {}));
    cam.handle_input(InputEvent::mouse_button(MouseButton::Left, false, {0, 0}));
    // A whole second is long enough for the present values to reach the target in one frame.
    cam.frame_update(1.0);
    EXPECT_NEAR(cam.cur_cam_rot.y, 1.45f - turns, 1e-3);
    // From 1.45 − 6π, about −17.4, a direct glide to −0.65 would spin the view more than twice.
    // With the whole turns removed the way is only 2.1 radians.
    cam.apply_preset(8, false);  // Crevice Slope, yaw −0.65
    EXPECT_LE(std::abs(cam.cur_cam_rot.y - cam.target_cam_rot.y), std::numbers::pi_v<float>);
    EXPECT_NEAR(cam.cur_cam_rot.y, 1.45f, 1e-3);  // the same direction, without the turns
}

TEST(BenchCamera, OrbitingKeepsTheDefaultScreenshotName) {
    BenchCamera cam;
    cam.apply_preset(4, false);
    cam.handle_input(InputEvent::mouse_button(MouseButton::Left, true, {0, 0}));
    // Dragging changes the angles but not the preset index, and the file name is built from that
    // preset's key.
    cam.handle_input(InputEvent::mouse_motion({50, 30}, {50, 30}));
    EXPECT_EQ(default_screenshot_name(cam.current_preset()), "screenshot_testbench_shade_macro.png");
}

TEST(BenchCamera, PresetsByKeyOrIndex) {
    const char* keys[] = {"overview",   "flat_slab",      "boulder",     "crevice",      "shade_macro",
                          "sun_macro", "sphagnum_macro", "rim_profile", "crevice_slope"};
    for (int i = 0; i < PRESET_COUNT; ++i) {
        EXPECT_EQ(preset_key(i), keys[i]);
        EXPECT_EQ(find_preset(keys[i]), i);
        EXPECT_EQ(find_preset(std::to_string(i)), i);
    }
    // Lookup takes a full key or a full index: no display names, no beginnings of keys, no
    // characters after the number. With nine presets, 9 is the first index out of range.
    for (const char* bad : {"9", "-1", "Rim Profile", "rim", "", "7x"}) EXPECT_FALSE(find_preset(bad)) << bad;
}

TEST(BenchStand, PresetsBringTheirRockBeforeThePlayer) {
    EXPECT_NEAR(stand_position_for_preset(1).x, 0.304f, 1e-6);
    EXPECT_EQ(stand_position_for_preset(1).z, -0.85f);
    EXPECT_NEAR(stand_position_for_preset(4).x, 0.304f, 1e-6);
    // Both presets share the same x, but this one puts the stand 0.17 closer in z than preset 1.
    EXPECT_EQ(stand_position_for_preset(4).z, -0.68f);
    EXPECT_EQ(stand_position_for_preset(4).y, 0.9f);
}

TEST(BenchStrip, CornersMapToTheViewsCornersAndPointsOffItToNothing) {
    const float hx = STRIP_SIZE.x / 2, hy = STRIP_SIZE.y / 2;
    struct Case {
        glm::vec2 local;
        glm::vec2 pixel;
    };
    // Local points are measured from the strip's centre with y up, pixels from the top left corner
    // with y down, so y is flipped. The centre gives (525, 65) on the 1050 × 130 view, and points
    // exactly on the edge still count as inside.
    const Case corners[] = {{{-hx, hy}, {0, 0}}, {{hx, hy}, {1050, 0}}, {{-hx, -hy}, {0, 130}}, {{hx, -hy}, {1050, 130}},
                            {{0, 0}, {525, 65}}};
    for (const Case& c : corners) {
        const auto p = strip_pixel(c.local);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->x, c.pixel.x, 1e-3);
        EXPECT_NEAR(p->y, c.pixel.y, 1e-3);
    }
    // The last point is outside in x only, with y exactly on the edge, so each axis has to be
    // checked on its own.
    for (glm::vec2 off : {glm::vec2(hx + 0.01f, 0), glm::vec2(0, -hy - 0.01f), glm::vec2(-hx - 0.01f, hy)})
        EXPECT_FALSE(strip_pixel(off));
}

}  // namespace
}  // namespace verdantia::game::bench
