#version 330 core
// The soil of the base alone (the material "ground_soil"); see ground_surface.glsl.
#include "ground_surface.glsl"

void main() {
    ground_main(GROUND_SOIL);
}
