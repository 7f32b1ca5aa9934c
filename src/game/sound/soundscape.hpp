#pragma once
// The garden's sound as one source for the engine's mixer. The frame update publishes a
// `SoundscapeSnapshot`; the audio callback reads the latest one without a lock, turns it into targets
// and renders every voice into the block. Rendering is deterministic for a given sequence of snapshots
// and block sizes, so tests and benchmarks call `render` directly.

#include <atomic>

#include "engine/audio/master_bus.hpp"
#include "engine/audio/snapshot_buffer.hpp"
#include "game/sound/garden_voices.hpp"
#include "game/sound/soundscape_snapshot.hpp"

namespace verdantia::game {

class Soundscape : public engine::AudioSource {
public:
    Soundscape();

    /// One writer thread (the frame update): the garden as it is now. The voices glide to it.
    void publish(const SoundscapeSnapshot& snapshot) noexcept { snapshot_.write(snapshot); }

    /// Audio thread: `frames` stereo frames of the garden (overwrites `out`).
    void render(float* out, int frames) noexcept override;

    /// Any thread: how many voices and events were sounding at the end of the last block.
    int live_voices() const noexcept { return live_voices_.load(std::memory_order_relaxed); }

private:
    engine::SnapshotBuffer<SoundscapeSnapshot> snapshot_;
    std::atomic<int> live_voices_{0};
    uint32_t rain_seen_ = 0;

    TrickleVoice trickle_;
    std::array<FallVoice, MAX_SOUNDING_FALLS> falls_;
    LakeVoice lake_;
    WindVoice wind_;
    RainVoice rain_;
    BirdVoice birds_;
    CricketVoice crickets_;
    SwellVoice swell_;
};

}  // namespace verdantia::game
