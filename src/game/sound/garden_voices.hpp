#pragma once
// The voices of the garden, each synthesised from noise, filters and a few oscillators (no recorded
// samples). Every voice adds `frames` interleaved stereo frames into a buffer, follows its targets
// through glides so that no change clicks, starts and ends its events under smooth envelopes, and costs
// almost nothing while silent. They run on the audio thread: no allocation, no lock, no system call.
// Each draws its randomness from its own seeded generator, so a render repeats exactly.

#include <array>
#include <cstdint>

#include "engine/audio/dsp.hpp"
#include "game/sound/soundscape_targets.hpp"

namespace verdantia::game {

/// Frames a voice renders in one go at most; its glides step once per such block.
inline constexpr int VOICE_BLOCK = 256;

/// The streams: two bands of noise with a bubbling flutter, and short resonant droplets (a damped
/// sine whose pitch rises, as a drop's air cavity closes) at a rate that follows the flow.
class TrickleVoice {
public:
    void render(float* out, int frames, const SoundscapeTargets& t) noexcept;
    int live() const noexcept;

private:
    struct Droplet {
        float phase = 0.0f, step = 0.0f, rise = 1.0f, amp = 0.0f, decay = 0.0f, left = 0.0f, right = 0.0f;
    };
    engine::dsp::Noise noise_l_{0x1001}, noise_r_{0x1002}, flutter_noise_{0x1003}, events_{0x1004};
    engine::dsp::Biquad band_l_, band_r_, flutter_;
    engine::dsp::Glide level_, brightness_{1.0f};
    std::array<Droplet, 12> drops_{};
};

/// One waterfall: a band of noise, lower for a higher drop, with a low rumble under the high ones,
/// placed left or right where the fall stands on screen.
class FallVoice {
public:
    explicit FallVoice(uint32_t seed) : noise_(seed) {}
    void render(float* out, int frames, const FallTarget& t) noexcept;
    bool live() const noexcept { return level_.value() > 1e-4f; }

private:
    engine::dsp::Noise noise_;
    engine::dsp::Biquad band_, body_;
    engine::dsp::Glide level_, centre_{1000.0f}, body_mix_, pan_;
    bool placed_ = false;  // the first sound of a fall starts where it stands, not from the centre
};

/// The lake: low noise swelling and sinking slowly, as water laps at a shore.
class LakeVoice {
public:
    void render(float* out, int frames, const SoundscapeTargets& t) noexcept;
    bool live() const noexcept { return level_.value() > 1e-4f; }

private:
    engine::dsp::Noise noise_l_{0x2001}, noise_r_{0x2002};
    engine::dsp::Biquad low_l_, low_r_;
    engine::dsp::Glide level_;
    double time_ = 0.0;
};

/// Wind: a band of noise whose centre wanders and whose strength comes in slow gusts.
class WindVoice {
public:
    void render(float* out, int frames, const SoundscapeTargets& t) noexcept;
    bool live() const noexcept { return level_.value() > 1e-4f; }

private:
    engine::dsp::Noise noise_l_{0x3001}, noise_r_{0x3002};
    engine::dsp::Biquad band_l_, band_r_;
    engine::dsp::Glide level_;
    double time_ = 0.0;
};

/// A shower's burst: a hiss and a patter of tiny drops that rise in a quarter of a second, hold, and
/// die away within two seconds of the rain.
class RainVoice {
public:
    /// Starts a burst; during one, it carries on from its present strength without a jump.
    void trigger() noexcept;
    void render(float* out, int frames) noexcept;
    bool live() const noexcept { return seconds_ < DURATION; }

    static constexpr float DURATION = 2.0f;
    /// The burst's strength `seconds` after the rain, 0..1 (0 outside the burst).
    static float envelope(float seconds) noexcept;

private:
    struct Tick {
        float phase = 0.0f, step = 0.0f, amp = 0.0f, decay = 0.0f, left = 0.0f, right = 0.0f;
    };
    engine::dsp::Noise noise_l_{0x4001}, noise_r_{0x4002}, events_{0x4003};
    engine::dsp::Biquad high_l_, high_r_;
    std::array<Tick, 16> ticks_{};
    float seconds_ = DURATION;  // time since the burst began
};

/// Birds by day: sparse phrases of a few chirps, each a small FM voice whose pitch sweeps.
class BirdVoice {
public:
    void render(float* out, int frames, const SoundscapeTargets& t) noexcept;
    int live() const noexcept;

private:
    struct Bird {
        int syllables_left = 0;
        int sample = 0;       // within the current syllable or gap
        int length = 0;       // samples of the current syllable
        int gap = 0;          // samples of silence after it
        float carrier = 0.0f, mod = 0.0f;  // phases
        float start_hz = 0.0f, end_hz = 0.0f, mod_hz = 0.0f, deviation_hz = 0.0f;
        float level = 0.0f, left = 0.0f, right = 0.0f;
    };
    void start_syllable(Bird& b) noexcept;
    engine::dsp::Noise events_{0x5001};
    std::array<Bird, 2> birds_{};
};

/// Crickets at night: three of them, each a high tone pulsed in short chirps at its own pace.
class CricketVoice {
public:
    void render(float* out, int frames, const SoundscapeTargets& t) noexcept;
    bool live() const noexcept { return level_.value() > 1e-4f; }

private:
    engine::dsp::Glide level_;
    std::array<float, 3> phase_{};
    double time_ = 0.0;
};

/// The Passage of Time: a soft chord of slowly beating partials that swells into the night and out.
class SwellVoice {
public:
    void render(float* out, int frames, const SoundscapeTargets& t) noexcept;
    bool live() const noexcept { return level_.value() > 1e-4f; }

private:
    engine::dsp::Glide level_;
    std::array<float, 8> phase_{};
};

}  // namespace verdantia::game
