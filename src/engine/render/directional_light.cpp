#include "engine/render/directional_light.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

namespace verdantia::engine {

void DirectionalLight::set_rotation_euler(float pitch, float yaw, float roll) {
    const glm::quat qy = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::quat qx = glm::angleAxis(pitch, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::quat qz = glm::angleAxis(roll, glm::vec3(0.0f, 0.0f, 1.0f));
    rotation = glm::normalize(qy * qx * qz);
}

void DirectionalLight::set_direction(glm::vec3 dir) {
    const float len = glm::length(dir);
    if (!(len > 1e-6f)) return;
    dir /= len;
    // Pitch and yaw that take -z onto dir: -z rotated by Rx(p) is (0, sin p, -cos p), then by Ry(y).
    const float pitch = std::asin(glm::clamp(dir.y, -1.0f, 1.0f));
    const float yaw = std::atan2(-dir.x, -dir.z);
    set_rotation_euler(pitch, yaw, 0.0f);
}

glm::vec3 DirectionalLight::direction() const {
    return glm::normalize(rotation * glm::vec3(0.0f, 0.0f, -1.0f));
}

}  // namespace verdantia::engine
