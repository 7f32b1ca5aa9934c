#pragma once
// Where the sun's shadow maps lie: orthographic boxes along the light, each holding a slice of the
// camera's view (a cascade), with room toward the light for casters outside the view. Each box is a
// sphere's bounding square, so it keeps its size while the camera turns, and it moves in whole
// texels, so shadow edges do not crawl as the camera moves.
//
// The shadowed part of the view is measured from the point the camera is framed on: the view depths
// within the shadow distance of `Camera::focus_distance` (from the eye when that is 0). An orbit
// camera then keeps the whole diorama in shadow at every zoom, instead of losing the rock at the
// shadow's fade edge once it zooms out as far as the shadow distance.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/render/camera.hpp"

namespace verdantia::engine {

inline constexpr int MAX_SHADOW_CASCADES = 4;

struct ShadowFrustum {
    bool valid = false;
    glm::mat4 view_projection{1.0f};  // world to the light's clip space (x, y, z in -1..1)
    float texel_world_size = 0.0f;    // world size of one shadow-map texel
    float depth_range = 0.0f;         // world length of the box along the light
    float distance = 0.0f;            // view depth that the map covers (shadow fades out toward it)
};

/// The cascades of one frame. Cascade i covers view depths [split[i], split[i + 1]].
struct ShadowCascades {
    int count = 0;  // 0: no shadow
    ShadowFrustum cascade[MAX_SHADOW_CASCADES];
    float split[MAX_SHADOW_CASCADES + 1] = {};
    bool from_near_plane = false;  // the range starts at the camera's near plane (nothing to fade in)
    [[nodiscard]] bool valid() const { return count > 0; }
};

/// Fits one shadow box over the view between view depths `near_depth` and `far_depth` (clamped to
/// the camera's near and far planes). `light_direction` is the way the light travels;
/// `caster_margin` (world units) extends the box toward the light. Invalid when the camera's
/// projection is degenerate, the direction is zero, `map_size` < 1 or the range is empty.
[[nodiscard]] ShadowFrustum fit_shadow_range(const Camera& camera, glm::vec3 light_direction, float near_depth,
                                             float far_depth, int map_size, float caster_margin);

/// One box over the view from its near plane out to `max_distance` from the eye.
[[nodiscard]] ShadowFrustum fit_shadow_frustum(const Camera& camera, glm::vec3 light_direction, float max_distance,
                                               int map_size, float caster_margin);

/// The shadowed depths [focus − max_distance, focus + max_distance] (focus = the camera's
/// `focus_distance`, the near start clamped to the near plane) split into `count` cascades (clamped
/// to 1..MAX_SHADOW_CASCADES), near ones thinner, each fitted and snapped on a `map_size` map.
/// `count` 0 when any cascade cannot be fitted.
[[nodiscard]] ShadowCascades fit_shadow_cascades(const Camera& camera, glm::vec3 light_direction, float max_distance,
                                                 int count, int map_size, float caster_margin);

}  // namespace verdantia::engine
