#version 330 core
// The cut of the base: its side, chamfer and underside.
#include "ground_vertex.glsl"
