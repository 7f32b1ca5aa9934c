// Fragment lighting: the directional lights, the sun's shadow map and the hemisphere ambient.
// Needs common.glsl first.

#define MAX_LIGHTS 4
uniform int u_light_count;
uniform vec3 u_light_to[MAX_LIGHTS];     // unit vectors toward the lights
uniform vec3 u_light_color[MAX_LIGHTS];  // linear, energy applied
uniform vec3 u_ambient;                  // linear, energy applied
uniform vec3 u_night_light;              // moonlight, linear; nothing while the day's light lasts
uniform vec3 u_night_to;                 // unit vector toward the moon

uniform int u_shadow_light;  // index of the shadowed light, -1 for none
#define MAX_CASCADES 4
uniform sampler2DArrayShadow u_shadow_map;  // one layer a cascade
uniform int u_shadow_cascades;              // cascades in use
uniform mat4 u_shadow_matrix[MAX_CASCADES];  // world to each cascade's texture space
uniform float u_shadow_bias[MAX_CASCADES];   // each cascade's depth units
uniform float u_shadow_normal_offset[MAX_CASCADES];  // world units (a texel of that cascade)
uniform float u_shadow_split[MAX_CASCADES];  // far view depth of each cascade
uniform float u_shadow_start;                // view depth where the shadow fades in (0: from the eye)
uniform float u_shadow_radius;               // filter radius in texels
uniform float u_shadow_texel;                // 1 / map size

const vec2 POISSON[12] = vec2[](
    vec2(-0.326, -0.406), vec2(-0.840, -0.074), vec2(-0.696, 0.457), vec2(-0.203, 0.621),
    vec2(0.962, -0.195), vec2(0.473, -0.480), vec2(0.519, 0.767), vec2(0.185, -0.893),
    vec2(0.507, 0.064), vec2(0.896, 0.412), vec2(-0.322, -0.933), vec2(-0.792, -0.598));

// The nearest cascade that holds world_pos, or -1 where no shadow falls; `fade` tells how far the shadow
// has faded out there, toward both ends of the range (0 not at all, 1 wholly).
int shadow_cascade(vec3 world_pos, out float fade) {
    fade = 1.0;
    if (u_shadow_light < 0 || u_shadow_cascades < 1) return -1;
    float view_depth = -(u_view * vec4(world_pos, 1.0)).z;
    float far_depth = u_shadow_split[u_shadow_cascades - 1];
    if (view_depth >= far_depth || view_depth < u_shadow_start) return -1;
    int c = 0;
    while (c < u_shadow_cascades - 1 && view_depth >= u_shadow_split[c]) ++c;
    float span = far_depth - u_shadow_start;
    fade = smoothstep(far_depth - 0.15 * span, far_depth, view_depth);
    if (u_shadow_start > 0.0) fade = max(fade, 1.0 - smoothstep(u_shadow_start, u_shadow_start + 0.15 * span, view_depth));
    return c;
}

// 1 where the shadowed light reaches world_pos, 0 in full shadow; soft by a rotated Poisson filter
// in the nearest cascade that holds the point. The shadow fades out toward both ends of the range.
// The cascade that holds world_pos (c, with its fade toward the range's ends) and the point's place in
// its shadow map (p); false where no cascade holds it or it lies beyond the map's far plane (lit).
bool shadow_map_point(vec3 world_pos, vec3 normal, float n_dot_l, out int c, out float fade, out vec3 p) {
    c = shadow_cascade(world_pos, fade);
    p = vec3(0.0);
    if (c < 0) return false;
    // Grazing surfaces need more offset along the normal to clear their own texels.
    float slope = 1.0 + 1.5 * (1.0 - clamp(n_dot_l, 0.0, 1.0));
    vec4 s = u_shadow_matrix[c] * vec4(world_pos + normal * u_shadow_normal_offset[c] * slope, 1.0);
    p = s.xyz / s.w;
    return p.z < 1.0;
}

float shadow_factor(vec3 world_pos, vec3 normal, float n_dot_l) {
    int c;
    float fade;
    vec3 p;
    if (!shadow_map_point(world_pos, normal, n_dot_l, c, fade, p)) return 1.0;
    float ref = p.z - u_shadow_bias[c];
    float angle = 6.2831853 * fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    mat2 rot = mat2(cos(angle), sin(angle), -sin(angle), cos(angle));
    float radius = max(u_shadow_radius, 0.5) * u_shadow_texel;
    float lit = 0.0;
    for (int i = 0; i < 12; ++i)
        lit += texture(u_shadow_map, vec4(p.xy + rot * POISSON[i] * radius, float(c), ref));
    lit /= 12.0;
    return mix(lit, 1.0, fade);
}

// The shadow at world_pos from one lookup in its cascade, for see-through water and spray: under their
// streaks and billows a filtered edge would not show, and they cover much of a frame near a fall.
float shadow_one_tap(vec3 world_pos, vec3 normal, float n_dot_l) {
    int c;
    float fade;
    vec3 p;
    if (!shadow_map_point(world_pos, normal, n_dot_l, c, fade, p)) return 1.0;
    float lit = texture(u_shadow_map, vec4(p.xy, float(c), p.z - u_shadow_bias[c]));
    return mix(lit, 1.0, fade);
}

// Moonlight on a surface facing n: a soft wrap from the moon's side and a little from the whole sky,
// more from above than from below.
vec3 night_light(vec3 n) {
    float toward = 0.5 * dot(n, u_night_to) + 0.5;
    float up = 0.5 * n.y + 0.5;
    return u_night_light * (0.65 * toward * toward + 0.35 * (0.35 + 0.65 * up));
}

// Ambient light from a sky above and the ground below: the environment's ambient colour, tinted by
// the sky colours and weaker from underneath; at night the moonlight too.
vec3 hemisphere_ambient(vec3 n) {
    vec3 sky = 0.5 * (u_sky_top + u_sky_horizon);
    vec3 ground = 0.5 * (u_ground_bottom + u_ground_horizon);
    float level = luma(sky);
    vec3 up_tint = vec3(1.0);
    vec3 down_tint = vec3(0.4);
    if (level > 1e-3) {  // a black sky shapes nothing: the ambient colour alone then lights
        up_tint = mix(vec3(1.0), clamp(sky / level, 0.0, 1.5), 0.45);
        down_tint = mix(vec3(luma(ground) / level), clamp(ground / level, 0.0, 1.0), 0.6) * 0.45 + 0.12;
        down_tint = min(down_tint, vec3(0.6));
    }
    float up = smoothstep(-1.0, 1.0, n.y);
    return u_ambient * mix(down_tint, up_tint, up) + night_light(n);
}

struct Lighting {
    vec3 diffuse;   // direct light reaching the surface (Lambert, shadowed) plus a soft wrap fill
    vec3 ambient;   // hemisphere ambient and the moonlight, before occlusion
    vec3 night;     // the moonlight's share of `ambient`, for shaders that dim the day's light at night
    vec3 specular;  // Blinn-Phong highlight for `shininess`, shadowed
    float sun_shadow;  // shadow factor of the shadowed light (1 when none)
};

// n: shading normal; geo_n: surface normal for the shadow offset; view_dir: from the surface to
// the eye. `wrap` 0 is pure Lambert; above 0 adds half-Lambert fill that softens the terminator.
// `one_tap` takes the shadow from a single lookup (shadow_one_tap) instead of the filtered one.
Lighting light_surface_taps(vec3 world_pos, vec3 n, vec3 geo_n, vec3 view_dir, float shininess, float wrap,
                            bool one_tap) {
    Lighting l;
    l.diffuse = vec3(0.0);
    l.specular = vec3(0.0);
    l.sun_shadow = 1.0;
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        if (i >= u_light_count) break;
        vec3 to_light = u_light_to[i];
        float ndl = dot(n, to_light);
        float shadow = 1.0;
        if (i == u_shadow_light) {
            shadow = one_tap ? shadow_one_tap(world_pos, geo_n, dot(geo_n, to_light))
                             : shadow_factor(world_pos, geo_n, dot(geo_n, to_light));
            l.sun_shadow = shadow;
        }
        float lambert = max(ndl, 0.0);
        float half_lambert = 0.5 * ndl + 0.5;
        vec3 c = u_light_color[i];
        l.diffuse += c * (lambert * shadow + wrap * half_lambert * half_lambert * (0.35 + 0.65 * shadow));
        vec3 h = normalize(to_light + view_dir);
        float highlight = pow(max(dot(n, h), 0.0), shininess) * (shininess + 8.0) / (8.0 * PI);
        l.specular += c * highlight * lambert * shadow;
    }
    l.night = night_light(n);
    l.ambient = hemisphere_ambient(n);
    return l;
}

Lighting light_surface(vec3 world_pos, vec3 n, vec3 geo_n, vec3 view_dir, float shininess, float wrap) {
    return light_surface_taps(world_pos, n, geo_n, view_dir, shininess, wrap, false);
}
