#version 330 core
// The ground plane under the diorama.
#include "common.glsl"
#include "mesh_vertex.glsl"

out vec3 v_world;
out vec3 v_local;
out vec3 v_normal;

void main() {
    vec3 local = instance_point(a_position);
    vec4 world = u_model * vec4(local, 1.0);
    v_world = world.xyz;
    v_local = local;
    v_normal = safe_normalize(u_normal_matrix * instance_normal(a_normal));
    gl_Position = u_view_projection * world;
}
