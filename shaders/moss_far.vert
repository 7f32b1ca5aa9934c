#version 330 core
// Moss tufts far from the camera, one instance each (see moss_vertex.glsl).
#include "common.glsl"
#include "mesh_vertex.glsl"
#include "moss_vertex.glsl"

void main() { moss_vertex(); }
