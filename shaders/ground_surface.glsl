// The earth the rock stands on. Where the vertex colour's red is 1 (the top of the base, or a plain
// ground mesh without colours) it is soil: dark crumbly earth with patches of sand and fine gravel and
// a few pebbles. Where it is 0 it is the cut through the block: bands of topsoil, loam, clay and sand
// by depth below the top (the node's y = 0), and a dark underside. Lit and shadowed like everything
// else; beneath whatever stands on it the sky's light is shut out softly.
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"
#include "noise.glsl"

uniform vec4 albedo = vec4(0.66, 0.62, 0.55, 1.0);  // the soil, as picked
uniform float darkness = 0.0;
// Soft occlusion under what stands on the ground: an ellipse in the ground's own plane (centre and
// half extents in its x and z, from its origin, in its own units) where the sky's light is shut out,
// strongest in its middle.
uniform vec2 occluder_center = vec2(0.0);
uniform vec2 occluder_half_extents = vec2(0.0);
uniform float occluder_strength = 0.0;

in vec3 v_world;
in vec3 v_local;
in vec3 v_normal;
in vec4 v_color;
out vec4 frag_color;

float keep(float frequency, float footprint) {
    return 1.0 - smoothstep(0.2, 0.7, frequency * footprint);
}

// The soil of the top face (as picked).
vec3 soil(vec3 p, float up, float footprint) {
    float patches = fbm(p * 0.35, 3);
    float sandy = smoothstep(0.5, 0.75, fbm(p * 0.8 + 4.0, 3));
    vec3 c = albedo.rgb * (0.92 + 0.14 * patches);
    c = mix(c, min(albedo.rgb * 1.3, vec3(0.9)), sandy * 0.2);
    // Fine gravel: bright and dark grains, fading into an even tone with distance.
    float g1 = value_noise(p * 9.0);
    float g2 = value_noise(p * 23.0 + 3.0);
    c *= 1.0 + 0.18 * (g1 - 0.5) * keep(9.0, footprint) + 0.14 * (g2 - 0.5) * keep(23.0, footprint);
    // Scattered round pebbles, a few per square unit, with a darker rim where they sit in the soil.
    // A pebble's middle lies in its own cell and it reaches at most 0.26 of a cell from there, so only
    // this cell and its neighbours on the nearer side in x and in z can reach the point: the 2 x 2
    // block of them, visited in the same order as the whole 3 x 3 neighbourhood would be.
    vec2 cell = floor(p.xz * 1.3);
    vec2 f = fract(p.xz * 1.3);
    vec2 near_side = vec2(f.x < 0.5 ? -1.0 : 0.0, f.y < 0.5 ? -1.0 : 0.0);
    float pebble = 0.0;
    float shade = 0.0;
    for (int j = 0; j <= 1; ++j) {
        for (int i = 0; i <= 1; ++i) {
            vec2 o = near_side + vec2(i, j);
            float h = hash13(vec3(cell + o, 5.0));
            if (h > 0.35) continue;
            vec2 centre = o + vec2(hash13(vec3(cell + o, 1.0)), hash13(vec3(cell + o, 2.0)));
            float size = 0.1 + 0.16 * hash13(vec3(cell + o, 3.0));
            float d = length(f - centre) / size;
            float inside = 1.0 - smoothstep(0.8, 1.0, d);
            if (inside > pebble) {
                pebble = inside;
                shade = 0.8 + 0.25 * hash13(vec3(cell + o, 4.0)) - 0.12 * d;
            }
        }
    }
    c = mix(c, vec3(0.44, 0.41, 0.37) * shade, pebble * keep(8.0, footprint) * smoothstep(0.8, 0.95, up));
    return c;
}

// The cut through the block at depth d below the top (as picked).
vec3 strata(vec3 p, float d, float footprint) {
    float wobble = (fbm(p * 0.6, 2) - 0.5) * 0.18;
    float depth = d + wobble;
    vec3 topsoil = vec3(0.27, 0.21, 0.16);
    vec3 loam = vec3(0.40, 0.31, 0.23);
    vec3 clay = vec3(0.52, 0.40, 0.29);
    vec3 sand = vec3(0.64, 0.56, 0.43);
    vec3 c = mix(topsoil, loam, smoothstep(0.3, 0.45, depth));
    c = mix(c, clay, smoothstep(0.75, 0.85, depth));
    c = mix(c, sand, smoothstep(1.1, 1.18, depth));
    // Stones caught in the layers and a grainy cut face.
    float stones = smoothstep(0.78, 0.84, value_noise(p * 4.0 + 2.0)) * keep(4.0, footprint);
    c = mix(c, vec3(0.42, 0.40, 0.37), stones * 0.5);
    c *= 1.0 + 0.16 * (value_noise(p * 14.0) - 0.5) * keep(14.0, footprint);
    return c;
}

// part: GROUND_BOTH tells soil from cut by the vertex colour; GROUND_SOIL and GROUND_CUT draw only
// that one (a constant, so the other is compiled out: the base is drawn as two meshes, and no pixel
// pays for both).
const int GROUND_BOTH = 0;
const int GROUND_SOIL = 1;
const int GROUND_CUT = 2;

void ground_main(const int part) {
    vec3 view_dir = normalize(u_camera_position - v_world);
    vec3 n = normalize(v_normal);
    if (dot(n, view_dir) < 0.0) n = -n;
    vec3 p = v_local;
    float footprint = max(length(fwidth(p)), 1e-5);

    float top = part == GROUND_SOIL ? 1.0 : part == GROUND_CUT ? 0.0 : clamp(v_color.r, 0.0, 1.0);
    vec3 geo_n = normalize(v_normal);
    vec3 base;
    if (part == GROUND_SOIL) {
        base = soil(p, geo_n.y, footprint);
    } else if (part == GROUND_CUT) {
        base = strata(p, -p.y, footprint);
    } else {
        base = mix(strata(p, -p.y, footprint), soil(p, geo_n.y, footprint), top);
    }
    // The underside: dark felt with a faint grain, lit by what the backdrop throws back up. (The
    // soil faces upward and outward: none of it is underside.)
    float under = part == GROUND_SOIL ? 0.0 : smoothstep(-0.4, -0.8, geo_n.y);
    if (part != GROUND_SOIL) {
        vec3 felt = vec3(0.30, 0.26, 0.22) * (0.92 + 0.16 * value_noise(p * 11.0) * keep(11.0, footprint));
        base = mix(base, felt, under);
    }
    vec3 lin = srgb_to_linear(base);

    Lighting l = light_surface(v_world, n, n, view_dir, 8.0, 0.0);
    float occlusion = 1.0;
    if (occluder_strength > 0.0 && min(occluder_half_extents.x, occluder_half_extents.y) > 0.0) {
        float d = length((v_local.xz - occluder_center) / occluder_half_extents);
        occlusion = 1.0 - occluder_strength * (1.0 - smoothstep(0.35, 1.45, d)) * top;
    }
    vec3 color = lin * (l.diffuse * mix(1.0, occlusion, 0.5) + l.ambient * occlusion + u_ambient * 0.8 * under);
    // Night darkens the day's light; the moonlight stays.
    vec3 moon = lin * l.night * occlusion;
    color = (color - moon) * (1.0 - 0.9 * clamp(darkness, 0.0, 1.0)) + moon;
    frag_color = display(color, 1.0);
}
