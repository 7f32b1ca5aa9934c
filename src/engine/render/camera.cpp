#include "engine/render/camera.hpp"

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace verdantia::engine {

void Camera::set_perspective(float fov_y_degrees, float aspect, float near_plane, float far_plane) {
    projection = glm::perspective(glm::radians(fov_y_degrees), aspect > 0.0f ? aspect : 1.0f, near_plane, far_plane);
}

void Camera::look_at(glm::vec3 eye, glm::vec3 target, glm::vec3 up) {
    const glm::vec3 forward = target - eye;
    if (glm::length(forward) < 1e-6f) return;  // no direction to look in: keep the last view
    if (glm::length(glm::cross(glm::normalize(forward), glm::normalize(up))) < 1e-4f) up = glm::vec3(0, 0, 1);
    view = glm::lookAt(eye, target, up);
    position = eye;
}

}  // namespace verdantia::engine
