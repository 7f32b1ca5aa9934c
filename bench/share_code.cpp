// The share code of a 500-action garden: writing it (packing, zstd, base-32) and reading it back. The
// goal is 1 ms for each; "x_goal" gives the time as a multiple of it, and "chars" the code's length. The
// gardens are the tests' own (tests/game/share/share_code_gardens.hpp): one with three actions in ten
// carrying points, at which the length goals are set, and one of taps and strokes, eight in ten.

#include "game/share/share_code.hpp"

#include <benchmark/benchmark.h>

#include "share_code_gardens.hpp"

namespace {

using namespace verdantia::game::share;

constexpr double GOAL_SECONDS = 0.001;
constexpr int GRID = 64;

void set_counters(benchmark::State& state, size_t chars) {
    state.counters["chars"] = static_cast<double>(chars);
    // Seconds an iteration over the goal's: the rate of GOAL_SECONDS a second, inverted.
    state.counters["x_goal"] =
        benchmark::Counter(GOAL_SECONDS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ShareEncode500(benchmark::State& state) {
    const ShareRecipe garden = test::garden(500, 2, static_cast<int>(state.range(0)));
    size_t chars = 0;
    for (auto _ : state) {
        std::optional<std::string> code = encode_share_code(garden, GRID);
        chars = code->size();
        benchmark::DoNotOptimize(code);
    }
    set_counters(state, chars);
}
BENCHMARK(BM_ShareEncode500)->Arg(test::GOAL_POSITIONED_PERCENT)->Arg(80)->Unit(benchmark::kMicrosecond);

void BM_ShareDecode500(benchmark::State& state) {
    const std::string code = *encode_share_code(test::garden(500, 2, static_cast<int>(state.range(0))), GRID);
    for (auto _ : state) {
        DecodedShare got = decode_share_code(code, GRID);
        if (!got.recipe) state.SkipWithError(got.error.c_str());
        benchmark::DoNotOptimize(got);
    }
    set_counters(state, code.size());
}
BENCHMARK(BM_ShareDecode500)->Arg(test::GOAL_POSITIONED_PERCENT)->Arg(80)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
