/*
 * Keeps one 64-bit Mersenne Twister and one mutex for the whole process, both built on first use
 * inside accessor functions. The draws and the reseed take the mutex before they touch the
 * generator, so the sequence depends on the order in which callers get the lock.
 */
#include "sim/core/random.hpp"

#include <chrono>
#include <mutex>
#include <random>

namespace verdantia::sim {
namespace {

std::mutex& random_mutex() {
    static std::mutex m;
    return m;
}

std::mt19937_64& generator() {
    static std::mt19937_64 g{0x5eed5eedULL};
    return g;
}

}  // namespace

void seed_random(uint64_t seed) {
    std::lock_guard lock(random_mutex());
    generator().seed(seed);
}

void randomize() {
    std::random_device device;
    const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The lock is taken inside seed_random; holding it here as well would deadlock, since
    // std::mutex is not recursive.
    seed_random((static_cast<uint64_t>(device()) << 32) ^ device() ^ now);
}

float random_range(float a, float b) {
    std::lock_guard lock(random_mutex());
    // 24 random bits give every float in [0, 1) the same spacing; no platform-dependent distribution.
    const float unit = static_cast<float>(generator()() >> 40) * (1.0f / 16777216.0f);
    return a + (b - a) * unit;
}

int random_int_range(int lo, int hi) {
    // An empty range returns without drawing, so the sequence does not advance.
    if (hi <= lo) return lo;
    std::lock_guard lock(random_mutex());
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    return lo + static_cast<int>(generator()() % span);
}

uint32_t random_u32() {
    std::lock_guard lock(random_mutex());
    return static_cast<uint32_t>(generator()() >> 32);
}

}  // namespace verdantia::sim
