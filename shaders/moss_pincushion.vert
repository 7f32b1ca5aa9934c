#version 330 core
// Moss tufts of one species, one instance each (see moss_vertex.glsl).
#include "common.glsl"
#include "mesh_vertex.glsl"
#include "moss_vertex.glsl"

void main() { moss_vertex(MOSS_NEAR_SPREAD, 0.085); }
