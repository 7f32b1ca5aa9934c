#version 330 core
// The tool cursor: a plain mesh, no lighting.
#include "common.glsl"
#include "mesh_vertex.glsl"

void main() { gl_Position = u_view_projection * (u_model * vec4(a_position, 1.0)); }
