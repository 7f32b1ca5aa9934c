// The garden's sound as the main scene plays it, with a live audio thread (SDL's disk driver writing to
// a file at the pace of a sound card).

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "engine/platform/platform.hpp"
#include "game/scene/main_scene.hpp"
#include "sim/core/random_stream.hpp"
#include "wait_until.hpp"

namespace verdantia::game {
namespace {

struct MainSceneSoundThreaded : testing::Test {
    std::filesystem::path raw;
    std::unique_ptr<MainScene> scene;

    void SetUp() override {
        raw = std::filesystem::path(testing::TempDir()) / ("verdantia_scene_sound_" + std::to_string(getpid()) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        engine::set_platform(
            engine::make_platform(engine::DeviceKind::Desktop, testing::TempDir() + "/verdantia_scene_sound"));
        sim::set_run_seed(1);
        scene = std::make_unique<MainScene>();
    }
    void TearDown() override {
        scene.reset();  // closes the device before its file goes
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        std::filesystem::remove(raw);
    }
    void frame() {
        scene->frame_update(1.0 / 60.0);
        scene->frame_drawn();
        scene->wait_for_background_work();
    }
    template <typename Done>
    bool frames_until(Done done) {
        return test_support::step_until([&] { frame(); }, done);
    }
};

TEST_F(MainSceneSoundThreaded, TheAudioThreadPlaysOnWhileTheSimulationLockIsHeld) {
    scene->sound().open_device(true);
    ASSERT_TRUE(scene->sound().status().device_open);
    ASSERT_TRUE(frames_until([&] { return scene->is_ready(); }));
    DioramaController& d = scene->diorama();
    ASSERT_TRUE(d.place_spring_near(d.root()->to_local({0.0f, 20.0f, 0.0f}), 32.0f));
    const int64_t ticks = d.simulation().ticks_completed.load();
    ASSERT_TRUE(frames_until([&] {
        return d.simulation().ticks_completed.load() >= ticks + 5 && scene->sound().status().level_dbfs > -100.0f;
    }));

    // The frame update and the ticks take this lock; the audio callback must never wait for it. Held here
    // for more than a second of sound, the stream goes on and keeps sounding the water.
    std::lock_guard hold(d.shared().sim_mutex);
    const double from = scene->sound().seconds_played();
    EXPECT_TRUE(test_support::wait_until([&] { return scene->sound().seconds_played() >= from + 1.0; }));
    EXPECT_GT(scene->sound().status().level_dbfs, -100.0f);
    EXPECT_GT(scene->sound().status().voices, 0);
}

TEST_F(MainSceneSoundThreaded, TheMKeyMutesAndUnmutes) {
    const auto key = [&](bool down, bool repeat) {
        engine::InputEvent e = engine::InputEvent::key_event(SDLK_m, down);
        e.repeat = repeat;
        scene->handle_input(e);
    };
    ASSERT_FALSE(scene->sound().muted());
    key(true, false);
    EXPECT_TRUE(scene->sound().muted());
    key(true, true);  // the key held: no toggling on and off
    key(false, false);
    EXPECT_TRUE(scene->sound().muted());
    key(true, false);
    EXPECT_FALSE(scene->sound().muted());
}

}  // namespace
}  // namespace verdantia::game
