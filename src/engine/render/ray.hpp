#pragma once
// A half-line in some space (world, or a placement's local space).

#include <glm/vec3.hpp>

namespace verdantia::engine {

/// Plain data. `direction` is of unit length wherever this engine makes a ray, so a distance along
/// it is in the units of the ray's space.
struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};

    [[nodiscard]] glm::vec3 at(float distance) const { return origin + direction * distance; }
};

}  // namespace verdantia::engine
