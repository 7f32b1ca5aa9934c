#version 330 core
// The moss bench's stone: value noise over the integer lattice (each lattice point's value from a
// hash, the eight around a point blended trilinearly with smoothstep weights), strata that the coarse
// noise bends, from a hard grey to a soft tan, darkened and lightened by the noise. Rough, with a
// faint highlight.
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"

uniform float roughness = 0.88;
uniform float specular = 0.12;

in vec3 v_world;
in vec3 v_normal;
in vec3 v_stand;
out vec4 frag_color;

float lattice_hash(vec3 p) {
    p = fract(p * vec3(123.34, 456.21, 789.92));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float value_noise(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    vec3 w = f * f * (3.0 - 2.0 * f);
    float x00 = mix(lattice_hash(i), lattice_hash(i + vec3(1, 0, 0)), w.x);
    float x10 = mix(lattice_hash(i + vec3(0, 1, 0)), lattice_hash(i + vec3(1, 1, 0)), w.x);
    float x01 = mix(lattice_hash(i + vec3(0, 0, 1)), lattice_hash(i + vec3(1, 0, 1)), w.x);
    float x11 = mix(lattice_hash(i + vec3(0, 1, 1)), lattice_hash(i + vec3(1, 1, 1)), w.x);
    return mix(mix(x00, x10, w.y), mix(x01, x11, w.y), w.z);
}

void main() {
    vec3 p = v_stand;
    float g = value_noise(p * 1.5);
    float h = value_noise(p * 6.0);
    float n = 0.7 * g + 0.3 * h;
    float s = 0.5 + 0.5 * sin(1.8 * p.y + 2.2 * g);
    vec3 hard_grey = vec3(0.44, 0.46, 0.48);
    vec3 soft_tan = vec3(0.58, 0.53, 0.47);
    vec3 base = srgb_to_linear(mix(hard_grey, soft_tan, s) * (0.86 + 0.28 * n));

    vec3 view_dir = normalize(u_camera_position - v_world);
    vec3 nrm = normalize(v_normal);
    float shininess = mix(96.0, 4.0, clamp(roughness, 0.0, 1.0));
    Lighting l = light_surface(v_world, nrm, nrm, view_dir, shininess, 0.15);
    vec3 color = base * (l.diffuse + l.ambient) + l.specular * 0.08 * specular;
    frag_color = display(color, 1.0);
}
