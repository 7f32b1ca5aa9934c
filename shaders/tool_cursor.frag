#version 330 core
// The tool cursor: unshaded, "albedo" as picked (already a display colour), blended by its alpha.

uniform vec4 albedo = vec4(0.0, 0.5, 1.0, 0.5);

out vec4 frag_color;

void main() { frag_color = albedo; }
