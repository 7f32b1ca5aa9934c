#version 330 core
// Falling water: a see-through veil with streaks that run down it with "water_time" at about the speed
// of falling water (a unit a second, a little faster toward the bottom). The veil thins to nothing at
// both sides, along a wavering edge that moves with the water, and at both ends; it is clearer where
// little water falls (the sheet's width says its flow), breaks into foam along the lip and churns white
// in its last tenth, where it lands. Lit from both sides; at night by the moon alone, as the stone is.
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"
#include "noise.glsl"

uniform float water_time = 0.0;  // simulated seconds
uniform float darkness = 0.0;    // night darkening, 0 by day

in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
in float v_width;
in float v_drop;
out vec4 frag_color;

// The sheet's width scale is 0.35 + 0.45 × flow rate (clamped to 1.2): the flow, 0 to 1 and beyond.
float flow_of_width(float width) {
    return clamp((width - 0.35) / 0.45, 0.0, 1.0);
}

void main() {
    vec3 view_dir = normalize(u_camera_position - v_world);
    vec3 n = normalize(v_normal);
    if (dot(n, view_dir) < 0.0) n = -n;

    float width = max(v_width, 0.05);
    float drop = max(v_drop, 0.05);
    float across = v_uv.x * width;                // rock units across the sheet
    float fall = clamp(v_uv.y / 1.02, 0.0, 1.0);  // 0 at the lip, 1 at the landing
    float down = fall * drop;                     // rock units down from the lip
    float flow = flow_of_width(v_width);

    // The water runs down at about a unit a second, a little faster as it falls; the streaks are long
    // along the fall and narrow across it.
    float run = down - water_time * (0.85 + 0.45 * fall);
    // The third coordinate drifts slowly, so the pattern changes as it runs and never reads as a
    // texture sliding down; it also breaks the noise lattice's squares.
    float coarse = value_noise(vec3(across * 11.0, run * 0.8, across * 4.0 + run * 0.35 + 0.5));
    float fine = value_noise(vec3(across * 27.0 + 3.1, run * 1.5, across * 9.0 - run * 0.6 + 7.0));
    float streaks = 0.62 * coarse + 0.38 * fine;
    float ribbon = smoothstep(0.48, 0.85, streaks);  // white ribbons of aerated water

    // Sides: from the middle (0) to the edge (1); the veil thins toward a wavering edge that never
    // reaches the sheet's border, so no straight line shows.
    float side_pos = abs(2.0 * v_uv.x - 1.0);
    float waver = value_noise(vec3(run * 3.0, v_uv.x * 2.0, 4.0));
    float reach = value_noise(vec3(run * 1.6, v_uv.x * 3.0, 9.0));
    float side = 1.0 - smoothstep(0.15 + 0.2 * waver, 0.7 + 0.28 * reach, side_pos);
    side *= side;
    // Ends: it grows out of the lip and dissolves into its own foam at the landing.
    float top = smoothstep(0.004, 0.085, fall);
    float bottom = 1.0 - smoothstep(0.9, 0.996, fall);

    // Foam: a frothy band just under the lip, and the churn of the last tenth, both broken by noise.
    float churn = value_noise(vec3(across * 9.0, down * 5.0 - water_time * 2.2, water_time * 0.6));
    float lip_foam = (1.0 - smoothstep(0.03, 0.14, fall)) * smoothstep(0.25, 0.75, churn + 0.25 * coarse);
    // The churn begins at a ragged line (not a straight band across the sheet) and thickens downward.
    float landing_foam = 0.0;
    if (fall > 0.8) {
        float landing_start = 0.84 + 0.08 * value_noise(vec3(across * 5.0, water_time * 0.8, 11.0));
        landing_foam = smoothstep(landing_start, landing_start + 0.08, fall) * smoothstep(0.2, 0.7, churn + 0.3 * fine);
    }
    float foam = clamp(max(max(lip_foam, landing_foam), ribbon * (0.45 + 0.4 * fall)), 0.0, 1.0);

    vec3 water = v_color.rgb * vec3(0.4, 0.55, 0.66);
    vec3 froth = vec3(0.92, 0.95, 1.0);
    vec3 base = mix(water, froth, foam);

    Lighting l = light_surface_taps(v_world, n, n, view_dir, 60.0, 0.6, true);
    vec3 color = base * (l.diffuse * 0.8 + l.ambient * 1.1) + l.specular * 0.35 * (1.0 - foam);
    float fresnel = pow(1.0 - max(dot(n, view_dir), 0.0), 3.0);
    color += sky_color(reflect(-view_dir, n)) * fresnel * 0.2 * (1.0 - foam);

    // Night: as on the stone, the day's light sinks into the dark and the moonlight stays.
    vec3 moon = base * l.night * 1.1;
    color = (color - moon) * mix(1.0, 0.12, clamp(darkness, 0.0, 1.0)) + moon;

    // Clear where the water is thin: little flow, the gaps between the streaks; foam is opaque.
    float body = mix(0.3, 0.75, flow) * mix(0.6, 1.0, streaks);
    float alpha = v_color.a * side * top * bottom * mix(body, 1.0, foam);
    frag_color = display(color, clamp(alpha, 0.0, 1.0));
}
