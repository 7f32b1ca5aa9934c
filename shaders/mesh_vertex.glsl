// Vertex inputs of every mesh shader, and the per-instance transform of instanced meshes. A plain
// mesh sees the identity rows and a white instance colour (the renderer sets those constants).

layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
// Instance: the rows of the 3 x 4 transform whose columns are the axes X, Y, Z and the origin O.
layout(location = 4) in vec4 a_instance_row0;
layout(location = 5) in vec4 a_instance_row1;
layout(location = 6) in vec4 a_instance_row2;
layout(location = 7) in vec4 a_instance_color;

uniform mat4 u_model;          // node space to world
uniform mat3 u_normal_matrix;  // inverse transpose of u_model's 3 x 3 part

vec3 instance_point(vec3 p) {
    vec4 h = vec4(p, 1.0);
    return vec3(dot(a_instance_row0, h), dot(a_instance_row1, h), dot(a_instance_row2, h));
}

// Normals go through the cofactor matrix of the instance's axes (the inverse transpose up to
// scale), so squashed tufts keep normals at right angles to their surface.
vec3 instance_normal(vec3 n) {
    vec3 x = vec3(a_instance_row0.x, a_instance_row1.x, a_instance_row2.x);
    vec3 y = vec3(a_instance_row0.y, a_instance_row1.y, a_instance_row2.y);
    vec3 z = vec3(a_instance_row0.z, a_instance_row1.z, a_instance_row2.z);
    return mat3(cross(y, z), cross(z, x), cross(x, y)) * n;
}

vec3 safe_normalize(vec3 v) {
    float len = length(v);
    return len > 1e-8 ? v / len : vec3(0.0, 1.0, 0.0);
}
