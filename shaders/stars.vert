#version 330 core
// The star dome: positions in world space, the star's tint and luminance in the vertex colour, and
// the diamond's own coordinates (-1..1 from its centre) in the UV.
#include "common.glsl"
#include "mesh_vertex.glsl"

out vec4 v_color;
out vec2 v_uv;

void main() {
    v_color = a_color;
    v_uv = a_uv;
    gl_Position = u_view_projection * u_model * vec4(a_position, 1.0);
}
