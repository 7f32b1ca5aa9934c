#version 330 core
// The base under the diorama (and any plain ground plane), soil and cut told apart by the vertex
// colour; see ground_surface.glsl.
#include "ground_surface.glsl"

void main() {
    ground_main(GROUND_BOTH);
}
