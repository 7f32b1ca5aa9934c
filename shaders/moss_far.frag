#version 330 core
// Moss tufts far from the camera, a few pixels across: the near shaders' carpet in brief, lit per
// vertex (moss_far.vert). The stand-in says its species in the second coordinate set (0 pincushion,
// 0.5 sheet moss, 1 sphagnum): the sheet moss yellower, the sphagnum pale with red-blushed heads; a
// speckle of shoots stands for the near shaders' patterns, which average out at this size.
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"
#include "noise.glsl"
#include "moss_lighting.glsl"

in vec3 v_light;
in vec3 v_back;

// The share of the stand-in's height over the stone over which its rim frays into the stone, as the
// near tufts' rims do (moss_lighting.glsl). Below the stone's level (where a stand-in on a sharp edge
// stands out over the stone that falls away under it) its fragments are dropped as at
// `FAR_FRAY_MOST` of the way out, so that a thin fringe stays.
const float FAR_FRAY = 0.6;
const float FAR_FRAY_MOST = 0.9;
// The rim of the dome in the fan's first coordinate set: 0.5 ± x / (2.2 × the dome's radius).
const float FAR_RIM_UV = 1.0 / 2.2;

void main() {
    float species = v_uv2.x;
    // The speckle in the rock's space runs on from one stand-in into the next.
    float speckle = hash13(floor(v_rock * 70.0));
    // The sheet moss's mat lies flush with the stone, so it frays over the outer part of its fan; the
    // domed species over the lowest part of their height over the stone.
    float edge = species > 0.25 && species < 0.75 ? smoothstep(CUSHION_FRAY_FROM, 1.0, length(v_uv - 0.5) / FAR_RIM_UV)
                                                   : min(1.0 - v_rise / FAR_FRAY, FAR_FRAY_MOST);
    cushion_fray(edge, speckle);
    vec3 albedo = vary_albedo(v_tint.rgb) * (0.8 + 0.3 * speckle);
    if (species > 0.75) {
        albedo = sphagnum_albedo(albedo, 0.3 * speckle);
    } else if (species > 0.25) {
        albedo *= mix(vec3(0.92), vec3(1.1, 1.12, 0.82), 0.5);
    }
    // Thinner moss toward the rim lets the stone's darker grey-brown through.
    albedo = mix(albedo, albedo * vec3(0.85, 0.83, 0.78), clamp(edge, 0.0, 1.0));
    vec3 color = albedo * v_light * mix(0.8, 1.0, speckle) + albedo * v_back * 0.3;
    frag_color = display(color, 1.0);
}
