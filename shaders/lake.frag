#version 330 core
// Still water: clear and pale at the shore, deepening to a dark green-blue towards the middle, with
// slow faint ripples moving with "water_time", the sky mirrored more at grazing angles and a glint
// of the sun. The shore fades out softly into the stone.
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"
#include "noise.glsl"

uniform float water_time = 0.0;  // simulated seconds

in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;

const vec3 SHALLOW = vec3(0.36, 0.47, 0.44);  // as picked (sRGB)
const vec3 DEEP = vec3(0.05, 0.16, 0.2);

float ripple_height(vec2 p) {
    float t = water_time * 0.35;
    return value_noise(vec3(p * 5.0 + vec2(t, -t * 0.6), t * 0.5)) * 0.6 +
           value_noise(vec3(p * 11.0 + vec2(-t * 1.3, t), t * 0.8 + 4.0)) * 0.4;
}

void main() {
    vec3 view_dir = normalize(u_camera_position - v_world);
    vec3 n0 = normalize(v_normal);
    if (dot(n0, view_dir) < 0.0) n0 = -n0;

    // Faint ripples: the normal tilts with the slope of a slowly drifting height field.
    const float e = 0.02;
    float h = ripple_height(v_uv);
    float hx = ripple_height(v_uv + vec2(e, 0.0)) - h;
    float hz = ripple_height(v_uv + vec2(0.0, e)) - h;
    vec3 n = normalize(n0 + vec3(-hx, 0.0, -hz) * (0.9 / e) * 0.02);

    // Depth: 1 at the centre, 0 at the shore (the vertex alpha runs from 1 down to the shore's).
    float depth = smoothstep(0.2, 1.0, v_color.a);
    vec3 body = mix(srgb_to_linear(SHALLOW), srgb_to_linear(DEEP), depth);

    Lighting l = light_surface(v_world, n, n0, view_dir, 220.0, 0.1);
    vec3 color = body * (l.diffuse * 0.35 + l.ambient * 0.8);
    float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(n, view_dir), 0.0), 5.0);
    vec3 sky = sky_color(reflect(-view_dir, n));
    color = mix(color, sky, clamp(fresnel, 0.0, 1.0) * 0.45 + 0.08);
    color += l.specular * 0.6;

    // Soft shore: the water thins out over the outer stretch of the fan.
    float shore = smoothstep(0.2, 0.42, v_color.a);
    float alpha = mix(0.0, 0.9, shore) * mix(0.75, 1.0, depth);
    frag_color = display(color, alpha);
}
