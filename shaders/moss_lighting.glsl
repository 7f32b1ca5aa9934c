// Fragment lighting shared by the moss shaders: soft, matte and a little translucent, lit by the sun
// (shadowed by the rock) and the hemisphere ambient. Needs common.glsl, display.glsl, lighting.glsl
// and noise.glsl first.

in vec3 v_world;
in vec3 v_normal;
in vec3 v_mesh;
in vec2 v_uv;
in vec2 v_uv2;
in vec4 v_tint;
in float v_seed;
out vec4 frag_color;

// The normal tilted by a scalar pattern's slope, from the screen-space derivatives of the pattern and
// the position (Mikkelsen 2010, "Bump Mapping Unparametrized Surfaces on the GPU"): no extra samples.
vec3 bumped_normal(vec3 n, float pattern, float strength) {
    vec3 dpdx = dFdx(v_world), dpdy = dFdy(v_world);
    vec3 r1 = cross(dpdy, n), r2 = cross(n, dpdx);
    float det = dot(dpdx, r1);
    vec3 grad = sign(det) * (dFdx(pattern) * r1 + dFdy(pattern) * r2);
    vec3 bumped = abs(det) * n - strength * grad;
    return dot(bumped, bumped) > 1e-20 ? normalize(bumped) : n;
}

// `albedo` linear; `ao` 0..1 occlusion of the tuft's own depths; `sheen` how much light comes through
// thin parts from behind.
vec3 shade_moss(vec3 albedo, vec3 n_in, float ao, float sheen) {
    vec3 view_dir = normalize(u_camera_position - v_world);
    vec3 geo_n = normalize(v_normal);
    vec3 n = normalize(n_in);
    // Both faces are drawn: thin stems and the far side of fibres turn toward the viewer.
    if (dot(geo_n, view_dir) < 0.0) {
        geo_n = -geo_n;
        n = -n;
    }
    Lighting l = light_surface(v_world, n, geo_n, view_dir, 6.0, 0.35);
    vec3 back = vec3(0.0);
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        if (i >= u_light_count) break;
        float through = pow(clamp(dot(-view_dir, u_light_to[i]), 0.0, 1.0), 3.0);
        back += u_light_color[i] * through * (i == u_shadow_light ? l.sun_shadow : 1.0);
    }
    vec3 color = albedo * (l.diffuse + l.ambient * ao) + albedo * back * sheen + l.specular * 0.015;
    return color * mix(0.4, 1.0, ao);
}
