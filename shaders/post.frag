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

// Screen-space ambient occlusion ("u_ssao"): the visibility the "ssao" pass found at half the scene
// buffer's size, its 4 x 4 pattern of sample turns smoothed away by a 4 x 4 box, darkens the colour. The
// box takes only texels at about this pixel's depth, so that neither a near silhouette's shade nor the
// open background's light runs over an edge; the background itself is never darkened.
uniform bool u_ssao = false;
uniform sampler2D u_ao;
uniform sampler2D u_depth;
uniform vec2 u_depth_to_view;  // the projection's (2, 2) and (3, 2) entries: depth to view z

out vec4 frag_color;

const float EDGE_MIN = 1.0 / 24.0;   // least contrast that is an edge, in luma
const float EDGE_SHARE = 1.0 / 8.0;  // or this share of the brightest neighbour's luma, if more
const float REDUCE_SHARE = 1.0 / 8.0;
const float REDUCE_MIN = 1.0 / 128.0;
const float SPAN_MAX = 8.0;  // texels along the edge at most

float luma_of(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

float view_z(float depth) { return -u_depth_to_view.y / ((depth * 2.0 - 1.0) + u_depth_to_view.x); }

float ambient_visibility(vec2 uv) {
    ivec2 depth_size = textureSize(u_depth, 0);
    float d0 = texelFetch(u_depth, clamp(ivec2(uv * vec2(depth_size)), ivec2(0), depth_size - 1), 0).r;
    if (d0 >= 1.0) return 1.0;
    float z0 = view_z(d0);
    float reach = 0.03 * abs(z0) + 0.02;  // what counts as the same surface, view units
    // A 4 x 4 box holds each turn of the pass's pattern once, wherever it falls.
    ivec2 size = textureSize(u_ao, 0);
    ivec2 c = ivec2(uv * vec2(size));
    float sum = 0.0, weight = 0.0;
    for (int y = -2; y < 2; ++y) {
        for (int x = -2; x < 2; ++x) {
            ivec2 t = clamp(c + ivec2(x, y), ivec2(0), size - 1);
            float d = texelFetch(u_depth, min(t * 2, depth_size - 1), 0).r;
            float w = d < 1.0 && abs(view_z(d) - z0) < reach ? 1.0 : 0.0;
            sum += w * texelFetch(u_ao, t, 0).r;
            weight += w;
        }
    }
    return weight > 0.0 ? sum / weight : 1.0;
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
