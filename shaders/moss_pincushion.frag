#version 330 core
// Pincushion moss: a dense domed cushion of short upright shoots, deep green, the tips lighter. The
// mesh is the cushion drawn in shells (second coordinate set: shell fraction 0 innermost to 1
// outermost, and height); with "enable_fuzz" the outer shells keep only the fibre tips, so the cushion
// reads as soft fuzz, and without it the outermost shell is a plain closed skin.
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"
#include "noise.glsl"
#include "moss_lighting.glsl"

uniform bool enable_fuzz = false;

void main() {
    float shell = clamp(v_uv2.x, 0.0, 1.0);
    float height = v_uv2.y;

    // Shoots: a cellular pattern over the cushion, and a fine grain of single fibres over it, both in
    // the rock's space so that they run on across neighbouring tufts as one cushion.
    float shoot = value_noise(v_rock * 110.0);
    float grain = hash13(floor(v_rock * 320.0)) * fine_detail(v_rock.x, 320.0);
    if (enable_fuzz && shell > 0.01) {
        // Fibres thin out toward the outer shells; the lowest band of every shell stays solid.
        float strand = shoot * 0.6 + grain * 0.4;
        if (strand < shell * 0.85 && height > -0.01) discard;
    }
    // The dome meets flat stone at 0.94 of its radius of 0.125.
    float fray = cushion_edge(length(v_mesh.xz) / 0.1175);
    cushion_fray(fray, shoot);
    float tip = smoothstep(0.0, 0.085, height);
    vec3 albedo = vary_albedo(v_tint.rgb) * (0.72 + 0.36 * shoot + 0.22 * grain);
    albedo = mix(albedo, albedo * vec3(1.12, 1.25, 0.85), tip * 0.35 + shell * 0.2);
    // Browner, older moss low on the cushion, toward the stone.
    albedo = mix(albedo, albedo * vec3(0.9, 0.85, 0.72), fray);

    // The cushion keeps something of its dome; the shoots tilt the normal.
    vec3 n = bumped_normal(carpet_normal(0.72), shoot * 0.7 + grain * 0.3, 0.0012);
    float ao = mix(1.0, 0.75, fray) * mix(0.8, 1.0, shoot);
    frag_color = display(shade_moss(albedo, n, ao, 0.25, 0.6), 1.0);
}
