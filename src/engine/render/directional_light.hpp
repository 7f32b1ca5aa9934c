#pragma once
// A directional light (the sun). It shines along its own -z axis; its orientation is a rotation,
// settable from pitch (about x), yaw (about the vertical axis, applied after the pitch) and roll.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <string>

namespace verdantia::engine {

/// Plain main-thread data; share it by shared_ptr.
struct DirectionalLight {
    std::string name;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // identity shines straight along -z
    glm::vec3 color{1.0f};                       // as picked (sRGB-encoded), 0 to 1
    float energy = 1.0f;                         // multiplies the colour; 0 is off
    bool visible = true;

    // Shadows. `shadow_cascades` maps (1 to 4) follow the camera, splitting the view depths within
    // `shadow_max_distance` of the camera's focus point (see shadow_frustum.hpp).
    bool shadow_enabled = false;
    int shadow_cascades = 4;
    float shadow_max_distance = 100.0f;  // world units from the camera's focus; no shadow beyond, faded near it
    float shadow_blur = 1.0f;            // soft filter radius, in shadow-map texels (1 is a crisp edge)
    float angular_size_degrees = 0.5f;   // apparent sun diameter: the sky's sun disc, and softer shadows
    float shadow_bias = 0.003f;          // depth offset toward the light, world units
    float shadow_normal_bias = 0.8f;     // offset of the receiving point along its normal, in texels

    /// Orientation from Euler angles in radians: rotation = Ry(yaw) Rx(pitch) Rz(roll). A negative
    /// pitch turns the light to point downward.
    void set_rotation_euler(float pitch, float yaw, float roll = 0.0f);
    /// Orients the light to shine along `dir` (need not be unit length; zero leaves it unchanged).
    void set_direction(glm::vec3 dir);
    /// Unit vector along which the light travels (its -z axis).
    [[nodiscard]] glm::vec3 direction() const;
};

}  // namespace verdantia::engine
