/*
 * Holds the run's seed in one atomic and turns it into separate seeds for the consumers' streams.
 */
#include "sim/core/random_stream.hpp"

#include <atomic>
#include <chrono>

namespace verdantia::sim {
namespace {

std::atomic<uint64_t> g_run_seed{RandomStream::DEFAULT_SEED};

uint64_t splitmix64(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace

uint64_t derive_stream_seed(uint64_t run_seed, RandomStreamId id) {
    // The run seed is mixed before the id goes in. A plain XOR would give run seed 1 with id 2 and
    // run seed 2 with id 1 the same value, 3.
    return splitmix64(splitmix64(run_seed) ^ static_cast<uint64_t>(id));
}

void set_run_seed(uint64_t seed) { g_run_seed.store(seed, std::memory_order_relaxed); }

void randomize_run_seed() {
    std::random_device device;
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    set_run_seed((static_cast<uint64_t>(device()) << 32) ^ device() ^ now);
}

uint64_t run_seed() { return g_run_seed.load(std::memory_order_relaxed); }

}  // namespace verdantia::sim
