/*
 * Plays a source through a real AudioDevice and examines what comes out. The fixture points SDL at
 * its disk driver, so the device's output lands in a raw float file whose growth also serves as
 * the clock for how much has been played. The samples are read back after the device has closed
 * and checked for peak, jumps and silence. The second test names a driver that does not exist and
 * checks the fallback and its single log line.
 */
#include "engine/audio/audio_device.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "wait_until.hpp"

namespace verdantia::engine {
namespace {

using test_support::wait_until;

// A sine past full scale, on both channels.
class LoudSine : public AudioSource {
public:
    // The position t_ carries over from call to call, so the wave has no jump at block borders
    // that could be mistaken for a click.
    void render(float* out, int frames) noexcept override {
        for (int i = 0; i < frames; ++i, ++t_) {
            const float v = 1.5f * std::sin(6.2831853f * 220.0f * static_cast<float>(t_) / AUDIO_SAMPLE_RATE);
            out[2 * i] = v;
            out[2 * i + 1] = v;
        }
    }

private:
    long t_ = 0;
};

// A static, because the log sink captures nothing and needs another way to reach the lines. They
// persist between tests, so a test clears them first.
std::vector<std::string>& captured() {
    static std::vector<std::string> lines;
    return lines;
}

class ThreadedAudioDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side from writing to the same file.
        path_ = std::filesystem::temp_directory_path() / ("verdantia_audio_" + std::to_string(getpid()) + ".raw");
        // A file left behind would be counted by frames_written() as sound already played.
        std::filesystem::remove(path_);
        // SDL reads these when audio is started, so they must be set before a test creates its
        // AudioDevice.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    }
    void TearDown() override {
        std::filesystem::remove(path_);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    size_t frames_written() const {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(path_, ec);
        // A file that does not exist yet counts as zero frames, which lets play_for() start
        // waiting before the device has written anything.
        return ec ? 0 : bytes / (sizeof(float) * AUDIO_CHANNELS);
    }
    /// Waits (by the clock) until `seconds` more of sound reached the file.
    bool play_for(double seconds) const {
        const size_t until = frames_written() + static_cast<size_t>(seconds * AUDIO_SAMPLE_RATE);
        return wait_until([&] { return frames_written() >= until; });
    }
    std::vector<float> read_back() const {
        std::ifstream in(path_, std::ios::binary);
        std::vector<float> samples(frames_written() * AUDIO_CHANNELS);
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
        return samples;
    }
    std::filesystem::path path_;
};

TEST_F(ThreadedAudioDevice, WhatReachesTheFileIsLimitedFadedAndSilentWhenMuted) {
    LoudSine source;
    {
        // Lives in its own block so that the device is closed, and the file no longer growing,
        // before it is read back.
        AudioDevice device(source);
        ASSERT_TRUE(device.is_open());
        ASSERT_TRUE(play_for(0.5));
        device.master().set_muted(true);
        ASSERT_TRUE(play_for(0.5));
        device.master().set_muted(false);
        ASSERT_TRUE(play_for(0.5));
    }
    const std::vector<float> out = read_back();
    ASSERT_GE(out.size(), static_cast<size_t>(1.5 * AUDIO_SAMPLE_RATE * AUDIO_CHANNELS));

    float peak = 0.0f;
    float step = 0.0f;
    size_t zero_run = 0;
    size_t longest_zero_run = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        peak = std::max(peak, std::fabs(out[i]));
        // Compares with the sample one frame earlier on the same channel. The direct neighbour
        // belongs to the other channel and would say nothing about a click.
        if (i >= AUDIO_CHANNELS) step = std::max(step, std::fabs(out[i] - out[i - AUDIO_CHANNELS]));
        // Counts samples and not frames, which is why the limit below is multiplied by the channel
        // count: 0.25 × 48000 × 2 = 24000. Being muted for 0.5 s leaves ample room for the fade.
        zero_run = out[i] == 0.0f ? zero_run + 1 : 0;
        longest_zero_run = std::max(longest_zero_run, zero_run);
    }
    EXPECT_LE(peak, 1.0f);
    // The source peaks at 1.5, so a peak close to 1 shows that the limiter is at work and that
    // sound did arrive.
    EXPECT_GT(peak, 0.9f);
    // The sine's own largest step is 1.5 * 2 pi * 220 / 48000 = 0.043; muting without a fade would jump ~1.
    EXPECT_LT(step, 0.06f);
    // Muted, the stream is exact silence (a quarter of a second of it at least).
    EXPECT_GE(longest_zero_run, static_cast<size_t>(0.25 * AUDIO_SAMPLE_RATE * AUDIO_CHANNELS));
}

TEST_F(ThreadedAudioDevice, WithNoDeviceItRunsSilentAndSaysSoOnce) {
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    captured().clear();
    // Installed before the device is created, since the message comes while it is being opened.
    set_log_sink([](LogLevel, const std::string& line) { captured().push_back(line); });
    LoudSine source;
    {
        AudioDevice device(source);
        EXPECT_FALSE(device.is_open());
        device.master().set_volume(0.3f);  // still usable
        EXPECT_FLOAT_EQ(device.master().volume(), 0.3f);
    }
    // Removed before the assertions, because a failing ASSERT leaves the test at once and would
    // leave the sink in place for later tests.
    set_log_sink(nullptr);
    ASSERT_EQ(captured().size(), 1u);
    EXPECT_NE(captured()[0].find("[Audio] No sound device"), std::string::npos) << captured()[0];
}

}  // namespace
}  // namespace verdantia::engine
