#version 330 core
// Sphagnum: a soft wet cushion of star-shaped heads with a few upright stems carrying round seed pods.
// The second coordinate set says which part a fragment belongs to (x: 0 cushion, 1 stem, 2 pod) and
// where along it (y: height on the cushion, position from root to tip on stems and pods).
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"
#include "noise.glsl"
#include "moss_lighting.glsl"

const vec3 STEM = vec3(0.16, 0.12, 0.05);
const vec3 POD = vec3(0.23, 0.09, 0.035);

void main() {
    float part = v_uv2.x;
    vec3 n = normalize(v_normal);
    vec3 albedo;
    float ao = 1.0;
    float sheen = 0.3;
    if (part < 0.5) {
        // Heads: star-like rosettes packed over the cushion, wetter and glossier at the centre.
        vec3 p = v_mesh * 70.0 + v_seed * 23.0;
        float cell = value_noise(p);
        float star = value_noise(vec3(atan(v_mesh.z, v_mesh.x) * 9.0, v_mesh.y * 60.0, v_seed * 7.0));
        albedo = v_tint.rgb * (0.55 + 0.5 * cell + 0.25 * star);
        albedo = mix(albedo, albedo * vec3(1.2, 1.15, 0.85), smoothstep(0.0, 0.06, v_uv2.y) * 0.4);
        albedo = mix(albedo * vec3(0.7, 0.6, 0.45), albedo, smoothstep(-0.05, 0.015, v_uv2.y));
        n = bumped_normal(n, cell, 0.0015);
        ao = mix(0.45, 1.0, smoothstep(-0.06, 0.05, v_uv2.y)) * mix(0.55, 1.0, smoothstep(0.25, 0.7, cell)) * mix(0.75, 1.0, star);
    } else if (part < 1.5) {
        // Stems: pale brown-green, greener toward the tip.
        albedo = mix(STEM, v_tint.rgb * 1.3, smoothstep(0.3, 1.0, v_uv2.y));
        sheen = 0.6;
    } else {
        // Pods: glossy red-brown capsules, darker at the lid.
        albedo = POD * mix(1.1, 0.7, smoothstep(0.5, 1.0, v_uv2.y));
        sheen = 0.15;
    }
    frag_color = display(shade_moss(albedo, n, ao, sheen), 1.0);
}
