// The carving kernel of landscape_generation.cpp: a row of voxels at once, one per vector lane.
//
// Included only by landscape_generation.cpp, inside a namespace of its own, once per instruction set: with
// VERDANTIA_CARVE_LANES 4 for any CPU, and with 8 under `#pragma GCC target("avx2")`. Expects RowShape,
// RowPlan, EMPTY_DISTANCE and FAR_DISTANCE in scope.
//
// Every operation mirrors, lane for lane and in the same order, the scalar `landscape_distance` and the
// inline shape functions of shape_distance.hpp that it calls (glm's matrix product, dot and length, std::min,
// std::max, std::clamp as they are written), so the densities are the same bit for bit. No operation may be
// fused or reordered: the build keeps floating-point contraction off for this file.

constexpr int L = VERDANTIA_CARVE_LANES;
typedef float F __attribute__((vector_size(4 * L)));

inline F splat(float v) {
    F r;
    for (int l = 0; l < L; ++l) r[l] = v;
    return r;
}

inline F sqrt_of(F v) {
#if VERDANTIA_CARVE_LANES == 8
    return _mm256_sqrt_ps(v);
#elif VERDANTIA_CARVE_SSE2
    return _mm_sqrt_ps(v);
#else
    for (int l = 0; l < L; ++l) v[l] = std::sqrt(v[l]);
    return v;
#endif
}

// glm::max (x < y ? y : x), std::max (a < b ? b : a) and std::min (b < a ? b : a), lane by lane.
inline F max_of(F a, F b) {
    return a < b ? b : a;
}
inline F min_of(F a, F b) {
    return b < a ? b : a;
}
// std::fabs: the sign bit cleared.
inline F fabs_of(F x) {
    typedef uint32_t U __attribute__((vector_size(4 * L)));
    U bits;
    __builtin_memcpy(&bits, &x, sizeof(F));
    for (int l = 0; l < L; ++l) bits[l] &= 0x7fffffffu;
    __builtin_memcpy(&x, &bits, sizeof(F));
    return x;
}
// glm::abs: x >= 0 ? x : -x.
inline F abs_of(F x) {
    return x >= splat(0.0f) ? x : -x;
}

inline F distance_of(const RowShape& s, F px, F py, F pz) {
    const F vx = px - splat(s.centre[0]), vy = py - splat(s.centre[1]), vz = pz - splat(s.centre[2]);
    const float* m = s.rotation;  // column-major, as glm keeps it: m[3 * column + row]
    const F lx = splat(m[0]) * vx + splat(m[3]) * vy + splat(m[6]) * vz;
    const F ly = splat(m[1]) * vx + splat(m[4]) * vy + splat(m[7]) * vz;
    const F lz = splat(m[2]) * vx + splat(m[5]) * vy + splat(m[8]) * vz;
    const F zero = splat(0.0f);
    switch (s.kind) {
        case ShapeKind::ROUNDED_BOX: {
            const F qx = abs_of(lx) - splat(s.extents[0]);
            const F qy = abs_of(ly) - splat(s.extents[1]);
            const F qz = abs_of(lz) - splat(s.extents[2]);
            const F mx = max_of(qx, zero), my = max_of(qy, zero), mz = max_of(qz, zero);
            const F outside = sqrt_of(mx * mx + my * my + mz * mz);
            return outside + min_of(max_of(qx, max_of(qy, qz)), zero) - splat(s.bevel);
        }
        case ShapeKind::ELLIPSOID: {
            const F ax = lx / splat(s.extents[0]), ay = ly / splat(s.extents[1]), az = lz / splat(s.extents[2]);
            const F k0 = sqrt_of(ax * ax + ay * ay + az * az);
            const F bx = lx / splat(s.squared[0]), by = ly / splat(s.squared[1]), bz = lz / splat(s.squared[2]);
            const F k1 = sqrt_of(bx * bx + by * by + bz * bz);
            const F far = k0 * (k0 - splat(1.0f)) / k1;
            const F near = sqrt_of(lx * lx + ly * ly + lz * lz) - splat(s.smallest_radius);
            return k1 <= splat(0.0001f) ? near : far;
        }
        case ShapeKind::CYLINDER: {
            const F dx = sqrt_of(lx * lx + lz * lz) - splat(s.radius);
            const F dy = fabs_of(ly) - splat(s.half_height);
            const F ox = max_of(dx, zero), oy = max_of(dy, zero);
            return min_of(max_of(dx, dy), zero) + sqrt_of(ox * ox + oy * oy);
        }
    }
    return splat(FAR_DISTANCE);
}

// std::clamp(v, 0, 1): v < 0 ? 0 : (1 < v ? 1 : v).
inline F clamp01(F v) {
    const F zero = splat(0.0f), one = splat(1.0f);
    return v < zero ? zero : (one < v ? one : v);
}

inline F smooth_union_of(F a, F b, float k) {
    if (!(k > 0.0f)) return min_of(a, b);
    const F kk = splat(k);
    const F h = clamp01(splat(0.5f) + splat(0.5f) * (b - a) / kk);
    return b + (a - b) * h - kk * h * (splat(1.0f) - h);
}

inline F smooth_max_of(F a, F b, float k) {
    if (!(k > 0.0f)) return max_of(a, b);
    const F kk = splat(k);
    const F h = clamp01(splat(0.5f) - splat(0.5f) * (a - b) / kk);
    return a + (b - a) * h + kk * h * (splat(1.0f) - h);
}

inline F load(const float* p) {
    F v;
    __builtin_memcpy(&v, p, sizeof(F));
    return v;
}

inline void store(float* p, F v) {
    __builtin_memcpy(p, &v, sizeof(F));
}

// The densities (negated distances) of voxels 0 .. `padded` − 1 of row (y, z), `padded` a multiple of 8. The
// warp rows are read only when the plan is warped; `border_row` says whether y or z lies in the border.
void carve_row(const RowPlan& plan, int y, int z, bool border_row, const float* warp_x, const float* warp_y,
               const float* warp_z, const float* surface, int padded, float* out) {
    const F fy = splat(static_cast<float>(y)), fz = splat(static_cast<float>(z));
    const F low_border = splat(2.0f), high_border = splat(static_cast<float>(plan.width - 3));
    for (int x0 = 0; x0 < padded; x0 += L) {
        F fx;
        for (int l = 0; l < L; ++l) fx[l] = static_cast<float>(x0 + l);
        F px = fx, py = fy, pz = fz;
        if (plan.warped) {
            const F amplitude = splat(plan.warp_amplitude);
            px = px + amplitude * load(warp_x + x0);
            py = py + amplitude * load(warp_y + x0);
            pz = pz + amplitude * load(warp_z + x0);
        }
        F d = plan.shape_count == 0 ? splat(EMPTY_DISTANCE) : distance_of(plan.shapes[0], px, py, pz);
        for (int i = 1; i < plan.shape_count; ++i)
            d = smooth_union_of(d, distance_of(plan.shapes[i], px, py, pz), plan.blend);
        for (int i = 0; i < plan.cut_count; ++i)
            d = smooth_max_of(d, -distance_of(plan.cuts[i], px, py, pz), plan.cut_blend);
        d = d + load(surface + x0) * splat(plan.noise_amplitude);
        const F raised = max_of(d, splat(2.0f));
        if (border_row) {
            d = raised;
        } else {
            d = (fx <= low_border || fx >= high_border) ? raised : d;
        }
        store(out + x0, -d);
    }
}
