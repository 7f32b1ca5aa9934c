#version 330 core
// The cut through the base alone (the material "ground_cut"); see ground_surface.glsl.
#include "ground_surface.glsl"

void main() {
    ground_main(GROUND_CUT);
}
