#version 330 core
// Moss tufts far from the camera, a few pixels across: the tuft's colour under the sun, one shadow
// sample and the hemisphere ambient, darker toward the rim where the near shaders show old growth and
// occlusion, and a little lighter or darker per tuft, so a mossy patch reads as a soft, varied carpet.
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"

in vec3 v_world;
in vec3 v_normal;
in vec3 v_mesh;
in vec4 v_tint;
in float v_seed;
out vec4 frag_color;

// One sample of the sun's shadow map, where the near shaders take twelve: a far tuft is a few pixels.
// The cascade and the fades are those of shadow_factor.
float sun_shadow(vec3 world_pos, vec3 normal) {
    if (u_shadow_light < 0 || u_shadow_cascades < 1) return 1.0;
    float view_depth = -(u_view * vec4(world_pos, 1.0)).z;
    float far_depth = u_shadow_split[u_shadow_cascades - 1];
    if (view_depth >= far_depth || view_depth < u_shadow_start) return 1.0;
    int c = 0;
    while (c < u_shadow_cascades - 1 && view_depth >= u_shadow_split[c]) ++c;
    float slope = 1.0 + 1.5 * (1.0 - clamp(dot(normal, u_light_to[u_shadow_light]), 0.0, 1.0));
    vec4 s = u_shadow_matrix[c] * vec4(world_pos + normal * u_shadow_normal_offset[c] * slope, 1.0);
    vec3 p = s.xyz / s.w;
    if (p.z >= 1.0) return 1.0;
    float lit = texture(u_shadow_map, vec4(p.xy, float(c), p.z - u_shadow_bias[c]));
    float span = far_depth - u_shadow_start;
    float fade = smoothstep(far_depth - 0.15 * span, far_depth, view_depth);
    if (u_shadow_start > 0.0) fade = max(fade, 1.0 - smoothstep(u_shadow_start, u_shadow_start + 0.15 * span, view_depth));
    return mix(lit, 1.0, fade);
}

void main() {
    vec3 n = normalize(v_normal);
    vec3 view_dir = normalize(u_camera_position - v_world);
    if (dot(n, view_dir) < 0.0) n = -n;
    float top = smoothstep(-0.005, 0.06, v_mesh.y);
    // Shoots: a speckle of small cells over the tuft (one hash per fragment), as the near shaders'
    // patterns average out at this size.
    vec3 cell = floor(v_mesh * 70.0 + v_seed * 31.0);
    float speckle = fract(sin(dot(cell, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
    vec3 albedo = v_tint.rgb * (0.75 + 0.35 * v_seed) * (0.7 + 0.5 * speckle);
    albedo = mix(albedo * vec3(0.8, 0.72, 0.55), albedo * vec3(1.08, 1.15, 0.9), top);
    float ao = mix(0.45, 0.85, top) * mix(0.75, 1.0, speckle);
    vec3 light = vec3(0.0);
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        if (i >= u_light_count) break;
        float ndl = dot(n, u_light_to[i]);
        float shadow = i == u_shadow_light ? sun_shadow(v_world, n) : 1.0;
        float half_lambert = 0.5 * ndl + 0.5;
        light += u_light_color[i] * (max(ndl, 0.0) * shadow + 0.35 * half_lambert * half_lambert * (0.35 + 0.65 * shadow));
    }
    vec3 color = albedo * (light + hemisphere_ambient(n) * ao);
    frag_color = display(color * mix(0.4, 1.0, ao), 1.0);
}
