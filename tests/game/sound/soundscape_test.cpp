#include "game/sound/soundscape.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/sound/soundscape_targets.hpp"

namespace verdantia::game {
namespace {

constexpr int RATE = engine::AUDIO_SAMPLE_RATE;

// Stereo output, interleaved, as the mixer would pull it: whole blocks of 1024 frames (events are drawn
// per block, so takes compared sample by sample are cut into the same blocks).
struct Take {
    std::vector<float> samples;
    size_t frames() const { return samples.size() / 2; }
};

void play(Soundscape& s, Take& take, double seconds) {
    const int total = static_cast<int>(std::ceil(seconds * RATE / 1024.0)) * 1024;
    std::vector<float> block(2 * 1024);
    for (int done = 0; done < total; done += 1024) {
        const int n = std::min(1024, total - done);
        s.render(block.data(), n);
        take.samples.insert(take.samples.end(), block.begin(), block.begin() + 2 * n);
    }
}

/// RMS over [from, to) seconds; channel -1 for both, 0 left, 1 right.
double rms(const Take& take, double from, double to, int channel = -1) {
    const size_t a = static_cast<size_t>(from * RATE), b = std::min(take.frames(), static_cast<size_t>(to * RATE));
    double sum = 0.0;
    size_t count = 0;
    for (size_t f = a; f < b; ++f)
        for (int c = 0; c < 2; ++c)
            if (channel < 0 || channel == c) {
                sum += static_cast<double>(take.samples[2 * f + c]) * take.samples[2 * f + c];
                ++count;
            }
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

/// The largest change from one frame to the next over [from, to) seconds: where a click shows.
float largest_step(const Take& take, double from, double to) {
    const size_t a = std::max<size_t>(1, static_cast<size_t>(from * RATE));
    const size_t b = std::min(take.frames(), static_cast<size_t>(to * RATE));
    float worst = 0.0f;
    for (size_t f = a; f < b; ++f)
        for (int c = 0; c < 2; ++c) worst = std::max(worst, std::fabs(take.samples[2 * f + c] - take.samples[2 * (f - 1) + c]));
    return worst;
}

/// A fresh soundscape fed `segments` in turn: each snapshot for its seconds.
Take perform(const std::vector<std::pair<SoundscapeSnapshot, double>>& segments) {
    Soundscape s;
    Take take;
    for (const auto& [snapshot, seconds] : segments) {
        s.publish(snapshot);
        play(s, take, seconds);
    }
    return take;
}

/// What `a` has that `b` has not. Every voice draws on its own seeded noise, so two takes that differ
/// in one voice's targets differ by exactly that voice.
Take difference(const Take& a, const Take& b) {
    Take d;
    d.samples.resize(std::min(a.samples.size(), b.samples.size()));
    for (size_t i = 0; i < d.samples.size(); ++i) d.samples[i] = a.samples[i] - b.samples[i];
    return d;
}

// At night, so that no bird's chance chirp stands in for a voice under test.
SoundscapeSnapshot dry_garden() {
    SoundscapeSnapshot s;
    s.air_humidity = 0.35f;
    s.daylight = 0.0f;
    return s;
}

SoundscapeSnapshot with_falls(int count, float flow = 1.5f) {
    SoundscapeSnapshot s = dry_garden();
    s.total_flow = 2.0f;
    s.fall_count = count;
    for (int i = 0; i < count; ++i) s.falls[i] = {0.6f + 0.5f * i, flow, -0.6f + 0.6f * i};
    return s;
}

SoundscapeSnapshot everything() {
    SoundscapeSnapshot s = with_falls(MAX_SOUNDING_FALLS);
    s.total_flow = 6.0f;
    s.lake_presence = 0.7f;
    s.air_humidity = 0.8f;
    s.mist = 0.6f;
    s.daylight = 0.5f;  // dusk: birds and crickets both
    s.epoch_phase = 0.5f;
    s.rain_count = 1;
    return s;
}

double steady_rms(const SoundscapeSnapshot& snapshot) {
    Soundscape s;
    s.publish(snapshot);
    Take take;
    play(s, take, 4.0);
    return rms(take, 2.0, 4.0);
}

TEST(Soundscape, AGardenWithoutWaterIsSilentDayAndNight) {
    for (float daylight : {1.0f, 0.0f}) {
        SoundscapeSnapshot dry = dry_garden();
        dry.daylight = daylight;
        dry.mist = 0.2f;
        dry.sim_speed = 5.0f;
        Soundscape s;
        s.publish(dry);
        Take take;
        play(s, take, 3.0);
        EXPECT_TRUE(std::all_of(take.samples.begin(), take.samples.end(), [](float v) { return v == 0.0f; }))
            << "daylight " << daylight;
        EXPECT_EQ(s.live_voices(), 0);
    }
}

TEST(Soundscape, FallsAndFlowRaiseTheLevelInOrder) {
    const double none = steady_rms(with_falls(0)), one = steady_rms(with_falls(1)), three = steady_rms(with_falls(3));
    EXPECT_GT(none, 0.0);
    EXPECT_GT(one, none * 1.1);
    EXPECT_GT(three, one * 1.1);

    double previous = 0.0;
    for (float flow : {0.2f, 1.0f, 3.0f, 10.0f}) {
        SoundscapeSnapshot s = with_falls(2, flow);
        s.total_flow = flow;
        const double level = steady_rms(s);
        EXPECT_GT(level, previous * 1.05) << "total flow " << flow;
        previous = level;
    }
}

TEST(Soundscape, RainBurstsOverTwoSecondsAndFadesAway) {
    for (const SoundscapeSnapshot& garden : {dry_garden(), with_falls(1)}) {
        SoundscapeSnapshot rained = garden;
        rained.rain_count += 1;
        const Take dry = perform({{garden, 6.0}});
        const Take wet = perform({{garden, 3.0}, {rained, 3.0}});  // the rain falls at 3 s
        const Take rain = difference(wet, dry);
        EXPECT_EQ(rms(rain, 0.0, 3.0), 0.0);
        EXPECT_GT(rms(rain, 3.2, 4.5), 0.02);
        EXPECT_GT(rms(rain, 3.2, 4.5), 4.0 * rms(rain, 4.6, 5.0));  // dying away
        EXPECT_LT(rms(rain, 5.05, 6.0), 1e-6);                      // and gone two seconds after
    }
    // Rain in the middle of a burst carries on from where the burst is: no restart, no dip.
    SoundscapeSnapshot once = dry_garden(), twice = dry_garden();
    once.rain_count = 1;
    twice.rain_count = 2;
    const Take renewed = perform({{dry_garden(), 0.5}, {once, 1.5}, {twice, 3.0}});
    EXPECT_GT(rms(renewed, 2.2, 3.0), 0.02);
    const double before = rms(renewed, 1.96, 2.0);  // the first burst, well into its decay
    double weakest = 1.0;
    for (double t = 2.0; t < 2.3; t += 0.02) weakest = std::min(weakest, rms(renewed, t, t + 0.02));
    EXPECT_GT(weakest, 0.6 * before);
}

TEST(Soundscape, VoicesStartAndStopWithoutClicks) {
    struct Case {
        std::string name;
        SoundscapeSnapshot base, on;
    };
    SoundscapeSnapshot stream = dry_garden(), lake = dry_garden(), swell = dry_garden(), fall = dry_garden();
    stream.total_flow = 2.0f;
    lake.lake_presence = 1.0f;  // with crickets and wind: it is night
    swell.epoch_phase = 0.5f;
    fall.fall_count = 1;
    fall.falls[0] = {2.0f, 3.0f, 0.8f};
    SoundscapeSnapshot paused = fall;
    paused.sim_speed = 0.0f;
    const Case cases[] = {
        {"stream", dry_garden(), stream}, {"fall", dry_garden(), fall}, {"lake", dry_garden(), lake},
        {"swell", dry_garden(), swell},   {"pause", paused, fall},
    };
    for (const Case& c : cases) {
        const Take take = perform({{c.base, 1.0}, {c.on, 5.0}, {c.base, 4.0}});
        // Nothing at a start or a stop moves the waveform faster than the steady sound itself does.
        const float steady = largest_step(take, 3.0, 6.0);
        EXPECT_GT(steady, 0.0f) << c.name;
        EXPECT_LE(largest_step(take, 0.0, 10.0), steady * 1.25f + 1e-4f) << c.name;
    }
}

TEST(Soundscape, FallsArePlacedWhereTheyStand) {
    SoundscapeSnapshot stream = dry_garden();
    stream.total_flow = 2.0f;
    const Take without = perform({{stream, 2.0}});
    for (float pan : {-1.0f, -0.3f, 1.0f}) {
        SoundscapeSnapshot s = stream;
        s.fall_count = 1;
        s.falls[0] = {1.0f, 2.0f, pan};
        const Take fall = difference(perform({{s, 2.0}}), without);
        const double left = rms(fall, 1.0, 2.0, 0), right = rms(fall, 1.0, 2.0, 1);
        if (pan == -1.0f) {
            EXPECT_LT(right, 1e-4 * left);
        } else if (pan == 1.0f) {
            EXPECT_LT(left, 1e-4 * right);
        } else {
            EXPECT_GT(left, 1.2 * right);
            EXPECT_GT(right, 0.3 * left);
        }
    }
}

TEST(Soundscape, SpeedHushesOrBrightensTheWater) {
    // A fall alone, as the difference from the same garden without it; brightness as the largest
    // frame-to-frame change against the level (higher for higher frequencies).
    const auto fall_at = [](float speed) {
        SoundscapeSnapshot without = with_falls(0), with = with_falls(1);
        without.sim_speed = with.sim_speed = speed;
        return difference(perform({{with, 4.0}}), perform({{without, 4.0}}));
    };
    const auto brightness = [](const Take& t) { return largest_step(t, 2.0, 4.0) / rms(t, 2.0, 4.0); };
    const Take paused = fall_at(0.0f), normal = fall_at(1.0f), fast = fall_at(5.0f);
    EXPECT_LT(rms(paused, 2.0, 4.0), 0.1 * rms(normal, 2.0, 4.0));
    EXPECT_GT(rms(paused, 2.0, 4.0), 0.0);  // a hush, not a cut
    EXPECT_GT(brightness(fast), 1.1 * brightness(normal));
}

TEST(Soundscape, EveryVoiceAtOnceStaysBelowFullScaleBeforeTheMaster) {
    Soundscape s;
    s.publish(everything());
    Take take;
    play(s, take, 3.0);
    float peak = 0.0f;
    for (float v : take.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 1.0f);
    EXPECT_GT(rms(take, 1.0, 3.0), 0.02);
    EXPECT_GE(s.live_voices(), 14);  // trickle, eight falls, lake, wind, rain, crickets, swell (and drops, birds)
}

TEST(SoundscapeTargets, DayNightAndWaterDecideWhoSings) {
    struct Case {
        const char* name;
        float flow, lake, daylight;
        bool birds, crickets, wind;
    };
    const Case cases[] = {
        {"dry day", 0.0f, 0.0f, 1.0f, false, false, false},
        {"dry night", 0.0f, 0.0f, 0.0f, false, false, false},
        {"stream by day", 1.0f, 0.0f, 1.0f, true, false, true},
        {"lake at night", 0.0f, 0.5f, 0.0f, false, true, true},
        {"dusk", 1.0f, 0.5f, 0.5f, true, true, true},
    };
    for (const Case& c : cases) {
        SoundscapeSnapshot s = dry_garden();
        s.total_flow = c.flow;
        s.lake_presence = c.lake;
        s.daylight = c.daylight;
        const SoundscapeTargets t = soundscape_targets(s);
        EXPECT_EQ(t.bird_rate > 0.0f, c.birds) << c.name;
        EXPECT_EQ(t.crickets > 0.0f, c.crickets) << c.name;
        EXPECT_EQ(t.wind > 0.0f, c.wind) << c.name;
    }
    SoundscapeSnapshot day = dry_garden(), night = dry_garden();
    day.total_flow = night.total_flow = 1.0f;
    day.daylight = 1.0f;
    EXPECT_LT(soundscape_targets(night).wind, soundscape_targets(day).wind);  // a softer wind at night

    SoundscapeSnapshot broken = everything();
    broken.total_flow = std::nanf("");
    broken.falls[0].flow = -4.0f;
    broken.fall_count = 99;
    const SoundscapeTargets t = soundscape_targets(broken);
    EXPECT_EQ(t.trickle, 0.0f);
    EXPECT_EQ(t.falls[0].level, 0.0f);
    EXPECT_TRUE(std::isfinite(t.wind));
}

}  // namespace
}  // namespace verdantia::game
