#pragma once
// How loud each voice of the garden should be, and how bright, for one snapshot: a pure function, so
// the mapping from the simulation to the sound is read and tested apart from the synthesis.

#include <array>

#include "game/sound/soundscape_snapshot.hpp"

namespace verdantia::game {

struct FallTarget {
    float level = 0.0f;      // linear amplitude
    float centre_hz = 0.0f;  // centre of its noise band; a higher drop sounds lower
    float body = 0.0f;       // 0..1, how much low rumble joins the band (high drops)
    float pan = 0.0f;
};

struct SoundscapeTargets {
    float trickle = 0.0f;       // level of the streams' filtered noise
    float droplet_rate = 0.0f;  // resonant droplets per second
    float droplet_level = 0.0f;
    float brightness = 1.0f;    // multiplies the water's filter frequencies (simulation speed)
    std::array<FallTarget, MAX_SOUNDING_FALLS> falls{};
    float lake = 0.0f;
    float wind = 0.0f;
    float bird_rate = 0.0f;  // phrases per second
    float bird_level = 0.0f;
    float crickets = 0.0f;
    float swell = 0.0f;
};

/// The levels for `s`. Without water (no flow, no falls, no lake) every voice but the Passage of Time's
/// swell is silent: birds, crickets and wind come to a garden that has water. Speed 0 hushes the water,
/// speeds above 1 brighten it. Out-of-range inputs are clamped; non-finite ones count as zero.
SoundscapeTargets soundscape_targets(const SoundscapeSnapshot& s);

}  // namespace verdantia::game
