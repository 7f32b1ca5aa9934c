/*
 * Synthesises the garden's sounds block by block, each voice adding its part to an interleaved
 * stereo buffer. Targets hold for a whole block, and the lasting voices ramp their level from the
 * block's start to its end so that a change makes no step. Those voices are filtered noise or sums
 * of sines; droplets, rain ticks and bird phrases are drawn at random and live in fixed sets of
 * slots. Phases, filters and clocks carry over between calls, so the blocks of a voice must be
 * rendered in sequence. The buffer is added to and not cleared here, so it must hold silence or an
 * earlier mix on entry.
 */
#include "game/sound/garden_voices.hpp"

#include <algorithm>
#include <cmath>

#include "engine/audio/master_bus.hpp"

namespace verdantia::game {

namespace {

using engine::dsp::equal_power;
using engine::dsp::PanGains;
using engine::dsp::TWO_PI;

constexpr float SR = static_cast<float>(engine::AUDIO_SAMPLE_RATE);

// Takes off one turn at most, which is enough while a step is shorter than a turn. Keeping the
// phase small keeps its float precision.
float wrap(float phase) { return phase >= TWO_PI ? phase - TWO_PI : phase; }

/// A damped resonance rings out below this and is dropped: far under anything audible, so no click.
constexpr float RING_FLOOR = 1e-4f;

}  // namespace

// ---- streams ---------------------------------------------------------------------------------------

void TrickleVoice::render(float* out, int frames, const SoundscapeTargets& t) noexcept {
    // The result is the change per sample; start() and value() are the level at the two ends of
    // this block.
    const float step = level_.advance(t.trickle, 0.12f, frames, SR);
    brightness_.advance(t.brightness, 0.3f, frames, SR);
    // Testing both ends keeps the block that fades to zero audible to its last sample.
    if (level_.start() > 0.0f || level_.value() > 0.0f) {
        const float b = brightness_.value();
        band_l_.set_band_pass(2300.0f * b, 1.1f, SR);
        band_r_.set_band_pass(2700.0f * b, 1.1f, SR);
        flutter_.set_low_pass(14.0f, 0.7f, SR);
        float g = level_.start();
        for (int i = 0; i < frames; ++i) {
            g += step;
            // Slow noise is weak after the low-pass, so it is scaled up by 9 and clamped. The gain
            // below then wavers between 0.2 and 1.0 of the level.
            const float f = std::clamp(flutter_.process(flutter_noise_.bipolar()) * 9.0f, -1.0f, 1.0f);
            const float gain = g * (0.6f + 0.4f * f);
            out[2 * i] += gain * band_l_.process(noise_l_.bipolar());
            out[2 * i + 1] += gain * band_r_.process(noise_r_.bipolar());
        }
    }

    // Droplets start at the block's beginning, as often on average as the rate asks.
    if (events_.unit() < t.droplet_rate * static_cast<float>(frames) / SR && t.droplet_level > 0.0f) {
        // The first silent slot takes the new drop; when all are ringing, the drop is left out.
        for (Droplet& d : drops_) {
            if (d.amp > 0.0f) continue;
            const float hz = (650.0f + 1900.0f * events_.unit()) * brightness_.value();
            d.phase = 0.0f;  // a sine from zero: the drop starts without a step
            d.step = TWO_PI * hz / SR;
            // The factor per sample that multiplies the pitch by 1.3 to 1.9 over 20 ms.
            d.rise = std::pow(1.3f + 0.6f * events_.unit(), 1.0f / (0.02f * SR));
            d.amp = t.droplet_level * (0.35f + 0.65f * events_.unit());
            // The amplitude falls to 1/e in 5 to 15 ms.
            d.decay = std::exp(-1.0f / ((0.005f + 0.01f * events_.unit()) * SR));
            const PanGains p = equal_power(1.4f * events_.unit() - 0.7f);
            d.left = p.left;
            d.right = p.right;
            break;
        }
    }
    for (Droplet& d : drops_) {
        if (d.amp <= 0.0f) continue;
        for (int i = 0; i < frames && d.amp > RING_FLOOR; ++i) {
            const float v = d.amp * std::sin(d.phase);
            out[2 * i] += v * d.left;
            out[2 * i + 1] += v * d.right;
            d.phase = wrap(d.phase + d.step);
            // The cap stays below pi radians a sample, the Nyquist limit, so the rising pitch
            // cannot fold back down. It also keeps the step within what wrap() can handle.
            d.step = std::min(d.step * d.rise, 2.5f);
            d.amp *= d.decay;
        }
        // Exactly zero marks the slot as free for the search above.
        if (d.amp <= RING_FLOOR) d.amp = 0.0f;
    }
}

int TrickleVoice::live() const noexcept {
    int n = level_.value() > 1e-4f ? 1 : 0;
    for (const Droplet& d : drops_) n += d.amp > 0.0f ? 1 : 0;
    return n;
}

// ---- waterfalls ------------------------------------------------------------------------------------

void FallVoice::render(float* out, int frames, const FallTarget& t) noexcept {
    // A fall starting from silence takes its place at once; gliding there would sweep it across
    // from wherever the slot's last fall stood.
    if (!placed_ && t.level > 0.0f) {
        pan_.jump(t.pan);
        centre_.jump(t.centre_hz);
        body_mix_.jump(t.body);
        placed_ = true;
    }
    const float step = level_.advance(t.level, 0.25f, frames, SR);
    // Silent at both ends of the block: the slot is given up, and the next fall in it may jump to
    // its own place.
    if (level_.start() == 0.0f && level_.value() == 0.0f) {
        placed_ = false;
        return;
    }
    const float from_pan = pan_.value();
    // While fading out, pan, centre and body aim at their own present values, so a fall that has
    // gone dies away where it stood and does not drift to the empty target's position.
    pan_.advance(t.level > 0.0f ? t.pan : pan_.value(), 0.2f, frames, SR);
    centre_.advance(t.level > 0.0f ? t.centre_hz : centre_.value(), 0.3f, frames, SR);
    const float body_step = body_mix_.advance(t.level > 0.0f ? t.body : body_mix_.value(), 0.3f, frames, SR);
    band_.set_band_pass(centre_.value(), 0.6f, SR);
    body_.set_low_pass(170.0f, 0.7f, SR);

    const PanGains a = equal_power(from_pan);
    const PanGains b = equal_power(pan_.value());
    // The equal-power gains are worked out only at the block's ends and joined by straight lines,
    // which spares the trigonometry per sample and still moves without a step.
    const float dl = (b.left - a.left) / static_cast<float>(frames);
    const float dr = (b.right - a.right) / static_cast<float>(frames);
    float l = a.left, r = a.right, g = level_.start(), body = body_mix_.start();
    for (int i = 0; i < frames; ++i) {
        g += step;
        body += body_step;
        l += dl;
        r += dr;
        const float x = noise_.bipolar();
        // One noise sample feeds both filters, so hiss and rumble belong to the same water; `body`
        // sets how much of the rumble is mixed in.
        const float v = g * (band_.process(x) + 2.0f * body * body_.process(x));
        out[2 * i] += v * l;
        out[2 * i + 1] += v * r;
    }
}

// ---- the lake --------------------------------------------------------------------------------------

namespace {
/// The lapping: two slow swells a little out of step, never quite still.
float lapping(double t) {
    // The inner sine shifts the phase of the outer one, so the swells come unevenly. `wave` runs
    // from 0 to 1, and squaring it makes the troughs broader than the crests: 0.5 comes out as
    // 0.25 + 0.75 * 0.25 = 0.4375, within a range of 0.25 to 1.
    const double wave = 0.5 + 0.5 * std::sin(TWO_PI * 0.21 * t + 0.8 * std::sin(TWO_PI * 0.053 * t));
    return static_cast<float>(0.25 + 0.75 * wave * wave);
}
}  // namespace

void LakeVoice::render(float* out, int frames, const SoundscapeTargets& t) noexcept {
    const double span = frames / static_cast<double>(SR);
    level_.advance(t.lake, 0.4f, frames, SR);
    if (level_.start() == 0.0f && level_.value() == 0.0f) {
        // The clock runs on in silence, so a returning lake joins the swell further along and does
        // not resume where it stopped.
        time_ += span;
        return;
    }
    low_l_.set_low_pass(260.0f, 0.8f, SR);
    low_r_.set_low_pass(240.0f, 0.8f, SR);
    // Level times lapping is taken at both ends and ramped between. The next block starts from the
    // same level and time as this one ends with, so the joins are continuous.
    const float from = level_.start() * lapping(time_);
    const float to = level_.value() * lapping(time_ + span);
    const float step = (to - from) / static_cast<float>(frames);
    float g = from;
    for (int i = 0; i < frames; ++i) {
        g += step;
        // Separate noise and slightly different cutoffs for each side keep the channels unlike,
        // which spreads the sound and stops it sitting in the centre.
        out[2 * i] += 6.0f * g * low_l_.process(noise_l_.bipolar());
        out[2 * i + 1] += 6.0f * g * low_r_.process(noise_r_.bipolar());
    }
    time_ += span;
}

// ---- wind ------------------------------------------------------------------------------------------

namespace {
float gusts(double t) {
    // Ranges from 0.1 to 1.0, so the wind sinks between gusts but does not stop.
    return static_cast<float>(0.55 + 0.45 * std::sin(TWO_PI * 0.09 * t + std::sin(TWO_PI * 0.031 * t)));
}
}  // namespace

void WindVoice::render(float* out, int frames, const SoundscapeTargets& t) noexcept {
    const double span = frames / static_cast<double>(SR);
    level_.advance(t.wind, 0.8f, frames, SR);
    if (level_.start() == 0.0f && level_.value() == 0.0f) {
        time_ += span;
        return;
    }
    // Two slow sines move the centre between 70 and 770 Hz; their amplitudes add up to 350, less
    // than 420, so the frequency stays positive. It is set once a block, slow enough for that to
    // do.
    const float centre =
        static_cast<float>(420.0 + 240.0 * std::sin(TWO_PI * 0.043 * time_) + 110.0 * std::sin(TWO_PI * 0.11 * time_));
    band_l_.set_band_pass(centre, 0.9f, SR);
    band_r_.set_band_pass(centre * 1.15f, 0.9f, SR);
    const float from = level_.start() * gusts(time_);
    const float to = level_.value() * gusts(time_ + span);
    const float step = (to - from) / static_cast<float>(frames);
    float g = from;
    for (int i = 0; i < frames; ++i) {
        g += step;
        out[2 * i] += 3.0f * g * band_l_.process(noise_l_.bipolar());
        out[2 * i + 1] += 3.0f * g * band_r_.process(noise_r_.bipolar());
    }
    time_ += span;
}

// ---- a rain shower's burst -------------------------------------------------------------------------

namespace {
constexpr float RAIN_ATTACK = 0.25f;
constexpr float RAIN_HOLD_END = 0.7f;
constexpr float RAIN_LEVEL = 0.14f;
}  // namespace

// A squared sine rises to 1, holds, and a squared cosine falls back to 0. The pieces meet at equal
// values and the curve is flat at each joint, so the burst has no audible corner.
float RainVoice::envelope(float seconds) noexcept {
    if (seconds < 0.0f || seconds >= DURATION) return 0.0f;
    if (seconds < RAIN_ATTACK) {
        const float s = std::sin(0.5f * engine::dsp::PI * seconds / RAIN_ATTACK);
        return s * s;
    }
    if (seconds < RAIN_HOLD_END) return 1.0f;
    const float c = std::cos(0.5f * engine::dsp::PI * (seconds - RAIN_HOLD_END) / (DURATION - RAIN_HOLD_END));
    return c * c;
}

void RainVoice::trigger() noexcept {
    // Outside a burst this is 0, which the inverse below turns into 0 seconds: a fresh start.
    const float now = envelope(seconds_);
    // Carry on from the present strength: back into the attack where it reaches it, or hold.
    if (now >= 1.0f) {
        // Returns to the start of the hold, so a shower that comes during it gets the full hold
        // again.
        seconds_ = RAIN_ATTACK;
    } else {
        // Inverts the attack's squared sine to find the moment with the same strength. At 0.5,
        // asin(sqrt(0.5)) is half of pi/2, so the time becomes 0.125 s: a second shower over a
        // half-faded one swells again from there without a jump.
        seconds_ = RAIN_ATTACK * std::asin(std::sqrt(now)) / (0.5f * engine::dsp::PI);
    }
}

void RainVoice::render(float* out, int frames) noexcept {
    const float span = static_cast<float>(frames) / SR;
    if (seconds_ < DURATION) {
        high_l_.set_high_pass(1800.0f, 0.7f, SR);
        high_r_.set_high_pass(2000.0f, 0.7f, SR);
        const float from = RAIN_LEVEL * envelope(seconds_);
        const float to = RAIN_LEVEL * envelope(seconds_ + span);
        const float step = (to - from) / static_cast<float>(frames);
        float g = from;
        for (int i = 0; i < frames; ++i) {
            g += step;
            out[2 * i] += g * high_l_.process(noise_l_.bipolar());
            out[2 * i + 1] += g * high_r_.process(noise_r_.bipolar());
        }
        // A patter of drops on leaves and stone, densest at the burst's height.
        const int wanted = static_cast<int>(120.0f * envelope(seconds_) * span + events_.unit());
        for (int k = 0; k < wanted; ++k) {
            for (Tick& tick : ticks_) {
                if (tick.amp > 0.0f) continue;
                tick.phase = 0.0f;
                tick.step = TWO_PI * (2200.0f + 3000.0f * events_.unit()) / SR;
                // Scaled by the burst's strength at the block's start, so the patter swells and
                // fades with the noise.
                tick.amp = 0.5f * from * (0.3f + 0.7f * events_.unit());
                tick.decay = std::exp(-1.0f / ((0.002f + 0.003f * events_.unit()) * SR));
                const PanGains p = equal_power(1.8f * events_.unit() - 0.9f);
                tick.left = p.left;
                tick.right = p.right;
                break;
            }
        }
        // Stops exactly at the end, where the envelope is 0 and a new trigger starts afresh.
        seconds_ = std::min(DURATION, seconds_ + span);
    }
    // Outside the burst's own test, so ticks still sounding when the burst ends can ring out.
    for (Tick& tick : ticks_) {
        if (tick.amp <= 0.0f) continue;
        for (int i = 0; i < frames && tick.amp > RING_FLOOR; ++i) {
            const float v = tick.amp * std::sin(tick.phase);
            out[2 * i] += v * tick.left;
            out[2 * i + 1] += v * tick.right;
            tick.phase = wrap(tick.phase + tick.step);
            tick.amp *= tick.decay;
        }
        if (tick.amp <= RING_FLOOR) tick.amp = 0.0f;
    }
}

// ---- birds -----------------------------------------------------------------------------------------

void BirdVoice::start_syllable(Bird& b) noexcept {
    b.sample = 0;
    // Each syllable draws its own shape: 50 to 160 ms of sound, then 30 to 120 ms of pause,
    // gliding from 2200 to 4200 Hz to between 0.7 and 1.5 times that.
    b.length = static_cast<int>((0.05f + 0.11f * events_.unit()) * SR);
    b.gap = static_cast<int>((0.03f + 0.09f * events_.unit()) * SR);
    b.start_hz = 2200.0f + 2000.0f * events_.unit();
    b.end_hz = b.start_hz * (0.7f + 0.8f * events_.unit());
    b.mod_hz = 40.0f + 80.0f * events_.unit();
    b.deviation_hz = 150.0f + 450.0f * events_.unit();
    // Resetting the phases makes no click, since the syllable's envelope is zero at its first
    // sample.
    b.carrier = 0.0f;
    b.mod = 0.0f;
    // Counted at the start, so the number left excludes the syllable now sounding. A phrase is
    // over when it is 0 and the last pause has run out.
    --b.syllables_left;
}

void BirdVoice::render(float* out, int frames, const SoundscapeTargets& t) noexcept {
    for (Bird& b : birds_) {
        // A bird is free for a new phrase only after its last syllable and the pause behind it.
        // The chance is the rate times the block's length, so the average does not depend on the
        // block size.
        if (b.syllables_left == 0 && b.sample >= b.length + b.gap &&
            events_.unit() < t.bird_rate * static_cast<float>(frames) / SR) {
            // Two to five syllables: a draw of 0.6 gives 2 + int(2.4) = 4.
            b.syllables_left = 2 + static_cast<int>(events_.unit() * 4.0f);
            b.level = t.bird_level * (0.5f + 0.5f * events_.unit());
            const PanGains p = equal_power(1.6f * events_.unit() - 0.8f);
            b.left = p.left;
            b.right = p.right;
            start_syllable(b);
        }
        for (int i = 0; i < frames; ++i) {
            if (b.sample >= b.length + b.gap) {
                // An idle bird leaves the loop with its sample count at the end of the pause,
                // which is the state the test for a new phrase looks for.
                if (b.syllables_left == 0) break;
                start_syllable(b);
            }
            if (b.sample < b.length) {
                const float u = static_cast<float>(b.sample) / static_cast<float>(b.length);
                const float hz = b.start_hz + (b.end_hz - b.start_hz) * u;
                const float env = std::sin(engine::dsp::PI * u);
                // Frequency modulation written as a phase offset: deviation over modulation rate
                // is the peak offset in radians. A deviation of 300 Hz at 60 Hz gives 5 radians,
                // which swings the pitch by 300 Hz either way. The squared envelope brings both
                // ends of the syllable to zero.
                const float v = b.level * env * env * std::sin(b.carrier + (b.deviation_hz / b.mod_hz) * std::sin(b.mod));
                out[2 * i] += v * b.left;
                out[2 * i + 1] += v * b.right;
                b.carrier = wrap(b.carrier + TWO_PI * hz / SR);
                b.mod = wrap(b.mod + TWO_PI * b.mod_hz / SR);
            }
            ++b.sample;
        }
    }
}

int BirdVoice::live() const noexcept {
    int n = 0;
    // A bird counts as live through the pauses too, until the last one ends.
    for (const Bird& b : birds_) n += (b.syllables_left > 0 || b.sample < b.length + b.gap) ? 1 : 0;
    return n;
}

// ---- crickets --------------------------------------------------------------------------------------

namespace {
struct Cricket {
    float hz, pulse_hz, pulses, period, pan;
};
// The first cricket sounds 4 pulses at 32 a second, 0.125 s in every 0.47 s. The periods differ,
// so the three drift against each other and do not chirp in step.
constexpr std::array<Cricket, 3> CRICKETS{{
    {4400.0f, 32.0f, 4.0f, 0.47f, -0.6f},
    {4750.0f, 36.0f, 3.0f, 0.53f, 0.15f},
    {5100.0f, 30.0f, 5.0f, 0.61f, 0.7f},
}};
}  // namespace

void CricketVoice::render(float* out, int frames, const SoundscapeTargets& t) noexcept {
    const float step = level_.advance(t.crickets, 1.5f, frames, SR);
    if (level_.start() == 0.0f && level_.value() == 0.0f) {
        time_ += frames / static_cast<double>(SR);
        return;
    }
    for (size_t c = 0; c < CRICKETS.size(); ++c) {
        const Cricket& k = CRICKETS[c];
        const PanGains p = equal_power(k.pan);
        // The pulse counts are whole numbers, so a chirp ends where its last pulse has come down
        // to zero.
        const float chirp = k.pulses / k.pulse_hz;
        const float inc = TWO_PI * k.hz / SR;
        float g = level_.start();
        float phase = phase_[c];
        for (int i = 0; i < frames; ++i) {
            g += step;
            // Worked out in double, because a float clock would grow too coarse for single samples
            // as the time adds up.
            const float within = static_cast<float>(std::fmod(time_ + i / static_cast<double>(SR), k.period));
            if (within < chirp) {
                const float pulse = std::sin(engine::dsp::PI * std::fmod(within * k.pulse_hz, 1.0f));
                const float v = g * pulse * pulse * std::sin(phase);
                out[2 * i] += v * p.left;
                out[2 * i + 1] += v * p.right;
            }
            // The tone's phase advances between chirps as well, so it does not depend on when a
            // chirp falls.
            phase = wrap(phase + inc);
        }
        phase_[c] = phase;
    }
    time_ += frames / static_cast<double>(SR);
}

// ---- the Passage of Time ---------------------------------------------------------------------------

namespace {
// An open chord low in the register, each partial as two sines a fraction of a hertz apart, so it beats.
constexpr std::array<float, 8> SWELL_HZ{110.0f, 110.23f, 164.8f, 165.1f, 220.0f, 219.7f, 277.2f, 277.5f};
// Matched by index with the frequencies above, both sines of a pair weighing the same so that
// their beat can cancel fully. 110 and 110.23 Hz beat about once in 4.3 s.
constexpr std::array<float, 8> SWELL_WEIGHT{0.32f, 0.32f, 0.22f, 0.22f, 0.16f, 0.16f, 0.09f, 0.09f};
}  // namespace

void SwellVoice::render(float* out, int frames, const SoundscapeTargets& t) noexcept {
    const float step = level_.advance(t.swell, 0.6f, frames, SR);
    // There is no clock to keep going here; the phases simply wait, unheard, until the next swell.
    if (level_.start() == 0.0f && level_.value() == 0.0f) return;
    for (size_t k = 0; k < SWELL_HZ.size(); ++k) {
        // The two sines of a pair stand on opposite sides of the centre, so each ear hears them in
        // different proportions and the beat is deeper in the middle than at the sides.
        const PanGains p = equal_power(k % 2 == 0 ? -0.35f : 0.35f);
        const float inc = TWO_PI * SWELL_HZ[k] / SR;
        float g = level_.start();
        float phase = phase_[k];
        for (int i = 0; i < frames; ++i) {
            g += step;
            const float v = g * SWELL_WEIGHT[k] * std::sin(phase);
            out[2 * i] += v * p.left;
            out[2 * i + 1] += v * p.right;
            phase = wrap(phase + inc);
        }
        phase_[k] = phase;
    }
}

}  // namespace verdantia::game
