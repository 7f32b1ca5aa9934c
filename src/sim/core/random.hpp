#pragma once
// The process-wide random generator. Landscape generation draws from it, and `--seed N` seeds it so
// that a landscape can be made again. Calls are serialised by a lock, so any thread may draw.

#include <cstdint>

namespace verdantia::sim {

/// Reseeds the process-wide generator.
void seed_random(uint64_t seed);
/// Seeds the process-wide generator from the clock and the system's entropy source.
void randomize();
/// A uniform random real in [a, b).
float random_range(float a, float b);
/// A uniform random integer in [lo, hi], both inclusive.
int random_int_range(int lo, int hi);
/// A uniform random 32-bit integer.
uint32_t random_u32();

}  // namespace verdantia::sim
