// Fragment output of the lit and sky shaders. Needs common.glsl first.

// Final colour for the frame: tone-mapped, sRGB-encoded, with a dither of under half a level
// against banding in smooth gradients.
vec4 display(vec3 linear_color, float alpha) {
    vec3 encoded = linear_to_srgb(tone_map(linear_color));
    float n = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    return vec4(encoded + (n - 0.5) / 255.0, alpha);
}
