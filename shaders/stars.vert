#version 330 core
// The star dome: positions in the node's space, the diamond's facing (toward the dome's centre) in
// the normal, the star's tint and luminance in the vertex colour, and the diamond's own coordinates
// (-1..1 from its middle) in the UV. A star smaller on screen than "min_star_pixels" (its half
// height) grows about its middle to that size, so that the field still reads in a small frame.
#include "common.glsl"
#include "mesh_vertex.glsl"

uniform vec3 dome_center = vec3(0.0, 4.8, 0.0);
uniform float min_star_pixels = 1.5;

out vec4 v_color;
out vec2 v_uv;

void main() {
    v_color = a_color;
    v_uv = a_uv;
    vec3 n = safe_normalize(a_normal);
    // The star's middle lies on the line from the dome's centre along its facing.
    vec3 middle = dome_center + n * dot(a_position - dome_center, n);
    mat4 to_clip = u_view_projection * u_model;
    vec4 corner = to_clip * vec4(a_position, 1.0);
    vec4 centre = to_clip * vec4(middle, 1.0);
    float grow = 1.0;
    if (corner.w > 0.0 && centre.w > 0.0) {
        vec2 reach = (corner.xy / corner.w - centre.xy / centre.w) * 0.5 * u_viewport;
        // The side corners lie 0.65 of the half height out.
        float half_height = length(reach) / (abs(a_uv.x) > 0.5 ? 0.65 : 1.0);
        if (half_height > 1e-6) grow = max(1.0, min_star_pixels / half_height);
    }
    gl_Position = centre + (corner - centre) * grow;
}
