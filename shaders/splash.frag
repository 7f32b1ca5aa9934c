#version 330 core
// Spray: a soft round puff of white mist whose billows churn with "water_time"; no hard edge
// anywhere. Dense enough in its middle to read from the default distance as the white plume at a
// fall's foot. Lit by the sky and a little by the sun; at night by the moon, as the stone is.
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"
#include "noise.glsl"

uniform float water_time = 0.0;  // simulated seconds
uniform float darkness = 0.0;    // night darkening, 0 by day

in vec3 v_world;
in vec2 v_quad;
in vec4 v_color;
in float v_seed;
out vec4 frag_color;

void main() {
    float r = length(v_quad);
    if (r >= 1.0) discard;
    float t = water_time * 0.9 + v_seed * 10.0;
    float billow = fbm(vec3(v_quad * 1.8 + vec2(0.0, -t * 0.35), t * 0.25 + v_seed * 5.0), 2);
    float body = 1.0 - smoothstep(0.15, 1.0, r + (billow - 0.5) * 0.45);
    body *= 0.8 + 0.6 * billow;

    vec3 view_dir = normalize(u_camera_position - v_world);
    vec3 n = view_dir;  // a puff is lit as if it faced the viewer
    Lighting l = light_surface_taps(v_world, n, n, view_dir, 4.0, 0.8, true);
    vec3 color = v_color.rgb * (l.diffuse * 0.6 + l.ambient * 1.4) * (0.85 + 0.3 * billow);
    vec3 moon = v_color.rgb * l.night * 1.4 * (0.85 + 0.3 * billow);
    color = (color - moon) * mix(1.0, 0.12, clamp(darkness, 0.0, 1.0)) + moon;
    frag_color = display(color, clamp(1.8 * v_color.a * body, 0.0, 1.0));
}
