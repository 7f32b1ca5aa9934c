#version 330 core
// Moss tufts far from the camera, a few pixels across: the near shaders' carpet in brief. The stand-in
// says its species in the second coordinate set (0 pincushion, 0.5 sheet moss, 1 sphagnum): the
// pincushion keeps more of its dome, the sheet moss shades flat and yellower, the sphagnum pale with
// red-blushed heads; a speckle of shoots stands for the near shaders' patterns, which average out at
// this size. One shadow sample.
#define MOSS_SHADOW_TAPS 1
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"
#include "noise.glsl"
#include "moss_lighting.glsl"

void main() {
    float species = v_uv2.x;
    float top = smoothstep(0.0, 0.04, v_mesh.y);
    float speckle = hash13(floor(v_mesh * 70.0 + v_seed * 31.0));
    vec3 albedo = vary_albedo(v_tint.rgb) * (0.8 + 0.3 * speckle);
    float bend = 0.72;
    if (species > 0.75) {
        albedo = sphagnum_albedo(albedo, 0.3 * speckle);
        bend = 0.65;
    } else if (species > 0.25) {
        albedo *= mix(vec3(0.92), vec3(1.1, 1.12, 0.82), 0.5);
        bend = 0.8;
    }
    float ao = mix(0.9, 1.0, top) * mix(0.8, 1.0, speckle);
    frag_color = display(shade_moss(albedo, carpet_normal(bend), ao, 0.3, 0.5), 1.0);
}
