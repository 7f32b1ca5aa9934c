#version 330 core
// Stone. Everything is solid noise in the rock's own space, so the pattern neither stretches nor
// swirls on curved faces and stays on the stone when the rock moves. The colour is built in layers:
// tilted bedding bands of buff, grey and rust-tinted stone, broad drift, mottling, grain and flecks.
// Octaves fade out as they shrink below a pixel (so the stone calms down far away) and finer ones
// fade in close up. The mesh brings, per vertex: red sand, green cracks, blue how deep it sits in a
// crevice or hollow (0 open), alpha 1 less how sharply it stands out on an edge (1 plain). Crevices
// and hollows see less sky and darken; edges are worn lighter. Plain data (blue 0, alpha 1) is plain
// open stone. Water darkens and glosses the stone:
// moisture (green of the water texel) soaks it, flow (red) lays a glossy film with moving streaks of
// sheen along the streams, pool depth (blue) a deep wet tint; dry stone (all 0) is left as it is.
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

// As picked (sRGB).
const vec3 STONE_BUFF = vec3(0.54, 0.49, 0.42);
const vec3 STONE_GREY = vec3(0.44, 0.44, 0.43);
const vec3 STONE_RUST = vec3(0.53, 0.42, 0.34);
const vec3 STONE_DARK = vec3(0.32, 0.32, 0.33);
const vec3 WORN = vec3(0.74, 0.72, 0.67);
const vec3 SAND = vec3(0.60, 0.565, 0.505);
const vec3 SAND_DARK_GRAIN = vec3(0.43, 0.41, 0.38);
const vec3 SAND_PALE_GRAIN = vec3(0.74, 0.72, 0.67);
const vec3 CRACK = vec3(0.11, 0.11, 0.12);
const vec3 LICHEN = vec3(0.74, 0.72, 0.58);
const vec3 POOL_TINT = vec3(0.16, 0.22, 0.23);
const vec3 STREAM_TINT = vec3(0.2, 0.3, 0.34);
// Bedding: layers stacked along this direction (tilted from the vertical), in rock units.
const vec3 BEDDING = vec3(0.17, 0.97, 0.12);

vec3 layer_tint(float id) {
    float pick = hash13(vec3(id, 7.0, 3.0));
    return pick < 0.4 ? STONE_BUFF : pick < 0.75 ? STONE_GREY : pick < 0.93 ? STONE_RUST : STONE_DARK;
}

// 1 while features of `frequency` (per unit) span more than a few pixels, 0 once they fall below one.
float keep(float frequency, float footprint) {
    return 1.0 - smoothstep(0.2, 0.7, frequency * footprint);
}

// The relief that bumps the normal: mottling, pitting and (close up) fine grain, each octave faded by
// its size on screen so the light does not sparkle far away.
float relief(vec3 p, float footprint) {
    float r = (value_noise(p * 2.3) - 0.5) * 0.5 * keep(2.3, footprint);
    r += (value_noise(p * 6.1 + 3.7) - 0.5) * 0.3 * keep(6.1, footprint);
    r += (value_noise(p * 15.0 + 9.1) - 0.5) * 0.18 * keep(15.0, footprint);
    r += (value_noise(p * 41.0 + 1.3) - 0.5) * 0.07 * keep(41.0, footprint);
    return r;
}

uniform mat4 u_model;  // rock space to world (the vertex stage's transform)

// Cracks are the walls of a jittered grid of cells in the rock's space, squashed across the bedding
// (cells lie flat in the layers, so fissures run along the beds and across them as joints) and bent
// by a warp. FISSURE_SQUASH is how much closer the walls lie across the bedding than along it.
const float FISSURE_SQUASH = 1.7;

vec3 fissure_space(vec3 p) {
    return p + BEDDING * dot(p, BEDDING) * (FISSURE_SQUASH - 1.0);
}

// One family of fissures, `frequency` cells per rock unit. `count` (0 to 1) is the share of walls that
// have opened and `width` the half-width of the widest opening, in rock units; `taper` (0 to 1, smooth
// along the stone) narrows them so that they pinch out instead of ending square, and `jag` (rock
// units) shifts them sideways so that they run ragged. `local_n` is the surface's normal in rock
// space: a wall that meets the surface at a slant leaves a wider trace on it, so the distance to the
// wall is measured along the surface. Returns how dark the fissure makes this pixel (x: deepest in its
// middle) and a soft shade that spreads a few widths to either side of it (y).
vec2 fissures(vec3 q, vec3 local_n, float frequency, float count, float width, float taper, float jag,
              float footprint) {
    CellWall wall = cell_wall(q * frequency, 0.95, count > 0.0);
    float open = clamp((count * 1.3 - (0.7 * wall.id + 0.3 * taper)) * 6.0, 0.0, 1.0);
    // Some walls split wide, most stay narrow.
    float half_width = width * open * mix(0.25, 1.0, taper) * mix(0.35, 1.0, fract(wall.id * 7.31));
    // Gradient of the wall distance in rock space (the squash is symmetric), without its part along
    // the normal: what is left says how fast the distance grows as one walks along the surface.
    vec3 rise = frequency * (wall.normal + BEDDING * dot(wall.normal, BEDDING) * (FISSURE_SQUASH - 1.0));
    vec3 along = rise - local_n * dot(rise, local_n);
    float on_surface = abs(wall.side * wall.distance / max(length(along), 0.2 * frequency) + jag);
    // A fissure narrower than a pixel is drawn a pixel wide and paler, so it neither breaks up nor
    // sparkles; once the cells themselves shrink to a few pixels the net gives way to its mean shade.
    float drawn = max(half_width, 0.6 * footprint);
    float core =
        (half_width / drawn) * (1.0 - smoothstep(0.3 * drawn - 0.5 * footprint, drawn + 0.5 * footprint, on_surface));
    float spread = 4.0 * width;
    float beside = max(1.0 - on_surface / (3.0 * max(spread, footprint)), 0.0);
    float shade = open * beside * beside * min(spread / footprint, 1.0);
    float detail = keep(3.0 * frequency, footprint);
    float mean = clamp(2.0 * half_width * frequency, 0.0, 1.0);
    return vec2(mix(mean, core, detail), shade * detail + 0.3 * open * (1.0 - detail));
}

void main() {
    vec3 p = v_local;
    vec3 geo_n = normalize(v_normal);
    vec3 view_dir = normalize(u_camera_position - v_world);
    float footprint = max(length(fwidth(p)), 1e-5);  // rock units per pixel here

    float cavity = clamp(v_color.b, 0.0, 1.0);         // 0 open, 1 deep in a crevice or hollow
    float on_edge = clamp(1.0 - v_color.a, 0.0, 1.0);  // 0 plain, 1 a sharp edge

    // Bump from the screen-space change of the relief (Mikkelsen 2010, "Bump Mapping Unparametrized
    // Surfaces on the GPU"): one evaluation of the relief per pixel instead of four.
    float h = relief(p, footprint);
    vec3 dpdx = dFdx(v_world), dpdy = dFdy(v_world);
    vec3 r1 = cross(dpdy, geo_n), r2 = cross(geo_n, dpdx);
    float det = dot(dpdx, r1);
    vec3 surface_gradient = sign(det) * (dFdx(h) * r1 + dFdy(h) * r2);
    // The relief is in rock units and the derivatives in world units: the strength follows the rock's
    // scale in the world (1 on the flat table; the headset's tabletop model is far smaller).
    float bump = 0.11 * (1.0 - 0.6 * on_edge) * length(u_model[0].xyz);  // worn edges are smoother
    vec3 n = normalize(abs(det) * geo_n - bump * surface_gradient);
    if (abs(det) < 1e-12) n = geo_n;

    // Bedding: the height along the bedding direction, gently bent, falls into layers of uneven
    // thickness; each layer leans a little toward buff, grey, rust or dark from the common stone.
    float warp = fbm(p * 0.45 + 11.0, 2) - 0.5;
    float bed = dot(p, BEDDING) + warp * 0.7;
    float band = bed * 1.1 + 0.6 * value_noise(vec3(bed * 0.5, 1.7, 4.1));
    float layer = fract(band);
    float layer_id = floor(band);
    vec3 common_stone = mix(STONE_GREY, STONE_BUFF, 0.55);
    vec3 layer_color = layer_tint(layer_id);
    vec3 next_color = layer_tint(layer_id + 1.0);
    vec3 tint = mix(layer_color, next_color, smoothstep(0.75, 1.0, layer));
    vec3 stone = mix(common_stone, tint, 0.42);
    // A thin, slightly darker seam where one layer meets the next.
    float seam = 1.0 - smoothstep(0.0, 0.05, layer) * smoothstep(1.0, 0.95, layer);
    stone *= 1.0 - 0.07 * seam * keep(14.0, footprint);

    // Broad drift and mottling.
    float broad = fbm(p * 0.3, 3);
    stone *= 0.88 + 0.24 * broad;
    float mottle = fbm(p * 2.2, 3);
    stone *= 0.93 + 0.14 * mix(0.5, smoothstep(0.2, 0.8, mottle), keep(2.2, footprint));
    // Grain and flecks: dark mineral flecks and pale quartz, only as long as they can be seen.
    float grain = value_noise(p * 17.0);
    stone *= 1.0 + 0.16 * (grain - 0.5) * keep(17.0, footprint);
    float micro = value_noise(p * 47.0 + 5.0);
    stone *= 1.0 + 0.14 * (micro - 0.5) * keep(47.0, footprint);
    // Salt-and-pepper mineral grains, the texture that says "granular stone" at arm's length.
    float grains = value_noise(p * 83.0 + 13.0);
    float grains_keep = keep(83.0, footprint);
    stone *= 1.0 - 0.25 * smoothstep(0.7, 0.85, grains) * grains_keep;
    stone = mix(stone, min(stone * 1.3, vec3(0.85)), smoothstep(0.3, 0.15, grains) * 0.6 * grains_keep);
    float fleck = value_noise(p * 31.0 + 5.0);
    float fleck_keep = keep(31.0, footprint);
    stone = mix(stone, stone * 0.68, smoothstep(0.88, 0.95, fleck) * fleck_keep);
    stone = mix(stone, min(stone * 1.25, vec3(0.9)), smoothstep(0.90, 0.97, 1.0 - fleck) * 0.5 * fleck_keep);
    float pits = value_noise(p * 8.5 + 2.0);
    stone *= 1.0 - 0.18 * smoothstep(0.74, 0.9, pits) * keep(8.5, footprint);

    // Weathering: edges worn pale, a few lichen spots on the faces that look to the sky, and grime
    // settled in the crevices and hollows.
    stone = mix(stone, WORN * (0.92 + 0.16 * broad), on_edge * 0.3);
    float lichen = smoothstep(0.74, 0.8, value_noise(p * 7.0 + 21.0)) * smoothstep(0.62, 0.7, fbm(p * 0.8 + 5.0, 2)) *
                   smoothstep(0.35, 0.8, geo_n.y) * (1.0 - cavity) * 0.3;
    stone = mix(stone, LICHEN, lichen);
    stone *= 1.0 - 0.25 * cavity;

    // Sand where the material channel says so: fine pale sand settled on the level and in the hollows.
    // It slips off steep faces and sharp edges, and where it thins out onto the rock it lies patchy and
    // fills the stone's pits first. Wet sand is a touch darker and its grain closes up.
    float material = clamp(v_color.r, 0.0, 1.0);
    float sand_amount = 0.0;
    vec3 albedo = stone;
    if (material > 0.0) {
        float lying = mix(0.6, 1.0, smoothstep(0.05, 0.7, geo_n.y)) * (1.0 + 0.3 * cavity) * (1.0 - 0.45 * on_edge);
        float depth = material * lying + (0.45 * (mottle - 0.5) - 0.6 * h) * min(material * 3.0, 1.0);
        sand_amount = smoothstep(0.22, 0.62, depth);
        float sand_wet = clamp(max(v_water.g, v_water.b * 4.0), 0.0, 1.0);
        float grain_contrast = 1.0 - 0.6 * sand_wet;
        vec3 sand = SAND * (0.94 + 0.1 * broad) * (0.96 + 0.08 * mottle);
        // Its grain, from the stone's own grain noises (the stone beneath is hidden where they show).
        float coarse_keep = keep(17.0, footprint) * grain_contrast;
        sand = mix(sand, SAND_DARK_GRAIN, smoothstep(0.72, 0.9, grain) * 0.55 * coarse_keep);
        sand = mix(sand, SAND_PALE_GRAIN, smoothstep(0.3, 0.12, grain) * 0.5 * coarse_keep);
        sand *= 1.0 + 0.16 * (micro - 0.5) * keep(47.0, footprint) * grain_contrast;
        sand *= 1.0 - 0.12 * sand_wet;
        albedo = mix(stone, sand, sand_amount);
        // Sand drapes the stone's relief, smoothing the finer bumps.
        n = normalize(mix(n, geo_n, 0.5 * sand_amount));
    }

    // Cracks: thin dark fissures that branch and join, few and fine at first, a dense net of wider
    // ones where the stone is badly cracked, each with a little grime and shadow beside it. Sand
    // covers them.
    float crack_amount = clamp(v_color.g, 0.0, 1.0) * (1.0 - sand_amount);
    float crack = 0.0;
    // Two families, the wide net and the fine one between its walls, each a pass of this loop: its
    // length says which are needed here (none on sound stone), and a rasteriser that steps through
    // both sides of a branch in lockstep still leaves the loop at once where no pixel needs it.
    int families = crack_amount > 0.02 ? (crack_amount > 0.45 ? 2 : 1) : 0;
    float core = 0.0, shade = 0.0;
    vec3 local_n = normalize(transpose(mat3(u_model)) * geo_n);
    // The stone's own noises bend, narrow and fray the fissures.
    vec3 bent = fissure_space(p) + 0.9 * vec3(warp, broad - 0.5, mottle - 0.5);
    float taper = clamp(mottle * 1.4 - 0.2, 0.0, 1.0);
    float jag = 0.05 * (pits - 0.5) * keep(8.5, footprint) + 0.022 * (grain - 0.5) * keep(17.0, footprint);
    for (int family = 0; family < families; ++family) {
        float a = crack_amount;
        bool fine = family == 1;
        vec3 q = bent + (fine ? 7.7 : 0.0);
        float frequency = fine ? 2.2 : 0.75;
        float count = fine ? 0.8 * smoothstep(0.45, 1.0, a) : 0.9 * a * (0.89 + 0.11 * a);
        float width = fine ? mix(0.003, 0.009, a) : mix(0.011, 0.03, a * a);
        vec2 f = fissures(q, local_n, frequency, count, width, fine ? 1.0 - taper : taper, (fine ? 0.6 : 1.0) * jag,
                          footprint);
        f *= fine ? vec2(0.75, 0.6) : vec2(1.0);
        core = max(core, 0.92 * f.x);
        shade = max(shade, f.y);
    }
    if (families > 0) {
        albedo *= 1.0 - 0.08 * smoothstep(0.3, 1.0, crack_amount);  // badly cracked stone is a little duller
        albedo *= 1.0 - 0.2 * shade;
        albedo = mix(albedo, CRACK, core);
        crack = max(core, 0.35 * shade);
    }

    // Occlusion of the sky's light: undersides and overhangs, crevices, hollows and cracks.
    float up = geo_n.y * 0.5 + 0.5;
    float ao = mix(0.55, 1.0, up);
    ao *= 1.0 - 0.7 * cavity;
    ao *= 1.0 - 0.35 * crack;
    ao *= 1.0 + 0.12 * on_edge;
    // Deep crevices and bowls also keep part of the sun out: their walls block it.
    float direct_occlusion = 1.0 - 0.4 * cavity * cavity;

    // Water. Moisture soaks the stone darker and smoother; a pool's depth tints it; running water lies
    // on it as a glossy film along the stream's line of vertices, widened a little so that the line
    // stays unbroken, with bright streaks of sheen that travel down it with "water_time".
    float flow = clamp(v_water.r, 0.0, 1.0);
    float moisture = clamp(v_water.g, 0.0, 1.0);
    float pool = clamp(v_water.b * 4.0, 0.0, 1.0);  // blue saturates at 0.51 deep; a quarter reads as soaked
    float film = smoothstep(0.005, 0.22, flow);
    float streak = value_noise(vec3(p.x * 9.0, p.y * 1.5 + water_time * 2.4, p.z * 9.0));
    float ripple = value_noise(vec3(p.x * 22.0, p.y * 3.0 + water_time * 4.1, p.z * 22.0));
    float glint = film * smoothstep(0.58, 0.9, 0.65 * streak + 0.35 * ripple);
    float soak = clamp(max(moisture, pool), 0.0, 1.0);
    float wet = max(soak, film);
    albedo = srgb_to_linear(albedo);
    albedo *= mix(1.0, 0.45, soak);
    albedo = mix(albedo, srgb_to_linear(POOL_TINT) * 0.6, pool * 0.45);
    albedo = mix(albedo, albedo * 0.42 + srgb_to_linear(STREAM_TINT) * 0.08, film * 0.85);
    // Water fills the grain and smooths the surface; a film stands smooth on it.
    vec3 n_wet = normalize(mix(n, geo_n, clamp(soak * 0.7 + film, 0.0, 1.0)));

    float shininess = mix(12.0, 140.0, wet);
    Lighting l = light_surface(v_world, n_wet, geo_n, view_dir, shininess, 0.18);
    vec3 color = albedo * (l.diffuse * direct_occlusion + l.ambient * ao);
    float sheen = 0.025 + 0.35 * soak + 0.6 * film + 1.2 * glint;
    color += l.specular * sheen * 0.25 * direct_occlusion;
    // Wet stone mirrors a little sky at grazing angles; a film more, and its streaks catch the light.
    float fresnel = pow(1.0 - max(dot(n_wet, view_dir), 0.0), 5.0);
    vec3 sky = sky_color(reflect(-view_dir, n_wet));
    color += sky * (fresnel * (soak * 0.25 + film * 0.6) + film * 0.05) * ao;
    color += (l.ambient * 0.4 + l.diffuse * 0.15) * glint * 0.4 * ao;

    // Night: the day's light on the stone sinks into the dark; the moonlight keeps its shape readable.
    float night = clamp(darkness, 0.0, 1.0);
    vec3 moon = albedo * l.night * ao;
    color = (color - moon) * mix(1.0, 0.12, night) + moon;
    frag_color = display(color, 1.0);
}
