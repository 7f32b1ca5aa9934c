/*
 * Accumulates each triangle's unit face normal into one running sum per vertex group, then
 * normalises the sums in a second pass, so vertices sharing a group get identical normals and no
 * seam in shading.
 */
#include "sim/terrain/vertex_normals.hpp"

#include <cmath>
#include <limits>

#include "sim/terrain/mesher_lanes.hpp"

namespace verdantia::sim::smooth_mesher_detail {

namespace {

inline float squared_length(const glm::vec3& a) {
    return a.x * a.x + a.y * a.y + a.z * a.z;
}

// Unit vector of v, or zero when v has no usable length.
inline glm::vec3 unit_or_zero(const glm::vec3& v) {
    const float len = std::sqrt(squared_length(v));
    // The negated comparison also rejects a NaN length, which `len <= 0` would let through.
    if (!(len > 0.0f) || !std::isfinite(len)) return glm::vec3(0.0f);
    return v / len;
}

}  // namespace

std::vector<glm::vec3> vertex_normals(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices,
                                      const uint32_t* group, size_t groups) {
    // Plain floats: this loop runs once per triangle and GLM temporaries here cost store-to-load stalls.
    std::vector<float> sum(3 * groups, 0.0f);
    // Treats the vectors as packed floats, so vertex i starts at p + 3 * i.
    const float* p = &positions[0].x;
    const size_t triangle_count = indices.size() / 3;
    for (size_t t = 0; t < triangle_count; ++t) {
        const uint32_t ia = indices[3 * t], ib = indices[3 * t + 1], ic = indices[3 * t + 2];
        const float* a = p + 3 * ia;
        const float* b = p + 3 * ib;
        const float* c = p + 3 * ic;
        const float ux = a[0] - c[0], uy = a[1] - c[1], uz = a[2] - c[2];
        const float vx = a[0] - b[0], vy = a[1] - b[1], vz = a[2] - b[2];
        // Winding sets the sign: a = (0,0,0), b = (1,0,0), c = (0,1,0) gives nz = -1.
        float nx = uy * vz - vy * uz, ny = uz * vx - vz * ux, nz = ux * vy - vx * uy;
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (!(len > 0.0f) || !(len <= std::numeric_limits<float>::max())) continue;
        const float inv = 1.0f / len;
        nx *= inv;
        ny *= inv;
        nz *= inv;
        for (const uint32_t corner : {ia, ib, ic}) {
            // With a null `group`, the vertex index selects the sum, so `groups` must be at least
            // the vertex count.
            float* s = sum.data() + 3 * (group ? group[corner] : corner);
            s[0] += nx;
            s[1] += ny;
            s[2] += nz;
        }
    }
    std::vector<glm::vec3> normals(positions.size());
    for (size_t v = 0; v < positions.size(); ++v) {
        const float* s = sum.data() + 3 * (group ? group[v] : v);
        const glm::vec3 n = unit_or_zero(glm::vec3(s[0], s[1], s[2]));
        // Also covers vertices no triangle uses and faces that cancel exactly.
        normals[v] = n == glm::vec3(0.0f) ? FALLBACK_NORMAL : n;
    }
    return normals;
}

}  // namespace verdantia::sim::smooth_mesher_detail
