#version 330 core
// Colour = vertex colour x instance colour (both linear) x "albedo" (as picked), lit by the lights,
// the sun's shadow and the hemisphere ambient. Two-sided: the normal turns toward the viewer.
#include "common.glsl"
#include "display.glsl"
#include "lighting.glsl"

uniform vec4 albedo = vec4(1.0);
uniform float roughness = 0.8;  // 0 glossy to 1 matte
uniform float darkness = 0.0;   // night darkening, 0 by day

in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
out vec4 frag_color;

void main() {
    vec3 view_dir = normalize(u_camera_position - v_world);
    vec3 n = normalize(v_normal);
    if (dot(n, view_dir) < 0.0) n = -n;
    vec3 base = v_color.rgb * srgb_to_linear(albedo.rgb);
    float shininess = mix(96.0, 4.0, clamp(roughness, 0.0, 1.0));
    Lighting l = light_surface(v_world, n, n, view_dir, shininess, 0.25);
    vec3 color = base * (l.diffuse + l.ambient) + l.specular * 0.04 * (1.0 - roughness);
    vec3 moon = base * l.night;
    color = (color - moon) * (1.0 - 0.9 * clamp(darkness, 0.0, 1.0)) + moon;
    frag_color = display(color, v_color.a * albedo.a);
}
