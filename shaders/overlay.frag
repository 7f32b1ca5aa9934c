#version 330 core
// Premultiplied interface pixels, blended by the renderer with ONE, ONE_MINUS_SRC_ALPHA.
uniform sampler2D u_overlay;

in vec2 v_uv;
out vec4 frag_color;

void main() { frag_color = texture(u_overlay, v_uv); }
