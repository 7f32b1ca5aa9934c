#version 330 core
// Falling water: a see-through sheet of white-streaked water that runs down with "water_time",
// thin and clear at the lip, thicker and frothier as it falls, frayed at its sides and gone at its
// landing point. Lit from both sides; it catches a glint of the sun and a little sky.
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

void main() {
    vec3 view_dir = normalize(u_camera_position - v_world);
    vec3 n = normalize(v_normal);
    if (dot(n, view_dir) < 0.0) n = -n;

    float across = v_uv.x * max(v_width, 0.05);  // rock units across the sheet
    float down = v_uv.y * max(v_drop, 0.05);      // rock units down from the lip
    float fall = clamp(v_uv.y / 1.02, 0.0, 1.0);  // 0 at the lip, 1 at the landing

    // Streaks: long along the fall, narrow across it, moving down; the water speeds up as it falls.
    float speed = 1.6 + 1.4 * fall;
    float flow_y = down - water_time * speed;
    float streak_a = value_noise(vec3(across * 16.0, flow_y * 0.7, 0.5));
    float streak_b = value_noise(vec3(across * 34.0 + 3.1, flow_y * 1.2, 7.0));
    float streaks = 0.6 * streak_a + 0.4 * streak_b;
    float foam = smoothstep(0.42, 0.72, streaks) * (0.5 + 0.5 * fall);
    // Froth thickens towards the landing.
    foam = max(foam, smoothstep(0.7, 1.0, fall) * (0.4 + 0.6 * streak_b));

    // Edges: the sides fray (their frayed edge moves with the water); the lip eases in and the sheet
    // fades out over its last stretch so that it ends at its landing point.
    float fray = 0.08 + 0.08 * value_noise(vec3(across * 9.0, flow_y * 2.0, 2.0));
    float side = smoothstep(0.0, fray, v_uv.x) * smoothstep(0.0, fray, 1.0 - v_uv.x);
    float ends = smoothstep(0.0, 0.04, v_uv.y) * (1.0 - smoothstep(0.9, 1.02, v_uv.y));

    vec3 water = v_color.rgb * vec3(0.42, 0.56, 0.66);
    vec3 froth = vec3(0.93, 0.96, 1.0);
    vec3 base = mix(water, froth, foam);

    Lighting l = light_surface(v_world, n, n, view_dir, 60.0, 0.6);
    vec3 color = base * (l.diffuse * 0.8 + l.ambient * 1.1) + l.specular * 0.35 * (1.0 - foam);
    float fresnel = pow(1.0 - max(dot(n, view_dir), 0.0), 3.0);
    color += sky_color(reflect(-view_dir, n)) * fresnel * 0.2;

    float alpha = v_color.a * side * ends * mix(0.42, 1.0, foam);
    vec3 moon = base * l.night * 1.1;
    color = (color - moon) * (1.0 - 0.88 * clamp(darkness, 0.0, 1.0)) + moon;
    frag_color = display(color, clamp(alpha, 0.0, 1.0));
}
