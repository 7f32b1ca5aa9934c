#pragma once
// The world environment: what is behind everything (a procedural sky or a plain colour), the
// ambient light and the tone mapping of the frame. All colours are as picked (sRGB-encoded, 0 to 1);
// the shaders light in linear space and encode the result for the screen.

#include <glm/vec3.hpp>
#include <string>

namespace verdantia::engine {

enum class BackgroundMode { Sky, Color };
/// Linear clips at white; Soft keeps everything below 0.8 (linear) untouched and rolls brighter
/// light off smoothly toward white; Filmic is a filmic curve over the whole range.
enum class ToneMapping { Linear, Soft, Filmic };

/// Plain main-thread data; share it by shared_ptr.
struct Environment {
    BackgroundMode background = BackgroundMode::Sky;
    glm::vec3 background_color{0.3f, 0.3f, 0.3f};  // for BackgroundMode::Color

    // Procedural sky: above the horizon from `sky_horizon_color` up to `sky_top_color`, below it from
    // `ground_horizon_color` down to `ground_bottom_color`. The curves are how fast the colour
    // leaves the horizon (smaller is a thinner horizon band).
    glm::vec3 sky_top_color{0.385f, 0.454f, 0.55f};
    glm::vec3 sky_horizon_color{0.646f, 0.656f, 0.67f};
    glm::vec3 ground_bottom_color{0.2f, 0.169f, 0.133f};
    glm::vec3 ground_horizon_color{0.646f, 0.656f, 0.67f};
    float sky_curve = 0.15f;
    float ground_curve = 0.02f;
    float sky_energy = 1.0f;
    /// The first visible directional light shows as a disc of its angular size with a soft glow.
    bool sun_disc = true;

    // Ambient light reaching every surface, shaped by a sky/ground hemisphere from the colours above.
    glm::vec3 ambient_color{1.0f};
    float ambient_energy = 0.5f;

    // Moonlight: as the lights' and the ambient's energies fall toward nothing, a dim unshadowed light
    // of this colour comes in, from `night_light_direction` (toward the moon) and softly from the
    // whole sky, so that a night scene keeps its shapes. Energy 0 leaves the night black.
    glm::vec3 night_light_color{0.62f, 0.72f, 1.0f};
    float night_light_energy = 0.0f;
    glm::vec3 night_light_direction{-0.35f, 1.0f, 0.45f};

    // Screen-space ambient occlusion in the post stage: corners, creases and the ground beside a stone
    // darken where nearby surfaces hide the sky. `ssao_radius` in world units, the reach of the
    // search; `ssao_intensity` the exponent of the visibility found (1 as found, higher darker).
    bool ssao_enabled = false;
    float ssao_radius = 1.0f;
    float ssao_intensity = 2.5f;

    ToneMapping tone_mapping = ToneMapping::Soft;
    float exposure = 1.0f;
};

}  // namespace verdantia::engine
