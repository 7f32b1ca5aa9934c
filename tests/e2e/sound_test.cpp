// End to end: what a player would hear. SDL's disk driver writes the mixed stream (48 kHz, stereo float)
// to a raw file as it plays, at the pace of a sound card; `wait_sound` holds a script while seconds of it
// play and says where the stream stands, so each stretch of the file is known to belong to a state of
// the garden.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "process.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int RATE = 48000;
constexpr double BLOCK = 1024.0 / RATE;  // the frames the device mixes at once

struct Heard {
    ProcessResult run;
    std::vector<float> samples;    // interleaved stereo
    std::vector<double> marks;     // the seconds each `wait_sound` ended at, in order
    double frames() const { return static_cast<double>(samples.size() / 2); }
};

// Runs the seeded rock of seed 1 headless on `script`, with the disk driver writing to the run's folder.
Heard listen(const std::string& name, const std::string& script, const std::vector<std::string>& args = {}) {
    const fs::path dir = fresh_dir("sound_" + name);
    const fs::path raw = dir / "heard.raw", path = write_file(dir / "script.txt", script);
    ProcessOptions options;
    options.env.emplace_back("SDL_AUDIODRIVER", "disk");
    options.env.emplace_back("SDL_DISKAUDIOFILE", raw.string());
    options.deadline = std::chrono::seconds(600);
    std::vector<std::string> argv = {VERDANTIA_BINARY, "--headless", "--lockstep",    "--seed",
                                     "1",              "--size",     "96x96",         "--scenario",
                                     path.string(),    "--data-dir", (dir / "data").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    Heard h;
    h.run = run_process(argv, options);
    if (h.run.signal) ADD_FAILURE() << "killed by signal " << h.run.signal;
    std::ifstream in(raw, std::ios::binary);
    const auto bytes = fs::exists(raw) ? fs::file_size(raw) : 0;
    h.samples.resize(bytes / sizeof(float));
    in.read(reinterpret_cast<char*>(h.samples.data()), static_cast<std::streamsize>(h.samples.size() * sizeof(float)));
    for (const std::string& line : lines_starting(h.run.out, "sound played "))
        h.marks.push_back(std::stod(line.substr(13)));
    return h;
}

// RMS of both channels over [from, to) seconds.
double rms(const Heard& h, double from, double to) {
    const auto a = static_cast<size_t>(std::max(0.0, from) * RATE);
    const auto b = std::min(static_cast<size_t>(to * RATE), h.samples.size() / 2);
    double sum = 0.0;
    for (size_t i = 2 * a; i < 2 * b; ++i) sum += static_cast<double>(h.samples[i]) * h.samples[i];
    return b > a ? std::sqrt(sum / static_cast<double>(2 * (b - a))) : 0.0;
}

float peak(const Heard& h) {
    float p = 0.0f;
    for (const float v : h.samples) p = std::max(p, std::fabs(v));
    return p;
}

// The largest change from one sample to the next of either channel over [from, to) seconds: where a
// click would show.
float largest_step(const Heard& h, double from, double to) {
    const auto a = std::max<size_t>(1, static_cast<size_t>(std::max(0.0, from) * RATE));
    const auto b = std::min(static_cast<size_t>(to * RATE), h.samples.size() / 2);
    float step = 0.0f;
    for (size_t i = a; i < b; ++i)
        for (size_t c = 0; c < 2; ++c) step = std::max(step, std::fabs(h.samples[2 * i + c] - h.samples[2 * i - 2 + c]));
    return step;
}

bool silent(const Heard& h, double from, double to) {
    const auto a = static_cast<size_t>(std::max(0.0, from) * RATE);
    const auto b = std::min(static_cast<size_t>(to * RATE), h.samples.size() / 2);
    return std::all_of(h.samples.begin() + static_cast<std::ptrdiff_t>(2 * a),
                       h.samples.begin() + static_cast<std::ptrdiff_t>(2 * b), [](float v) { return v == 0.0f; });
}

TEST(HeadlessSound, SilenceBeforeTheFirstSpringThenWaterFallsRainAndMutedSilenceWithoutClicks) {
    const Heard h = listen("garden",
                           "wait_sound 1\n"
                           "sound\n"
                           "spring 0 20 0\n"
                           "wait_ticks 20\n"
                           "telemetry\n"
                           "wait_sound 1.5\n"  // one spring: its stream, two falls and a lake
                           "spring 1 20 1\n"
                           "spring -1 20 -1\n"
                           "wait_ticks 20\n"
                           "telemetry\n"
                           "wait_sound 1.5\n"  // three springs: four falls
                           "sound\n"
                           "rain\n"
                           "wait_sound 2.5\n"
                           "mute on\n"
                           "wait_sound 1.5\n"
                           "sound\n"
                           "mute off\n"
                           "wait_sound 1\n"
                           "quit\n");
    ASSERT_EQ(h.run.exit_code, 0) << h.run.output;
    ASSERT_EQ(h.marks.size(), 6u) << h.run.out;
    const double before = h.marks[0], one = h.marks[1], three = h.marks[2], rained = h.marks[3], muted = h.marks[4];
    ASSERT_GE(h.frames(), h.marks.back() * RATE - 4096) << "the stream stops short of the last mark";

    const auto sound_lines = lines_starting(h.run.out, "sound voices ");
    ASSERT_EQ(sound_lines.size(), 3u) << h.run.out;
    for (const std::string& line : sound_lines)
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(sound voices \d+ level -\d+\.\d dBFS muted [01])"))) << line;
    EXPECT_EQ(sound_lines[0], "sound voices 0 level -120.0 dBFS muted 0");  // a dry garden
    EXPECT_NE(sound_lines[1], sound_lines[0]);
    EXPECT_TRUE(sound_lines[1].ends_with("muted 0"));
    EXPECT_TRUE(std::regex_search(sound_lines[2], std::regex("level -120.0 dBFS muted 1$"))) << sound_lines[2];
    EXPECT_NE(h.run.out.find("\nmute on\n"), std::string::npos);
    EXPECT_NE(h.run.out.find("\nmute off\n"), std::string::npos);
    const auto telemetry = lines_starting(h.run.out, "Sim Tick:");
    ASSERT_EQ(telemetry.size(), 2u);
    EXPECT_TRUE(telemetry[0].ends_with("Falls: 2")) << telemetry[0];
    EXPECT_TRUE(telemetry[1].ends_with("Falls: 4")) << telemetry[1];

    // Nothing sounds in a garden without water. (A mark may fall anywhere in the block of 21 ms being
    // mixed, so each stretch is taken a block short of its ends.)
    EXPECT_TRUE(silent(h, 0.0, before - BLOCK));
    // The water is heard, and more of it louder: each level over the last second of its stretch.
    const double level_one = rms(h, one - 1.0, one), level_three = rms(h, three - 1.0, three);
    EXPECT_GT(level_one, 0.01);
    EXPECT_GT(level_three, 1.15 * level_one);
    // The shower bursts over the two seconds after it falls, and dies away.
    const double rain = rained - 2.5, burst = rms(h, rain + 0.2, rain + 1.2);
    EXPECT_GT(burst, 1.5 * level_three);
    EXPECT_LT(rms(h, rained - 0.5, rained), 0.85 * burst);
    // Muted, exact silence once the gain has glided out (within 50 ms); unmuted, the garden again.
    EXPECT_TRUE(silent(h, rained + 0.1 + BLOCK, muted - BLOCK));
    EXPECT_GT(rms(h, muted + 0.5, h.marks.back()), 0.5 * level_three);
    EXPECT_LE(peak(h), 1.0f);
    // No click where the water starts, where the mute falls or where it lifts: no step there is larger
    // than the steady garden's own.
    const float steady = largest_step(h, muted + 0.3, h.marks.back());
    EXPECT_GT(steady, 0.0f);
    EXPECT_LE(largest_step(h, before, one - 1.0), 1.25f * largest_step(h, one - 1.0, one));
    EXPECT_LE(largest_step(h, rained, rained + 0.3), 1.25f * steady);
    EXPECT_LE(largest_step(h, muted, muted + 0.3), 1.25f * steady);
}

TEST(HeadlessSound, MutedOrAtVolumeZeroFromTheStartNothingIsHeard) {
    const std::string script =
        "spring 0 20 0\nspring 1 20 1\nwait_ticks 20\nrain\nwait_sound 1.5\nsound\nquit\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--mute"}, {"--volume", "0"}}) {
        SCOPED_TRACE(args[0]);
        const Heard h = listen("quiet" + std::to_string(args.size()), script, args);
        ASSERT_EQ(h.run.exit_code, 0) << h.run.output;
        ASSERT_EQ(h.marks.size(), 1u) << h.run.out;
        ASSERT_GE(h.frames(), RATE) << "the stream did not play";
        EXPECT_TRUE(silent(h, 0.0, h.frames() / RATE));
        const auto line = lines_starting(h.run.out, "sound voices ");
        ASSERT_EQ(line.size(), 1u);
        EXPECT_TRUE(line[0].ends_with(args[0] == "--mute" ? "muted 1" : "muted 0")) << line[0];
    }
    // Half the volume: the same garden, quieter.
    const Heard full = listen("full", script), half = listen("half", script, {"--volume", "50"});
    ASSERT_EQ(full.run.exit_code, 0) << full.run.output;
    ASSERT_EQ(half.run.exit_code, 0) << half.run.output;
    const double f = rms(full, full.marks[0] - 1.0, full.marks[0]), q = rms(half, half.marks[0] - 1.0, half.marks[0]);
    EXPECT_GT(f, 0.01);
    EXPECT_GT(q, 0.3 * f);
    EXPECT_LT(q, 0.7 * f);
}

TEST(HeadlessSound, TheStateHashIsTheSameWithSoundOnOrOffAtOneAndFourThreads) {
    const std::string script = "spring 0 20 0\nspring 1 20 1\nrain\nwait_ticks 30\nstate_hash\nquit\n";
    std::vector<std::string> hashes;
    for (const char* threads : {"1", "4"}) {
        for (const bool heard : {true, false}) {
            SCOPED_TRACE(std::string(threads) + (heard ? " heard" : " silent"));
            // Without SDL_AUDIODRIVER a headless run opens no device at all.
            const ProcessResult r =
                heard ? listen(std::string("hash") + threads, script, {"--threads", threads}).run
                      : run_headless_script(fresh_dir(std::string("sound_hash_silent") + threads), script,
                                            {"--lockstep", "--seed", "1", "--size", "96x96", "--threads", threads});
            ASSERT_EQ(r.exit_code, 0) << r.output;
            const auto lines = lines_starting(r.out, "state_hash ");
            ASSERT_EQ(lines.size(), 1u) << r.out;
            hashes.push_back(lines[0]);
            if (!heard) {
                // Headless, no speakers are looked for (nor a sound server woken): one line says so.
                EXPECT_EQ(lines_starting(r.out, "[Audio]"),
                          std::vector<std::string>{
                              "[Audio] No sound device (headless; SDL_AUDIODRIVER names none); running silent"})
                    << r.out;
                EXPECT_EQ(r.err.find("ALSA"), std::string::npos) << r.err;
            }
        }
    }
    for (const std::string& h : hashes) EXPECT_EQ(h, hashes[0]);
}

}  // namespace
}  // namespace verdantia::e2e
