#pragma once
// The view the renderer draws: matrices set by the game each frame.

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/render/ray.hpp"

namespace verdantia::engine {

/// The world ray under a point of a viewport, for any `view` and `projection` (perspective or
/// orthographic, OpenGL conventions). `pixel` is measured from the viewport's top-left corner, x to
/// the right and y down, in pixels, as pointer events give it: (0, 0) is the top-left corner of the
/// first pixel and (x + 0.5, y + 0.5) the centre of pixel (x, y), so (w / 2, h / 2) is the view's
/// centre. The ray starts on the near plane and its direction is of unit length. A viewport with a
/// side below 1 gives the ray through the view's centre.
[[nodiscard]] Ray screen_point_to_ray(const glm::mat4& view, const glm::mat4& projection, glm::vec2 pixel,
                                      glm::ivec2 viewport);

/// Plain data. `view` maps world to camera space (looking along -z), `projection` camera space to
/// clip space (OpenGL conventions, depth -1 to 1); `position` is the eye in world space.
struct Camera {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 position{0.0f};
    /// View depth of the point the camera is framed on (an orbit camera's distance to its target);
    /// the sun's shadow reaches its shadow distance from there. 0: measured from the eye.
    float focus_distance = 0.0f;

    /// Perspective projection; `fov_y_degrees` vertical, `aspect` width / height.
    void set_perspective(float fov_y_degrees, float aspect, float near_plane, float far_plane);
    /// View from `eye` toward `target` with `up` (falls back to +z when up is parallel to the view).
    void look_at(glm::vec3 eye, glm::vec3 target, glm::vec3 up = glm::vec3(0.0f, 1.0f, 0.0f));
    /// The free function above with this camera's matrices; `projection` must have been made for
    /// the viewport's aspect.
    [[nodiscard]] Ray screen_point_to_ray(glm::vec2 pixel, glm::ivec2 viewport) const {
        return engine::screen_point_to_ray(view, projection, pixel, viewport);
    }
};

}  // namespace verdantia::engine
