#pragma once
// The camera of the flat modes: it always looks at `target` from a point on a sphere round it. Drags
// with the mouse or one finger turn it; the wheel, trackpad gestures and a two-finger pinch zoom it.
// It sees every input event before the interface and the tools, and never consumes one.

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <map>
#include <optional>

#include "engine/input/input_event.hpp"
#include "engine/render/ray.hpp"

namespace verdantia::game {

class OrbitCamera {
public:
    OrbitCamera();

    // Settings; a scene may override them.
    float rotation_speed = 0.005f;  // radians per pixel of pointer motion
    float zoom_speed = 0.5f;        // distance per wheel step and per unit of trackpad pan
    float min_zoom = 5.0f;
    float max_zoom = 50.0f;
    glm::vec3 target{0.0f, 4.8f, 0.0f};  // world coordinates

    // Orbit state; may be written directly to frame a chosen view, then `_update_transform()`.
    float _zoom_level = 15.0f;
    float _rot_x = 0.4f;   // elevation, radians, within [-1.3, 1.3]
    float _rot_y = 0.65f;  // azimuth, radians, never wrapped
    bool _is_dragging = false;
    std::map<int, glm::vec2> _touch_points;  // fingers down, by touch index
    float _initial_pinch_dist = 0.0f;
    float _initial_zoom = 0.0f;

    // Written by the tools (a tool mode is active), the interface (home menu shown) and the interface
    // again (auto rotation, which nothing in the game turns on).
    bool is_painting = false;
    bool is_locked = false;
    bool auto_rotate = false;

    /// A solid upright cylinder the eye never enters (the diorama's base slab), world coordinates.
    struct KeepOut {
        glm::vec2 center{0.0f};  // x, z of the axis
        float radius = 0.0f;
        float bottom = 0.0f;  // y of the lower face
        float top = 0.0f;     // y of the upper face
    };
    /// Set by the scene. Where the orbit would put the eye inside it (or within `KEEP_OUT_CLEARANCE`
    /// of it), the eye slides out along its line of sight to the far side, still looking at `target`:
    /// from below, the player sees the base's underside. The orbit state and its limits are untouched.
    std::optional<KeepOut> keep_out;
    static constexpr float KEEP_OUT_CLEARANCE = 0.35f;

    // Projection, set by the scene. The field of view spans the shorter side of the frame.
    float fov_y_degrees = 70.0f;
    float near_plane = 0.1f;
    float far_plane = 400.0f;

    /// Places the camera from the orbit state and looks at `target` with world up (0, 1, 0).
    void _update_transform();
    /// Turns the orbit by a pointer motion in pixels.
    void _rotate_camera(glm::vec2 relative);
    /// First-stage input: updates the orbit state. Never consumes the event.
    void handle_input(const engine::InputEvent& event);
    /// Auto rotation, then `_update_transform()`.
    void frame_update(double delta);

    /// World position of the camera, as of the last `_update_transform()`.
    [[nodiscard]] glm::vec3 position() const { return position_; }
    /// Distance from the eye to `target`: `_zoom_level`, longer while the keep-out volume moves the eye.
    [[nodiscard]] float focus_distance() const { return focus_distance_; }
    /// World-to-camera transform, as of the last `_update_transform()`.
    [[nodiscard]] glm::mat4 view_matrix() const { return view_; }
    [[nodiscard]] glm::mat4 projection_matrix(float aspect) const;
    /// The world ray under `pixel` of a `viewport` (width, height in pixels) that this camera fills,
    /// as of the last `_update_transform()`: measured from the top-left corner, y down, pixel (x, y)
    /// centred at (x + 0.5, y + 0.5). Starts on the near plane, unit direction. The tools cast it
    /// into the diorama; see `engine::screen_point_to_ray`.
    [[nodiscard]] engine::Ray screen_point_to_ray(glm::vec2 pixel, glm::ivec2 viewport) const;

private:
    [[nodiscard]] float clamp_zoom(float z) const;

    glm::vec3 position_{0.0f};
    float focus_distance_ = 0.0f;
    glm::mat4 view_{1.0f};
};

}  // namespace verdantia::game
