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
    // Without branches: which way a fraction rounds is as good as random to a predictor.
    return t + static_cast<int>(fraction >= 0.5f) - static_cast<int>(fraction <= -0.5f);
}

/// std::round(v) for -0.5 < v < 2^23 (a point inside a grid, in cells), in float operations only:
/// adding and taking away 2^23 rounds to the nearest integer with ties to even, and a tie that went down
/// is taken up. Values between -0.5 and 0 give 0.
[[nodiscard]] inline float round_half_up_in_grid(float v) {
    constexpr float TWO_TO_23 = 8388608.0f;
    const float u = v > 0.0f ? v : 0.0f;
    const float r = (u + TWO_TO_23) - TWO_TO_23;
    return u - r == 0.5f ? r + 1.0f : r;
}

}  // namespace verdantia::sim
