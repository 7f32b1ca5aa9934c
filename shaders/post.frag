#version 330 core
// The post stage's resolve: the scene buffer into the target, texel for texel (the two are the same
// size), so the picture is exactly what the scene passes drew.
uniform sampler2D u_scene;

out vec4 frag_color;

void main() { frag_color = texelFetch(u_scene, ivec2(gl_FragCoord.xy), 0); }
