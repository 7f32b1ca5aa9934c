#version 330 core
// Screen-space ambient occlusion, drawn at half the scene buffer's size for the post stage's resolve.
// From the scene's depth, each pixel's point in view space and its face normal (from the nearer
// neighbour on each axis, so that edges keep their own face); points spread through the hemisphere
// over it (a golden-angle spiral, cosine-weighted) out to "u_ssao_radius" world units are projected
// back onto the depth buffer. Those lying behind what the buffer shows are hidden, each counted as far
// as its occluder lies within the radius, so a distant wall in front does not darken. The spiral's turn
// follows a 4 x 4 ordered pattern, which the resolve's 4 x 4 smoothing takes away. Writes the
// visibility raised to "u_ssao_intensity".
uniform sampler2D u_depth;
uniform float u_ssao_radius = 1.0;
uniform float u_ssao_intensity = 2.5;
uniform mat4 u_projection;
uniform mat4 u_inverse_projection;

out vec4 frag_color;

const int AO_SAMPLES = 12;
const float AO_BIAS = 0.02;  // view units a sample must lie behind the surface shown to count

vec3 view_point(vec2 uv) {
    float depth = texture(u_depth, uv).r;
    vec4 v = u_inverse_projection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    return v.xyz / v.w;
}

const float BAYER[16] = float[](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);

void main() {
    // The centre of the first of the four depth texels under this one, so that every lookup below falls
    // on texel centres.
    vec2 texel = 1.0 / vec2(textureSize(u_depth, 0));
    vec2 uv = (vec2(ivec2(gl_FragCoord.xy) * 2) + 0.5) * texel;
    if (texture(u_depth, uv).r >= 1.0) {  // the background
        frag_color = vec4(1.0);
        return;
    }
    vec3 p = view_point(uv);
    vec3 px0 = view_point(uv - vec2(texel.x, 0.0)), px1 = view_point(uv + vec2(texel.x, 0.0));
    vec3 py0 = view_point(uv - vec2(0.0, texel.y)), py1 = view_point(uv + vec2(0.0, texel.y));
    vec3 dx = abs(px1.z - p.z) < abs(p.z - px0.z) ? px1 - p : p - px0;
    vec3 dy = abs(py1.z - p.z) < abs(p.z - py0.z) ? py1 - p : p - py0;
    vec3 n = normalize(cross(dx, dy));
    if (dot(n, p) > 0.0) n = -n;  // toward the eye
    ivec2 cell = ivec2(gl_FragCoord.xy) % 4;
    float turn = 6.2831853 * (BAYER[cell.y * 4 + cell.x] + 0.5) / 16.0;
    vec3 helper = abs(n.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 t = normalize(cross(helper, n));
    vec3 b = cross(n, t);
    float hidden = 0.0;
    for (int i = 0; i < AO_SAMPLES; ++i) {
        float f = (float(i) + 0.5) / float(AO_SAMPLES);
        float angle = turn + 2.39996323 * float(i);
        float up = sqrt(1.0 - f);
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
    float v = pow(clamp(1.0 - hidden / float(AO_SAMPLES), 0.0, 1.0), u_ssao_intensity);
    frag_color = vec4(v, v, v, 1.0);
}
