/*
 * Turns a centre, Euler angles and dimensions into shapes ready for distance queries. Each factory
 * first stores the centre and inverse rotation through one shared helper, then adds the dimensions
 * its kind reads.
 */
#include "sim/terrain/shape_distance.hpp"

#include <glm/matrix.hpp>

namespace verdantia::sim {
namespace {

// Dimensions keep their member defaults here, so each factory must overwrite those its kind uses.
Shape placed(ShapeKind kind, const glm::vec3& centre, const glm::vec3& euler_angles) {
    Shape shape;
    shape.kind = kind;
    shape.centre = centre;
    shape.inverse_rotation = glm::transpose(euler_rotation(euler_angles));  // orthonormal: inverse = transpose
    return shape;
}

}  // namespace

glm::mat3 euler_rotation(const glm::vec3& angles) {
    // glm matrices are built column by column.
    const float cx = std::cos(angles.x), sx = std::sin(angles.x);
    const float cy = std::cos(angles.y), sy = std::sin(angles.y);
    const float cz = std::cos(angles.z), sz = std::sin(angles.z);
    // Each vec3 is the image of one axis: at angles.x = π/2 the second column is (0, 0, 1), so +y
    // turns to +z.
    const glm::mat3 rx(glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, cx, sx), glm::vec3(0.0f, -sx, cx));
    const glm::mat3 ry(glm::vec3(cy, 0.0f, -sy), glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(sy, 0.0f, cy));
    const glm::mat3 rz(glm::vec3(cz, sz, 0.0f), glm::vec3(-sz, cz, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    return ry * rx * rz;
}

Shape Shape::rounded_box(const glm::vec3& centre, const glm::vec3& euler_angles, const glm::vec3& half_extents,
                         float bevel) {
    Shape shape = placed(ShapeKind::ROUNDED_BOX, centre, euler_angles);
    shape.extents = half_extents;
    // The bevel adds to the size: half extent 2 with bevel 0.5 puts that face 2.5 from the centre.
    shape.bevel = bevel;
    return shape;
}

Shape Shape::ellipsoid(const glm::vec3& centre, const glm::vec3& euler_angles, const glm::vec3& radii) {
    Shape shape = placed(ShapeKind::ELLIPSOID, centre, euler_angles);
    // Radii must be non-zero, because the distance divides by them.
    shape.extents = radii;
    return shape;
}

Shape Shape::cylinder(const glm::vec3& centre, const glm::vec3& euler_angles, float half_height, float radius) {
    Shape shape = placed(ShapeKind::CYLINDER, centre, euler_angles);
    // Measured from the centre along the local y axis, so 3 gives a cylinder 6 tall.
    shape.half_height = half_height;
    shape.radius = radius;
    return shape;
}

}  // namespace verdantia::sim
