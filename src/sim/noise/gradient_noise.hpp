#pragma once
// Seeded 3D gradient noise: simplex noise with optional fractal Brownian motion (FBM) layering.
// Used for the landscape's surface roughness and domain warp, and for the moss growth patches.

#include <array>
#include <cstddef>
#include <cstdint>
#include <glm/vec3.hpp>
#include <span>

namespace verdantia::sim {

/// How octaves are layered: NONE is a single octave, FBM sums octaves of rising frequency and falling
/// weight and divides by the sum of the weights.
enum class FractalType : uint8_t { NONE, FBM };

/// A regular lattice of sample points for `GradientNoise::sample_block`. Point (i, j, k) lies at
/// (origin.x + i × step.x, origin.y + j × step.y, origin.z + k × step.z), each coordinate computed in
/// float exactly as written (one multiply, then one add).
struct NoiseLattice {
    int size_x = 0;
    int size_y = 0;
    int size_z = 0;
    glm::vec3 origin{0.0f};
    glm::vec3 step{1.0f};

    /// size_x × size_y × size_z, or 0 when any size is not positive.
    [[nodiscard]] size_t point_count() const;
};

namespace detail {
/// A generator's settings as its sampling kernels read them (copied per call, so kernels see one snapshot).
struct FractalParams {
    float frequency;
    bool fbm;
    int octaves;
    float gain;
    float lacunarity;
    float amplitude_scale;  // 1 / (sum of |octave weights|)
    const uint32_t* seeds;  // GradientNoise::MAX_OCTAVES hash seeds, one per octave
};

/// The sampling kernels of one instruction set; static tables in gradient_noise.cpp.
struct NoiseKernels {
    float (*simplex_point)(uint32_t seed, float x, float y, float z);
    float (*fbm_point)(const FractalParams& params, float x, float y, float z);
    void (*sample_row)(const FractalParams& params, float x0, float dx, float y, float z, int count, float* out);
    void (*sample_points)(const FractalParams& params, const glm::vec3* points, int count, float* out);
};
}  // namespace detail

/// Seeded 3D simplex noise. Values lie in about [−1, 1] for both fractal types. A small value object,
/// immutable while sampled, so any number of threads may sample one instance at once; the setters must not
/// race with sampling.
class GradientNoise {
public:
    /// Octave counts are clamped to 1..MAX_OCTAVES.
    static constexpr int MAX_OCTAVES = 16;

    /// Defaults: frequency 0.01, FBM with 5 octaves, gain 0.5, lacunarity 2.0.
    explicit GradientNoise(int seed = 0);

    /// Every seed gives its own noise (and each octave its own lattice hash); equal seeds give equal noise.
    void set_seed(int seed);
    [[nodiscard]] int seed() const { return _seed; }
    /// Multiplies the input coordinates before the first octave (cycles per input unit).
    void set_frequency(float frequency) { _frequency = frequency; }
    [[nodiscard]] float frequency() const { return _frequency; }
    void set_fractal_type(FractalType type) {
        _fractal_type = type;
        _single_octave_bias = type == FractalType::FBM ? 0.0f : -0.0f;
    }
    [[nodiscard]] FractalType fractal_type() const { return _fractal_type; }
    /// Number of FBM octaves, clamped to 1..MAX_OCTAVES. Ignored by FractalType::NONE.
    void set_fractal_octaves(int octaves);
    [[nodiscard]] int fractal_octaves() const { return _octaves; }
    /// Weight factor from one octave to the next (0.5 halves each octave's weight).
    void set_fractal_gain(float gain);
    [[nodiscard]] float fractal_gain() const { return _gain; }
    /// Frequency factor from one octave to the next.
    void set_fractal_lacunarity(float lacunarity) { _lacunarity = lacunarity; }
    [[nodiscard]] float fractal_lacunarity() const { return _lacunarity; }

    /// Restricts the lane kernels to the 4-lane build that every CPU runs, even where this one has AVX2 for
    /// 8 lanes. Values are the same bit for bit either way; this is for tests and comparisons.
    void set_portable_kernels(bool portable);
    [[nodiscard]] bool portable_kernels() const { return _portable; }

    /// The noise at (x, y, z) with frequency and fractal layering applied; in about [−1, 1]. Non-finite or
    /// huge coordinates (beyond ±2e8 after scaling) are clamped, so any input gives a finite value.
    [[nodiscard]] float sample(float x, float y, float z) const {
        if (_fractal_type == FractalType::FBM && _octaves > 1) return _sample_layered(x, y, z);
        // One octave, inline so that it costs one simplex sample: the layered sum of a single octave is
        // +0 + 1 × octave, and its amplitude scale is 1; adding −0 leaves an unlayered sample as it is.
        return _kernels->simplex_point(_octave_seeds[0], x * _frequency, y * _frequency, z * _frequency) +
               _single_octave_bias;
    }
    [[nodiscard]] float sample(const glm::vec3& p) const { return sample(p.x, p.y, p.z); }

    /// Fills out[i + size_x × (j + size_y × k)] with `sample` at lattice point (i, j, k), bit for bit the
    /// value `sample` returns there, several points at a time in vector lanes (8 where the CPU has AVX2).
    /// Returns false and writes nothing when out.size() differs from lattice.point_count() or the lattice
    /// is empty. Single-threaded; callers split work by slices.
    bool sample_block(const NoiseLattice& lattice, std::span<float> out) const;

    /// `sample` at every point: out[i] = sample(points[i]) bit for bit, several points at a time in vector
    /// lanes. Returns false and writes nothing when the spans differ in length.
    bool sample_points(std::span<const glm::vec3> points, std::span<float> out) const;

    /// One octave of plain simplex noise at (x, y, z), without frequency or layering, hashed with the first
    /// octave's seed (what `sample` gives for FractalType::NONE at frequency 1); in about [−1, 1].
    [[nodiscard]] float simplex(float x, float y, float z) const {
        return _kernels->simplex_point(_octave_seeds[0], x, y, z);
    }

private:
    void _update_amplitude_scale();
    [[nodiscard]] detail::FractalParams _params() const;
    [[nodiscard]] float _sample_layered(float x, float y, float z) const;

    int _seed = 0;
    float _frequency = 0.01f;
    FractalType _fractal_type = FractalType::FBM;
    int _octaves = 5;
    float _gain = 0.5f;
    float _lacunarity = 2.0f;
    float _amplitude_scale = 1.0f;     // 1 / (sum of |octave weights|) for FBM
    float _single_octave_bias = 0.0f;  // +0 for FBM (its sum starts at +0), −0 for NONE (no change at all)
    bool _portable = false;
    // Chosen once per instance (static storage); never null after construction.
    const detail::NoiseKernels* _kernels = nullptr;
    std::array<uint32_t, MAX_OCTAVES> _octave_seeds{};  // lattice hash seed of each octave, from _seed
};

}  // namespace verdantia::sim
