#version 330 core
// The base under the diorama, or any plain ground plane.
#include "ground_vertex.glsl"
