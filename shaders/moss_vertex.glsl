// Vertex stage shared by the moss shaders. The moss meshes carry their second texture coordinate set
// in the vertex colour's red and green (the far stand-ins their species there: 0 pincushion, 0.5 sheet
// moss, 1 sphagnum); the instance colour is the tuft's linear albedo (species colour blended by
// hydration). Needs common.glsl and mesh_vertex.glsl first.

out vec3 v_world;
out vec3 v_normal;
out vec3 v_up;        // the tuft's up axis, the stone's normal under it
out vec3 v_mesh;      // the vertex in mesh space: a tuft's own coordinates, for its patterns
out vec2 v_uv;
out vec2 v_uv2;
out vec4 v_tint;
out float v_seed;     // 0..1, fixed per tuft
out float v_mottle;   // 0..1, fixed per tuft, varying slowly across the carpet

void moss_vertex() {
    vec4 world = u_model * vec4(instance_point(a_position), 1.0);
    v_world = world.xyz;
    v_normal = safe_normalize(u_normal_matrix * instance_normal(a_normal));
    v_up = safe_normalize(u_normal_matrix * vec3(a_instance_row0.y, a_instance_row1.y, a_instance_row2.y));
    v_mesh = a_position;
    v_uv = a_uv;
    v_uv2 = a_color.rg;
    v_tint = a_instance_color;
    vec3 origin = vec3(a_instance_row0.w, a_instance_row1.w, a_instance_row2.w);
    v_seed = fract(sin(dot(origin, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
    // Two crossed, warped waves: smooth over a few tufts, without the lattice of a value noise.
    vec3 w = (u_model * vec4(origin, 1.0)).xyz;
    v_mottle = 0.5 + 0.5 * sin(w.x * 2.1 + sin(w.z * 1.7) * 1.5) * cos(w.y * 1.9 + sin(w.x * 1.3) * 1.5);
    gl_Position = u_view_projection * world;
}
