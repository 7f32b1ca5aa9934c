// Vertex stage shared by the moss shaders. The moss meshes carry their second texture coordinate set
// in the vertex colour's red and green (the far stand-ins their species there: 0 pincushion, 0.5 sheet
// moss, 1 sphagnum); the instance colour is the tuft's linear albedo (species colour blended by
// hydration). Needs common.glsl and mesh_vertex.glsl first.

// How much wider than its mesh a near tuft lies on the stone (see moss_vertex).
const float MOSS_NEAR_SPREAD = 1.3;
// How much wider still a tuft on a vertical wall lies (see moss_vertex).
const float MOSS_WALL_WIDEN = 0.4;

out vec3 v_world;
out vec3 v_normal;
out vec3 v_up;        // the tuft's up axis, the stone's normal under it
out vec3 v_mesh;      // the vertex in mesh space: a tuft's own coordinates, for its patterns
out vec3 v_rock;      // the vertex in the rock's space: for patterns that run on from tuft to tuft
out vec2 v_uv;
out vec2 v_uv2;
out vec4 v_tint;
out float v_seed;     // 0..1, fixed per tuft
out float v_lift;     // height above the stone under the tuft, rock units (below 0 inside the rock)
out float v_rise;     // v_lift as a share of the lift of the tuft's top: 0 where it meets the stone, 1 on top
out float v_reach;    // 0..1, random per corner (a hash of its place on the rock): how far its rim frays

// `spread` widens the tuft over the stone (not upward), so that neighbouring tufts run into one another
// as one cushion instead of standing apart as beads; 1 keeps the mesh as it is. `top` is the height of
// the mesh's top (mesh units).
void moss_vertex(float spread, float top) {
    // The instance builder makes the tufts on a steep wall smaller (to 0.6 on a vertical one, between
    // |y| of the stone's normal 0.75 and 0.3): there they widen back over the stone, so that a wall carries
    // a thin, close mat instead of a pattern of dots.
    vec3 up_rock = vec3(a_instance_row0.y, a_instance_row1.y, a_instance_row2.y);
    float upright = smoothstep(0.3, 0.75, abs(up_rock.y) / max(length(up_rock), 1e-6));
    spread *= 1.0 + MOSS_WALL_WIDEN * (1.0 - upright);
    vec3 stretch = vec3(spread, 1.0, spread);
    v_rock = instance_point(a_position * stretch);
    vec4 world = u_model * vec4(v_rock, 1.0);
    v_world = world.xyz;
    v_normal = safe_normalize(u_normal_matrix * instance_normal(a_normal / stretch));
    v_up = safe_normalize(u_normal_matrix * vec3(a_instance_row0.y, a_instance_row1.y, a_instance_row2.y));
    v_mesh = a_position;
    v_uv = a_uv;
    v_uv2 = a_color.rg;
    v_tint = a_instance_color;
    // The instance builder sinks a tuft about 0.032 × its width (clamped to 0.25..1) into the stone.
    float width = length(vec3(a_instance_row0.x, a_instance_row1.x, a_instance_row2.x));
    float height = length(vec3(a_instance_row0.y, a_instance_row1.y, a_instance_row2.y));
    float sink = 0.032 * clamp(width, 0.25, 1.0);
    v_lift = a_position.y * height - sink;
    v_rise = v_lift / max(top * height - sink, 1e-4);
    v_reach = fract(sin(dot(v_rock, vec3(41.3, 17.9, 29.7))) * 23421.631);
    vec3 origin = vec3(a_instance_row0.w, a_instance_row1.w, a_instance_row2.w);
    v_seed = fract(sin(dot(origin, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
    gl_Position = u_view_projection * world;
}
