/*
 * Converts rays and points between world and placement space, inverting the matrix on each
 * to_local call.
 */
#include "engine/render/placement.hpp"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace verdantia::engine {

Ray Placement::to_local(const Ray& world) const {
    const glm::mat4 inverse = glm::inverse(transform);
    // The w of 0 leaves translation out; under a scale of 2 a unit direction comes back 0.5 long.
    const glm::vec3 direction = glm::vec3(inverse * glm::vec4(world.direction, 0.0f));
    return {glm::vec3(inverse * glm::vec4(world.origin, 1.0f)), glm::normalize(direction)};
}

glm::vec3 Placement::to_local(glm::vec3 world_point) const {
    return glm::vec3(glm::inverse(transform) * glm::vec4(world_point, 1.0f));
}

glm::vec3 Placement::to_world(glm::vec3 local_point) const {
    return glm::vec3(transform * glm::vec4(local_point, 1.0f));
}

}  // namespace verdantia::engine
