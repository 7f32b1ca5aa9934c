#pragma once
// Small building blocks for sounds synthesised in code. Everything here is plain arithmetic on a few
// floats of state: safe to run in an audio callback (no allocation, no lock, no system call).

#include <cmath>
#include <cstdint>

namespace verdantia::engine::dsp {

inline constexpr float PI = 3.14159265358979f;
inline constexpr float TWO_PI = 6.28318530717959f;

/// White noise in [-1, 1) from a 32-bit xorshift; each voice keeps its own, seeded, so a render repeats.
class Noise {
public:
    explicit Noise(uint32_t seed = 0x9e3779b9u) : state_(seed ? seed : 1u) {}
    uint32_t next_bits() noexcept {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    /// Uniform in [-1, 1).
    float bipolar() noexcept { return static_cast<float>(static_cast<int32_t>(next_bits())) * (1.0f / 2147483648.0f); }
    /// Uniform in [0, 1).
    float unit() noexcept { return static_cast<float>(next_bits() >> 8) * (1.0f / 16777216.0f); }

private:
    uint32_t state_;
};

/// A second-order section (RBJ audio-EQ cookbook forms), transposed direct form II.
class Biquad {
public:
    /// Band-pass with 0 dB peak gain at `hz`.
    void set_band_pass(float hz, float q, float sample_rate) noexcept {
        const float w = TWO_PI * clamp_hz(hz, sample_rate) / sample_rate;
        const float alpha = std::sin(w) / (2.0f * q);
        const float a0 = 1.0f + alpha;
        b0_ = alpha / a0;
        b1_ = 0.0f;
        b2_ = -alpha / a0;
        a1_ = -2.0f * std::cos(w) / a0;
        a2_ = (1.0f - alpha) / a0;
    }
    void set_low_pass(float hz, float q, float sample_rate) noexcept {
        const float w = TWO_PI * clamp_hz(hz, sample_rate) / sample_rate;
        const float alpha = std::sin(w) / (2.0f * q);
        const float c = std::cos(w);
        const float a0 = 1.0f + alpha;
        b0_ = (1.0f - c) * 0.5f / a0;
        b1_ = (1.0f - c) / a0;
        b2_ = b0_;
        a1_ = -2.0f * c / a0;
        a2_ = (1.0f - alpha) / a0;
    }
    void set_high_pass(float hz, float q, float sample_rate) noexcept {
        const float w = TWO_PI * clamp_hz(hz, sample_rate) / sample_rate;
        const float alpha = std::sin(w) / (2.0f * q);
        const float c = std::cos(w);
        const float a0 = 1.0f + alpha;
        b0_ = (1.0f + c) * 0.5f / a0;
        b1_ = -(1.0f + c) / a0;
        b2_ = b0_;
        a1_ = -2.0f * c / a0;
        a2_ = (1.0f - alpha) / a0;
    }
    float process(float x) noexcept {
        const float y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }

private:
    static float clamp_hz(float hz, float sample_rate) noexcept {
        return std::fmin(std::fmax(hz, 10.0f), 0.45f * sample_rate);
    }
    float b0_ = 1.0f, b1_ = 0.0f, b2_ = 0.0f, a1_ = 0.0f, a2_ = 0.0f;
    float z1_ = 0.0f, z2_ = 0.0f;
};

/// A level that glides toward its target, so that no change of a parameter steps the waveform (a
/// click). Advanced once per block; `ramp` gives the per-sample values across the block linearly.
class Glide {
public:
    explicit Glide(float value = 0.0f) : value_(value) {}
    /// Moves toward `target` by the share of the way a one-pole of time constant `seconds` covers in
    /// `frames` samples; returns the step per sample from the old value to the new one.
    float advance(float target, float seconds, int frames, float sample_rate) noexcept {
        const float k = 1.0f - std::exp(-static_cast<float>(frames) / (seconds * sample_rate));
        float next = value_ + (target - value_) * k;
        if (std::fabs(next - target) < 1e-6f) next = target;
        const float step = (next - value_) / static_cast<float>(frames);
        start_ = value_;
        value_ = next;
        return step;
    }
    /// The value at the start of the block last advanced.
    float start() const noexcept { return start_; }
    float value() const noexcept { return value_; }
    void jump(float value) noexcept { value_ = start_ = value; }

private:
    float value_ = 0.0f;
    float start_ = 0.0f;
};

/// Equal-power stereo gains for `pan` in [-1 (left), 1 (right)].
struct PanGains {
    float left;
    float right;
};
inline PanGains equal_power(float pan) noexcept {
    const float p = std::fmin(std::fmax(pan, -1.0f), 1.0f);
    const float angle = (p + 1.0f) * (PI * 0.25f);
    return {std::cos(angle), std::sin(angle)};
}

}  // namespace verdantia::engine::dsp
