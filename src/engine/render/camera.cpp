#include "engine/render/camera.hpp"

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

namespace verdantia::engine {

Ray screen_point_to_ray(const glm::mat4& view, const glm::mat4& projection, glm::vec2 pixel, glm::ivec2 viewport) {
    glm::dvec2 ndc(0.0);
    if (viewport.x >= 1 && viewport.y >= 1) {
        ndc = {2.0 * pixel.x / viewport.x - 1.0, 1.0 - 2.0 * pixel.y / viewport.y};
    }
    // In double: with a far plane thousands of times the near one, single precision loses the far
    // point's position.
    const glm::dmat4 inverse = glm::inverse(glm::dmat4(projection) * glm::dmat4(view));
    const glm::dvec4 near_h = inverse * glm::dvec4(ndc, -1.0, 1.0);
    const glm::dvec4 far_h = inverse * glm::dvec4(ndc, 1.0, 1.0);
    const glm::dvec3 near_point = glm::dvec3(near_h) / near_h.w;
    const glm::dvec3 far_point = glm::dvec3(far_h) / far_h.w;
    return {glm::vec3(near_point), glm::vec3(glm::normalize(far_point - near_point))};
}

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
