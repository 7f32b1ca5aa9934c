#version 330 core
// Unshaded, added onto the sky: the vertex colour times "albedo", its alpha the star's luminance times
// the field's opacity. A bright core fades to the diamond's rim so the stars read as soft sparkles.
#include "common.glsl"

uniform vec4 albedo = vec4(1.0, 1.0, 1.0, 0.0);

in vec4 v_color;
in vec2 v_uv;
out vec4 frag_color;

void main() {
    float rim = clamp(1.0 - (abs(v_uv.x) + abs(v_uv.y)), 0.0, 1.0);
    float glow = rim * (0.45 + 0.55 * rim);
    frag_color = vec4(v_color.rgb * albedo.rgb, clamp(v_color.a * albedo.a * glow * 2.2, 0.0, 1.0));
}
