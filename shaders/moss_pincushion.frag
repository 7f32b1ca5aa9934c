#version 330 core
// Pincushion moss: a dense round cushion of short upright shoots. The mesh is the cushion drawn in
// shells (second coordinate set: shell fraction 0 innermost to 1 outermost, and height); with
// "enable_fuzz" the outer shells keep only the fibre tips, so the cushion reads as soft fuzz, and
// without it the outermost shell is a plain closed skin.
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"
#include "noise.glsl"
#include "moss_lighting.glsl"

uniform bool enable_fuzz = false;

void main() {
    float shell = clamp(v_uv2.x, 0.0, 1.0);
    float height = v_uv2.y;
    vec3 p = v_mesh * 90.0 + v_seed * 37.0;

    // Shoots: a fine cellular pattern over the cushion; each shoot a little lighter at its tip.
    float shoot = value_noise(p);
    float fine = value_noise(p * 2.7 + 5.0);
    if (enable_fuzz && shell > 0.01) {
        // Fibres thin out toward the outer shells; the lowest band of every shell stays solid.
        float strand = shoot * 0.7 + fine * 0.3;
        if (strand < shell * 0.85 && height > -0.01) discard;
    }
    float tip = smoothstep(-0.02, 0.085, height);
    vec3 albedo = v_tint.rgb * (0.55 + 0.55 * shoot + 0.15 * fine);
    albedo = mix(albedo, albedo * vec3(1.15, 1.3, 0.85), tip * 0.4 + shell * 0.3);
    // Browner, older moss in the lower half and under the cushion.
    albedo = mix(albedo * vec3(0.75, 0.65, 0.45), albedo, smoothstep(-0.06, 0.02, height));

    // Bumpy shoots: tilt the normal by the pattern's gradient.
    vec3 n = bumped_normal(normalize(v_normal), shoot, 0.0015);

    float ao = mix(0.4, 1.0, smoothstep(-0.08, 0.07, height)) * mix(0.55, 1.0, smoothstep(0.2, 0.7, shoot)) * mix(0.75, 1.0, shell);
    frag_color = display(shade_moss(albedo, n, ao, 0.25), 1.0);
}
