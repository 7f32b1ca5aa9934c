/*
 * Calls MasterBus directly, without a device or a thread, and checks limiter, glides and resting
 * on the mixed samples. mix_blocks() plays the part of the audio callback by asking for one block
 * after another; the bus keeps its fade state between them, so a change made between two calls
 * shows up in the next blocks. SineSource counts its calls, which is how a test can tell whether
 * the bus skipped it.
 */
#include "engine/audio/master_bus.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace verdantia::engine {
namespace {

// A sine of a chosen amplitude on both channels, counting how often it was asked for sound.
class SineSource : public AudioSource {
public:
    explicit SineSource(float amplitude, float hz = 220.0f) : amplitude_(amplitude), hz_(hz) {}
    void render(float* out, int frames) noexcept override {
        ++calls;
        for (int i = 0; i < frames; ++i, ++t_) {
            const float v = amplitude_ * std::sin(6.2831853f * hz_ * static_cast<float>(t_) / AUDIO_SAMPLE_RATE);
            out[2 * i] = v;
            out[2 * i + 1] = v;
        }
    }
    int calls = 0;

private:
    float amplitude_;
    float hz_;
    long t_ = 0;
};

std::vector<float> mix_blocks(MasterBus& bus, AudioSource& source, int blocks, int frames = 512) {
    std::vector<float> out(static_cast<size_t>(blocks) * frames * AUDIO_CHANNELS);
    // Consecutive blocks go into one buffer, so largest_step() also sees the seams between them.
    // At 48000 Hz a block of 512 frames lasts about 10.7 ms.
    for (int b = 0; b < blocks; ++b) bus.mix(source, out.data() + static_cast<size_t>(b) * frames * AUDIO_CHANNELS, frames);
    return out;
}

float largest_step(const std::vector<float>& interleaved) {
    float worst = 0.0f;
    // Starts at the second frame, as the first has nothing before it. A buffer of one frame or
    // less gives 0.
    for (size_t i = AUDIO_CHANNELS; i < interleaved.size(); ++i)
        worst = std::max(worst, std::fabs(interleaved[i] - interleaved[i - AUDIO_CHANNELS]));
    return worst;
}

TEST(MasterBus, LimiterKeepsQuietSamplesAndNeverPassesFullScale) {
    // The output must lie between low and high. Equal bounds demand an exact result, as for the
    // samples that must pass unchanged.
    struct Case { float in; float low; float high; };
    const float inf = std::numeric_limits<float>::infinity();
    // At 0.5 and 0.7 the sample is untouched, at 0.9 it may already be bent slightly, and huge
    // values stay at or below 1. Infinity and NaN become 0, so a broken source cannot send them on
    // to the device.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},   {0.5f, 0.5f, 0.5f},     {-0.7f, -0.7f, -0.7f}, {0.9f, 0.8f, 0.9f},
        {3.0f, 0.99f, 1.0f},  {-50.0f, -1.0f, -0.99f}, {1e30f, 0.99f, 1.0f},
        {inf, 0.0f, 0.0f},    {std::nanf(""), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const float y = MasterBus::limit(c.in);
        EXPECT_GE(y, c.low) << c.in;
        EXPECT_LE(y, c.high) << c.in;
    }
    // Monotone, so the shoulder adds no folds.
    for (float x = 0.0f; x < 8.0f; x += 0.01f) ASSERT_LE(MasterBus::limit(x), MasterBus::limit(x + 0.01f)) << x;
}

TEST(MasterBus, ALoudSourceStaysWithinFullScale) {
    MasterBus bus;
    // Six times full scale, so nearly the whole wave has to be shaped.
    SineSource loud(6.0f);
    const std::vector<float> out = mix_blocks(bus, loud, 40);
    float peak = 0.0f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.95f);  // the limiter shapes the peaks, it does not just turn them down
}

TEST(MasterBus, MuteAndVolumeChangesGlideWithoutClicks) {
    MasterBus bus;
    SineSource sine(0.6f);  // its own largest step is 0.6 * 2 pi * 220 / 48000 = 0.017
    std::vector<float> out = mix_blocks(bus, sine, 20);  // fading in from the start
    // Appends to the same buffer, so that the moment of each change lies inside the measured
    // signal and not between two separate ones.
    const auto add = [&](int blocks) {
        const std::vector<float> more = mix_blocks(bus, sine, blocks);
        out.insert(out.end(), more.begin(), more.end());
    };
    bus.set_muted(true);
    add(20);
    bus.set_muted(false);
    add(20);
    bus.set_volume(0.1f);
    add(20);
    bus.set_volume(1.0f);
    add(20);
    // The sine alone accounts for 0.017, which leaves about 0.013 per frame for the gain to move.
    // An abrupt mute near a peak would step by up to 0.6.
    EXPECT_LT(largest_step(out), 0.03f);
}

TEST(MasterBus, MutedItRestsInSilenceWithoutAskingTheSource) {
    MasterBus bus;
    SineSource sine(0.5f);
    mix_blocks(bus, sine, 10);
    // A sine of amplitude 0.5 peaks at about -6 dBFS and has an RMS level of about -9, so -12 is
    // passed with room to spare.
    EXPECT_GT(bus.level_dbfs(), -12.0f);
    bus.set_muted(true);
    mix_blocks(bus, sine, 40);  // 0.4 s: the fade is long over
    ASSERT_TRUE(bus.resting());
    // Taken once the bus rests; from here on the count must stand still while blocks are still
    // being mixed.
    const int calls = sine.calls;
    const std::vector<float> quiet = mix_blocks(bus, sine, 10);
    EXPECT_EQ(sine.calls, calls);
    EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](float v) { return v == 0.0f; }));
    // Silence has no finite level in decibels, so the meter reports a floor of -120 instead.
    EXPECT_EQ(bus.level_dbfs(), -120.0f);

    bus.set_muted(false);
    bus.set_volume(0.0f);  // zero volume rests the same way
    mix_blocks(bus, sine, 10);
    EXPECT_TRUE(bus.resting());
    bus.set_volume(0.5f);
    mix_blocks(bus, sine, 10);
    // Raising the volume must wake the bus by itself, and the count below shows that the source is
    // asked for sound again.
    EXPECT_FALSE(bus.resting());
    EXPECT_GT(sine.calls, calls);
}

}  // namespace
}  // namespace verdantia::engine
