/*
 * Scales each block from the source by a gliding gain, limits it and measures its level. Other
 * threads talk to the audio thread only through relaxed atomics, each a separate value that orders
 * nothing else; gain_ carries the glide from one block to the next.
 */
#include "engine/audio/master_bus.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace verdantia::engine {

namespace {
constexpr float KNEE = 0.75f;
// A change of volume or mute glides at this pace (seconds from full to silent): quick, far too slow to click.
constexpr float GAIN_RAMP_SECONDS = 0.05f;
}  // namespace

void MasterBus::set_volume(float volume) noexcept {
    if (!std::isfinite(volume)) return;
    volume_.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}

void MasterBus::set_muted(bool muted) noexcept { muted_.store(muted, std::memory_order_relaxed); }

float MasterBus::limit(float x) noexcept {
    if (!std::isfinite(x)) return 0.0f;
    const float a = std::fabs(x);
    if (a <= KNEE) return x;
    // The shoulder meets the straight part at the knee with the same slope of 1, so there is no
    // corner. An input of 1.0 gives 0.75 + 0.25 * tanh(1), about 0.94.
    const float shaped = KNEE + (1.0f - KNEE) * std::tanh((a - KNEE) / (1.0f - KNEE));
    return std::copysign(std::fmin(shaped, 1.0f), x);
}

void MasterBus::mix(AudioSource& source, float* out, int frames) noexcept {
    if (frames <= 0) return;
    frames_mixed_.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
    const float target = muted_.load(std::memory_order_relaxed) ? 0.0f : volume_.load(std::memory_order_relaxed);
    // Comparing with exact zero works because the glide below clamps to its target instead of
    // stopping near it.
    if (target == 0.0f && gain_ == 0.0f) {
        std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames) * AUDIO_CHANNELS);
        resting_.store(true, std::memory_order_relaxed);
        level_dbfs_.store(-120.0f, std::memory_order_relaxed);
        return;
    }
    resting_.store(false, std::memory_order_relaxed);
    source.render(out, frames);

    // The gain moves at a fixed pace toward its target: full scale to silence in GAIN_RAMP_SECONDS.
    const float pace = 1.0f / (GAIN_RAMP_SECONDS * AUDIO_SAMPLE_RATE);
    double energy = 0.0;
    float g = gain_;
    for (int i = 0; i < frames; ++i) {
        // The pace is 1/2400 a sample, so going from 1.0 to 0.5 takes 1200 samples, 25 ms, however
        // the blocks are cut.
        g = g < target ? std::min(target, g + pace) : std::max(target, g - pace);
        out[2 * i] = limit(out[2 * i] * g);
        out[2 * i + 1] = limit(out[2 * i + 1] * g);
        energy += static_cast<double>(out[2 * i]) * out[2 * i] + static_cast<double>(out[2 * i + 1]) * out[2 * i + 1];
    }
    gain_ = g;
    const double rms = std::sqrt(energy / (static_cast<double>(frames) * AUDIO_CHANNELS));
    // An RMS of 1e-6 is -120 dBFS, so the floor joins the scale there and log10 never sees zero.
    level_dbfs_.store(rms > 1e-6 ? static_cast<float>(20.0 * std::log10(rms)) : -120.0f, std::memory_order_relaxed);
}

}  // namespace verdantia::engine
