// Fragment lighting shared by the moss shaders: a soft, matte, velvety carpet. Each tuft's normal is
// bent toward the stone's normal under it, so that neighbouring tufts shade alike and a patch reads as
// one cushioned carpet rather than a heap of balls; the light wraps round the terminator, fibres catch
// it at grazing angles (a velvet sheen) and thin parts let it through from behind. One shadow sample
// per fragment, or MOSS_SHADOW_TAPS rotated ones. Needs common.glsl, display.glsl, lighting.glsl and
// noise.glsl first.

#ifndef MOSS_SHADOW_TAPS
#define MOSS_SHADOW_TAPS 2
#endif
// The shadow is looked up this far (world units, about a tuft's height) above the stone, along its
// normal: the carpet takes the shadows of the rock and of what stands over it, not those of the
// neighbouring tufts, which would ring every tuft with a dark crescent.
const float MOSS_SHADOW_LIFT = 0.12;
// The share of the moonlight that the carpet returns: by day the moss lies partly in its own and the
// rock's shadows, which the moon does not cast, so at this share it keeps by night about the shade
// against the stone that it has by day.
const float MOSS_MOONLIGHT = 0.75;
// Height over the stone (rock units) below which a tuft shades as the carpet's floor: its creases.
const float CUSHION_CREASE = 0.045;

in vec3 v_world;
in vec3 v_normal;
in vec3 v_up;
in vec3 v_mesh;
in vec3 v_rock;
in vec2 v_uv;
in vec2 v_uv2;
in vec4 v_tint;
in float v_seed;
in float v_lift;
in float v_rise;
in float v_reach;
out vec4 frag_color;

// The sun's shadow over a few taps of the cascade that holds the point; moss hides the noise that a
// wider filter would smooth.
float moss_shadow(vec3 world_pos, vec3 normal) {
    float fade;
    int c = shadow_cascade(world_pos, fade);
    if (c < 0) return 1.0;
    float slope = 1.0 + 1.5 * (1.0 - clamp(dot(normal, u_light_to[u_shadow_light]), 0.0, 1.0));
    vec4 s = u_shadow_matrix[c] * vec4(world_pos + normal * (u_shadow_normal_offset[c] * slope + MOSS_SHADOW_LIFT), 1.0);
    vec3 p = s.xyz / s.w;
    if (p.z >= 1.0) return 1.0;
    float ref = p.z - u_shadow_bias[c];
    float lit;
    if (MOSS_SHADOW_TAPS <= 1) {
        lit = texture(u_shadow_map, vec4(p.xy, float(c), ref));
    } else {
        float angle = 6.2831853 * fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
        mat2 rot = mat2(cos(angle), sin(angle), -sin(angle), cos(angle));
        float radius = max(u_shadow_radius, 0.5) * u_shadow_texel;
        lit = 0.0;
        for (int i = 0; i < MOSS_SHADOW_TAPS; ++i)
            lit += texture(u_shadow_map, vec4(p.xy + rot * POISSON[i * 3] * radius, float(c), ref));
        lit /= float(MOSS_SHADOW_TAPS);
    }
    return mix(lit, 1.0, fade);
}

// The normal tilted by a scalar pattern's slope, from the screen-space derivatives of the pattern and
// the position (Mikkelsen 2010, "Bump Mapping Unparametrized Surfaces on the GPU"): no extra samples.
vec3 bumped_normal(vec3 n, float pattern, float strength) {
    vec3 dpdx = dFdx(v_world), dpdy = dFdy(v_world);
    vec3 r1 = cross(dpdy, n), r2 = cross(n, dpdx);
    float det = dot(dpdx, r1);
    vec3 grad = sign(det) * (dFdx(pattern) * r1 + dFdy(pattern) * r2);
    vec3 bumped = abs(det) * n - strength * grad;
    return dot(bumped, bumped) > 1e-20 ? normalize(bumped) : n;
}

// The carpet's own plane at the fragment, in rock units: the two rock axes most across the stone's
// normal. Patterns drawn in it run on unbroken from one tuft into the next.
vec2 carpet_plane() {
    vec3 a = abs(v_up);
    if (a.y >= a.x && a.y >= a.z) return v_rock.xz;
    return a.x >= a.z ? v_rock.zy : v_rock.xy;
}

// The tuft's normal bent toward the stone's: 0 keeps the tuft's own rounding, 1 shades it flat. Low on
// the tuft, where it meets the stone and its neighbours, it shades nearly as the stone under it does,
// so the flank of one tuft matches the top of the next and no outline rings it.
vec3 carpet_normal(float bend) {
    float low = 1.0 - smoothstep(0.0, CUSHION_CREASE, v_lift);
    return normalize(mix(normalize(v_normal), normalize(v_up), mix(bend, 0.95, low)));
}

// A tuft's rim frays into the stone and into its neighbours. `cushion_edge` says how far out on the
// tuft a fragment lies: 0 inside, rising to 1 where it meets the stone, over its outer part (`rim`: the
// distance from its axis as a share of its radius where it meets flat stone, from `CUSHION_FRAY_FROM`
// on) and over the lowest `CUSHION_FRAY` of its height over the stone. `cushion_fray` drops the
// fragments of that band where the corners' reach (lobes a few corners wide) and the species' fine
// pattern `fibres` (0..1, in the rock's space) run low, more of them the farther out: the outline
// breaks into ragged lobes and a fringe of shoots instead of a round line, and the stone or the next
// tuft shows through between them.
const float CUSHION_FRAY = 0.35;
const float CUSHION_FRAY_FROM = 0.7;
float cushion_edge(float rim) {
    return max(smoothstep(CUSHION_FRAY_FROM, 1.0, rim), 1.0 - v_rise / CUSHION_FRAY);
}

void cushion_fray(float edge, float fibres) {
    if (0.05 + 0.4 * v_reach + 0.55 * fibres < edge) discard;
}

// Per-tuft and per-patch variation of the albedo: a touch lighter or darker and a shade yellower or
// bluer from tuft to tuft, and a slow mottle across the carpet, so that the patch varies smoothly
// where a tuft-by-tuft change alone reads as separate blobs.
vec3 vary_albedo(vec3 albedo) {
    // The mottle is taken where the fragment lies, not at its tuft's origin, so that two tufts that
    // meet have the same shade where they meet and no seam shows between them.
    vec3 w = v_rock;
    float mottle = 0.5 + 0.5 * sin(w.x * 2.1 + sin(w.z * 1.7) * 1.5) * cos(w.y * 1.9 + sin(w.x * 1.3) * 1.5);
    vec3 hue = mix(vec3(0.97, 1.0, 1.04), vec3(1.03, 1.0, 0.93), fract(v_seed * 7.31));
    return albedo * hue * (0.97 + 0.06 * v_seed) * (0.78 + 0.44 * mottle);
}

// 1 for a tuft at its species' wet colour, 0 at its dry one: sphagnum's wet colour is green, its dry one
// red-brown, and the instance colour lies between them by hydration.
float sphagnum_wetness(vec3 tint) {
    return clamp((tint.g / max(tint.r, 1e-4) - 0.615) / 1.54, 0.0, 1.0);
}

// Sphagnum's heads: paler than the other species' shoots, a whitish green, and where it is wettest the
// capitula blush red at their centres (`centre` 0..1).
vec3 sphagnum_albedo(vec3 tint, float centre) {
    vec3 pale = tint * vec3(1.55, 1.6, 1.3) + vec3(0.03, 0.035, 0.02);
    vec3 blush = vec3(0.2, 0.075, 0.065);
    return mix(pale, blush, centre * (0.25 + 0.45 * sphagnum_wetness(tint)));
}

// Fades a pattern of `frequency` cells per unit of `coordinate` out where a cell gets smaller than
// about a pixel, so that fine fibres do not sparkle.
float fine_detail(float coordinate, float frequency) {
    return 1.0 - smoothstep(0.4, 1.2, fwidth(coordinate * frequency));
}

// `albedo` linear; `n` the shading normal; `ao` 0..1 occlusion of the tuft's own depths; `sheen` how
// much light comes through thin parts from behind; `velvet` how much the fibres brighten at grazing
// view.
vec3 shade_moss(vec3 albedo, vec3 n, float ao, float sheen, float velvet) {
    vec3 view_dir = normalize(u_camera_position - v_world);
    vec3 geo_n = normalize(v_normal);
    // Both faces are drawn where stems and pods are: the far side of a thin part turns to the viewer.
    if (dot(geo_n, view_dir) < 0.0) {
        geo_n = -geo_n;
        n = -n;
    }
    float shadow = 1.0;
    vec3 direct = vec3(0.0), back = vec3(0.0);
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        if (i >= u_light_count) break;
        vec3 to_light = u_light_to[i];
        float s = 1.0;
        if (i == u_shadow_light) {
            s = moss_shadow(v_world, normalize(v_up));
            shadow = s;
        }
        // Wrapped diffuse: fibres on the dark side of a cushion still catch some light.
        float wrap = clamp((dot(n, to_light) + 0.45) / 1.45, 0.0, 1.0);
        direct += u_light_color[i] * wrap * wrap * (0.12 + 0.88 * s);
        float through = pow(clamp(dot(-view_dir, to_light), 0.0, 1.0), 3.0);
        back += u_light_color[i] * through * s;
    }
    float grazing = 1.0 - clamp(dot(n, view_dir), 0.0, 1.0);
    vec3 ambient = (hemisphere_ambient(n) - (1.0 - MOSS_MOONLIGHT) * night_light(n)) * ao;
    vec3 lit = direct * mix(0.7, 1.0, ao) + ambient;
    return albedo * lit * (1.0 + velvet * grazing * grazing * grazing) + albedo * back * sheen;
}
