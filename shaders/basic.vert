#version 330 core
// Lit vertex colour for meshes whose own material has not been written yet, instanced or not.
#include "common.glsl"
#include "mesh_vertex.glsl"

out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;

void main() {
    vec4 world = u_model * vec4(instance_point(a_position), 1.0);
    v_world = world.xyz;
    v_normal = safe_normalize(u_normal_matrix * instance_normal(a_normal));
    v_color = a_color * a_instance_color;
    gl_Position = u_view_projection * world;
}
