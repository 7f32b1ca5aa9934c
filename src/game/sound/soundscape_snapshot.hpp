#pragma once
// What the soundscape hears of the garden: a few numbers the frame update writes after taking a tick's
// results, and the audio callback reads through a lock-free snapshot. Plain and trivially copyable.

#include <array>
#include <cstdint>

namespace verdantia::game {

/// The falls that sound at once; the frame update keeps the loudest (largest flow x drop).
inline constexpr int MAX_SOUNDING_FALLS = 8;

struct FallSound {
    float drop = 0.0f;  // fall height, scene units (a waterfall drops at least 0.28)
    float flow = 0.0f;  // spring units going over the lip
    float pan = 0.0f;   // where it stands on screen: -1 left edge, 0 centre, 1 right edge
};

struct SoundscapeSnapshot {
    float total_flow = 0.0f;  // spring units running in all streams together
    std::array<FallSound, MAX_SOUNDING_FALLS> falls{};
    int fall_count = 0;          // falls[0 .. fall_count) sound
    float lake_presence = 0.0f;  // 0 no standing water .. 1 a lake that fills the view
    float air_humidity = 0.0f;   // 0..1, the garden's mean air humidity
    float mist = 0.0f;           // 0..1, how much mist hangs in the garden
    uint32_t rain_count = 0;     // raised by one each time rain falls; each rise starts a shower's burst
    float daylight = 1.0f;       // 1 full day .. 0 deep night
    float epoch_phase = 0.0f;    // the Passage of Time, 0..1 while it runs (0 when it does not)
    float sim_speed = 1.0f;      // the simulation speed, 0..5
};

}  // namespace verdantia::game
