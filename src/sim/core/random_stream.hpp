#pragma once
// Random streams. Every consumer of randomness (landscape, water, moss, tools, erosion) draws from a
// stream of its own whose seed is derived from the run's seed, so the order in which threads draw never
// changes a result: two consumers never share a generator. A stream is plain state, owned by one
// consumer on one thread at a time; it has no lock.

#include <cstdint>
#include <random>

namespace verdantia::sim {

/// The consumers; each value salts the derivation, so never renumber one.
enum class RandomStreamId : uint64_t {
    Landscape = 1,
    Water = 2,
    Moss = 3,
    Tools = 4,
    Erosion = 5,
};

/// The seed of one consumer's stream: SplitMix64 (Steele, Lea & Flood 2014) of the run seed mixed with
/// the consumer's number, so neighbouring run seeds and neighbouring consumers give unrelated streams.
[[nodiscard]] uint64_t derive_stream_seed(uint64_t run_seed, RandomStreamId id);

class RandomStream {
public:
    /// A stream of the default run seed.
    RandomStream() : RandomStream(DEFAULT_SEED) {}
    explicit RandomStream(uint64_t seed) : generator_(seed) {}
    /// The stream of `id` for the run seeded with `run_seed`.
    RandomStream(uint64_t run_seed, RandomStreamId id) : generator_(derive_stream_seed(run_seed, id)) {}

    void seed(uint64_t seed) { generator_.seed(seed); }

    /// A uniform real in [a, b); 24 random bits, so every value in [0, 1) has the same spacing and no
    /// platform-dependent distribution is involved.
    float range(float a, float b) {
        const float unit = static_cast<float>(generator_() >> 40) * (1.0f / 16777216.0f);
        return a + (b - a) * unit;
    }
    /// A uniform real in [0, 1).
    float unit() { return range(0.0f, 1.0f); }
    /// A uniform integer in [lo, hi], both inclusive; lo when hi <= lo.
    int int_range(int lo, int hi) {
        if (hi <= lo) return lo;
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
        return lo + static_cast<int>(generator_() % span);
    }
    uint32_t next_u32() { return static_cast<uint32_t>(generator_() >> 32); }
    uint64_t next_u64() { return generator_(); }

    static constexpr uint64_t DEFAULT_SEED = 0x5eed5eedULL;

private:
    std::mt19937_64 generator_;
};

/// The run seed that every stream of the program derives from: set once at start-up from `--seed`, or
/// from the clock and the system's entropy source (`randomize_run_seed`). Read by the consumers when they
/// make their streams.
void set_run_seed(uint64_t seed);
void randomize_run_seed();
[[nodiscard]] uint64_t run_seed();

}  // namespace verdantia::sim
