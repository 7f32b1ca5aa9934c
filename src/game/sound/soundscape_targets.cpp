#include "game/sound/soundscape_targets.hpp"

#include <algorithm>
#include <cmath>

namespace verdantia::game {

namespace {

float clean(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; }

/// 0 at 0, a half at `half`, approaching 1: loudness that grows with a quantity without end.
float saturate(float v, float half) { return v / (v + half); }

/// The water's gain at a simulation speed: a hush when paused, full at 1, a little more when fast.
float speed_gain(float speed) {
    if (speed <= 0.0f) return 0.05f;
    if (speed < 1.0f) return 0.05f + 0.95f * speed;
    return 1.0f + 0.04f * (speed - 1.0f);
}

}  // namespace

SoundscapeTargets soundscape_targets(const SoundscapeSnapshot& s) {
    SoundscapeTargets t;
    const float flow = clean(s.total_flow, 0.0f, 1e4f);
    const float speed = clean(s.sim_speed, 0.0f, 5.0f);
    const float lake = clean(s.lake_presence, 0.0f, 1.0f);
    const float day = clean(s.daylight, 0.0f, 1.0f);
    const float water_gain = speed_gain(speed);
    t.brightness = speed < 1.0f ? 0.8f + 0.2f * speed : 1.0f + 0.12f * (speed - 1.0f);

    const float stream = saturate(flow, 2.0f);
    t.trickle = 0.35f * stream * water_gain;
    t.droplet_rate = 16.0f * stream * std::min(1.0f, 0.2f + speed);
    t.droplet_level = 0.10f * water_gain;

    float falling = 0.0f;
    const int falls = std::clamp(s.fall_count, 0, MAX_SOUNDING_FALLS);
    for (int i = 0; i < falls; ++i) {
        const float fall_flow = clean(s.falls[i].flow, 0.0f, 1e4f);
        const float drop = clean(s.falls[i].drop, 0.0f, 1e3f);
        falling += fall_flow;
        FallTarget& f = t.falls[i];
        const float height = saturate(drop, 1.0f);
        f.level = 0.7f * saturate(fall_flow, 1.5f) * (0.35f + 0.65f * height) * water_gain;
        f.centre_hz = t.brightness * (500.0f + 1700.0f * (1.0f - height));
        f.body = height;
        f.pan = clean(s.falls[i].pan, -1.0f, 1.0f);
    }
    t.lake = 0.3f * lake * water_gain;

    // The garden wakes with its water: any stream, fall or lake brings the air and its creatures.
    const float water = std::min(1.0f, (flow + falling) / 0.5f + lake * 4.0f);
    const float life = water * water * (3.0f - 2.0f * water);
    const float humidity = clean(s.air_humidity, 0.0f, 1.0f);
    const float mist = clean(s.mist, 0.0f, 1.0f);
    t.wind = life * 0.036f * (0.3f + 0.7f * humidity) * (1.0f + 1.2f * mist) * (0.45f + 0.55f * day);
    t.bird_rate = life * day * day * 0.4f;
    t.bird_level = 0.12f;
    const float night = 1.0f - day;
    t.crickets = life * night * night * 0.06f;

    const float phase = clean(s.epoch_phase, 0.0f, 1.0f);
    t.swell = 0.07f * std::sin(3.14159265f * phase);
    return t;
}

}  // namespace verdantia::game
