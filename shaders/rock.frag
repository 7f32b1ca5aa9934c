#version 330 core
// Stone: a warm grey with broad colour drift, faint strata, mottling, grain and flecks, all from
// value noise in the rock's own space (so the pattern stays on the stone when the rock moves), with
// a matching bump on the normal. Vertex colour red blends to sand (a pale warm ochre), green draws
// cracks (darker, cooler lines and patches). Water darkens and glosses the stone: moisture (green
// channel) soaks it, flow (red) adds moving streaks of sheen, pool depth (blue) a deep wet tint.
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"
#include "noise.glsl"

uniform float water_time = 0.0;  // simulated seconds; drives the flow streaks
uniform float darkness = 0.0;    // night darkening, 0 by day

in vec3 v_world;
in vec3 v_local;
in vec3 v_normal;
in vec4 v_color;
in vec4 v_water;
out vec4 frag_color;

const vec3 STONE_WARM = vec3(0.63, 0.585, 0.52);
const vec3 STONE_COOL = vec3(0.50, 0.49, 0.475);
const vec3 SAND = vec3(0.82, 0.72, 0.54);
const vec3 CRACK = vec3(0.24, 0.25, 0.28);
const vec3 POOL_TINT = vec3(0.16, 0.22, 0.23);

// Two octaves of the mottling field, cheap enough to difference for the bump.
float bump_field(vec3 p) {
    return value_noise(p * 2.3) * 0.5 + value_noise(p * 6.1 + 3.7) * 0.3 + value_noise(p * 15.0 + 9.1) * 0.2;
}

void main() {
    vec3 p = v_local;
    vec3 geo_n = normalize(v_normal);
    vec3 view_dir = normalize(u_camera_position - v_world);

    // Bump: the gradient of the mottling field, less its part along the normal.
    const float e = 0.02;
    float b0 = bump_field(p);
    vec3 grad = vec3(bump_field(p + vec3(e, 0.0, 0.0)), bump_field(p + vec3(0.0, e, 0.0)),
                     bump_field(p + vec3(0.0, 0.0, e))) - b0;
    grad /= e;
    vec3 n = normalize(geo_n - 0.09 * (grad - dot(grad, geo_n) * geo_n));

    // Stone colour.
    float broad = fbm(p * 0.32, 3);
    float warp = fbm(p * 0.9 + 11.0, 2);
    float strata = smoothstep(-0.6, 0.9, sin((p.y + warp * 1.2) * 5.5 + sin(p.x * 0.7) * 0.8));
    float mottle = fbm(p * 2.2, 3);
    float grain = value_noise(p * 17.0);
    float fleck = value_noise(p * 31.0 + 5.0);
    vec3 stone = mix(STONE_COOL, STONE_WARM, smoothstep(0.25, 0.75, broad));
    stone *= 0.90 + 0.14 * strata;
    stone *= 0.84 + 0.28 * smoothstep(0.1, 0.9, mottle);
    stone *= 0.88 + 0.22 * grain;
    float pits = value_noise(p * 8.5 + 2.0);
    stone *= 1.0 - 0.22 * smoothstep(0.72, 0.9, pits);
    stone = mix(stone, stone * 0.72, smoothstep(0.90, 0.96, fleck));
    stone = mix(stone, min(stone * 1.25, vec3(0.9)), smoothstep(0.91, 0.97, 1.0 - fleck) * 0.5);

    // Sand where the material channel says so, with its own fine grain.
    float sand_amount = smoothstep(0.25, 0.75, v_color.r + (grain - 0.5) * 0.25);
    vec3 sand = SAND * (0.9 + 0.2 * value_noise(p * 23.0)) * (0.95 + 0.1 * mottle);
    vec3 albedo = mix(stone, sand, sand_amount);

    // Cracks: thin ridged lines where the crack channel is high, darker patches around them.
    float crack_amount = clamp(v_color.g, 0.0, 1.0) * (1.0 - sand_amount * 0.7);
    float ridge = 1.0 - abs(2.0 * value_noise(p * 3.1 + warp * 1.5) - 1.0);
    float lines = smoothstep(0.78, 0.96, ridge);
    float patches = smoothstep(0.25, 0.85, crack_amount) * (0.4 + 0.6 * mottle);
    float crack = clamp(crack_amount * 1.4, 0.0, 1.0) * max(lines, patches * 0.55);
    albedo = mix(albedo, CRACK, crack * 0.7);

    // Occlusion: overhangs and undersides see less sky, crevices (low mottling, cracks) less still.
    float up = geo_n.y * 0.5 + 0.5;
    float ao = mix(0.58, 1.0, up) * mix(0.82, 1.0, smoothstep(0.2, 0.6, mottle)) * (1.0 - 0.35 * crack);

    // Water.
    float flow = clamp(v_water.r, 0.0, 1.0);
    float moisture = clamp(v_water.g, 0.0, 1.0);
    float pool = clamp(v_water.b * 4.0, 0.0, 1.0);  // blue saturates at 0.51 deep; a quarter reads as soaked
    float streak = value_noise(vec3(p.x * 7.0, p.y * 1.6 + water_time * 1.8, p.z * 7.0));
    float running = flow * (0.55 + 0.45 * smoothstep(0.35, 0.8, streak));
    float wet = clamp(max(moisture, max(running * 1.3, pool)), 0.0, 1.0);
    albedo = srgb_to_linear(albedo);
    albedo *= mix(1.0, 0.45, wet);
    albedo = mix(albedo, srgb_to_linear(POOL_TINT) * 0.6, pool * 0.45);
    vec3 n_wet = normalize(mix(n, geo_n, wet * 0.7));  // water fills the grain and smooths the surface

    float shininess = mix(10.0, 140.0, wet);
    Lighting l = light_surface(v_world, n_wet, geo_n, view_dir, shininess, 0.22);
    vec3 color = albedo * (l.diffuse + l.ambient * ao);
    float sheen = 0.03 + 0.35 * wet + 0.4 * running;
    color += l.specular * sheen * 0.25;
    // Wet stone mirrors a little sky at grazing angles.
    float fresnel = pow(1.0 - max(dot(n_wet, view_dir), 0.0), 5.0);
    color += sky_color(reflect(-view_dir, n_wet)) * fresnel * wet * 0.25 * ao;

    // Night: the stone sinks into the dark with a faint cool cast.
    float night = clamp(darkness, 0.0, 1.0);
    color = mix(color, color * 0.12 + vec3(0.002, 0.003, 0.006), night);
    frag_color = display(color, 1.0);
}
