#pragma once
// The values every shader of a frame may read ("u_..." uniforms): camera, lights, shadow cascades,
// ambient light, sky, moonlight, viewport and tone mapping. They are worked out once a frame from the
// scene and sent to each program at most once a frame.

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/render/scene.hpp"
#include "engine/render/shadow_frustum.hpp"

namespace verdantia::engine {

class ShaderProgram;

// Texture units: the shadow map sits on 0 for the whole colour pass, material textures from 1 on.
inline constexpr int SHADOW_UNIT = 0;
inline constexpr int FIRST_MATERIAL_UNIT = 1;
inline constexpr int LAST_MATERIAL_UNIT = 15;  // GL 3.3 guarantees 16 fragment units

struct FrameUniforms {
    glm::mat4 view{1.0f}, projection{1.0f}, view_projection{1.0f}, inv_view_projection{1.0f};
    glm::vec3 camera_position{0.0f};
    int light_count = 0;
    glm::vec3 light_to[Scene::MAX_DIRECTIONAL_LIGHTS]{};     // unit vectors toward each light
    glm::vec3 light_color[Scene::MAX_DIRECTIONAL_LIGHTS]{};  // linear, energy applied
    // Filled by the shadow pass; light -1 and no cascades: nothing is shadowed.
    int shadow_light = -1;
    int shadow_cascades = 0;
    glm::mat4 shadow_matrix[MAX_SHADOW_CASCADES]{};  // world to each cascade's texture space (0..1)
    float shadow_bias[MAX_SHADOW_CASCADES]{};        // in each cascade's depth units
    float shadow_normal_offset[MAX_SHADOW_CASCADES]{};
    float shadow_split[MAX_SHADOW_CASCADES]{};  // far view depth of each cascade
    float shadow_start = 0.0f;                  // near view depth of the first
    float shadow_radius = 1.0f;                 // texels
    float shadow_texel = 0.0f;                  // 1 / map size
    glm::vec3 ambient{0.0f};
    glm::vec3 sky_top{0.0f}, sky_horizon{0.0f}, ground_bottom{0.0f}, ground_horizon{0.0f};
    float sky_curve = 0.15f, ground_curve = 0.02f;
    glm::vec3 sun_to{0.0f, 1.0f, 0.0f};
    glm::vec3 sun_color{0.0f};
    float sun_angular_radius = 0.0f;
    int sun_disc = 0;
    glm::vec3 night_light{0.0f};  // linear, energy and the fall of the day's light applied
    glm::vec3 night_to{0.0f, 1.0f, 0.0f};
    glm::vec2 viewport{1.0f};  // pixels of the colour pass
    int tone_mapping = 1;
    float exposure = 1.0f;
};

/// The scene's environment, or the default one (grey background, no ambient light) when it has none.
[[nodiscard]] const Environment& environment_of(const Scene& scene);

/// The frame's values for `scene` seen by `camera` on a colour pass of `viewport` pixels: the first
/// MAX_DIRECTIONAL_LIGHTS visible lights (the first of them is the sun), colours made linear. The
/// shadow fields say "no shadow" until the shadow pass fills them.
[[nodiscard]] FrameUniforms compute_frame_uniforms(const Scene& scene, const Camera& camera, glm::vec2 viewport);

/// Copies the shadow fields (light, cascades, their matrices and splits) of `from` into `to`: the other
/// eye of a frame reads the maps the shadow pass drew once for both.
void copy_shadow_fields(const FrameUniforms& from, FrameUniforms& to);

/// Sends `f` to `program`, which must be in use, unless it already holds the values of frame
/// `frame_stamp`.
void apply_frame_uniforms(ShaderProgram& program, const FrameUniforms& f, uint64_t frame_stamp);

}  // namespace verdantia::engine
