#pragma once
// The view the renderer draws: matrices set by the game each frame.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace verdantia::engine {

/// Plain data. `view` maps world to camera space (looking along -z), `projection` camera space to
/// clip space (OpenGL conventions, depth -1 to 1); `position` is the eye in world space.
struct Camera {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 position{0.0f};

    /// Perspective projection; `fov_y_degrees` vertical, `aspect` width / height.
    void set_perspective(float fov_y_degrees, float aspect, float near_plane, float far_plane);
    /// View from `eye` toward `target` with `up` (falls back to +z when up is parallel to the view).
    void look_at(glm::vec3 eye, glm::vec3 target, glm::vec3 up = glm::vec3(0.0f, 1.0f, 0.0f));
};

}  // namespace verdantia::engine
