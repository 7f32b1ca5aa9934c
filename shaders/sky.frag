#version 330 core
// Procedural sky: horizon to zenith above, horizon to ground below, the sun disc with its glow. When
// the sky's and the ground's horizon colours differ (at dusk and dawn), the two meet in a soft band
// instead of a hard line.
#include "common.glsl"
#include "display.glsl"

uniform mat4 u_inv_view_projection;

in vec2 v_ndc;
out vec4 frag_color;

const float HORIZON_BAND = 0.1;  // sine of the elevation over which above and below blend

void main() {
    vec4 near_p = u_inv_view_projection * vec4(v_ndc, -1.0, 1.0);
    vec4 far_p = u_inv_view_projection * vec4(v_ndc, 1.0, 1.0);
    vec3 dir = normalize(far_p.xyz / far_p.w - near_p.xyz / near_p.w);
    vec3 color = sky_color(dir);
    // Each side's horizon colour leans toward their mean near the horizon, so they meet without a step;
    // equal horizon colours are left as they are.
    vec3 mean_horizon = 0.5 * (u_sky_horizon + u_ground_horizon);
    vec3 own_horizon = dir.y >= 0.0 ? u_sky_horizon : u_ground_horizon;
    color += (mean_horizon - own_horizon) * (1.0 - smoothstep(0.0, HORIZON_BAND, abs(dir.y)));
    frag_color = display(color, 1.0);
}
