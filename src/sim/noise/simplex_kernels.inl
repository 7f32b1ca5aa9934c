// Lane-parallel simplex kernels of GradientNoise: L sample points at once, one per vector lane.
//
// Included only by gradient_noise.cpp, inside a namespace of its own, once per instruction set: with
// VERDANTIA_NOISE_LANES 4 for any CPU, and with 8 under `#pragma GCC target("avx2")`. Each inclusion is a
// separate set of internal functions, so the AVX2 build never leaks into the portable one. Expects the
// constants of gradient_noise.cpp (F3, G3, RADIUS_SQUARED, PRIME_X, ...) and FractalParams in scope.
//
// Every operation mirrors `simplex_point` in gradient_noise.cpp lane for lane; see the note there on the
// order of the float operations that both follow.

constexpr int L = VERDANTIA_NOISE_LANES;
typedef float F __attribute__((vector_size(4 * L)));
typedef int32_t I __attribute__((vector_size(4 * L)));
typedef uint32_t U __attribute__((vector_size(4 * L)));

inline F splat(float v) {
    F r;
    for (int l = 0; l < L; ++l) r[l] = v;  // a true broadcast: 0 + v would turn −0 into +0
    return r;
}

inline U splat(uint32_t v) {
    U r;
    for (int l = 0; l < L; ++l) r[l] = v;
    return r;
}

// NaN-safe clamp: the same two selections as std::min(std::max(−LIMIT, v), LIMIT).
inline F clamp_coord(F v) {
    v = (-COORD_LIMIT < v) ? v : splat(-COORD_LIMIT);
    return (COORD_LIMIT < v) ? splat(COORD_LIMIT) : v;
}

// floor through the truncating conversion, as `fast_floor(float)`.
inline I fast_floor(F v) {
    const I i = __builtin_convertvector(v, I);
    return i + (v < __builtin_convertvector(i, F));  // a true lane compares as −1
}

// Gradient index 0..11 from a lattice point's hash key (see the lattice hash in gradient_noise.cpp): the
// mixed key's top bits, scaled to twelve buckets without a division.
inline U gradient_index(U key) {
    U h = key ^ (key >> 15);
    h *= HASH_MULTIPLIER;
    return ((h >> 8) * 12u) >> 24;
}

// A step mask lane of all ones becomes the step 1.0, a lane of 0 the step +0.0.
inline F step_of(U mask) {
    return __builtin_bit_cast(F, mask & __builtin_bit_cast(uint32_t, 1.0f));
}

// One corner's contribution. The gradient g (0..11) is one of the twelve toward the cube's edge midpoints:
// g 0–3 (±1, ±1, 0), g 4–7 (±1, 0, ±1), g 8–11 (0, ±1, ±1), bits 0 and 1 giving the signs of its two
// non-zero components; its dot product with (x, y, z) is then ±u ± v for the two matching coordinates,
// with the signs flipped exactly in the sign bit.
inline F corner(U key, F cx, F cy, F cz) {
    const U g = gradient_index(key);
    const I gi = __builtin_bit_cast(I, g);
    const F u = (gi < 8) ? cx : cy;
    const F v = (gi < 4) ? cy : cz;
    const F signed_u = __builtin_bit_cast(F, __builtin_bit_cast(U, u) ^ ((g & 1u) << 31));
    const F signed_v = __builtin_bit_cast(F, __builtin_bit_cast(U, v) ^ ((g & 2u) << 30));
    F w = RADIUS_SQUARED - cx * cx - cy * cy - cz * cz;
    w = (w < 0.0f) ? F{} : w;
    w *= w;
    return w * w * (signed_u + signed_v);
}

// Single-octave simplex noise at L points, each lane with its own hash seed.
inline F simplex(U seed, F x, F y, F z) {
    x = clamp_coord(x);
    y = clamp_coord(y);
    z = clamp_coord(z);
    const F s = (x + y + z) * F3;
    const I i = fast_floor(x + s);
    const I j = fast_floor(y + s);
    const I k = fast_floor(z + s);
    const F t = __builtin_convertvector(i + j + k, F) * G3;
    const F x0 = x - (__builtin_convertvector(i, F) - t);
    const F y0 = y - (__builtin_convertvector(j, F) - t);
    const F z0 = z - (__builtin_convertvector(k, F) - t);

    // Comparison lanes are −1 (true) or 0: the masks of the tetrahedron's steps, as in `tetrahedron_of`.
    const U x_ge_y = __builtin_bit_cast(U, I(x0 >= y0));
    const U y_ge_z = __builtin_bit_cast(U, I(y0 >= z0));
    const U x_ge_z = __builtin_bit_cast(U, I(x0 >= z0));
    const U i1 = x_ge_y & x_ge_z;
    const U j1 = ~x_ge_y & y_ge_z;
    const U k1 = ~x_ge_z & ~y_ge_z;
    const U i2 = x_ge_y | x_ge_z;
    const U j2 = ~x_ge_y | y_ge_z;
    const U k2 = ~(x_ge_z & y_ge_z);

    const U xa = __builtin_bit_cast(U, i) * PRIME_X;
    const U ya = __builtin_bit_cast(U, j) * PRIME_Y;
    const U za = __builtin_bit_cast(U, k) * PRIME_Z;
    const U key0 = seed + xa + ya + za;
    const U key1 = key0 + (i1 & PRIME_X) + (j1 & PRIME_Y) + (k1 & PRIME_Z);
    const U key2 = key0 + (i2 & PRIME_X) + (j2 & PRIME_Y) + (k2 & PRIME_Z);
    const U key3 = key0 + (PRIME_X + PRIME_Y + PRIME_Z);

    const F n0 = corner(key0, x0 - 0.0f + 0.0f, y0 - 0.0f + 0.0f, z0 - 0.0f + 0.0f);
    const F n1 = corner(key1, x0 - step_of(i1) + G3, y0 - step_of(j1) + G3, z0 - step_of(k1) + G3);
    const F n2 = corner(key2, x0 - step_of(i2) + G3_2, y0 - step_of(j2) + G3_2, z0 - step_of(k2) + G3_2);
    const F n3 = corner(key3, x0 - 1.0f + G3_3, y0 - 1.0f + G3_3, z0 - 1.0f + G3_3);
    return SIMPLEX_SCALE * (n0 + n1 + n2 + n3);
}

#if VERDANTIA_NOISE_LANES == 4
// The tetrahedron's four corners as steps (0 or 1 per axis) from the first, indexed by the comparisons
// x0 ≥ y0, y0 ≥ z0, x0 ≥ z0 (bits 0, 1, 2). Lanes are corners 0..3: 0, first step, second step, 1.
// Codes 3 and 4 cannot occur (the comparisons are transitive) and map to what the formulas give.
struct Tetrahedron {
    F step_x, step_y, step_z;  // 0.0 or 1.0
    U mask_x, mask_y, mask_z;  // the same steps as all-zero or all-one bits
};

constexpr Tetrahedron tetrahedron_of(int code) {
    const int x_ge_y = code & 1;
    const int y_ge_z = (code >> 1) & 1;
    const int x_ge_z = (code >> 2) & 1;
    const int i1 = x_ge_y & x_ge_z;
    const int j1 = (x_ge_y ^ 1) & y_ge_z;
    const int k1 = (x_ge_z ^ 1) & (y_ge_z ^ 1);
    const int i2 = x_ge_y | x_ge_z;
    const int j2 = (x_ge_y ^ 1) | y_ge_z;
    const int k2 = (x_ge_z & y_ge_z) ^ 1;
    const auto mask = [](int step) { return step ? ~0u : 0u; };
    Tetrahedron t{};
    t.step_x = F{0.0f, static_cast<float>(i1), static_cast<float>(i2), 1.0f};
    t.step_y = F{0.0f, static_cast<float>(j1), static_cast<float>(j2), 1.0f};
    t.step_z = F{0.0f, static_cast<float>(k1), static_cast<float>(k2), 1.0f};
    t.mask_x = U{0u, mask(i1), mask(i2), ~0u};
    t.mask_y = U{0u, mask(j1), mask(j2), ~0u};
    t.mask_z = U{0u, mask(k1), mask(k2), ~0u};
    return t;
}

constexpr Tetrahedron TETRAHEDRA[8] = {tetrahedron_of(0), tetrahedron_of(1), tetrahedron_of(2), tetrahedron_of(3),
                                       tetrahedron_of(4), tetrahedron_of(5), tetrahedron_of(6), tetrahedron_of(7)};

// One octave at one point: the coordinates side by side in one vector while the simplex is found, then the
// four corners in the lanes. Lane for lane the operations of `simplex`, so the same bits.
float simplex_point(uint32_t seed, float x, float y, float z) {
    const F p = clamp_coord(F{x, y, z, 0.0f});
    const float s = (p[0] + p[1] + p[2]) * F3;
    const I ijk = fast_floor(p + s);
    const float t = static_cast<float>(ijk[0] + ijk[1] + ijk[2]) * G3;
    const F d = p - (__builtin_convertvector(ijk, F) - t);
    const float x0 = d[0], y0 = d[1], z0 = d[2];

    const int code = static_cast<int>(x0 >= y0) | static_cast<int>(y0 >= z0) << 1 | static_cast<int>(x0 >= z0) << 2;
    const Tetrahedron& tet = TETRAHEDRA[code];

    const U key = seed + static_cast<uint32_t>(ijk[0]) * PRIME_X + static_cast<uint32_t>(ijk[1]) * PRIME_Y +
                  static_cast<uint32_t>(ijk[2]) * PRIME_Z + (tet.mask_x & PRIME_X) + (tet.mask_y & PRIME_Y) +
                  (tet.mask_z & PRIME_Z);
    const F corner_offset = {0.0f, G3, G3_2, G3_3};
    const F n = corner(key, x0 - tet.step_x + corner_offset, y0 - tet.step_y + corner_offset,
                       z0 - tet.step_z + corner_offset);
    return SIMPLEX_SCALE * (n[0] + n[1] + n[2] + n[3]);
}
#endif

// GradientNoise::sample at L points: frequency, then the octaves in order.
inline F fractal(const FractalParams& p, F px, F py, F pz) {
    px *= p.frequency;
    py *= p.frequency;
    pz *= p.frequency;
    if (!p.fbm) return simplex(splat(p.seeds[0]), px, py, pz);
    F sum{};
    float amplitude = 1.0f;
    for (int o = 0; o < p.octaves; ++o) {
        sum += simplex(splat(p.seeds[o]), px, py, pz) * amplitude;
        px *= p.lacunarity;
        py *= p.lacunarity;
        pz *= p.lacunarity;
        amplitude *= p.gain;
    }
    return sum * p.amplitude_scale;
}

// An FBM sample at one point with its octaves in the lanes, L at a time: per octave the same operations as
// `fractal`, and the octaves summed in the same order.
float fbm_point(const FractalParams& p, float x, float y, float z) {
    x *= p.frequency;
    y *= p.frequency;
    z *= p.frequency;
    float sum = 0.0f;
    float amplitude = 1.0f;
    for (int first = 0; first < p.octaves; first += L) {
        const int count = std::min(L, p.octaves - first);
        F px{}, py{}, pz{}, weight{};
        U seed{};
        for (int l = 0; l < count; ++l) {
            px[l] = x;
            py[l] = y;
            pz[l] = z;
            weight[l] = amplitude;
            seed[l] = p.seeds[first + l];
            x *= p.lacunarity;
            y *= p.lacunarity;
            z *= p.lacunarity;
            amplitude *= p.gain;
        }
        const F v = simplex(seed, px, py, pz) * weight;
        for (int l = 0; l < count; ++l) sum += v[l];
    }
    return sum * p.amplitude_scale;
}

// GradientNoise::sample along one lattice row: x = x0 + i × dx for i in 0..count−1, at (y, z).
void sample_row(const FractalParams& p, float x0, float dx, float y, float z, int count, float* out) {
    I lane_index;
    for (int l = 0; l < L; ++l) lane_index[l] = l;
    const F py = splat(y);
    const F pz = splat(z);
    for (int start = 0; start < count; start += L) {
        // Lanes past the row's end compute throwaway points and are not stored.
        const F px = x0 + __builtin_convertvector(lane_index + start, F) * dx;
        const F value = fractal(p, px, py, pz);
        const int n = std::min(L, count - start);
        for (int l = 0; l < n; ++l) out[start + l] = value[l];
    }
}

// GradientNoise::sample at each of `count` points.
void sample_points(const FractalParams& p, const glm::vec3* points, int count, float* out) {
    for (int start = 0; start < count; start += L) {
        const int n = std::min(L, count - start);
        F px{}, py{}, pz{};
        for (int l = 0; l < n; ++l) {
            px[l] = points[start + l].x;
            py[l] = points[start + l].y;
            pz[l] = points[start + l].z;
        }
        const F value = fractal(p, px, py, pz);
        for (int l = 0; l < n; ++l) out[start + l] = value[l];
    }
}
