#version 330 core
// Splash puffs: each instance is a soft puff centred on its origin and sized by its axes. The flat
// quad is turned to face the camera, so a puff reads the same from every side.
#include "common.glsl"
#include "mesh_vertex.glsl"

out vec3 v_world;
out vec2 v_quad;  // -1..1 across the puff
out vec4 v_color;
out float v_seed;  // a number of its own per puff

void main() {
    vec3 centre_local = vec3(a_instance_row0.w, a_instance_row1.w, a_instance_row2.w);
    float scale_x = length(vec3(a_instance_row0.x, a_instance_row1.x, a_instance_row2.x));
    float scale_y = length(vec3(a_instance_row0.y, a_instance_row1.y, a_instance_row2.y));
    float model_scale = length(vec3(u_model[0]));
    vec3 centre = (u_model * vec4(centre_local, 1.0)).xyz;
    vec3 right = vec3(u_view[0][0], u_view[1][0], u_view[2][0]);
    vec3 up = vec3(u_view[0][1], u_view[1][1], u_view[2][1]);
    // A puff is a round billow: its flat instance scales (wide, low) would draw a bar of mist, so it is
    // drawn at least two thirds as high as wide.
    float half_x = scale_x;
    float half_y = max(scale_y, 0.66 * half_x * 0.275 / 0.225);
    vec3 world = centre + (right * a_position.x * half_x + up * a_position.y * half_y) * model_scale;
    v_world = world;
    v_quad = vec2(a_position.x / 0.275, a_position.y / 0.225);
    v_color = a_color * a_instance_color;
    v_seed = fract(dot(centre_local, vec3(12.9898, 78.233, 37.719)));
    gl_Position = u_view_projection * vec4(world, 1.0);
}
