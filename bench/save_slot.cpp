// The save slot of the 64³ grid (1.5 MB): saving (encoding, the atomic write with its fsyncs) and
// loading (reading, decoding), into a folder of the system's temporary folder. The goal is 10 ms for
// each; "x_goal" gives the time as a multiple of it. Encoding and decoding alone, and a plain write of
// the same bytes without any flush, stand beside them so that the flushes' share shows.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "game/diorama/diorama_persistence.hpp"
#include "reference_sweep.hpp"
#include "sim/core/random_stream.hpp"

namespace {

using namespace verdantia;

constexpr double GOAL_SECONDS = 0.010;

const sim::VoxelData& default_rock() {
    static const sim::VoxelData grid = [] {
        sim::RandomStream landscape_random(20261230, sim::RandomStreamId::Landscape);
        sim::VoxelData g(64, 64, 64);
        g.generate_composite_shape(landscape_random, 64 * 0.35f);
        return g;
    }();
    return grid;
}

std::filesystem::path bench_folder() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("verdantia_bench_slot_" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

template <typename Work>
void timed(benchmark::State& state, Work&& work) {
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double per_iteration = seconds / static_cast<double>(state.iterations());
    bench::report_sweep_ratio(state, per_iteration);
    state.counters["x_goal"] = per_iteration / GOAL_SECONDS;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 6 * 64 * 64 * 64);
}

void BM_SaveSlotSave(benchmark::State& state) {
    game::DioramaPersistence slot(bench_folder());
    timed(state, [&] {
        if (!slot.save_game(default_rock())) state.SkipWithError(slot.last_error().c_str());
    });
}

void BM_SaveSlotLoad(benchmark::State& state) {
    game::DioramaPersistence slot(bench_folder());
    if (!slot.save_game(default_rock())) state.SkipWithError(slot.last_error().c_str());
    sim::VoxelData grid(64, 64, 64);
    timed(state, [&] {
        if (!slot.load_game(grid)) state.SkipWithError(slot.last_error().c_str());
        benchmark::DoNotOptimize(grid.data.data());
    });
}

void BM_SaveSlotEncode(benchmark::State& state) {
    timed(state, [&] { benchmark::DoNotOptimize(game::encode_save_slot(default_rock())); });
}

void BM_SaveSlotDecode(benchmark::State& state) {
    const std::vector<uint8_t> bytes = game::encode_save_slot(default_rock());
    sim::VoxelData grid(64, 64, 64);
    timed(state, [&] {
        benchmark::DoNotOptimize(game::decode_save_slot(bytes, grid));
        benchmark::DoNotOptimize(grid.data.data());
    });
}

// The same bytes through a stream with no flush to disc and no rename: what the save costs without its
// durability.
void BM_PlainWriteWithoutFlush(benchmark::State& state) {
    const std::vector<uint8_t> bytes = game::encode_save_slot(default_rock());
    const std::filesystem::path path = bench_folder() / "plain.dat";
    timed(state, [&] {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    });
}

}  // namespace

BENCHMARK(BM_ReferenceSweep);
BENCHMARK(BM_SaveSlotSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveSlotLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveSlotEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSlotDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteWithoutFlush)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(bench_folder(), ec);
    return 0;
}
