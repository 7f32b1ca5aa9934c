/*
 * Turns a scene and a camera into one plain struct of shader values, then uploads that struct to
 * shader programs. Colours leave sRGB and become linear before energies scale them, and the day's
 * total light decides how much moonlight is mixed in. The shadow fields keep their defaults here
 * until they are filled elsewhere or copied from another struct, which has to happen before the
 * upload. A stamp kept on each program lets repeated uploads within one frame return at once.
 */
#include "engine/render/frame_uniforms.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>
#include <iterator>

#include "engine/render/shader_program.hpp"

namespace verdantia::engine {
namespace {

// The moonlight comes in as the day's light (the lights and the ambient, in linear luminance) falls
// below this.
constexpr float NIGHT_LIGHT_BELOW = 0.05f;

// Applies the piecewise sRGB curve: a straight line near black, a power above it, so 0.5 becomes
// about 0.214. Negative input counts as 0, while values above 1 are not cut and continue up the
// power curve.
float srgb_to_linear(float c) {
    c = std::max(c, 0.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
glm::vec3 srgb_to_linear(glm::vec3 c) {
    return {srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b)};
}

}  // namespace

// The fallback is a function-local static, so the returned reference stays valid after the call; a
// scene's own environment is returned by reference too and lasts only as long as that object does.
const Environment& environment_of(const Scene& scene) {
    static const Environment no_environment;
    return scene.environment ? *scene.environment : no_environment;
}

FrameUniforms compute_frame_uniforms(const Scene& scene, const Camera& cam, glm::vec2 viewport) {
    FrameUniforms f;
    f.view = cam.view;
    f.projection = cam.projection;
    f.view_projection = cam.projection * cam.view;
    f.inv_view_projection = glm::inverse(f.view_projection);
    f.camera_position = cam.position;
    f.viewport = viewport;

    bool first = true;
    for (const auto& light : scene.lights()) {
        // Hidden lights take no slot. Once the arrays are full, the remaining lights are passed
        // over, so scene order decides which ones count.
        if (!light->visible || f.light_count == static_cast<int>(Scene::MAX_DIRECTIONAL_LIGHTS)) continue;
        // The light's direction is the way it shines; shaders get the opposite vector, from the
        // surface toward the light.
        const glm::vec3 to_light = -light->direction();
        const glm::vec3 color = srgb_to_linear(light->color) * std::max(light->energy, 0.0f);
        // The first light accepted doubles as the sun, even when its energy is 0. Its angular size
        // is a diameter, hence the half: 0.5 degrees gives a radius of about 0.00436 radians.
        if (first) {
            f.sun_to = to_light;
            f.sun_color = color;
            f.sun_angular_radius = glm::radians(std::max(light->angular_size_degrees, 0.0f)) * 0.5f;
            first = false;
        }
        f.light_to[f.light_count] = to_light;
        f.light_color[f.light_count] = color;
        ++f.light_count;
    }

    const Environment& env = environment_of(scene);
    // Energy multiplies the colour after the conversion, so doubling it doubles the linear light;
    // scaling first would send the energy through the curve.
    f.ambient = srgb_to_linear(env.ambient_color) * std::max(env.ambient_energy, 0.0f);
    const float sky_energy = std::max(env.sky_energy, 0.0f);
    f.sky_top = srgb_to_linear(env.sky_top_color) * sky_energy;
    f.sky_horizon = srgb_to_linear(env.sky_horizon_color) * sky_energy;
    f.ground_bottom = srgb_to_linear(env.ground_bottom_color) * sky_energy;
    f.ground_horizon = srgb_to_linear(env.ground_horizon_color) * sky_energy;
    // This overwrites the four sky colours set above, and sky_energy plays no part in the
    // replacement.
    if (env.background == BackgroundMode::Color) {
        // The hemisphere term of the lit shaders reads the sky colours: a plain background lights
        // from its own colour.
        f.sky_top = f.sky_horizon = f.ground_bottom = f.ground_horizon = srgb_to_linear(env.background_color);
    }
    f.sky_curve = std::max(env.sky_curve, 0.001f);
    f.ground_curve = std::max(env.ground_curve, 0.001f);
    // The disc needs a light to stand for; with none, the sun fields hold only their defaults.
    f.sun_disc = env.sun_disc && f.light_count > 0 ? 1 : 0;
    // The enumerator's number goes to the shader unchanged, so the enum's values and the shader's
    // cases have to agree.
    f.tone_mapping = static_cast<int>(env.tone_mapping);
    f.exposure = std::max(env.exposure, 0.0f);
    const auto luminance = [](glm::vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; };
    // Ambient and the accepted lights count as daylight; the sky colours do not.
    float daylight = luminance(f.ambient);
    for (int i = 0; i < f.light_count; ++i) daylight += luminance(f.light_color[i]);
    // Smoothstep from no moonlight at a daylight of NIGHT_LIGHT_BELOW or more to full moonlight at
    // 0. A daylight of 0.01 gives u = 0.8 and night = 0.64 * 1.4 = 0.896.
    const float u = std::clamp(1.0f - daylight / NIGHT_LIGHT_BELOW, 0.0f, 1.0f);
    const float night = u * u * (3.0f - 2.0f * u);
    f.night_light = srgb_to_linear(env.night_light_color) * std::max(env.night_light_energy, 0.0f) * night;
    // A near-zero, infinite or NaN direction cannot be normalised; night_to then keeps its
    // default, straight up.
    const float reach = glm::length(env.night_light_direction);
    if (reach > 1e-6f && std::isfinite(reach)) f.night_to = env.night_light_direction / reach;
    return f;
}

void apply_frame_uniforms(ShaderProgram& p, const FrameUniforms& f, uint64_t frame_stamp) {
    // Only the stamp is compared, not the values: different values for the same program, such as a
    // second view, need a new stamp to be sent.
    if (p.frame_uniforms_stamp == frame_stamp) return;
    p.frame_uniforms_stamp = frame_stamp;
    glUniformMatrix4fv(p.location("u_view"), 1, GL_FALSE, glm::value_ptr(f.view));
    glUniformMatrix4fv(p.location("u_projection"), 1, GL_FALSE, glm::value_ptr(f.projection));
    glUniformMatrix4fv(p.location("u_view_projection"), 1, GL_FALSE, glm::value_ptr(f.view_projection));
    glUniformMatrix4fv(p.location("u_inv_view_projection"), 1, GL_FALSE, glm::value_ptr(f.inv_view_projection));
    glUniform3fv(p.location("u_camera_position"), 1, glm::value_ptr(f.camera_position));
    glUniform1i(p.location("u_light_count"), f.light_count);
    // The names are spelled out for four lights. Raising MAX_DIRECTIONAL_LIGHTS without adding
    // names would leave null pointers at the end of both arrays.
    static constexpr const char* LIGHT_TO[Scene::MAX_DIRECTIONAL_LIGHTS] = {"u_light_to[0]", "u_light_to[1]",
                                                                            "u_light_to[2]", "u_light_to[3]"};
    static constexpr const char* LIGHT_COLOR[Scene::MAX_DIRECTIONAL_LIGHTS] = {"u_light_color[0]", "u_light_color[1]",
                                                                               "u_light_color[2]", "u_light_color[3]"};
    // Slots past light_count keep whatever an earlier frame sent, so a shader must stop at
    // u_light_count.
    for (int i = 0; i < f.light_count; ++i) {
        glUniform3fv(p.location(LIGHT_TO[i]), 1, glm::value_ptr(f.light_to[i]));
        glUniform3fv(p.location(LIGHT_COLOR[i]), 1, glm::value_ptr(f.light_color[i]));
    }
    glUniform1i(p.location("u_shadow_light"), f.shadow_light);
    glUniform1i(p.location("u_shadow_map"), SHADOW_UNIT);
    glUniform1i(p.location("u_shadow_cascades"), f.shadow_cascades);
    // Each call starts at element 0 and fills as many elements as there are cascades. Without
    // cascades the old array values stay in the program, and u_shadow_cascades = 0 is what tells
    // the shader.
    if (f.shadow_cascades > 0) {
        glUniformMatrix4fv(p.location("u_shadow_matrix[0]"), f.shadow_cascades, GL_FALSE,
                           glm::value_ptr(f.shadow_matrix[0]));
        glUniform1fv(p.location("u_shadow_bias[0]"), f.shadow_cascades, f.shadow_bias);
        glUniform1fv(p.location("u_shadow_normal_offset[0]"), f.shadow_cascades, f.shadow_normal_offset);
        glUniform1fv(p.location("u_shadow_split[0]"), f.shadow_cascades, f.shadow_split);
    }
    glUniform1f(p.location("u_shadow_start"), f.shadow_start);
    glUniform1f(p.location("u_shadow_radius"), f.shadow_radius);
    glUniform1f(p.location("u_shadow_texel"), f.shadow_texel);
    glUniform3fv(p.location("u_ambient"), 1, glm::value_ptr(f.ambient));
    glUniform3fv(p.location("u_sky_top"), 1, glm::value_ptr(f.sky_top));
    glUniform3fv(p.location("u_sky_horizon"), 1, glm::value_ptr(f.sky_horizon));
    glUniform3fv(p.location("u_ground_bottom"), 1, glm::value_ptr(f.ground_bottom));
    glUniform3fv(p.location("u_ground_horizon"), 1, glm::value_ptr(f.ground_horizon));
    glUniform1f(p.location("u_sky_curve"), f.sky_curve);
    glUniform1f(p.location("u_ground_curve"), f.ground_curve);
    glUniform3fv(p.location("u_sun_to"), 1, glm::value_ptr(f.sun_to));
    glUniform3fv(p.location("u_sun_color"), 1, glm::value_ptr(f.sun_color));
    glUniform1f(p.location("u_sun_angular_radius"), f.sun_angular_radius);
    glUniform1i(p.location("u_sun_disc"), f.sun_disc);
    glUniform3fv(p.location("u_night_light"), 1, glm::value_ptr(f.night_light));
    glUniform3fv(p.location("u_night_to"), 1, glm::value_ptr(f.night_to));
    glUniform2fv(p.location("u_viewport"), 1, glm::value_ptr(f.viewport));
    glUniform1i(p.location("u_tone_mapping"), f.tone_mapping);
    glUniform1f(p.location("u_exposure"), f.exposure);
}

// The arrays are copied whole, not just the cascades in use, and the camera, light and sky values
// of the target stay its own. A shadow field added to the struct has to be added here as well.
void copy_shadow_fields(const FrameUniforms& from, FrameUniforms& to) {
    to.shadow_light = from.shadow_light;
    to.shadow_cascades = from.shadow_cascades;
    std::copy(std::begin(from.shadow_matrix), std::end(from.shadow_matrix), std::begin(to.shadow_matrix));
    std::copy(std::begin(from.shadow_bias), std::end(from.shadow_bias), std::begin(to.shadow_bias));
    std::copy(std::begin(from.shadow_normal_offset), std::end(from.shadow_normal_offset),
              std::begin(to.shadow_normal_offset));
    std::copy(std::begin(from.shadow_split), std::end(from.shadow_split), std::begin(to.shadow_split));
    to.shadow_start = from.shadow_start;
    to.shadow_radius = from.shadow_radius;
    to.shadow_texel = from.shadow_texel;
}

}  // namespace verdantia::engine
