#version 330 core
// Sheet moss: a low, flat mat of creeping, overlapping fronds, a yellower green than the cushions.
// The pattern is drawn in the mat's own plane (first coordinate set), as fronds radiating from the
// middle, lighter and yellower at their growing edges; the mat shades nearly flat, as the stone under it.
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"
#include "noise.glsl"
#include "moss_lighting.glsl"

void main() {
    vec2 q = v_uv - 0.5;
    float r = length(q) * 2.0;  // 0 middle, about 1 at the rim
    vec2 outward = q / max(length(q), 1e-4);

    // Fronds: streaks along the radius, broken up by noise; tiny leaflets across them.
    float fronds = value_noise(vec3(outward * 3.5 + v_seed * 11.0, r * 5.0));
    float leaflets = value_noise(vec3(v_uv * 70.0, v_seed * 19.0)) * fine_detail(v_uv.x, 70.0);
    // The mat lies nearly flush with the stone, so only its outer part frays, between the fronds: its
    // lobed rim lies at about 0.95 of the way out.
    float fray = smoothstep(CUSHION_FRAY_FROM, 1.0, r / 0.95);
    cushion_fray(fray, fronds * 0.5 + 0.5 * hash13(floor(v_rock * 120.0)));
    vec3 albedo = vary_albedo(v_tint.rgb) * (0.75 + 0.3 * fronds + 0.2 * leaflets);
    // Young growth at the rim is yellower and brighter, the old middle darker.
    albedo = mix(albedo * 0.88, albedo * vec3(1.15, 1.18, 0.8), smoothstep(0.4, 1.0, r));
    // The underside (below the mat's middle height) is old brown stems.
    float top = smoothstep(-0.02, 0.01, v_mesh.y);
    albedo = mix(albedo * vec3(0.85, 0.78, 0.65), albedo, top);

    vec3 n = bumped_normal(carpet_normal(0.8), leaflets * 0.6 + fronds * 0.4, 0.001);
    float ao = mix(1.0, 0.8, fray) * mix(0.82, 1.0, top) * mix(0.8, 1.0, leaflets);
    frag_color = display(shade_moss(albedo, n, ao, 0.35, 0.35), 1.0);
}
