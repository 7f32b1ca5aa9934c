#version 330 core
// Depth of shadow casters as the sun sees them.
#include "mesh_vertex.glsl"

uniform mat4 u_light_view_projection;

void main() { gl_Position = u_light_view_projection * (u_model * vec4(instance_point(a_position), 1.0)); }
