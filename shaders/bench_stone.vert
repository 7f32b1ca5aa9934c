#version 330 core
// The moss bench's sample stones. The stone's pattern is taken in the stand's space (the mesh's own
// space: the rocks are built at their places on the stand), so a scaled stand keeps its strata.
#include "common.glsl"
#include "mesh_vertex.glsl"

out vec3 v_world;
out vec3 v_normal;
out vec3 v_stand;

void main() {
    v_stand = instance_point(a_position);
    vec4 world = u_model * vec4(v_stand, 1.0);
    v_world = world.xyz;
    v_normal = safe_normalize(u_normal_matrix * instance_normal(a_normal));
    gl_Position = u_view_projection * world;
}
