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

void main() {
    float species = v_uv2.x;
    float speckle = hash13(floor(v_mesh * 70.0 + v_seed * 31.0));
    vec3 albedo = vary_albedo(v_tint.rgb) * (0.8 + 0.3 * speckle);
    if (species > 0.75) {
        albedo = sphagnum_albedo(albedo, 0.3 * speckle);
    } else if (species > 0.25) {
        albedo *= mix(vec3(0.92), vec3(1.1, 1.12, 0.82), 0.5);
    }
    vec3 color = albedo * v_light * mix(0.8, 1.0, speckle) + albedo * v_back * 0.3;
    frag_color = display(color, 1.0);
}
