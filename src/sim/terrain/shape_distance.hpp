#pragma once
// Signed distance functions of the landscape's primitive shapes, their smooth blends, and the Euler rotation
// that orients them. Distances are in voxels: negative inside, positive outside. The functions follow
// Inigo Quilez's catalogue of distance functions and his polynomial smooth minimum
// (iquilezles.org/articles/distfunctions, /articles/smin). They are inline: landscape carving evaluates
// them a few million times per landscape.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace verdantia::sim {

/// Rounded box of half extents b, grown by the bevel e with its edges rounded by e:
/// with q = |p| − b, length(max(q, 0)) + min(max(q.x, q.y, q.z), 0) − e.
[[nodiscard]] inline float rounded_box_distance(const glm::vec3& p, const glm::vec3& half_extents, float bevel) {
    const glm::vec3 q = glm::abs(p) - half_extents;
    return glm::length(glm::max(q, glm::vec3(0.0f))) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f) - bevel;
}

/// Ellipsoid of radii r: k0 (k0 − 1) / k1 with k0 = |p / r| and k1 = |p / r²|, an approximation exact on
/// the axes; |p| − the smallest radius where k1 ≤ 0.0001 (next to the centre, where it would divide by ~0).
[[nodiscard]] inline float ellipsoid_distance(const glm::vec3& p, const glm::vec3& radii) {
    const float k0 = glm::length(p / radii);
    const float k1 = glm::length(p / (radii * radii));
    if (k1 <= 0.0001f) return glm::length(p) - std::min(radii.x, std::min(radii.y, radii.z));
    return k0 * (k0 - 1.0f) / k1;
}

/// Cylinder about the y axis with the given half height and radius, capped flat at both ends: with
/// d = (length(p.xz) − r, |p.y| − h), min(max(d.x, d.y), 0) + length(max(d, 0)).
[[nodiscard]] inline float capped_cylinder_distance(const glm::vec3& p, float half_height, float radius) {
    const glm::vec2 d(glm::length(glm::vec2(p.x, p.z)) - radius, std::fabs(p.y) - half_height);
    return std::min(std::max(d.x, d.y), 0.0f) + glm::length(glm::max(d, glm::vec2(0.0f)));
}

/// Smooth minimum of a and b blended over about k: h = clamp(0.5 + 0.5 (b − a) / k, 0, 1),
/// b + (a − b) h − k h (1 − h). min(a, b) when k is not positive.
[[nodiscard]] inline float smooth_union(float a, float b, float k) {
    if (!(k > 0.0f)) return std::min(a, b);
    const float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.0f, 1.0f);
    return b + (a - b) * h - k * h * (1.0f - h);
}

/// Smooth maximum of a and b blended over about k: h = clamp(0.5 − 0.5 (a − b) / k, 0, 1),
/// a + (b − a) h + k h (1 − h). max(a, b) when k is not positive. Cuts use it with the negated distance of
/// the cutting shape.
[[nodiscard]] inline float smooth_max(float a, float b, float k) {
    if (!(k > 0.0f)) return std::max(a, b);
    const float h = std::clamp(0.5f - 0.5f * (a - b) / k, 0.0f, 1.0f);
    return a + (b - a) * h + k * h * (1.0f - h);
}

/// The rotation R = Ry(ay) · Rx(ax) · Rz(az) for Euler angles (ax, ay, az) in radians: about z first,
/// then x, then y. Right-handed: Ry(π/2) turns +x to −z.
[[nodiscard]] glm::mat3 euler_rotation(const glm::vec3& angles);

enum class ShapeKind : uint8_t { ROUNDED_BOX = 0, ELLIPSOID = 1, CYLINDER = 2 };

/// A placed primitive: its distance at p is that of its kind at R⁻¹ (p − centre). Built by the factories,
/// which fill the fields its kind uses.
struct Shape {
    ShapeKind kind = ShapeKind::ELLIPSOID;
    glm::vec3 centre{0.0f};
    glm::mat3 inverse_rotation{1.0f};  // R⁻¹ = Rᵀ of `euler_rotation`
    glm::vec3 extents{1.0f};           // box half extents or ellipsoid radii
    float bevel = 0.0f;                // box only
    float radius = 1.0f;               // cylinder only
    float half_height = 1.0f;          // cylinder only

    [[nodiscard]] static Shape rounded_box(const glm::vec3& centre, const glm::vec3& euler_angles,
                                           const glm::vec3& half_extents, float bevel);
    [[nodiscard]] static Shape ellipsoid(const glm::vec3& centre, const glm::vec3& euler_angles,
                                         const glm::vec3& radii);
    [[nodiscard]] static Shape cylinder(const glm::vec3& centre, const glm::vec3& euler_angles, float half_height,
                                        float radius);

    [[nodiscard]] float distance(const glm::vec3& p) const {
        const glm::vec3 local = inverse_rotation * (p - centre);
        switch (kind) {
            case ShapeKind::ROUNDED_BOX:
                return rounded_box_distance(local, extents, bevel);
            case ShapeKind::ELLIPSOID:
                return ellipsoid_distance(local, extents);
            case ShapeKind::CYLINDER:
                return capped_cylinder_distance(local, half_height, radius);
        }
        return 1.0e4f;  // not a kind: far outside, so it neither adds rock nor cuts it away
    }
};

}  // namespace verdantia::sim
