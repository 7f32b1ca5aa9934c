/*
 * Mixes the garden's voices into one block of sound. Each call reads the newest published snapshot
 * once, maps it to targets and lets the voices add to the buffer, which must therefore be cleared
 * first. The voices keep their state between calls, so calls must not overlap.
 */
#include "game/sound/soundscape.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace verdantia::game {

namespace {
template <size_t... I>
std::array<FallVoice, sizeof...(I)> seeded_falls(std::index_sequence<I...>) {
    // The seeds lie 977 apart, so no two falls start their noise from the same one.
    return {FallVoice(0x6001u + static_cast<uint32_t>(I) * 977u)...};
}
}  // namespace

Soundscape::Soundscape() : falls_(seeded_falls(std::make_index_sequence<MAX_SOUNDING_FALLS>{})) {}

void Soundscape::render(float* out, int frames) noexcept {
    if (frames <= 0) return;
    std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames) * engine::AUDIO_CHANNELS);
    const SoundscapeSnapshot& snapshot = snapshot_.read();
    const SoundscapeTargets targets = soundscape_targets(snapshot);
    // Tested for inequality, so several rains since the last call start one burst.
    if (snapshot.rain_count != rain_seen_) {
        rain_seen_ = snapshot.rain_count;
        rain_.trigger();
    }
    // A call for 600 frames runs as 256, 256 and 88.
    for (int start = 0; start < frames; start += VOICE_BLOCK) {
        const int n = std::min(VOICE_BLOCK, frames - start);
        float* block = out + static_cast<size_t>(start) * engine::AUDIO_CHANNELS;
        trickle_.render(block, n, targets);
        for (int i = 0; i < MAX_SOUNDING_FALLS; ++i) falls_[i].render(block, n, targets.falls[i]);
        lake_.render(block, n, targets);
        wind_.render(block, n, targets);
        rain_.render(block, n);
        birds_.render(block, n, targets);
        crickets_.render(block, n, targets);
        swell_.render(block, n, targets);
    }
    int live = trickle_.live() + birds_.live();
    for (const FallVoice& f : falls_) live += f.live() ? 1 : 0;
    live += (lake_.live() ? 1 : 0) + (wind_.live() ? 1 : 0) + (rain_.live() ? 1 : 0) + (crickets_.live() ? 1 : 0) +
            (swell_.live() ? 1 : 0);
    live_voices_.store(live, std::memory_order_relaxed);
}

}  // namespace verdantia::game
