#include "sim/noise/gradient_noise.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
#define VERDANTIA_NOISE_SSE2 1
#else
#define VERDANTIA_NOISE_SSE2 0
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VERDANTIA_NOISE_AVX2 1
#else
#define VERDANTIA_NOISE_AVX2 0
#endif

// 3D simplex noise after Ken Perlin ("Noise hardware", in Real-Time Shading, SIGGRAPH 2001 course notes), laid
// out as in Stefan Gustavson, "Simplex noise demystified" (2005): skew the input onto the cubic lattice, find
// the tetrahedron of the simplex grid that holds the point, and sum the four corners' gradient ramps, each
// weighted by the radial falloff (r² − d²)⁴.
//
// Corner gradients come from an arithmetic hash of the lattice point and a per-octave seed (below) rather
// than from nested permutation-table lookups: it needs no memory loads, so it runs in vector lanes like the
// rest of the maths, and it does not repeat every 256 cells.
//
// Two evaluators follow one sequence of float operations and so agree bit for bit (the library is built
// with -ffp-contract=off, so neither fuses a multiply-add):
// - `simplex_point`: one point, its four corners in the lanes of a 4-vector (`sample` without layering);
// - the lane kernels of simplex_kernels.inl: L points (or L octaves of one point) at once, one per lane.
// Per corner the order is: offset = (p0 − step) + c·G3; w = ((r² − x²) − y²) − z²; w = max(w, 0); w = w²;
// n = w² × (±u ± v) (the gradient's two non-zero terms); the result is SCALE × (((n0 + n1) + n2) + n3).

namespace verdantia::sim {
namespace {

using detail::FractalParams;

constexpr float F3 = 1.0f / 3.0f;  // skew factor (sqrt(3 + 1) − 1) / 3
constexpr float G3 = 1.0f / 6.0f;  // unskew factor (1 − 1 / sqrt(3 + 1)) / 3
constexpr float G3_2 = 2.0f * G3;
constexpr float G3_3 = 3.0f * G3;

// The falloff radius² is 0.5 rather than the 0.6 of both papers: 0.5 is the largest radius at which a
// corner's kernel has died out before the point leaves the tetrahedra around that corner, so the noise
// has no seams. SIMPLEX_SCALE maps the resulting extreme value (0.0130067, found by search) to 1.
constexpr float RADIUS_SQUARED = 0.5f;
constexpr float SIMPLEX_SCALE = 76.883f;

// Coordinates are clamped to this range before the float→int cast, which would be undefined outside the
// int range, and so that i + j + k cannot overflow; NaN maps to −COORD_LIMIT. Noise has no meaning at such
// magnitudes anyway (floats there have no fraction left).
constexpr float COORD_LIMIT = 2.0e8f;

// Lattice hash: key = seed + i·PRIME_X + j·PRIME_Y + k·PRIME_Z (mod 2^32), then h = (key ^ key >> 15) ·
// HASH_MULTIPLIER. The sum gives no two lattice points of a ±200 cube the same key (an XOR of the products
// repeats keys for about 40 % of the points of a ±40 cube), and the xorshift-multiply mix, the core step of
// hash finalisers like MurmurHash3's, leaves no measurable dependence between neighbouring cells' gradients
// (χ² of neighbour pairs at the level of a true random source). A different seed amounts to a shift of the
// lattice by a large, seed-dependent vector.
constexpr uint32_t PRIME_X = 0x8DA6B343u;  // large odd multipliers
constexpr uint32_t PRIME_Y = 0xD8163841u;
constexpr uint32_t PRIME_Z = 0xCB1AB31Fu;
constexpr uint32_t HASH_MULTIPLIER = 0x9E3779B1u;  // ≈ 2^32 / golden ratio, odd
// The gradient's pair of axes by thirds of the int range (see `corner` in simplex_kernels.inl): x-y below
// PAIR_XZ_FROM, x-z from there, y-z from PAIR_YZ_FROM.
constexpr uint32_t PAIR_XZ_FROM = static_cast<uint32_t>(-715827883);  // −2^31 + 2^32 / 3, rounded
constexpr uint32_t PAIR_YZ_FROM = 715827883;                          // −2^31 + 2 × 2^32 / 3, rounded
constexpr uint32_t SIGN_BIT = 0x80000000u;

// An integer constant's bit pattern as a float, for the kernels' broadcast loads (see `lanes_of`).
template <uint32_t C>
constexpr float BITS = std::bit_cast<float>(C);

// splitmix64 (Steele, Lea & Flood 2014) turns (seed, octave) into the octave's hash seed.
uint32_t octave_seed(int seed, int octave) {
    uint64_t z = (static_cast<uint64_t>(static_cast<uint32_t>(seed)) << 32 | static_cast<uint32_t>(octave)) +
                 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

// floor for |v| < 2^31 through the truncating cast: one conversion and one compare, no libm call.
inline int fast_floor(float v) {
    const int i = static_cast<int>(v);
    return i - static_cast<int>(v < static_cast<float>(i));
}

// NaN-safe clamp: std::max(lo, NaN) is lo.
inline float clamp_coord(float v) {
    return std::min(std::max(-COORD_LIMIT, v), COORD_LIMIT);
}

// The lane kernels, once for every CPU (4 lanes) and once for AVX2 (8 lanes) where the compiler can target it.
// VERDANTIA_NOISE_TARGET_AVX2 tells the kernels that SSE4.1 instructions may be named (the preprocessor cannot see
// a `#pragma GCC target` in C++).
namespace portable {
#define VERDANTIA_NOISE_LANES 4
#define VERDANTIA_NOISE_TARGET_AVX2 0
#include "sim/noise/simplex_kernels.inl"
#undef VERDANTIA_NOISE_TARGET_AVX2
#undef VERDANTIA_NOISE_LANES
}  // namespace portable

#if VERDANTIA_NOISE_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
#define VERDANTIA_NOISE_LANES 8
#define VERDANTIA_NOISE_TARGET_AVX2 1
#include "sim/noise/simplex_kernels.inl"
#undef VERDANTIA_NOISE_TARGET_AVX2
#undef VERDANTIA_NOISE_LANES
}  // namespace avx2
// Four lanes with AVX2's instructions, for the one-point evaluator below: its corner hashes need 32-bit lane
// multiplies, which the baseline instruction set lacks.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"  // only its one-point evaluator is used
namespace avx2_quad {
#define VERDANTIA_NOISE_LANES 4
#define VERDANTIA_NOISE_TARGET_AVX2 1
#include "sim/noise/simplex_kernels.inl"
#undef VERDANTIA_NOISE_TARGET_AVX2
#undef VERDANTIA_NOISE_LANES
}  // namespace avx2_quad
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

// The kernels to run: AVX2 where the CPU has it (checked once) unless portable ones are asked for. Each
// instance keeps its choice, so a sample costs one indirect call and no test.
using detail::NoiseKernels;

constexpr NoiseKernels PORTABLE_KERNELS{&portable::simplex_point, &portable::fbm_point, &portable::sample_row,
                                        &portable::sample_points};

const NoiseKernels* kernels_for(bool portable) {
    if (portable) return &PORTABLE_KERNELS;
#if VERDANTIA_NOISE_AVX2
    static constexpr NoiseKernels AVX2_KERNELS{&avx2_quad::simplex_point, &avx2::fbm_point, &avx2::sample_row,
                                               &avx2::sample_points};
    static const NoiseKernels* const chosen = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? &AVX2_KERNELS : &PORTABLE_KERNELS;
    }();
    return chosen;
#else
    return &PORTABLE_KERNELS;
#endif
}

}  // namespace

size_t NoiseLattice::point_count() const {
    if (size_x <= 0 || size_y <= 0 || size_z <= 0) return 0;
    return static_cast<size_t>(size_x) * static_cast<size_t>(size_y) * static_cast<size_t>(size_z);
}

GradientNoise::GradientNoise(int seed) : _kernels(kernels_for(false)) {
    set_seed(seed);
    _update_amplitude_scale();
}

void GradientNoise::set_seed(int seed) {
    _seed = seed;
    for (int o = 0; o < MAX_OCTAVES; ++o) _octave_seeds[o] = octave_seed(seed, o);
}

void GradientNoise::set_fractal_octaves(int octaves) {
    _octaves = std::clamp(octaves, 1, MAX_OCTAVES);
    _update_amplitude_scale();
}

void GradientNoise::set_fractal_gain(float gain) {
    _gain = gain;
    _update_amplitude_scale();
}

void GradientNoise::_update_amplitude_scale() {
    // Dividing by the sum of |weights| bounds FBM by the single-octave range for any gain.
    float amplitude = 1.0f;
    float sum = 0.0f;
    for (int o = 0; o < _octaves; ++o) {
        sum += std::fabs(amplitude);
        amplitude *= _gain;
    }
    _amplitude_scale = sum > 0.0f && std::isfinite(sum) ? 1.0f / sum : 1.0f;
}

detail::FractalParams GradientNoise::_params() const {
    return {_frequency,          _fractal_type == FractalType::FBM, _octaves, _gain, _lacunarity, _amplitude_scale,
            _octave_seeds.data()};
}

void GradientNoise::set_portable_kernels(bool portable) {
    _portable = portable;
    _kernels = kernels_for(portable);
}

float GradientNoise::_sample_layered(float x, float y, float z) const {
    return _kernels->fbm_point(_params(), x, y, z);
}

bool GradientNoise::sample_points(std::span<const glm::vec3> points, std::span<float> out) const {
    if (points.size() != out.size() || points.size() > static_cast<size_t>(INT_MAX)) return false;
    _kernels->sample_points(_params(), points.data(), static_cast<int>(points.size()), out.data());
    return true;
}

bool GradientNoise::sample_block(const NoiseLattice& lattice, std::span<float> out) const {
    const size_t n = lattice.point_count();
    if (n == 0 || out.size() != n) return false;
    const FractalParams params = _params();
    const auto sample_row = _kernels->sample_row;
    float* row = out.data();
    for (int k = 0; k < lattice.size_z; ++k) {
        const float z = lattice.origin.z + static_cast<float>(k) * lattice.step.z;
        for (int j = 0; j < lattice.size_y; ++j) {
            const float y = lattice.origin.y + static_cast<float>(j) * lattice.step.y;
            sample_row(params, lattice.origin.x, lattice.step.x, y, z, lattice.size_x, row);
            row += lattice.size_x;
        }
    }
    return true;
}

}  // namespace verdantia::sim
