// The audio callback: the master bus pulling one 1024-frame block (48 kHz stereo) from the garden's
// soundscape with every voice live (streams and droplets, eight falls, a lake, wind in mist, a rain burst
// renewed each second, birds and crickets at dusk, the swell of the Passage of Time). Goal: at most 0.03
// of real time on one core ("realtime_fraction": seconds of work per second of sound). The muted case
// shows what silence costs.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/master_bus.hpp"
#include "game/sound/soundscape.hpp"

namespace {

using verdantia::engine::AUDIO_CHANNELS;
using verdantia::engine::AUDIO_SAMPLE_RATE;
using verdantia::engine::MasterBus;
using verdantia::game::MAX_SOUNDING_FALLS;
using verdantia::game::Soundscape;
using verdantia::game::SoundscapeSnapshot;

constexpr int FRAMES = 1024;

SoundscapeSnapshot full_garden() {
    SoundscapeSnapshot s;
    s.total_flow = 6.0f;
    s.fall_count = MAX_SOUNDING_FALLS;
    for (int i = 0; i < MAX_SOUNDING_FALLS; ++i) s.falls[i] = {0.4f + 0.4f * i, 0.5f + 0.3f * i, -0.9f + 0.25f * i};
    s.lake_presence = 0.7f;
    s.air_humidity = 0.8f;
    s.mist = 0.6f;
    s.daylight = 0.5f;
    s.epoch_phase = 0.5f;
    s.rain_count = 1;
    s.sim_speed = 5.0f;
    return s;
}

void run(benchmark::State& state, bool muted) {
    Soundscape sound;
    MasterBus bus;
    bus.set_muted(muted);
    SoundscapeSnapshot garden = full_garden();
    sound.publish(garden);
    std::vector<float> out(static_cast<size_t>(FRAMES) * AUDIO_CHANNELS);
    for (int i = 0; i < 100; ++i) bus.mix(sound, out.data(), FRAMES);  // let every glide reach its level
    int blocks = 0;
    for (auto _ : state) {
        if (++blocks % (AUDIO_SAMPLE_RATE / FRAMES) == 0) {
            ++garden.rain_count;  // outside the callback's cost, as the frame update's write is
            sound.publish(garden);
        }
        bus.mix(sound, out.data(), FRAMES);
        benchmark::DoNotOptimize(out.data());
    }
    const double audio_seconds = static_cast<double>(state.iterations()) * FRAMES / AUDIO_SAMPLE_RATE;
    state.counters["realtime_fraction"] =
        benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["live_voices"] = sound.live_voices();
}

void BM_SoundscapeCallbackEveryVoice(benchmark::State& state) { run(state, false); }
void BM_SoundscapeCallbackMuted(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_SoundscapeCallbackEveryVoice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoundscapeCallbackMuted)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
