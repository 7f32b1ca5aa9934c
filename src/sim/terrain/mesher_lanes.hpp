#pragma once
// The smooth mesher's shared pieces: four-lane float vectors, the bit count of its masks, and the face and
// vertex normals in lane form.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <glm/vec3.hpp>
#include <limits>

namespace verdantia::sim::smooth_mesher_detail {

constexpr uint32_t NO_ID = 0xFFFFFFFFu;
// Hot loops read vertex arrays as packed floats.
static_assert(sizeof(glm::vec3) == 3 * sizeof(float));
// Normal of a vertex whose triangles are all degenerate (zero area): straight up, out of a floor.
constexpr glm::vec3 FALLBACK_NORMAL{0.0f, 1.0f, 0.0f};

// GCC/Clang vector extensions (SSE on x86-64, NEON on Arm). Each lane does the very IEEE operation the
// scalar formula does, so a lane's result is bit-identical to the scalar one; horizontal sums are taken
// lane by lane in the scalar order.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef float Float2 __attribute__((vector_size(8)));

inline Float4 splat(float v) {
    return Float4{v, v, v, v};
}

// Two adjacent floats.
inline Float2 load2(const float* p) {
    Float2 r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

// v where the mask lane is set, +0 elsewhere.
inline Float4 keep(Float4 v, Int4 mask) {
    return __builtin_bit_cast(Float4, __builtin_bit_cast(Int4, v) & mask);
}

// a.x² + a.y² + a.z², summed in that order.
inline float squared_length(Float4 a) {
    const Float4 s = a * a;
    return s[0] + s[1] + s[2];
}

// Number of set bits. Counted by hand: the baseline x86-64 instruction set has no popcount instruction,
// and std::popcount becomes a library call there. Used once per row, not per voxel.
inline int bit_count(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ULL);
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((v * 0x0101010101010101ULL) >> 56);
}

// Unit face normal (a − c) × (a − b) of a triangle, or zero when it has no usable length (zero area).
inline Float4 face_normal(Float4 a, Float4 b, Float4 c) {
    const Float4 u = a - c, w = a - b;
    const Float4 n = __builtin_shufflevector(u, u, 1, 2, 0, 3) * __builtin_shufflevector(w, w, 2, 0, 1, 3) -
                     __builtin_shufflevector(w, w, 1, 2, 0, 3) * __builtin_shufflevector(u, u, 2, 0, 1, 3);
    const float len = std::sqrt(squared_length(n));
    if (!(len > 0.0f) || !(len <= std::numeric_limits<float>::max())) return Float4{};
    return n * splat(1.0f / len);
}

// The vertex normal from a sum of face normals, as in vertex_normals: the sum divided by its length, or
// FALLBACK_NORMAL when that leaves nothing usable.
inline glm::vec3 unit_normal(Float4 sum) {
    const float len = std::sqrt(squared_length(sum));
    if (!(len > 0.0f) || !std::isfinite(len)) return FALLBACK_NORMAL;
    const Float4 n = sum / splat(len);
    if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) return FALLBACK_NORMAL;
    return {n[0], n[1], n[2]};
}

}  // namespace verdantia::sim::smooth_mesher_detail
