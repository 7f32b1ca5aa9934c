#version 330 core
// The vertex colour (linear) as it is, encoded for the screen; blended by its alpha.
#include "common.glsl"

in vec4 v_color;
out vec4 frag_color;

void main() { frag_color = vec4(linear_to_srgb(v_color.rgb), v_color.a); }
