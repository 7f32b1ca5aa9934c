#version 330 core
// Moss tufts far from the camera, one instance each (see moss_vertex.glsl). A far tuft covers a few
// pixels, so the sun's shadow is sampled once per vertex here rather than for every fragment.
#include "common.glsl"
#include "mesh_vertex.glsl"
#include "moss_vertex.glsl"

#define MAX_LIGHTS 4
uniform vec3 u_light_to[MAX_LIGHTS];
uniform int u_shadow_light;
uniform sampler2DShadow u_shadow_map;
uniform mat4 u_shadow_matrix;
uniform float u_shadow_bias;
uniform float u_shadow_normal_offset;
uniform float u_shadow_distance;

out float v_sun_shadow;

void main() {
    moss_vertex();
    v_sun_shadow = 1.0;
    if (u_shadow_light < 0) return;
    float view_depth = -(u_view * vec4(v_world, 1.0)).z;
    if (view_depth >= u_shadow_distance) return;
    float slope = 1.0 + 1.5 * (1.0 - clamp(dot(v_normal, u_light_to[u_shadow_light]), 0.0, 1.0));
    vec4 s = u_shadow_matrix * vec4(v_world + v_normal * u_shadow_normal_offset * slope, 1.0);
    vec3 p = s.xyz / s.w;
    if (p.z >= 1.0) return;
    float lit = texture(u_shadow_map, vec3(p.xy, p.z - u_shadow_bias));
    v_sun_shadow = mix(lit, 1.0, smoothstep(0.85 * u_shadow_distance, u_shadow_distance, view_depth));
}
