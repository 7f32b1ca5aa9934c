// The base under the diorama (and any plain ground plane): positions, normals and the vertex colour
// whose red tells the soil of the top (1) from the cut of the side and the underside (0).
#include "common.glsl"
#include "mesh_vertex.glsl"

out vec3 v_world;
out vec3 v_local;
out vec3 v_normal;
out vec4 v_color;

void main() {
    vec3 local = instance_point(a_position);
    vec4 world = u_model * vec4(local, 1.0);
    v_world = world.xyz;
    v_local = local;
    v_normal = safe_normalize(u_normal_matrix * instance_normal(a_normal));
    v_color = a_color;
    gl_Position = u_view_projection * world;
}
