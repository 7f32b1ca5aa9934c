#version 330 core
// The tilt-shift blur of the post stage: the scene blurs toward the screen's edges and corners and
// darkens very slightly there, the centre stays sharp, so the rock looks like a miniature. Nine
// samples a pixel: the pixel itself twice, a ring of eight that widens with the distance from the
// centre, read with linear filtering.
uniform sampler2D u_scene;
uniform float blur_strength = 1.4;  // 0 to 3

out vec4 frag_color;

const vec2 RING[8] = vec2[](vec2(1.0, 0.0), vec2(-1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, -1.0), vec2(0.707, 0.707),
                            vec2(-0.707, 0.707), vec2(0.707, -0.707), vec2(-0.707, -0.707));

void main() {
    vec2 size = vec2(textureSize(u_scene, 0));
    vec2 pixel = 1.0 / size;
    vec2 uv = gl_FragCoord.xy * pixel;
    float d = distance(uv, vec2(0.5));
    float k = smoothstep(0.36, 0.72, d) * clamp(blur_strength, 0.0, 3.0);
    vec4 centre = texture(u_scene, uv);
    vec4 blurred = centre;
    if (k > 0.0) {  // within the sharp ellipse the ring collapses onto the pixel: skip its reads
        vec4 sum = 2.0 * centre;
        for (int i = 0; i < 8; ++i) sum += texture(u_scene, uv + RING[i] * pixel * k * 1.5);
        blurred = sum / 10.0;
    }
    frag_color = blurred * (1.0 - 0.05 * smoothstep(0.48, 0.88, d));
}
