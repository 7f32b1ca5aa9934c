/*
 * Exercises the gradient noise in two ways: as a function, for its range, seeding, independence
 * and smoothness, and as several code paths that must agree to the last bit. Single samples serve
 * as the reference for the point batches and lattice blocks, each run with the default and the
 * portable kernels. SETTINGS and configured supply the same noise to both kernel choices, and
 * awkward_points supplies inputs likely to split them. Random points come from fixed seeds, so a
 * failure repeats.
 */
#include "sim/noise/gradient_noise.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace verdantia::sim {
namespace {

// Uniformly random points in a cube of half width `extent` around the origin.
std::vector<glm::vec3> random_points(size_t count, float extent, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-extent, extent);
    std::vector<glm::vec3> points(count);
    // The braces fix the order of the three draws as x, y, z; as plain function arguments their
    // order would be unspecified.
    for (glm::vec3& p : points) p = {u(rng), u(rng), u(rng)};
    return points;
}

// Frequency 1 makes sample coordinates equal to noise coordinates, so distances in the tests that
// use this are in units of the noise's own lattice.
GradientNoise single_octave(int seed) {
    GradientNoise noise(seed);
    noise.set_fractal_type(FractalType::NONE);
    noise.set_frequency(1.0f);
    return noise;
}

TEST(GradientNoiseTest, DefaultsAreFiveOctaveFbmAtFrequencyOneHundredth) {
    const GradientNoise noise;
    EXPECT_EQ(noise.fractal_type(), FractalType::FBM);
    EXPECT_EQ(noise.fractal_octaves(), 5);
    EXPECT_FLOAT_EQ(noise.fractal_gain(), 0.5f);
    EXPECT_FLOAT_EQ(noise.fractal_lacunarity(), 2.0f);
    EXPECT_FLOAT_EQ(noise.frequency(), 0.01f);
}

TEST(GradientNoiseTest, ValuesStayWithinUnitRangeAndUseIt) {
    struct Case {
        const char* name;
        FractalType type;
        int octaves;
        float gain;
        float min_spread;  // the sampled extremes must reach at least ±this
    };
    const Case cases[] = {
        {"single octave", FractalType::NONE, 1, 0.5f, 0.8f},
        {"default fbm", FractalType::FBM, 5, 0.5f, 0.5f},
        {"surface fbm", FractalType::FBM, 2, 0.4f, 0.6f},
        {"negative gain", FractalType::FBM, 3, -0.7f, 0.3f},
    };
    const std::vector<glm::vec3> points = random_points(200000, 300.0f, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GradientNoise noise(99);
        noise.set_frequency(0.2f);
        noise.set_fractal_type(c.type);
        noise.set_fractal_octaves(c.octaves);
        // A negative gain tests how the octaves are normalised. With −0.7 the amplitudes are 1,
        // −0.7 and 0.49: their magnitudes sum to 2.19, but the signed sum is 0.79, and dividing by
        // that could give values up to about 2.8.
        noise.set_fractal_gain(c.gain);
        std::vector<float> values(points.size());
        ASSERT_TRUE(noise.sample_points(points, values));
        // Starting both extremes at 0 is harmless, as the checks below need values well on either
        // side of it.
        float lo = 0.0f, hi = 0.0f;
        for (float v : values) {
            ASSERT_TRUE(std::isfinite(v));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_GE(lo, -1.0f);
        EXPECT_LE(hi, 1.0f);
        EXPECT_LT(lo, -c.min_spread);
        EXPECT_GT(hi, c.min_spread);
    }
}

TEST(GradientNoiseTest, SameSeedRepeatsAndOtherSeedsDiffer) {
    const std::vector<glm::vec3> points = random_points(2000, 500.0f, 5);
    const GradientNoise a(1234), b(1234), c(1235), d(-1234);
    int differ_c = 0, differ_d = 0;
    for (const glm::vec3& p : points) {
        const float va = a.sample(p);
        // Bits are compared because == takes 0 and −0 as equal, which would hide a difference
        // between two equally seeded generators.
        ASSERT_EQ(std::bit_cast<uint32_t>(va), std::bit_cast<uint32_t>(b.sample(p)));
        // Adds 1 for a point that differs. Two unrelated noises may still come close by chance, so
        // 1900 of the 2000 points are enough.
        differ_c += std::fabs(va - c.sample(p)) > 1e-3f;
        differ_d += std::fabs(va - d.sample(p)) > 1e-3f;
    }
    EXPECT_GT(differ_c, 1900);
    EXPECT_GT(differ_d, 1900);

    GradientNoise reseeded(1235);
    // Changing the seed must leave nothing behind from the old one: the reseeded noise has to
    // match one constructed with 1234.
    reseeded.set_seed(1234);
    EXPECT_EQ(reseeded.seed(), 1234);
    for (const glm::vec3& p : points) ASSERT_EQ(reseeded.sample(p), a.sample(p));
}

TEST(GradientNoiseTest, FbmWithZeroGainIsTheFirstOctaveAlone) {
    GradientNoise layered(77);
    layered.set_frequency(0.05f);
    layered.set_fractal_gain(0.0f);
    GradientNoise plain(77);
    plain.set_frequency(0.05f);
    plain.set_fractal_type(FractalType::NONE);
    // With gain 0 the later octaves weigh nothing and the amplitudes sum to 1, so normalising
    // changes nothing either. The second check pins down what one octave is: simplex at the point
    // times the frequency, with no further scaling.
    for (const glm::vec3& p : random_points(500, 200.0f, 3)) {
        ASSERT_FLOAT_EQ(layered.sample(p), plain.sample(p));
        ASSERT_FLOAT_EQ(plain.sample(p), plain.simplex(p.x * 0.05f, p.y * 0.05f, p.z * 0.05f));
    }
}

TEST(GradientNoiseTest, OctaveCountIsClamped) {
    GradientNoise noise;
    noise.set_fractal_octaves(0);
    EXPECT_EQ(noise.fractal_octaves(), 1);
    noise.set_fractal_octaves(1000);
    EXPECT_EQ(noise.fractal_octaves(), GradientNoise::MAX_OCTAVES);
    EXPECT_TRUE(std::isfinite(noise.sample(12.0f, -3.0f, 8.0f)));
}

// Gradients of different lattice cells must be independent: a weak lattice hash shows as correlated values
// at points related by a shift or a reflection (an XOR of coordinate products, for one, ties p to −p).
TEST(GradientNoiseTest, ValuesAtDistantOrMirroredPointsAreUncorrelated) {
    struct Relation {
        const char* name;
        glm::vec3 (*map)(const glm::vec3&);
    };
    const Relation relations[] = {
        {"through the origin", [](const glm::vec3& p) { return -p; }},
        {"mirrored in x", [](const glm::vec3& p) { return glm::vec3(-p.x, p.y, p.z); }},
        {"x and y swapped", [](const glm::vec3& p) { return glm::vec3(p.y, p.x, p.z); }},
        {"shifted 5 along x", [](const glm::vec3& p) { return p + glm::vec3(5, 0, 0); }},
        {"shifted 9 along z", [](const glm::vec3& p) { return p + glm::vec3(0, 0, 9); }},
        {"shifted along the diagonal", [](const glm::vec3& p) { return p + glm::vec3(3, 3, 3); }},
    };
    const GradientNoise noise = single_octave(3);
    const std::vector<glm::vec3> points = random_points(100000, 30.0f, 17);
    std::vector<float> a(points.size()), b(points.size());
    ASSERT_TRUE(noise.sample_points(points, a));
    for (const Relation& r : relations) {
        SCOPED_TRACE(r.name);
        std::vector<glm::vec3> related(points.size());
        for (size_t i = 0; i < points.size(); ++i) related[i] = r.map(points[i]);
        ASSERT_TRUE(noise.sample_points(related, b));
        // The correlation is ab / sqrt(aa × bb), without subtracting the means, which takes the
        // noise to average about zero. The sums are doubles so that 100000 small terms do not lose
        // precision.
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (size_t i = 0; i < points.size(); ++i) {
            ab += static_cast<double>(a[i]) * b[i];
            aa += static_cast<double>(a[i]) * a[i];
            bb += static_cast<double>(b[i]) * b[i];
        }
        // The standard error is 1 / sqrt(100000) ≈ 0.0032, so 0.02 leaves about six of them:
        // chance will hardly fail this, while a real tie between cells gives far more.
        EXPECT_LT(std::fabs(ab / std::sqrt(aa * bb)), 0.02);  // one standard error is about 0.003
    }
}

// Seams show as jumps where a corner's kernel is cut off at a simplex boundary: the second difference of a
// smooth function along a line is about curvature × h², far below a jump.
TEST(GradientNoiseTest, NoSeamsAlongLines) {
    const GradientNoise noise = single_octave(7);
    constexpr float H = 1e-3f;
    constexpr int STEPS = 1000;
    // Two samples more than STEPS, so that each i from 1 to STEPS has a neighbour on both sides.
    std::vector<float> row(STEPS + 2);
    float worst = 0.0f;
    for (const glm::vec3& start : random_points(300, 40.0f, 21)) {
        // Sizes of 1 in y and z make this a line along x. It covers about one noise unit from a
        // random start, and 300 such lines cross many simplex boundaries.
        const NoiseLattice line{STEPS + 2, 1, 1, start, glm::vec3(H)};
        ASSERT_TRUE(noise.sample_block(line, row));
        // A jump of size d between two samples shows up here as about d, while smooth curvature is
        // multiplied by H² = 1e-6. The limit of 1e-3 lies between the two, with room for float
        // rounding.
        for (int i = 1; i <= STEPS; ++i) worst = std::max(worst, std::fabs(row[i - 1] - 2.0f * row[i] + row[i + 1]));
    }
    EXPECT_LT(worst, 1e-3f);
}

TEST(GradientNoiseTest, NonFiniteAndHugeCoordinatesGiveFiniteValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The second point has infinities of opposite sign, whose sum is NaN, so skewing the
    // coordinates would create one even without a NaN input. Values such as 1e30 do not fit an
    // integer cell index, and converting them unclamped is undefined in C++.
    const glm::vec3 points[] = {{nan, 0.0f, 0.0f}, {inf, -inf, 1.0f}, {1e30f, -1e30f, 5.0f}, {3e9f, 3e9f, 3e9f}};
    for (FractalType type : {FractalType::NONE, FractalType::FBM}) {
        GradientNoise noise(3);
        noise.set_fractal_type(type);
        for (const glm::vec3& p : points) {
            const float v = noise.sample(p);
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_LE(std::fabs(v), 1.0f);
        }
    }
}

// Points where the float paths are most likely to part ways: lattice points and skewed-cell ties, signed
// zeros, negative coordinates, values near the clamp and beyond it, NaN and infinities.
std::vector<glm::vec3> awkward_points() {
    const float inf = std::numeric_limits<float>::infinity();
    // With the 28 points of the loop and the five after it this makes 3033, one more than a
    // multiple of both 4 and 8, so batches also end in a partly filled group at either lane width.
    std::vector<glm::vec3> points = random_points(3000, 1000.0f, 8);
    for (int i = -3; i <= 3; ++i) {
        const float f = static_cast<float>(i);
        points.push_back({f, f, f});
        points.push_back({f, 0.0f, -f});
        points.push_back({f * 0.5f, f * 0.25f, f * 0.5f});
        points.push_back({f / 3.0f, f / 3.0f, f / 6.0f});
    }
    points.push_back({-0.0f, -0.0f, -0.0f});
    points.push_back({-0.0f, 0.0f, -0.0f});
    points.push_back({2.0e8f, -2.0e8f, 1.9e8f});
    points.push_back({1e20f, std::numeric_limits<float>::quiet_NaN(), -inf});
    // Denormals come out differently in a path that flushes them to zero.
    points.push_back({std::numeric_limits<float>::denorm_min(), -1e-30f, 1e-38f});
    return points;
}

struct Setting {
    const char* name;
    FractalType type;
    int octaves;
    float gain;
    float lacunarity;
    float frequency;
    int seed;
};
// Eleven octaves exceed both lane widths, 4 and 8, and are a multiple of neither. The seeds
// include zero and a negative one, and the single octave and the one-octave FBM are listed
// separately because they differ in fractal type.
constexpr Setting SETTINGS[] = {
    {"single octave", FractalType::NONE, 1, 0.5f, 2.0f, 1.0f, 0},
    {"default fbm", FractalType::FBM, 5, 0.5f, 2.0f, 0.035f, 42},
    {"one-octave fbm", FractalType::FBM, 1, 0.7f, 2.0f, 0.05f, 5},
    {"surface fbm", FractalType::FBM, 2, 0.4f, 2.0f, 0.02f, -7},
    {"more octaves than lanes", FractalType::FBM, 11, 0.6f, 1.9f, 0.1f, 123456},
    {"all octaves", FractalType::FBM, GradientNoise::MAX_OCTAVES, 0.5f, 2.0f, 0.003f, 9},
};

GradientNoise configured(const Setting& s) {
    GradientNoise noise(s.seed);
    noise.set_fractal_type(s.type);
    noise.set_fractal_octaves(s.octaves);
    noise.set_fractal_gain(s.gain);
    noise.set_fractal_lacunarity(s.lacunarity);
    noise.set_frequency(s.frequency);
    return noise;
}

// Tells 0 from −0 and, unlike ==, lets a NaN match itself, so a mismatch means the paths really
// computed something different.
uint32_t bits(float v) {
    return std::bit_cast<uint32_t>(v);
}

// The 4-lane kernels every CPU runs and the 8-lane AVX2 ones (where this CPU has them) against the single
// samples of the default kernels.
TEST(GradientNoiseTest, PointBatchesMatchSingleSamplesBitForBit) {
    const std::vector<glm::vec3> points = awkward_points();
    for (const Setting& s : SETTINGS) {
        SCOPED_TRACE(s.name);
        const GradientNoise noise = configured(s);
        // Built from the same setting as noise, so the kernel choice is the one difference between
        // the two.
        GradientNoise portable = configured(s);
        portable.set_portable_kernels(true);
        std::vector<float> batch(points.size()), portable_batch(points.size());
        ASSERT_TRUE(noise.sample_points(points, batch));
        ASSERT_TRUE(portable.sample_points(points, portable_batch));
        for (size_t i = 0; i < points.size(); ++i) {
            // One reference for three comparisons, so the batch and single paths of both kernel
            // choices are tied to one another. ASSERT stops at the first bad point, and the trace
            // names it.
            const float expected = noise.sample(points[i]);
            SCOPED_TRACE(testing::Message()
                         << "point " << i << " (" << points[i].x << ", " << points[i].y << ", " << points[i].z << ")");
            ASSERT_EQ(bits(batch[i]), bits(expected));
            ASSERT_EQ(bits(portable_batch[i]), bits(expected));
            ASSERT_EQ(bits(portable.sample(points[i])), bits(expected));
        }
    }
}

TEST(GradientNoiseTest, BlocksMatchSingleSamplesBitForBit) {
    // Odd sizes leave partly filled lane groups; the lattices cross zero and lattice planes.
    const NoiseLattice lattices[] = {
        {64, 3, 2, glm::vec3(0.0f), glm::vec3(1.5f)},
        {13, 5, 4, glm::vec3(-7.25f, -0.0f, 100.0f), glm::vec3(0.75f, -1.25f, 2.0f)},
        {1, 1, 1, glm::vec3(-0.0f), glm::vec3(1.0f)},
        {37, 2, 3, glm::vec3(1e6f, -3.0f, 2.5e8f), glm::vec3(1.0f / 3.0f, 0.5f, 1e7f)},
    };
    for (const Setting& s : SETTINGS) {
        SCOPED_TRACE(s.name);
        const GradientNoise noise = configured(s);
        GradientNoise portable_noise = configured(s);
        portable_noise.set_portable_kernels(true);
        for (const NoiseLattice& lattice : lattices) {
            std::vector<float> block(lattice.point_count()), portable(lattice.point_count());
            ASSERT_TRUE(noise.sample_block(lattice, block));
            ASSERT_TRUE(portable_noise.sample_block(lattice, portable));
            for (int k = 0; k < lattice.size_z; ++k) {
                for (int j = 0; j < lattice.size_y; ++j) {
                    for (int i = 0; i < lattice.size_x; ++i) {
                        // x runs fastest, then y, then z: in the 13 × 5 × 4 lattice point (2, 1,
                        // 3) is at 2 + 13 × (1 + 5 × 3) = 210 of 260.
                        const size_t index = i + lattice.size_x * (j + lattice.size_y * static_cast<size_t>(k));
                        // A coordinate is origin plus index times step. A block that added the
                        // step again and again would gather rounding errors and miss these bits,
                        // so this formula is part of what the block must keep to.
                        const float expected = noise.sample(lattice.origin.x + static_cast<float>(i) * lattice.step.x,
                                                            lattice.origin.y + static_cast<float>(j) * lattice.step.y,
                                                            lattice.origin.z + static_cast<float>(k) * lattice.step.z);
                        ASSERT_EQ(bits(block[index]), bits(expected))
                            << "lattice point " << i << ", " << j << ", " << k;
                        ASSERT_EQ(bits(portable[index]), bits(expected))
                            << "lattice point " << i << ", " << j << ", " << k;
                    }
                }
            }
        }
    }
}

TEST(GradientNoiseTest, MismatchedOutputIsRefusedUntouched) {
    const GradientNoise noise;
    // The value 7 marks the output, so that a refused call which still wrote something is noticed.
    std::vector<float> out(10, 7.0f);
    EXPECT_FALSE(noise.sample_block({2, 2, 2, glm::vec3(0.0f), glm::vec3(1.0f)}, out));
    EXPECT_FALSE(noise.sample_block({0, 10, 1, glm::vec3(0.0f), glm::vec3(1.0f)}, out));
    // The product of −2, −5 and 1 is 10, exactly the output's size, so comparing the product alone
    // would let this through; the sizes must be checked one by one.
    EXPECT_FALSE(noise.sample_block({-2, -5, 1, glm::vec3(0.0f), glm::vec3(1.0f)}, out));
    const std::vector<glm::vec3> points(3);
    EXPECT_FALSE(noise.sample_points(points, out));
    for (float v : out) EXPECT_EQ(v, 7.0f);
}

}  // namespace
}  // namespace verdantia::sim
