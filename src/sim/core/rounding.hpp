#pragma once
// Rounding to the nearest integer with halves away from zero (what std::round does), without the library
// call that std::round costs in a build for the plain x86-64 baseline: the hot loops that turn points
// into voxel cells use it.

namespace verdantia::sim {

/// std::round(v) as an int, for |v| below 2^31. Exact: below 2^23 the fraction v − trunc(v) is a float
/// without rounding, and above it every float is an integer.
[[nodiscard]] inline int round_half_away(float v) {
    const int t = static_cast<int>(v);
    const float fraction = v - static_cast<float>(t);
    return fraction >= 0.5f ? t + 1 : fraction <= -0.5f ? t - 1 : t;
}

}  // namespace verdantia::sim
