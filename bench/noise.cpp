// Gradient noise: one simplex sample, one FBM sample of five octaves and of one, and a 64³ FBM block as the
// landscape's warp uses it. Goal: at most 25 ns per simplex sample on one core; "ns_per_simplex" counts an
// FBM sample of five octaves as five simplex samples.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "reference_sweep.hpp"
#include "sim/noise/gradient_noise.hpp"

namespace {

using verdantia::sim::FractalType;
using verdantia::sim::GradientNoise;
using verdantia::sim::NoiseLattice;

// Points along a slanted line so that successive samples fall in different simplices and table entries.
constexpr int POINTS = 4096;

void report(benchmark::State& state, std::chrono::steady_clock::duration elapsed, double simplex_per_iteration) {
    const double seconds = std::chrono::duration<double>(elapsed).count() / static_cast<double>(state.iterations());
    state.counters["ns_per_simplex"] = seconds * 1e9 / simplex_per_iteration;
    verdantia::bench::report_sweep_ratio(state, seconds);
}

void BM_SimplexSample(benchmark::State& state) {
    GradientNoise noise(1234);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < POINTS; ++i) {
            const float f = static_cast<float>(i);
            sum += noise.simplex(f * 0.37f, f * 0.23f + 5.0f, f * 0.11f - 3.0f);
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state, std::chrono::steady_clock::now() - t0, POINTS);
}

void BM_FbmSample(benchmark::State& state) {
    GradientNoise noise(1234);  // the default: FBM, five octaves
    noise.set_frequency(0.035f);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < POINTS; ++i) {
            const float f = static_cast<float>(i);
            sum += noise.sample(f * 0.37f, f * 0.23f + 5.0f, f * 0.11f - 3.0f);
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state, std::chrono::steady_clock::now() - t0, POINTS * 5.0);
}

// FBM of one octave on the points of BM_SimplexSample, at the warp's frequency. Beside it in every iteration
// the same noise value by one plain simplex sample at the scaled point: "x_simplex" is the ratio of the two
// (goal at most 1.05), which is what the layering costs over the octave itself.
void BM_Fbm1Sample(benchmark::State& state) {
    constexpr float FREQUENCY = 0.035f;
    GradientNoise noise(1234);
    noise.set_fractal_octaves(1);
    noise.set_frequency(FREQUENCY);
    const auto pass = [&](auto&& sample) {
        const auto t0 = std::chrono::steady_clock::now();
        float sum = 0.0f;
        for (int i = 0; i < POINTS; ++i) {
            const float f = static_cast<float>(i);
            sum += sample(f * 0.37f, f * 0.23f + 5.0f, f * 0.11f - 3.0f);
        }
        benchmark::DoNotOptimize(sum);
        return std::chrono::steady_clock::now() - t0;
    };
    std::chrono::steady_clock::duration fbm{}, simplex{};
    for (auto _ : state) {
        fbm += pass([&](float x, float y, float z) { return noise.sample(x, y, z); });
        state.PauseTiming();
        simplex +=
            pass([&](float x, float y, float z) { return noise.simplex(x * FREQUENCY, y * FREQUENCY, z * FREQUENCY); });
        state.ResumeTiming();
    }
    report(state, fbm, POINTS);
    state.counters["x_simplex"] = std::chrono::duration<double>(fbm) / std::chrono::duration<double>(simplex);
}

void BM_FbmBlock64(benchmark::State& state) {
    GradientNoise noise(1234);
    noise.set_frequency(0.035f);
    NoiseLattice lattice{64, 64, 64, glm::vec3(0.0f), glm::vec3(1.5f)};
    std::vector<float> out(lattice.point_count());
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        noise.sample_block(lattice, out);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, std::chrono::steady_clock::now() - t0, static_cast<double>(out.size()) * 5.0);
}

void BM_SimplexBlock64(benchmark::State& state) {
    GradientNoise noise(1234);
    noise.set_fractal_type(FractalType::NONE);
    noise.set_frequency(0.1f);
    NoiseLattice lattice{64, 64, 64, glm::vec3(0.0f), glm::vec3(1.0f)};
    std::vector<float> out(lattice.point_count());
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        noise.sample_block(lattice, out);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, std::chrono::steady_clock::now() - t0, static_cast<double>(out.size()));
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_SimplexSample);
BENCHMARK(BM_FbmSample);
BENCHMARK(BM_Fbm1Sample);
BENCHMARK(BM_SimplexBlock64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FbmBlock64)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
