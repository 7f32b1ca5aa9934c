#version 330 core
// Never reached: the caster's triangles are clipped away on screen (moss_caster.vert).
out vec4 frag_color;
void main() { frag_color = vec4(0.0); }
