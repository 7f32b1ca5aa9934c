#version 330 core
// Procedural sky: horizon to zenith above, horizon to ground below, the sun disc with its glow.
#include "common.glsl"
#include "display.glsl"

uniform mat4 u_inv_view_projection;

in vec2 v_ndc;
out vec4 frag_color;

void main() {
    vec4 near_p = u_inv_view_projection * vec4(v_ndc, -1.0, 1.0);
    vec4 far_p = u_inv_view_projection * vec4(v_ndc, 1.0, 1.0);
    vec3 dir = normalize(far_p.xyz / far_p.w - near_p.xyz / near_p.w);
    frag_color = display(sky_color(dir), 1.0);
}
