/*
 * Checks the arithmetic of the day and night cycle and the transitions that play it out over
 * frames. The first test calls the static phase function with chosen positions from 0 to 1 and
 * needs no scene. The others share a fixture with a scheduler, a scene, a sun, an environment and
 * a rock, and a transition advances only while the fixture runs frames on that scheduler. Night
 * comes before day: the cycle goes on reporting a transition until daylight has been restored, and
 * the restored values must equal those the fixture set.
 */
#include "game/look/day_night_cycle.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/render/scene.hpp"
#include "game/look/diorama_materials.hpp"

namespace verdantia::game {
namespace {

// Compares channel by channel with EXPECT, so one failure still reports the other two. The default
// tolerance suits values that should match a constant; the continuity checks pass a wider one.
void expect_near(glm::vec3 a, glm::vec3 b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.r, b.r, tolerance);
    EXPECT_NEAR(a.g, b.g, tolerance);
    EXPECT_NEAR(a.b, b.b, tolerance);
}

// Dusk runs from p = 0.35 to 0.65 and dawn from 0.65 to 0.85, so f is the fraction of that span: p
// = 0.5 gives 0.15 / 0.30 = 0.5.
TEST(DayNightCycle, PhasesJoinWithoutJumpsAndFollowTheirCurves) {
    const SkyMood day;
    struct Case {
        float p;
        float pitch;
        float darkness;
        float stars;
    };
    // Darkness and stars by phase: smoothstep(0.25, 0.9, f) and 0.85 smoothstep(0.35, 0.95, f) at dusk,
    // 1 - f and 0.85 (1 - smoothstep(0.05, 0.7, f)) at dawn.
    const Case cases[] = {
        {0.0f, -0.95f, 0.0f, 0.0f},
        {0.35f, -1.5275f, 0.0f, 0.0f},
        {0.5f, -0.95f - 1.65f * 0.5f, 0.5f, 0.85f * 0.31250f},  // f = 0.5: u = 0.3846 and 0.25
        {0.65f, 0.8f, 1.0f, 0.85f},
        {0.75f, 0.3f, 0.5f, 0.85f * (1.0f - 0.5f)},  // f = 0.5: u = 0.6923
        {0.85f, -0.2f, 0.0f, 0.0f},
        {1.0f, -0.95f, 0.0f, 0.0f},
    };
    // The smoothstep polynomial without its clamp, so u must already lie in 0 to 1.
    auto smooth = [](float u) { return u * u * (3.0f - 2.0f * u); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        const CyclePhase phase = DayNightCycle::phase_at(c.p, day);
        EXPECT_NEAR(phase.sun_pitch, c.pitch, 1e-5f);
        EXPECT_NEAR(phase.sun_yaw, 1.5f * 3.14159265f * c.p, 1e-5f);
        // Exact comparison is sound here because c.p holds the same literal. With f = 0.5 the
        // darkness is smooth(0.3846), about 0.330, and the stars are 0.85 * smooth(0.25), about
        // 0.133.
        if (c.p == 0.5f) {
            EXPECT_NEAR(phase.darkness, smooth(0.25f / 0.65f), 1e-5f);
            EXPECT_NEAR(phase.star_alpha, 0.85f * smooth(0.15f / 0.6f), 1e-5f);
        } else if (c.p == 0.75f) {
            EXPECT_NEAR(phase.darkness, 0.5f, 1e-5f);
            // smooth(0.6923) is about 0.774, which leaves the stars an alpha of about 0.192.
            EXPECT_NEAR(phase.star_alpha, 0.85f * (1.0f - smooth(0.45f / 0.65f)), 1e-5f);
        } else {
            EXPECT_NEAR(phase.darkness, c.darkness, 1e-5f);
            EXPECT_NEAR(phase.star_alpha, c.stars, 1e-5f);
        }
    }

    // Moods at the phase borders, and continuity just below each border.
    expect_near(DayNightCycle::phase_at(0.35f, day).mood.sky_top, {0.42f, 0.22f, 0.48f});
    expect_near(DayNightCycle::phase_at(0.35f, day).mood.ground_horizon, {0.51f, 0.264f, 0.168f});
    expect_near(DayNightCycle::phase_at(0.65f, day).mood.sun_color, glm::vec3(0.0f));
    expect_near(DayNightCycle::phase_at(0.85f, day).mood.ground_bottom, {0.266f, 0.224f, 0.364f});
    expect_near(DayNightCycle::phase_at(1.0f, day).mood.sky_top, day.sky_top);
    // A step of 1e-5 in p moves f by at most 5e-5, in the short dawn span, so a continuous curve
    // stays well inside 1e-3 while a jump at the border does not. Pitch is not compared.
    for (float border : {0.35f, 0.65f, 0.85f}) {
        SCOPED_TRACE(border);
        const CyclePhase below = DayNightCycle::phase_at(border - 1e-5f, day);
        const CyclePhase at = DayNightCycle::phase_at(border, day);
        expect_near(below.mood.sky_horizon, at.mood.sky_horizon, 1e-3f);
        EXPECT_NEAR(below.mood.ambient_energy, at.mood.ambient_energy, 1e-3f);
        EXPECT_NEAR(below.darkness, at.darkness, 1e-3f);
        EXPECT_NEAR(below.star_alpha, at.star_alpha, 1e-3f);
    }
}

// A known daylight for the cycle to start from; the tests compare against these same numbers after
// a transition, so a change here must be carried over to them.
struct DayNightCycleTest : testing::Test {
    engine::Scheduler tree;
    engine::Scene scene;
    std::shared_ptr<engine::DirectionalLight> sun = std::make_shared<engine::DirectionalLight>();
    std::shared_ptr<engine::Environment> environment = std::make_shared<engine::Environment>();
    std::shared_ptr<engine::MeshInstance> rock = std::make_shared<engine::MeshInstance>();
    DioramaMaterials materials;

    void SetUp() override {
        sun->set_rotation_euler(-0.8f, 0.3f);
        sun->color = {1.0f, 0.95f, 0.86f};
        sun->energy = 1.15f;
        environment->ambient_energy = 0.42f;
        environment->sky_top_color = {0.38f, 0.55f, 0.74f};
        materials.setup_materials(rock.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The rock is the only mesh in the scene before a transition, so whatever is last in the
        // list afterwards was added by the cycle.
        scene.add(rock);
    }
    // Runs frames of 1/60 s until `task` is done; returns how many it took.
    int run(const engine::Task& task) {
        int frames = 0;
        // The cap ends the loop for a task that never finishes; the frame count or the later
        // checks then fail instead of the test hanging.
        while (!task.done() && frames < 10000) {
            tree.run_frame(1.0 / 60.0);
            ++frames;
        }
        return frames;
    }
};

TEST_F(DayNightCycleTest, NightFallsThenDaylightComesBackExactlyWhereItWas) {
    DayNightCycle cycle(sun, environment, &materials);
    // Taken before the transition turns the sun, as the reference for the exact comparison after
    // dawn.
    const glm::quat start_rotation = sun->rotation;
    EXPECT_EQ(cycle.star_field(), nullptr);

    engine::Task night = cycle.transition_to_night(&tree, &scene, rock.get(), 1.8);
    EXPECT_TRUE(cycle.is_transitioning());
    ASSERT_NE(cycle.star_field(), nullptr);  // made first, under the scene
    EXPECT_EQ(scene.mesh_instances().back(), cycle.star_field()->node());
    const int night_frames = run(night);
    // 1.8 * 60 = 108; two frames of slack cover rounding in the summed frame times.
    EXPECT_NEAR(night_frames, 108, 2);  // 1.8 s of frames
    EXPECT_EQ(sun->energy, 0.0f);
    EXPECT_EQ(environment->ambient_energy, 0.0f);
    EXPECT_TRUE(cycle.star_field()->visible());
    EXPECT_FLOAT_EQ(cycle.star_field()->base_alpha(), 0.85f);
    EXPECT_EQ(materials.rock_material->get_float("darkness"), 1.0f);
    expect_near(environment->sky_top_color, {0.003f, 0.004f, 0.008f});
    EXPECT_TRUE(cycle.is_transitioning());

    // The night holds; the drift moved the sun meanwhile, and the rock was hidden.
    sun->set_rotation_euler(-1.3f, 2.0f);
    rock->visible = false;
    // Half a second of frames with no transition task running must leave the darkness at 1.
    for (int i = 0; i < 30; ++i) tree.run_frame(1.0 / 60.0);
    EXPECT_EQ(materials.rock_material->get_float("darkness"), 1.0f);

    engine::Task day = cycle.transition_to_day(&tree, &scene, rock.get(), 2.2);
    EXPECT_TRUE(cycle.is_transitioning());
    EXPECT_NEAR(run(day), 132, 2);
    EXPECT_FALSE(cycle.is_transitioning());
    EXPECT_EQ(sun->energy, 1.15f);
    EXPECT_EQ(sun->color, glm::vec3(1.0f, 0.95f, 0.86f));
    // Equal to the rotation from before nightfall, not to the one set during the night.
    EXPECT_EQ(sun->rotation, start_rotation);
    EXPECT_EQ(environment->ambient_energy, 0.42f);
    EXPECT_EQ(environment->sky_top_color, glm::vec3(0.38f, 0.55f, 0.74f));
    EXPECT_FALSE(cycle.star_field()->visible());
    // The fallback of -1 tells a darkness sent as 0 from one that was never sent.
    EXPECT_EQ(materials.rock_material->get_float("darkness", -1.0f), 0.0f);
    EXPECT_TRUE(rock->visible);
}

TEST_F(DayNightCycleTest, AnAwaitingSequenceGoesOnOnlyWhenTheNightHasFallen) {
    DayNightCycle cycle(sun, environment, &materials);
    std::vector<float> energies;
    // The coroutine reaches its captures through the closure object, so the lambda is a named
    // local declared before the task and outlives it.
    auto epoch = [&]() -> engine::Task {
        co_await cycle.transition_to_night(&tree, &scene, rock.get(), 0.5);
        // Sampled right after the await: resuming too early would record an energy between 1.15
        // and 0.
        energies.push_back(sun->energy);
        co_await cycle.transition_to_day(&tree, &scene, rock.get(), 0.5);
        energies.push_back(sun->energy);
    };
    engine::Task t = epoch();
    run(t);
    EXPECT_EQ(energies, (std::vector<float>{0.0f, 1.15f}));
}

TEST_F(DayNightCycleTest, WithoutAProceduralSkyTheSkyIsLeftAloneAndTheRestRuns) {
    environment->background = engine::BackgroundMode::Color;
    DayNightCycle cycle(sun, environment, &materials);
    EXPECT_FALSE(cycle.has_sky());
    const glm::vec3 top = environment->sky_top_color;
    // Position 0.65 is full night, so the energies drop to 0 and an untouched sky colour can only
    // mean the sky was skipped.
    cycle.apply_phase(0.65f);
    EXPECT_EQ(environment->sky_top_color, top);
    EXPECT_EQ(environment->ambient_energy, 0.0f);
    EXPECT_EQ(sun->energy, 0.0f);
}

TEST_F(DayNightCycleTest, MissingCollaboratorsAreNeitherReadNorWritten) {
    DayNightCycle cycle(nullptr, nullptr, nullptr);
    EXPECT_EQ(cycle.daylight().sun_energy, 1.0f);  // built-in daylight
    EXPECT_EQ(cycle.daylight().ambient_energy, 0.9f);
    // The scheduler alone is enough for the task to run to its end.
    engine::Task night = cycle.transition_to_night(&tree, nullptr, nullptr, 0.2);
    run(night);
    EXPECT_EQ(cycle.star_field(), nullptr);  // nowhere to put it
    EXPECT_TRUE(cycle.is_transitioning());

    // Without a scheduler nothing happens and the transition is over at once.
    DayNightCycle other(sun, environment, &materials);
    // The task is already done when it is returned, so no frame is run before the checks.
    engine::Task none = other.transition_to_night(nullptr, &scene, rock.get());
    EXPECT_TRUE(none.done());
    EXPECT_FALSE(other.is_transitioning());
    EXPECT_EQ(sun->energy, 1.15f);
}

}  // namespace
}  // namespace verdantia::game
