#pragma once
// The last stage before the speakers: what the audio callback runs. It pulls one block from the game's
// source, glides the master gain toward its target (volume, or zero when muted) so that no change
// clicks, and limits softly so that no sample ever passes full scale. Muted and faded out, it writes
// zeros without asking the source for anything.

#include <atomic>
#include <cstdint>

namespace verdantia::engine {

/// Every stream the engine opens runs at this rate, two interleaved channels of float.
inline constexpr int AUDIO_SAMPLE_RATE = 48000;
inline constexpr int AUDIO_CHANNELS = 2;

/// What the mixer pulls sound from.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    /// Audio thread: writes `frames` interleaved stereo frames into `out` (overwriting it). Must not lock,
    /// allocate, log or touch files; it reads its parameters from a lock-free snapshot.
    virtual void render(float* out, int frames) noexcept = 0;
};

class MasterBus {
public:
    /// Any thread. `volume` in [0, 1] (clamped); the gain glides there over a few tens of milliseconds.
    void set_volume(float volume) noexcept;
    void set_muted(bool muted) noexcept;
    float volume() const noexcept { return volume_.load(std::memory_order_relaxed); }
    bool muted() const noexcept { return muted_.load(std::memory_order_relaxed); }

    /// Audio thread (or a test or benchmark standing in for it): fills `out` with `frames` stereo frames.
    void mix(AudioSource& source, float* out, int frames) noexcept;

    /// Any thread: the RMS level of the last block mixed, in dBFS (-120 for silence).
    float level_dbfs() const noexcept { return level_dbfs_.load(std::memory_order_relaxed); }
    /// Any thread: whether the last block was skipped as silence (muted or at zero volume, faded out).
    bool resting() const noexcept { return resting_.load(std::memory_order_relaxed); }
    /// Any thread: the frames mixed so far, silent ones included: the stream's clock.
    uint64_t frames_mixed() const noexcept { return frames_mixed_.load(std::memory_order_relaxed); }

    /// The soft limiter alone: the identity up to a knee, then a tanh shoulder that approaches full scale
    /// and never passes it; non-finite input becomes silence.
    static float limit(float x) noexcept;

private:
    std::atomic<float> volume_{1.0f};
    std::atomic<bool> muted_{false};
    std::atomic<float> level_dbfs_{-120.0f};
    std::atomic<bool> resting_{false};
    std::atomic<uint64_t> frames_mixed_{0};
    float gain_ = 0.0f;  // audio thread only; starts at zero so the first sound fades in
};

}  // namespace verdantia::engine
