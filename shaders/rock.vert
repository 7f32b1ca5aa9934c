#version 330 core
// The rock. Vertex i is surface-graph node i, so it finds its water state in texel i of the water
// textures: column i % 128, row i / 128 (with indexed drawing gl_VertexID is the index, i.e. the
// node). Vertices from 16384 on have no texel and stay dry.
#include "common.glsl"
#include "mesh_vertex.glsl"

uniform sampler2D water_tex_prev;  // 128 x 128 RGBA8: flow, moisture, pool depth, air humidity
uniform sampler2D water_tex_curr;
uniform float water_interp = 1.0;  // 0 shows the previous state, 1 the current one

out vec3 v_world;
out vec3 v_local;
out vec3 v_normal;
out vec4 v_color;
out vec4 v_water;

vec4 water_texel(sampler2D tex, ivec2 t) {
    ivec2 size = textureSize(tex, 0);
    return (t.x < size.x && t.y < size.y) ? texelFetch(tex, t, 0) : vec4(0.0);
}

void main() {
    vec3 local = instance_point(a_position);
    vec4 world = u_model * vec4(local, 1.0);
    v_world = world.xyz;
    v_local = local;
    v_normal = safe_normalize(u_normal_matrix * instance_normal(a_normal));
    v_color = a_color;
    vec4 water = vec4(0.0);
    if (gl_VertexID < 16384) {
        ivec2 t = ivec2(gl_VertexID % 128, gl_VertexID / 128);
        water = mix(water_texel(water_tex_prev, t), water_texel(water_tex_curr, t), clamp(water_interp, 0.0, 1.0));
    }
    v_water = water;
    gl_Position = u_view_projection * world;
}
