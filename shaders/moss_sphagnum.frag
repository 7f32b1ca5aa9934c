#version 330 core
// Sphagnum: a soft wet cushion of pale, star-shaped heads, blushing red at their centres where it is
// wettest, with a few upright stems carrying round seed pods. The second coordinate set says which part
// a fragment belongs to (x: 0 cushion, 1 stem, 2 pod) and where along it (y: height on the cushion,
// position from root to tip on stems and pods).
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
    float velvet = 0.2;
    if (part < 0.5) {
        // The dome meets flat stone at 0.87 of its radius of 0.105; its rim frays (first, so that the
        // fragments dropped cost no more).
        float fray = cushion_edge(length(v_mesh.xz) / 0.091);
        cushion_fray(fray, hash13(floor(v_rock * 120.0)));
        // Heads: five-armed rosettes packed over the cushion, one to a cell of the carpet's plane (in the
        // rock's space, so that the rosettes run on from one tuft into the next).
        vec2 plane = carpet_plane();
        vec2 at = plane * 120.0;
        vec2 cell = floor(at);
        vec2 jitter = vec2(hash13(vec3(cell, 1.0)), hash13(vec3(cell, 2.0))) * 0.3 - 0.15;
        vec2 f = fract(at) - 0.5 - jitter;
        float arms = 0.5 + 0.5 * cos(5.0 * atan(f.y, f.x) + 6.2831853 * hash13(vec3(cell, 3.0)));
        float d = length(f);
        float star = 1.0 - smoothstep(0.18 + 0.2 * arms, 0.5, d);
        float centre = 1.0 - smoothstep(0.0, 0.16, d);
        float detail = fine_detail(plane.x, 120.0);
        star = mix(0.6, star, detail);
        centre *= detail;
        albedo = sphagnum_albedo(vary_albedo(v_tint.rgb), centre) * (0.9 + 0.16 * star);
        // Older, browner heads toward the stone.
        albedo = mix(albedo, albedo * vec3(0.88, 0.82, 0.7), fray);
        n = bumped_normal(carpet_normal(0.75), star, 0.0008);
        ao = mix(1.0, 0.6, fray) * mix(0.9, 1.0, star);
        velvet = 0.5;
    } else if (part < 1.5) {
        // Stems: pale brown-green, greener toward the tip.
        albedo = mix(STEM, v_tint.rgb * 1.3, smoothstep(0.3, 1.0, v_uv2.y));
        sheen = 0.6;
    } else {
        // Pods: glossy red-brown capsules, darker at the lid.
        albedo = POD * mix(1.1, 0.7, smoothstep(0.5, 1.0, v_uv2.y));
        sheen = 0.15;
    }
    frag_color = display(shade_moss(albedo, n, ao, sheen, velvet), 1.0);
}
