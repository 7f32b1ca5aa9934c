#version 330 core
// Shadow casters of moss tufts: on screen they draw nothing (every corner lies beyond the far plane,
// so each triangle is clipped away before it is rasterised); the shadow pass draws their mesh with
// its own depth shader.
void main() { gl_Position = vec4(0.0, 0.0, 2.0, 1.0); }
