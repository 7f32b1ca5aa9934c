/*
 * Turns input events into orbit angles and a zoom distance, then derives the eye position, view
 * matrix, projection and picking rays from them. Input handling changes only the orbit state, so
 * position, focus distance and view stay as they were until `_update_transform()` runs, which
 * `frame_update` does on every call. Picking uses that stored view, so a ray cast between an input
 * event and the next update still matches the previous placement.
 */
#include "game/camera/orbit_camera.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>

#include "engine/render/camera.hpp"

namespace verdantia::game {
namespace {
// Keeps the camera off the poles, about 74.5 degrees.
constexpr float ELEVATION_LIMIT = 1.3f;
// A full turn takes about 79 seconds (2π / 0.08).
constexpr float AUTO_ROTATE_SPEED = 0.08f;  // radians per second
}  // namespace

using engine::InputEvent;
using engine::InputType;
using engine::MouseButton;

OrbitCamera::OrbitCamera() {
    _update_transform();
}

float OrbitCamera::clamp_zoom(float z) const {
    // `min_zoom` must not exceed `max_zoom`: `std::clamp` is undefined for reversed bounds.
    return std::clamp(z, min_zoom, max_zoom);
}

namespace {

// Where the ray from `origin` along unit `dir` leaves the keep-out cylinder grown by `clearance`, when
// the point at `distance` lies inside it; otherwise `distance` itself.
float distance_outside(const OrbitCamera::KeepOut& k, float clearance, glm::vec3 origin, glm::vec3 dir,
                       float distance) {
    const float bottom = k.bottom - clearance;
    const float top = k.top + clearance;
    const float radius = k.radius + clearance;
    // Written as negated comparisons so that NaN sizes also count as no cylinder.
    if (!(radius > 0.0f) || !(top > bottom)) return distance;
    constexpr float EPS = 1e-6f;
    // [lo, hi] is the stretch of the ray inside the volume: first the whole line, then cut by the
    // two faces, then by the side wall.
    float lo = -std::numeric_limits<float>::infinity();
    float hi = std::numeric_limits<float>::infinity();
    if (std::abs(dir.y) < EPS) {
        if (origin.y <= bottom || origin.y >= top) return distance;
    } else {
        const float ta = (bottom - origin.y) / dir.y;
        const float tb = (top - origin.y) / dir.y;
        // The sign of dir.y decides which face is met first, hence min and max. Looking down from
        // y = 4.8 with dir.y = -0.5, grown faces at 0.35 and -2.35 give lo = 8.9 and hi = 14.3.
        lo = std::max(lo, std::min(ta, tb));
        hi = std::min(hi, std::max(ta, tb));
    }
    const glm::vec2 d(dir.x, dir.z);
    const glm::vec2 o = glm::vec2(origin.x, origin.z) - k.center;
    const float a = glm::dot(d, d);
    // Negative when the origin lies within the circle, seen from above.
    const float c = glm::dot(o, o) - radius * radius;
    // A vertical ray never crosses the side wall, so it is either within the circle all along or
    // misses the cylinder.
    if (a < EPS) {
        if (c >= 0.0f) return distance;
    } else {
        const float b = 2.0f * glm::dot(o, d);
        const float disc = b * b - 4.0f * a * c;
        // The ray's line misses the circle or only touches it.
        if (disc <= 0.0f) return distance;
        const float root = std::sqrt(disc);
        lo = std::max(lo, (-b - root) / (2.0f * a));
        hi = std::min(hi, (-b + root) / (2.0f * a));
    }
    // Only a distance within [lo, hi) is moved. With 8.9 and 14.3 from a wide cylinder, 10 becomes
    // 14.3, while 8 and 15 stay.
    if (!(hi > lo) || distance < lo || distance >= hi || !std::isfinite(hi)) return distance;
    return hi;
}

}  // namespace

void OrbitCamera::_update_transform() {
    // Unit length, so the zoom level is a true distance; with both angles at zero the eye sits on
    // the +z side of the target.
    const glm::vec3 dir(std::cos(_rot_x) * std::sin(_rot_y), std::sin(_rot_x), std::cos(_rot_x) * std::cos(_rot_y));
    focus_distance_ =
        keep_out ? distance_outside(*keep_out, KEEP_OUT_CLEARANCE, target, dir, _zoom_level) : _zoom_level;
    position_ = target + focus_distance_ * dir;
    // `lookAt` breaks down when the view direction is parallel to up, which is why the elevation
    // has to stay off the poles.
    view_ = glm::lookAt(position_, target, glm::vec3(0.0f, 1.0f, 0.0f));
}

void OrbitCamera::_rotate_camera(glm::vec2 relative) {
    // At the default speed a drag of 100 pixels to the right lowers the azimuth by 0.5 radians.
    _rot_y -= relative.x * rotation_speed;
    _rot_x = std::clamp(_rot_x - relative.y * rotation_speed, -ELEVATION_LIMIT, ELEVATION_LIMIT);
}

void OrbitCamera::handle_input(const InputEvent& event) {
    if (is_locked) {
        // Ends the drag, so motion after unlocking does not turn the camera until a button is
        // pressed again.
        _is_dragging = false;
        return;
    }
    if (is_painting) {
        _is_dragging = false;
        _touch_points.clear();
        return;
    }
    switch (event.type) {
        case InputType::PanGesture:
            _zoom_level = clamp_zoom(_zoom_level + event.delta.y * zoom_speed);
            break;
        case InputType::MagnifyGesture:
            // Spreading by a factor of 2 halves the distance; zero or negative factors are
            // ignored, as they would divide by zero or flip the sign.
            if (event.factor > 0.0f) _zoom_level = clamp_zoom(_zoom_level * (1.0f / event.factor));
            break;
        case InputType::MouseButton:
            switch (event.button) {
                case MouseButton::Left:
                case MouseButton::Right:
                    // Both buttons share one flag, so releasing either ends the drag.
                    _is_dragging = event.pressed;
                    break;
                case MouseButton::WheelUp:
                    if (event.pressed) _zoom_level = clamp_zoom(_zoom_level - zoom_speed);
                    break;
                case MouseButton::WheelDown:
                    if (event.pressed) _zoom_level = clamp_zoom(_zoom_level + zoom_speed);
                    break;
                default:
                    break;
            }
            break;
        case InputType::MouseMotion:
            if (_is_dragging) _rotate_camera(event.relative);
            break;
        case InputType::Touch:
            if (event.pressed) {
                _touch_points[event.index] = event.position;
                if (_touch_points.size() == 2) {
                    // The second finger sets the baseline that later drags are measured against:
                    // from zoom 20 at 100 pixels apart, spreading to 200 gives zoom 10. With
                    // exactly two entries, the map's first and last are the two fingers.
                    _initial_pinch_dist = glm::distance(_touch_points.begin()->second, _touch_points.rbegin()->second);
                    _initial_zoom = _zoom_level;
                }
            } else {
                _touch_points.erase(event.index);
            }
            break;
        case InputType::TouchDrag:
            _touch_points[event.index] = event.position;
            // Three or more fingers match neither branch and leave the orbit alone.
            if (_touch_points.size() == 2 && _initial_pinch_dist > 0.0f) {
                const float current = glm::distance(_touch_points.begin()->second, _touch_points.rbegin()->second);
                // Fingers at one point: as far as the camera goes.
                _zoom_level = current > 0.0f ? clamp_zoom(_initial_zoom * _initial_pinch_dist / current) : max_zoom;
            } else if (_touch_points.size() == 1 && !_is_dragging) {
                // A platform that also reports the finger as an emulated left button already turns the
                // camera through the mouse motion.
                _rotate_camera(event.relative);
            }
            break;
        case InputType::Key:
            break;
    }
}

void OrbitCamera::frame_update(double delta) {
    if (auto_rotate) _rot_y += static_cast<float>(delta) * AUTO_ROTATE_SPEED;
    _update_transform();
}

glm::mat4 OrbitCamera::projection_matrix(float aspect) const {
    // A zero, negative or NaN aspect falls back to a square frame.
    aspect = aspect > 0.0f ? aspect : 1.0f;
    // The field of view spans the shorter side, so an upright phone screen sees the rock as wide as a
    // square window does.
    float fov = glm::radians(fov_y_degrees);
    // Widens the vertical angle until the horizontal one equals the setting: 70 degrees at aspect
    // 0.5 becomes about 109.
    if (aspect < 1.0f) fov = 2.0f * std::atan(std::tan(fov * 0.5f) / aspect);
    return glm::perspective(fov, aspect, near_plane, far_plane);
}

engine::Ray OrbitCamera::screen_point_to_ray(glm::vec2 pixel, glm::ivec2 viewport) const {
    const float aspect = viewport.y > 0 ? static_cast<float>(viewport.x) / static_cast<float>(viewport.y) : 1.0f;
    return engine::screen_point_to_ray(view_, projection_matrix(aspect), pixel, viewport);
}

}  // namespace verdantia::game
