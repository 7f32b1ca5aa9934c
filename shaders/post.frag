#version 330 core
// The post stage's resolve: the scene buffer into the target. Plain, and at the same size, it is texel
// for texel, so the picture is exactly what the scene passes drew; a smaller scene buffer (a render scale
// below 1) is stretched over the target with linear filtering. With "u_edge_filter" it smooths
// the stair-steps of edges in a single pass instead of multisampling every scene pass: where a texel
// and its four diagonal neighbours differ enough in luma to be an edge, it blends along the edge
// (the fast approximate anti-aliasing of Lottes 2009, in its short form); elsewhere, most of the frame,
// it costs five lookups. The scene buffer is sampled with linear filtering.
uniform sampler2D u_scene;
uniform bool u_edge_filter = false;
uniform vec2 u_target;  // pixels of the target; the scene buffer is smaller under a render scale below 1

// Screen-space ambient occlusion ("u_ssao"): from the scene's depth, each pixel's point in view space and
// its face normal; points spread through the hemisphere over it, out to "u_ssao_radius" world units,
// are projected back onto the depth buffer; those lying behind what the buffer shows are hidden, each
// counted as far as its occluder lies within the radius (so a distant wall in front does not darken).
// The visibility found is raised to "u_ssao_intensity" and darkens the colour.
uniform bool u_ssao = false;
uniform sampler2D u_depth;
uniform float u_ssao_radius = 1.0;
uniform float u_ssao_intensity = 2.5;
uniform mat4 u_projection;
uniform mat4 u_inverse_projection;

out vec4 frag_color;

const float EDGE_MIN = 1.0 / 24.0;   // least contrast that is an edge, in luma
const float EDGE_SHARE = 1.0 / 8.0;  // or this share of the brightest neighbour's luma, if more
const float REDUCE_SHARE = 1.0 / 8.0;
const float REDUCE_MIN = 1.0 / 128.0;
const float SPAN_MAX = 8.0;  // texels along the edge at most

float luma_of(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

const int AO_SAMPLES = 12;
const float AO_BIAS = 0.02;  // view units a sample must lie behind the surface shown to count

vec3 view_point(vec2 uv) {
    float depth = texture(u_depth, uv).r;
    vec4 v = u_inverse_projection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    return v.xyz / v.w;
}

float ambient_visibility(vec2 uv) {
    vec2 texel = 1.0 / vec2(textureSize(u_depth, 0));
    if (texture(u_depth, uv).r >= 1.0) return 1.0;  // the background
    vec3 p = view_point(uv);
    // The face normal from the nearer neighbour on each axis, so that edges keep their own face.
    vec3 px0 = view_point(uv - vec2(texel.x, 0.0)), px1 = view_point(uv + vec2(texel.x, 0.0));
    vec3 py0 = view_point(uv - vec2(0.0, texel.y)), py1 = view_point(uv + vec2(0.0, texel.y));
    vec3 dx = abs(px1.z - p.z) < abs(p.z - px0.z) ? px1 - p : p - px0;
    vec3 dy = abs(py1.z - p.z) < abs(p.z - py0.z) ? py1 - p : p - py0;
    vec3 n = normalize(cross(dx, dy));
    if (dot(n, p) > 0.0) n = -n;  // toward the eye
    // A turn per pixel from interleaved gradient noise (Jimenez 2014) spreads the samples' pattern.
    float turn = 6.2831853 * fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    vec3 helper = abs(n.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 t = normalize(cross(helper, n));
    vec3 b = cross(n, t);
    float hidden = 0.0;
    for (int i = 0; i < AO_SAMPLES; ++i) {
        float f = (float(i) + 0.5) / float(AO_SAMPLES);
        float angle = turn + 2.39996323 * float(i);  // the golden angle: a spiral over the hemisphere
        float up = sqrt(1.0 - f);                      // cosine-weighted heights
        float across = sqrt(f);
        float reach = u_ssao_radius * mix(0.15, 1.0, f * f);
        vec3 dir = t * (cos(angle) * across) + b * (sin(angle) * across) + n * up;
        vec3 s = p + dir * reach;
        vec4 clip = u_projection * vec4(s, 1.0);
        vec2 suv = clip.xy / clip.w * 0.5 + 0.5;
        if (any(lessThan(suv, vec2(0.0))) || any(greaterThan(suv, vec2(1.0)))) continue;
        float shown = view_point(suv).z;
        float within = smoothstep(0.0, 1.0, u_ssao_radius / max(abs(p.z - shown), 1e-4));
        hidden += (shown >= s.z + AO_BIAS ? 1.0 : 0.0) * within;
    }
    return pow(clamp(1.0 - hidden / float(AO_SAMPLES), 0.0, 1.0), u_ssao_intensity);
}

vec4 resolved(vec2 size, vec2 uv);

void main() {
    vec2 size = vec2(textureSize(u_scene, 0));
    vec2 uv = gl_FragCoord.xy / max(u_target, vec2(1.0));
    frag_color = resolved(size, uv);
    if (u_ssao) frag_color.rgb *= ambient_visibility(uv);
}

// The scene buffer's colour at this pixel: stretched, texel for texel, or edge-filtered.
vec4 resolved(vec2 size, vec2 uv) {
    if (any(notEqual(size, u_target))) {  // stretched over the frame, smoothly
        return texture(u_scene, uv);
    }
    if (!u_edge_filter) {
        return texelFetch(u_scene, ivec2(gl_FragCoord.xy), 0);
    }
    vec2 texel = 1.0 / size;
    vec4 centre = texelFetch(u_scene, ivec2(gl_FragCoord.xy), 0);
    // Each diagonal lookup falls between four texels, so the four cover the 3 x 3 block.
    float nw = luma_of(texture(u_scene, uv + vec2(-0.5, -0.5) * texel).rgb);
    float ne = luma_of(texture(u_scene, uv + vec2(0.5, -0.5) * texel).rgb);
    float sw = luma_of(texture(u_scene, uv + vec2(-0.5, 0.5) * texel).rgb);
    float se = luma_of(texture(u_scene, uv + vec2(0.5, 0.5) * texel).rgb);
    float m = luma_of(centre.rgb);
    float lo = min(m, min(min(nw, ne), min(sw, se)));
    float hi = max(m, max(max(nw, ne), max(sw, se)));
    if (hi - lo < max(EDGE_MIN, hi * EDGE_SHARE)) {
        return centre;
    }
    // Along the edge: across the steepest change of luma, turned a quarter.
    vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    float reduce = max((nw + ne + sw + se) * 0.25 * REDUCE_SHARE, REDUCE_MIN);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-SPAN_MAX), vec2(SPAN_MAX)) * texel;
    vec3 inner = 0.5 * (texture(u_scene, uv + dir * (1.0 / 3.0 - 0.5)).rgb +
                        texture(u_scene, uv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 outer = inner * 0.5 + 0.25 * (texture(u_scene, uv - dir * 0.5).rgb + texture(u_scene, uv + dir * 0.5).rgb);
    // The wider blend, unless it reaches past the block's range (a second edge nearby): the narrower.
    float l = luma_of(outer);
    return vec4(l < lo || l > hi ? inner : outer, centre.a);
}
