#pragma once
// The plain reference every benchmark reports beside itself: one pass over a 64³ density grid that
// reads every voxel and its six face neighbours. Each benchmark measures it in the same run and adds
// its own time as a multiple of it (counter "x_sweep"), so figures from noisy machines stay comparable.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace verdantia::bench {

/// Sum of each voxel and its face neighbours over a 64³ grid; returned so it cannot be optimised away.
inline float reference_sweep(const std::vector<float>& grid) {
    constexpr int N = 64;
    float sum = 0.0f;
    for (int z = 1; z < N - 1; ++z)
        for (int y = 1; y < N - 1; ++y)
            for (int x = 1; x < N - 1; ++x) {
                const int i = x + N * (y + N * z);
                sum += grid[i] + grid[i - 1] + grid[i + 1] + grid[i - N] + grid[i + N] + grid[i - N * N] +
                       grid[i + N * N];
            }
    return sum;
}

/// Seconds one reference sweep takes on this machine now: the best of a few timed repeats.
inline double reference_sweep_seconds() {
    static const double seconds = [] {
        std::vector<float> grid(64 * 64 * 64);
        for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<float>(i % 17) - 8.0f;
        double best = 1e9;
        for (int r = 0; r < 50; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(reference_sweep(grid));
            const auto t1 = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
        }
        return best;
    }();
    return seconds;
}

/// Adds "x_sweep": this benchmark's mean time per iteration as a multiple of one reference sweep.
/// Call after the timing loop with the state's iteration count.
inline void report_sweep_ratio(benchmark::State& state, double seconds_per_iteration) {
    state.counters["x_sweep"] = seconds_per_iteration / reference_sweep_seconds();
}

}  // namespace verdantia::bench

/// The reference itself, registered in every benchmark program that includes this header.
inline void BM_ReferenceSweep(benchmark::State& state) {
    std::vector<float> grid(64 * 64 * 64);
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<float>(i % 17) - 8.0f;
    for (auto _ : state) benchmark::DoNotOptimize(verdantia::bench::reference_sweep(grid));
}
