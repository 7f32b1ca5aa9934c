#version 330 core
// Moss tufts far from the camera, one instance each (see moss_vertex.glsl), lit per vertex: a far tuft
// covers a few pixels, where the nine corners of its stand-in sample the light, the sun's shadow and
// the sky as finely as its fragments would. The lighting is the near shaders' (moss_lighting.glsl) with
// one shadow sample; the fragment stage adds the tuft's colour.
#include "common.glsl"
#include "mesh_vertex.glsl"
#include "moss_vertex.glsl"

// The renderer's lights and shadow cascades (declared for the fragment stages in lighting.glsl).
#define MAX_LIGHTS 4
#define MAX_CASCADES 4
uniform int u_light_count;
uniform vec3 u_light_to[MAX_LIGHTS];
uniform vec3 u_light_color[MAX_LIGHTS];
uniform vec3 u_ambient;
uniform vec3 u_night_light;
uniform vec3 u_night_to;
uniform int u_shadow_light;
uniform sampler2DArrayShadow u_shadow_map;
uniform int u_shadow_cascades;
uniform mat4 u_shadow_matrix[MAX_CASCADES];
uniform float u_shadow_bias[MAX_CASCADES];
uniform float u_shadow_normal_offset[MAX_CASCADES];
uniform float u_shadow_split[MAX_CASCADES];
uniform float u_shadow_start;

// The shading constants of moss_lighting.glsl.
const float MOSS_SHADOW_LIFT = 0.12;
const float FAR_AO_TOP = 1.0, FAR_AO_RIM = 0.9;
const float MOSS_MOONLIGHT = 0.75;
// How much wider than its mesh a far stand-in lies on the stone (see moss_vertex).
const float FAR_WIDEN = 1.3;

out vec3 v_light;  // multiplies the albedo: direct and ambient light, the velvet sheen
out vec3 v_back;   // light through the tuft from behind, before its sheen

float far_shadow(vec3 world_pos, vec3 normal) {
    if (u_shadow_light < 0 || u_shadow_cascades < 1) return 1.0;
    float view_depth = -(u_view * vec4(world_pos, 1.0)).z;
    float far_depth = u_shadow_split[u_shadow_cascades - 1];
    if (view_depth >= far_depth || view_depth < u_shadow_start) return 1.0;
    int c = 0;
    while (c < u_shadow_cascades - 1 && view_depth >= u_shadow_split[c]) ++c;
    float slope = 1.0 + 1.5 * (1.0 - clamp(dot(normal, u_light_to[u_shadow_light]), 0.0, 1.0));
    vec4 s = u_shadow_matrix[c] * vec4(world_pos + normal * (u_shadow_normal_offset[c] * slope + MOSS_SHADOW_LIFT), 1.0);
    vec3 p = s.xyz / s.w;
    if (p.z >= 1.0) return 1.0;
    float lit = texture(u_shadow_map, vec4(p.xy, float(c), p.z - u_shadow_bias[c]));
    float span = far_depth - u_shadow_start;
    float fade = smoothstep(far_depth - 0.15 * span, far_depth, view_depth);
    if (u_shadow_start > 0.0) fade = max(fade, 1.0 - smoothstep(u_shadow_start, u_shadow_start + 0.15 * span, view_depth));
    return mix(lit, 1.0, fade);
}

// night_light and hemisphere_ambient of lighting.glsl: at night the moon lights the far carpet as it
// does the stone and the near tufts.
vec3 far_night_light(vec3 n) {
    float toward = 0.5 * dot(n, u_night_to) + 0.5;
    float up = 0.5 * n.y + 0.5;
    return u_night_light * (0.65 * toward * toward + 0.35 * (0.35 + 0.65 * up));
}

vec3 far_ambient(vec3 n) {
    vec3 sky = 0.5 * (u_sky_top + u_sky_horizon);
    vec3 ground = 0.5 * (u_ground_bottom + u_ground_horizon);
    float level = luma(sky);
    vec3 up_tint = vec3(1.0);
    vec3 down_tint = vec3(0.4);
    if (level > 1e-3) {
        up_tint = mix(vec3(1.0), clamp(sky / level, 0.0, 1.5), 0.45);
        down_tint = mix(vec3(luma(ground) / level), clamp(ground / level, 0.0, 1.0), 0.6) * 0.45 + 0.12;
        down_tint = min(down_tint, vec3(0.6));
    }
    return u_ambient * mix(down_tint, up_tint, smoothstep(-1.0, 1.0, n.y)) + MOSS_MOONLIGHT * far_night_light(n);
}

void main() {
    // The stand-in says its species in the vertex colour's red: 0 pincushion, 0.5 sheet moss, 1 sphagnum.
    float species = a_color.r;
    // The top of its fan: the species' dome height (0.085, 0.038, 0.062) times its flattening (0.6, 0.8,
    // 0.65). Widened as the near tufts are, so that neighbours overlap into one carpet.
    moss_vertex(FAR_WIDEN, species > 0.75 ? 0.0403 : species > 0.25 ? 0.0304 : 0.051);
    // Shaded nearly as the stone under it, so that neighbouring stand-ins run into one another as one
    // carpet instead of each showing its lit and its shaded side as a bead.
    float bend = species > 0.75 ? 0.8 : species > 0.25 ? 0.9 : 0.85;
    // The fan's top corner lies in the middle of the rim's lobes.
    if (a_position.y > 1e-4) v_reach = 0.5;
    vec3 n = normalize(mix(v_normal, v_up, bend));
    vec3 view_dir = normalize(u_camera_position - v_world);
    float ao = mix(FAR_AO_RIM, FAR_AO_TOP, smoothstep(0.0, 0.04, a_position.y));
    vec3 direct = vec3(0.0);
    v_back = vec3(0.0);
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        if (i >= u_light_count) break;
        vec3 to_light = u_light_to[i];
        float s = i == u_shadow_light ? far_shadow(v_world, v_up) : 1.0;
        float wrap = clamp((dot(n, to_light) + 0.45) / 1.45, 0.0, 1.0);
        direct += u_light_color[i] * wrap * wrap * (0.12 + 0.88 * s);
        v_back += u_light_color[i] * pow(clamp(dot(-view_dir, to_light), 0.0, 1.0), 3.0) * s;
    }
    float grazing = 1.0 - clamp(dot(n, view_dir), 0.0, 1.0);
    v_light = (direct * mix(0.7, 1.0, ao) + far_ambient(n) * ao) * (1.0 + 0.5 * grazing * grazing * grazing);
}
