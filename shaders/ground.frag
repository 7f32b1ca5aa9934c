#version 330 core
// A matte ground: a soft earthy tone with pebbly mottling, lit and shadowed like everything else,
// melting at its rim into whatever the sky shows behind it.
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"
#include "noise.glsl"

uniform vec4 albedo = vec4(0.66, 0.62, 0.55, 1.0);  // as picked
uniform float fade_start = 12.0;  // distance from the node's origin where the rim fade begins
uniform float fade_end = 28.0;    // and where only the sky is left
uniform float darkness = 0.0;
// Soft occlusion under what stands on the ground: an ellipse in the ground's plane (centre and half
// extents in x and z, world units) where the sky's light is shut out, strongest in its middle.
uniform vec2 occluder_center = vec2(0.0);
uniform vec2 occluder_half_extents = vec2(0.0);
uniform float occluder_strength = 0.0;

in vec3 v_world;
in vec3 v_local;
in vec3 v_normal;
out vec4 frag_color;

void main() {
    vec3 view_dir = normalize(u_camera_position - v_world);
    vec3 n = normalize(v_normal);
    if (dot(n, view_dir) < 0.0) n = -n;
    vec3 p = v_local;
    float patches = fbm(p * 0.35, 3);
    float pebbles = value_noise(p * 5.0);
    float grit = value_noise(p * 19.0);
    vec3 base = albedo.rgb * (0.9 + 0.14 * patches) * (0.95 + 0.07 * smoothstep(0.3, 0.9, pebbles)) *
                (0.96 + 0.08 * grit);
    vec3 lin = srgb_to_linear(base);
    Lighting l = light_surface(v_world, n, n, view_dir, 8.0, 0.0);
    float occlusion = 1.0;
    if (occluder_strength > 0.0 && min(occluder_half_extents.x, occluder_half_extents.y) > 0.0) {
        float d = length((v_world.xz - occluder_center) / occluder_half_extents);
        occlusion = 1.0 - occluder_strength * (1.0 - smoothstep(0.35, 1.45, d));
    }
    vec3 color = lin * (l.diffuse * mix(1.0, occlusion, 0.5) + l.ambient * occlusion);
    color *= 1.0 - 0.9 * clamp(darkness, 0.0, 1.0);
    float rim = smoothstep(fade_start, fade_end, length(p.xz));
    color = mix(color, sky_color(-view_dir), rim);
    frag_color = display(color, 1.0);
}
