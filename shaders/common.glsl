// Shared by every shader: the camera, the environment, colour encoding and tone mapping.
// Fragment shaders write their colour through display() (display.glsl).
// Colours picked by people (material colours, sky, lights) arrive already linearised by the renderer
// or are linearised here with srgb_to_linear; vertex and instance colours are linear data.
// Lighting runs in linear space; display() tone-maps and encodes for the 8-bit frame.

uniform mat4 u_view;
uniform mat4 u_projection;
uniform mat4 u_view_projection;
uniform vec3 u_camera_position;

uniform vec2 u_viewport;     // pixels of the frame being drawn
uniform int u_tone_mapping;  // 0 linear, 1 soft shoulder, 2 filmic
uniform float u_exposure;

// Procedural sky, linear.
uniform vec3 u_sky_top;
uniform vec3 u_sky_horizon;
uniform vec3 u_ground_bottom;
uniform vec3 u_ground_horizon;
uniform float u_sky_curve;
uniform float u_ground_curve;
uniform vec3 u_sun_to;     // unit vector toward the first light
uniform vec3 u_sun_color;  // linear, energy applied
uniform float u_sun_angular_radius;  // radians
uniform int u_sun_disc;

const float PI = 3.14159265;

vec3 srgb_to_linear(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

vec3 linear_to_srgb(vec3 c) {
    c = clamp(c, vec3(0.0), vec3(1.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

vec3 tone_map(vec3 c) {
    c = max(c * u_exposure, vec3(0.0));
    if (u_tone_mapping == 0) return min(c, vec3(1.0));
    if (u_tone_mapping == 1) {
        // Identity below the knee, then an exponential roll-off that meets white only at infinity
        // and keeps the slope continuous at the knee.
        const float knee = 0.8;
        vec3 over = max(c - knee, vec3(0.0));
        vec3 rolled = knee + (1.0 - knee) * (1.0 - exp(-over / (1.0 - knee)));
        return mix(c, rolled, step(vec3(knee), c));
    }
    // Filmic curve (Hable's operator), white point 6.
    const float A = 0.22, B = 0.30, C = 0.10, D = 0.20, E = 0.01, F = 0.30, W = 6.0;
    vec3 x = c * 2.0;
    vec3 curve = ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
    float white = ((W * (A * W + C * B) + D * E) / (W * (A * W + B) + D * F)) - E / F;
    return clamp(curve / white, vec3(0.0), vec3(1.0));
}

// Linear sky radiance seen along unit direction dir, the sun included.
vec3 sky_color(vec3 dir) {
    float y = clamp(dir.y, -1.0, 1.0);
    float elevation = asin(abs(y)) / (0.5 * PI);  // 0 at the horizon, 1 straight up or down
    vec3 color;
    if (y >= 0.0) {
        float t = 1.0 - pow(1.0 - elevation, 1.0 / u_sky_curve);
        color = mix(u_sky_horizon, u_sky_top, clamp(t, 0.0, 1.0));
    } else {
        float t = 1.0 - pow(1.0 - elevation, 1.0 / u_ground_curve);
        color = mix(u_ground_horizon, u_ground_bottom, clamp(t, 0.0, 1.0));
    }
    if (u_sun_disc != 0) {
        float c = dot(dir, u_sun_to);
        float angle = acos(clamp(c, -1.0, 1.0));
        float radius = max(u_sun_angular_radius, 0.002);
        float above = smoothstep(-0.02, 0.01, y);
        float disc = 1.0 - smoothstep(radius * 0.75, radius * 1.05, angle);
        float glow = 0.25 * pow(max(c, 0.0), 48.0) + 0.08 * pow(max(c, 0.0), 6.0);
        color += u_sun_color * (disc * 6.0 + glow) * above;
    }
    return color;
}
