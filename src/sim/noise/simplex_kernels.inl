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

// `bits` in every lane, where `bits` holds an integer constant's bit pattern. GCC 12 builds splats of integer
// constants in a general register and moves and shuffles them into a vector (three instructions, two of them
// on the vector pipes); with AVX one broadcast load does it.
inline U lanes_of(const float& bits) {
#if VERDANTIA_NOISE_LANES == 8
    return __builtin_bit_cast(U, _mm256_broadcast_ss(&bits));
#elif VERDANTIA_NOISE_TARGET_AVX2
    return __builtin_bit_cast(U, _mm_broadcast_ss(&bits));
#else
    return splat(__builtin_bit_cast(uint32_t, bits));
#endif
}

// max(v, lo) and min(v, hi) as the SSE instructions compute them: the second operand where the first is NaN.
inline F max_of(F v, F lo) {
#if VERDANTIA_NOISE_LANES == 8
    return _mm256_max_ps(v, lo);
#elif VERDANTIA_NOISE_SSE2
    return _mm_max_ps(v, lo);
#else
    return (v > lo) ? v : lo;
#endif
}

inline F min_of(F v, F hi) {
#if VERDANTIA_NOISE_LANES == 8
    return _mm256_min_ps(v, hi);
#elif VERDANTIA_NOISE_SSE2
    return _mm_min_ps(v, hi);
#else
    return (v < hi) ? v : hi;
#endif
}

// NaN-safe clamp with the results of std::min(std::max(−LIMIT, v), LIMIT) (which differ from these only in
// which of two equal values they return).
inline F clamp_coord(F v) {
    return min_of(max_of(v, splat(-COORD_LIMIT)), splat(COORD_LIMIT));
}

// floor(v) for |v| < 2^31, as an integer and, in `floored`, as a float. With SSE4.1 the rounding instruction
// floors in one step; the baseline build floors through the truncating conversion and one correction. The
// integers agree; the floats differ only where floor(−0) keeps the sign of the zero, and no result depends
// on that: the offsets it feeds only meet comparisons and sums with +0 or larger terms (see `simplex`).
inline I floor_of(F v, F& floored) {
#if VERDANTIA_NOISE_TARGET_AVX2 && VERDANTIA_NOISE_LANES == 8
    floored = _mm256_floor_ps(v);
    return __builtin_convertvector(floored, I);
#elif VERDANTIA_NOISE_TARGET_AVX2
    floored = _mm_floor_ps(v);
    return __builtin_convertvector(floored, I);
#else
    I i = __builtin_convertvector(v, I);
    i += v < __builtin_convertvector(i, F);  // a true lane compares as −1
    floored = __builtin_convertvector(i, F);
    return i;
#endif
}

// A step mask lane of all ones becomes the step 1.0, a lane of 0 the step +0.0.
inline F step_of(U mask) {
    return __builtin_bit_cast(F, mask & __builtin_bit_cast(uint32_t, 1.0f));
}

// One corner's contribution. Its gradient is one of the twelve toward the cube's edge midpoints, (±1, ±1, 0),
// (±1, 0, ±1) or (0, ±1, ±1), so its dot product with (x, y, z) is ±u ± v for the two matching coordinates.
// The mixed hash key (see the lattice hash in gradient_noise.cpp) chooses it: its top two bits are the two
// signs, flipped exactly in the sign bits, and its other 30 bits, shifted up to fill an int, choose the pair
// of axes by thirds of the int range. Sign bits and pair come from disjoint bits, so each of the twelve
// gradients has probability 1/12 up to 2^−30.
inline F corner(U key, F cx, F cy, F cz) {
    U h = key ^ (key >> 15);
    h *= lanes_of(BITS<HASH_MULTIPLIER>);
    const I pair = __builtin_bit_cast(I, h << 2);
    const F u = (pair < __builtin_bit_cast(I, lanes_of(BITS<PAIR_YZ_FROM>))) ? cx : cy;
    const F v = (pair < __builtin_bit_cast(I, lanes_of(BITS<PAIR_XZ_FROM>))) ? cy : cz;
    const F signed_u = __builtin_bit_cast(F, __builtin_bit_cast(U, u) ^ (h & lanes_of(BITS<SIGN_BIT>)));
    const F signed_v = __builtin_bit_cast(F, __builtin_bit_cast(U, v) ^ ((h >> 30) << 31));
    F w = (RADIUS_SQUARED - cx * cx) - (cy * cy + cz * cz);
    w = max_of(w, F{});  // a −0 becomes +0 here, as w² makes of it anyway
    w *= w;
    return w * w * (signed_u + signed_v);
}

// Single-octave simplex noise at L points, each lane with its own hash seed.
inline F simplex(U seed, F x, F y, F z) {
    x = clamp_coord(x);
    y = clamp_coord(y);
    z = clamp_coord(z);
    const F s = (x + y + z) * F3;
    F fi, fj, fk;
    const I i = floor_of(x + s, fi);
    const I j = floor_of(y + s, fj);
    const I k = floor_of(z + s, fk);
    const F ax = x - fi;
    const F ay = y - fj;
    const F az = z - fk;
    // Comparison lanes are −1 (true) or 0: the masks of the tetrahedron's steps, as in `tetrahedron_of`.
    const U x_ge_y = __builtin_bit_cast(U, I(ax >= ay));
    const U y_ge_z = __builtin_bit_cast(U, I(ay >= az));
    const U x_ge_z = __builtin_bit_cast(U, I(ax >= az));
    const F t = __builtin_convertvector(i + j + k, F) * G3;
    const U i1 = x_ge_y & x_ge_z;
    const U j1 = ~x_ge_y & y_ge_z;
    const U k1 = ~x_ge_z & ~y_ge_z;
    const U i2 = x_ge_y | x_ge_z;
    const U j2 = ~x_ge_y | y_ge_z;
    const U k2 = ~(x_ge_z & y_ge_z);

    const U prime_x = lanes_of(BITS<PRIME_X>);
    const U prime_y = lanes_of(BITS<PRIME_Y>);
    const U prime_z = lanes_of(BITS<PRIME_Z>);
    const U key0 = seed + __builtin_bit_cast(U, i) * prime_x + __builtin_bit_cast(U, j) * prime_y +
                   __builtin_bit_cast(U, k) * prime_z;
    const U key1 = key0 + (i1 & prime_x) + (j1 & prime_y) + (k1 & prime_z);
    const U key2 = key0 + (i2 & prime_x) + (j2 & prime_y) + (k2 & prime_z);
    const U key3 = key0 + lanes_of(BITS<PRIME_X + PRIME_Y + PRIME_Z>);

    const F t0 = t + 0.0f, t1 = t + G3, t2 = t + G3_2, t3 = t + G3_3;
    const F n0 = corner(key0, (ax - 0.0f) + t0, (ay - 0.0f) + t0, (az - 0.0f) + t0);
    const F n1 = corner(key1, (ax - step_of(i1)) + t1, (ay - step_of(j1)) + t1, (az - step_of(k1)) + t1);
    const F n2 = corner(key2, (ax - step_of(i2)) + t2, (ay - step_of(j2)) + t2, (az - step_of(k2)) + t2);
    const F n3 = corner(key3, (ax - 1.0f) + t3, (ay - 1.0f) + t3, (az - 1.0f) + t3);
    return SIMPLEX_SCALE * ((n0 + n1) + (n2 + n3));
}

#if VERDANTIA_NOISE_LANES == 4
// The tetrahedron's four corners as steps (0 or 1 per axis) from the first, indexed by the comparisons
// x0 ≥ y0, y0 ≥ z0, x0 ≥ z0 (bits 0, 1, 2). Lanes are corners 0..3: 0, first step, second step, 1.
// Codes 3 and 4 cannot occur (the comparisons are transitive) and map to what the formulas give.
struct alignas(64) Tetrahedron {
    F step_x, step_y, step_z;  // 0.0 or 1.0
    U key_step;                // the corners' hash key offsets from corner 0: the primes of the stepped axes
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
    const auto key = [](int i, int j, int k) {
        return (i ? PRIME_X : 0u) + (j ? PRIME_Y : 0u) + (k ? PRIME_Z : 0u);
    };
    Tetrahedron t{};
    t.step_x = F{0.0f, static_cast<float>(i1), static_cast<float>(i2), 1.0f};
    t.step_y = F{0.0f, static_cast<float>(j1), static_cast<float>(j2), 1.0f};
    t.step_z = F{0.0f, static_cast<float>(k1), static_cast<float>(k2), 1.0f};
    t.key_step = U{0u, key(i1, j1, k1), key(i2, j2, k2), key(1, 1, 1)};
    return t;
}

constexpr Tetrahedron TETRAHEDRA[8] = {tetrahedron_of(0), tetrahedron_of(1), tetrahedron_of(2), tetrahedron_of(3),
                                       tetrahedron_of(4), tetrahedron_of(5), tetrahedron_of(6), tetrahedron_of(7)};

// The sum of v's four lanes in every lane, modulo 2^32 (so in any order, and hash keys may wrap).
inline U sum_of_lanes(U v) {
    v += __builtin_shufflevector(v, v, 1, 0, 3, 2);     // x + y, y + x, z + 0, 0 + z
    return v + __builtin_shufflevector(v, v, 2, 3, 0, 1);  // x + y + z in every lane
}

// One octave at one point: the coordinates side by side in one vector while the simplex is found (lane 3
// starts as 0 and floors to 0, so that it drops out of the lane sums), then the four corners in the lanes.
// Lane for lane the operations of `simplex`, so the same bits.
float simplex_point(uint32_t seed, float x, float y, float z) {
    const F p = clamp_coord(F{x, y, z, 0.0f});
    // s = ((x + y) + z) · F3 in lanes 0..2, and 0 in lane 3 (from p's lane 3).
    const F s = (__builtin_shufflevector(p, p, 0, 0, 0, 3) + __builtin_shufflevector(p, p, 1, 1, 1, 3) +
                 __builtin_shufflevector(p, p, 2, 2, 2, 3)) *
                F3;
    F floored;
    const I ijk = floor_of(p + s, floored);
    const F a = p - floored;  // lane 3: 0

    // Bits 0..2: ax ≥ ay, ay ≥ az, ax ≥ az (lane 3 compares lane 3 with itself).
    const I ge = __builtin_shufflevector(a, a, 0, 1, 0, 3) >= __builtin_shufflevector(a, a, 1, 2, 2, 3);
#if VERDANTIA_NOISE_SSE2
    const int code = _mm_movemask_ps(__builtin_bit_cast(F, ge)) & 7;
#else
    const int code = (ge[0] & 1) | (ge[1] & 2) | (ge[2] & 4);
#endif
    const Tetrahedron& tet = TETRAHEDRA[code];

    // The coordinates are clamped, so i + j + k fits an int and the wrapping sum is the plain one.
    const F t = __builtin_convertvector(__builtin_bit_cast(I, sum_of_lanes(__builtin_bit_cast(U, ijk))), F) * G3;
    const F corner_t = t + F{0.0f, G3, G3_2, G3_3};

    // seed + i·PRIME_X + j·PRIME_Y + k·PRIME_Z in every lane (a lone seed in lane 0 is a single move).
    const U ijk_key = __builtin_bit_cast(U, ijk) * U{PRIME_X, PRIME_Y, PRIME_Z, 0u} + U{seed, 0u, 0u, 0u};
    const U key = sum_of_lanes(ijk_key) + tet.key_step;
    const F ax = __builtin_shufflevector(a, a, 0, 0, 0, 0);
    const F ay = __builtin_shufflevector(a, a, 1, 1, 1, 1);
    const F az = __builtin_shufflevector(a, a, 2, 2, 2, 2);
    const F n = corner(key, (ax - tet.step_x) + corner_t, (ay - tet.step_y) + corner_t, (az - tet.step_z) + corner_t);
    const F pairs = n + __builtin_shufflevector(n, n, 1, 0, 3, 2);  // n0 + n1 in lane 0, n2 + n3 in lane 2
    const F total = pairs + __builtin_shufflevector(pairs, pairs, 2, 3, 0, 1);
    return SIMPLEX_SCALE * total[0];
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
