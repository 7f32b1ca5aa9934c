#version 330 core
// Waterfall sheets. The mesh is a curved sheet hanging down from its origin: u runs across it (0 to 1),
// v down the drop (0 at the lip, 1.02 at the bottom); each instance scales it from its lip to its
// landing point and brings the water's colour.
#include "common.glsl"
#include "mesh_vertex.glsl"

out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
out float v_width;  // the sheet's width in rock units, so the streaks keep their size on wide falls
out float v_drop;   // the sheet's height in rock units

void main() {
    vec4 world = u_model * vec4(instance_point(a_position), 1.0);
    v_world = world.xyz;
    v_normal = safe_normalize(u_normal_matrix * instance_normal(a_normal));
    v_uv = a_uv;
    v_color = a_color * a_instance_color;
    v_width = length(vec3(a_instance_row0.x, a_instance_row1.x, a_instance_row2.x));
    v_drop = length(vec3(a_instance_row0.y, a_instance_row1.y, a_instance_row2.y));
    gl_Position = u_view_projection * world;
}
