#version 330 core
// Lake surfaces: a fan from each lake's centre to its shore points. The vertex colour's alpha is 1 at
// the centre and low at the shore; the texture coordinates are the vertex's (x, z) in the rock's space.
#include "common.glsl"
#include "mesh_vertex.glsl"

out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;

void main() {
    vec4 world = u_model * vec4(a_position, 1.0);
    v_world = world.xyz;
    v_normal = safe_normalize(u_normal_matrix * a_normal);
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_view_projection * world;
}
