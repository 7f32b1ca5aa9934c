#pragma once
// One transform shared by a group of scene nodes (the diorama's rock, moss, water and debug lines
// hang under one). A node with a placement is drawn at `placement->transform * node.transform`, so
// moving, turning or scaling the group is one write. Ray casts against the group work in its local
// space: a world ray goes in through `to_local`, a local hit comes out through `to_world`.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>

#include "engine/render/ray.hpp"

namespace verdantia::engine {

/// Plain main-thread data; nodes share it by shared_ptr. `transform` (local to world) must be
/// invertible for the `to_local` conversions.
struct Placement {
    glm::mat4 transform{1.0f};

    /// The world ray in local space; the direction is made unit again, so under a scaled
    /// placement distances along the result are local units.
    [[nodiscard]] Ray to_local(const Ray& world) const;
    [[nodiscard]] glm::vec3 to_local(glm::vec3 world_point) const;
    [[nodiscard]] glm::vec3 to_world(glm::vec3 local_point) const;
};

/// Where a node with its own `transform` under `placement` (null: none) is drawn.
[[nodiscard]] inline glm::mat4 world_transform(const std::shared_ptr<Placement>& placement,
                                               const glm::mat4& transform) {
    return placement ? placement->transform * transform : transform;
}

}  // namespace verdantia::engine
