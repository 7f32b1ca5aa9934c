#pragma once
// Where the sun's shadow map lies: an orthographic box along the light that holds the part of the
// camera's view from its near plane out to the light's shadow distance, with room toward the light
// for casters outside the view. The box is a sphere's bounding square, so it keeps its size while
// the camera turns, and it moves in whole texels, so shadow edges do not crawl as the camera moves.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/render/camera.hpp"

namespace verdantia::engine {

struct ShadowFrustum {
    bool valid = false;
    glm::mat4 view_projection{1.0f};  // world to the light's clip space (x, y, z in -1..1)
    float texel_world_size = 0.0f;    // world size of one shadow-map texel
    float depth_range = 0.0f;         // world length of the box along the light
    float distance = 0.0f;            // view depth that the map covers (shadow fades out toward it)
};

/// Fits the shadow box. `light_direction` is the way the light travels; `caster_margin` (world
/// units) extends the box toward the light. Invalid when the camera's projection is degenerate, the
/// direction is zero, `map_size` < 1 or `max_distance` does not reach past the near plane.
[[nodiscard]] ShadowFrustum fit_shadow_frustum(const Camera& camera, glm::vec3 light_direction, float max_distance,
                                               int map_size, float caster_margin);

}  // namespace verdantia::engine
