#include "game/sound/garden_sound.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>

namespace verdantia::game {
namespace {

// A camera at (0, 0, 5) looking down -z with a 90° field: a point at depth 5 and x = -2 stands 0.4 of
// the half-width left of the centre.
glm::mat4 camera_on_z() {
    return glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 100.0f) *
           glm::lookAt(glm::vec3(0, 0, 5), glm::vec3(0), glm::vec3(0, 1, 0));
}

TEST(HearGarden, TheLoudestFallsArePannedWhereTheyStand) {
    sim::WaterSoundData water;
    // Ten falls; their loudness (flow × drop) is 0.1 × their index, but for three set apart below.
    for (int i = 0; i < 10; ++i) water.falls.push_back({glm::vec3(0.0f), 1.0f, 0.1f * static_cast<float>(i)});
    water.falls[2] = {glm::vec3(-2, 0, 0), 4.0f, 1.0f};    // the loudest, left of the centre
    water.falls[0] = {glm::vec3(0, 0, 10), 3.0f, 1.0f};    // behind the camera
    water.falls[5] = {glm::vec3(-100, 0, 0), 2.0f, 1.0f};  // far out to the left
    const SoundscapeSnapshot s = hear_garden({.water = &water, .rock_to_clip = camera_on_z()}, 0.0f);
    ASSERT_EQ(s.fall_count, MAX_SOUNDING_FALLS);
    EXPECT_EQ(s.falls[0].drop, 4.0f);
    EXPECT_NEAR(s.falls[0].pan, -0.4f, 1e-5f);
    EXPECT_EQ(s.falls[1].drop, 3.0f);
    EXPECT_EQ(s.falls[1].pan, 0.0f);
    EXPECT_EQ(s.falls[2].drop, 2.0f);
    EXPECT_EQ(s.falls[2].pan, -1.0f);
    // Then the others by loudness; the two quietest (indices 1 and 3 of the rest) are left out.
    for (int i = 3; i < MAX_SOUNDING_FALLS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(s.falls[i - 1].flow * s.falls[i - 1].drop, s.falls[i].flow * s.falls[i].drop);
        EXPECT_GE(s.falls[i].flow, 0.4f - 1e-6f);
    }
}

TEST(HearGarden, FlowLakesMistAndTheHourFromWhatTheFrameKnows) {
    struct Case {
        const char* name;
        float stream_flow, air_mean, air_min, lake_area, darkness;
        float total_flow, air, mist, lake, daylight;
    };
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"a dry rock by day", 0.0f, 0.35f, 0.35f, 0.0f, 0.0f, 0.0f, 0.35f, 0.0f, 0.0f, 1.0f},
        {"two springs' streams", 24.0f, 0.35f, 0.35f, 0.0f, 0.0f, 2.0f, 0.35f, 0.0f, 0.0f, 1.0f},
        {"mist over a lake at night", 12.0f, 0.5f, 0.35f, 8.0f, 1.0f, 1.0f, 0.5f, 4.0f * 0.15f / 0.65f, 0.5f, 0.0f},
        {"thick mist and a great lake", 12.0f, 0.9f, 0.3f, 100.0f, 0.4f, 1.0f, 0.9f, 1.0f, 1.0f, 0.6f},
        {"broken numbers count as none", NaN, NaN, NaN, NaN, NaN, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::WaterSoundData water;
        water.stream_flow = c.stream_flow;
        water.air_humidity_mean = c.air_mean;
        water.air_humidity_min = c.air_min;
        const SoundscapeSnapshot s = hear_garden(
            {.water = &water, .darkness = c.darkness, .epoch_phase = 0.3f, .sim_speed = 5.0f, .rain_showers = 4},
            c.lake_area);
        EXPECT_NEAR(s.total_flow, c.total_flow, 1e-5f);
        EXPECT_NEAR(s.air_humidity, c.air, 1e-5f);
        EXPECT_NEAR(s.mist, c.mist, 1e-5f);
        EXPECT_NEAR(s.lake_presence, c.lake, 1e-5f);
        EXPECT_NEAR(s.daylight, c.daylight, 1e-5f);
        EXPECT_EQ(s.fall_count, 0);
        EXPECT_FLOAT_EQ(s.epoch_phase, 0.3f);
        EXPECT_FLOAT_EQ(s.sim_speed, 5.0f);
        EXPECT_EQ(s.rain_count, 4u);
    }
    // Before any water was taken from a tick, only the hour and the speed are heard.
    const SoundscapeSnapshot none = hear_garden({.darkness = 0.25f}, 0.0f);
    EXPECT_EQ(none.total_flow, 0.0f);
    EXPECT_EQ(none.fall_count, 0);
    EXPECT_FLOAT_EQ(none.daylight, 0.75f);
}

TEST(HearGarden, ALakeIsMeasuredFromAbove) {
    EXPECT_EQ(area_from_above(nullptr), 0.0f);
    engine::MeshData d;
    // A 2 × 3 rectangle, tilted (its height does not count), and a wall standing on edge.
    d.positions = {{0, 0, 0}, {2, 0.5f, 0}, {2, 1, 3}, {0, 0, 3}, {0, 5, 0}};
    d.normals.assign(d.positions.size(), glm::vec3(0, 1, 0));
    d.indices = {0, 1, 2, 0, 2, 3, 0, 1, 4};
    engine::Mesh mesh;
    ASSERT_TRUE(mesh.set_data(engine::MeshData(d)));
    EXPECT_FLOAT_EQ(area_from_above(&mesh), 6.0f);
}

TEST(GardenSound, VolumeAndMuteHoldBeforeTheCardOpensAndTheStatusSaysSo) {
    GardenSound sound;
    sound.set_volume(1.7f);
    EXPECT_EQ(sound.volume(), 1.0f);
    sound.set_volume(0.25f);
    sound.set_muted(true);
    const GardenSoundStatus status = sound.status();
    EXPECT_FALSE(status.device_open);
    EXPECT_TRUE(status.muted);
    EXPECT_EQ(sound.seconds_played(), 0.0);
    EXPECT_EQ(GardenSound::status_line(status), "sound voices 0 level -120.0 dBFS muted 1");
    EXPECT_EQ(GardenSound::status_line({.voices = 9, .level_dbfs = -23.46f}), "sound voices 9 level -23.5 dBFS muted 0");
    EXPECT_FLOAT_EQ(sound.volume(), 0.25f);
}

}  // namespace
}  // namespace verdantia::game
