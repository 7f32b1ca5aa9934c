#version 330 core
// Sheet moss: a low mat of creeping, overlapping fronds. The pattern is drawn in the mat's own plane
// (first coordinate set), as fronds radiating from the middle, lighter at their growing edges.
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"
#include "noise.glsl"
#include "moss_lighting.glsl"

void main() {
    vec2 q = v_uv - 0.5;
    float r = length(q) * 2.0;  // 0 middle, about 1 at the rim
    float a = atan(q.y, q.x);
    vec3 p = vec3(v_uv * 40.0, v_seed * 19.0);

    // Fronds: streaks along the radius, broken up by noise; tiny leaflets across them.
    float fronds = value_noise(vec3(a * 7.0 + v_seed * 11.0, r * 3.0, v_seed * 5.0));
    float leaflets = value_noise(p * 1.8);
    float mottle = fbm(vec3(v_uv * 6.0, v_seed * 3.0), 3);
    vec3 albedo = v_tint.rgb * (0.6 + 0.4 * fronds + 0.25 * leaflets) * (0.8 + 0.3 * mottle);
    // Young growth at the rim is yellower and brighter, the old middle darker.
    albedo = mix(albedo * 0.8, albedo * vec3(1.15, 1.2, 0.8), smoothstep(0.45, 1.0, r));
    // The underside (below the mat's middle height) is old brown stems.
    float top = smoothstep(-0.02, 0.01, v_mesh.y);
    albedo = mix(albedo * vec3(0.7, 0.6, 0.45), albedo, top);

    vec3 n = bumped_normal(normalize(v_normal), leaflets, 0.0015);
    float ao = mix(0.5, 1.0, top) * mix(0.6, 1.0, leaflets) * mix(0.7, 1.0, fronds);
    frag_color = display(shade_moss(albedo, n, ao, 0.35), 1.0);
}
