#version 330 core
// The soil of the base: its top face and lip.
#include "ground_vertex.glsl"
