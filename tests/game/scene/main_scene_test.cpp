#include "game/scene/main_scene.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "engine/automation/scenario.hpp"
#include "engine/platform/platform.hpp"
#include "sim/core/random_stream.hpp"
#include "wait_until.hpp"

namespace verdantia::game {
namespace {

struct MainSceneThreaded : testing::Test {
    std::unique_ptr<MainScene> scene;

    void SetUp() override {
        engine::set_platform(
            engine::make_platform(engine::DeviceKind::Desktop, testing::TempDir() + "/verdantia_scene"));
        sim::set_run_seed(9);
        scene = std::make_unique<MainScene>();
    }
    // A frame that waits for its worker tasks and ticks, as a lock-step run does (here the ticks start as
    // soon as they are requested).
    void frame() {
        scene->frame_update(1.0 / 60.0);
        scene->frame_drawn();
        scene->wait_for_background_work();
    }
    // Runs frames until `done` holds, by the clock.
    template <typename Done>
    bool frames_until(Done done) {
        return test_support::step_until([&] { frame(); }, done);
    }
    bool ready() {
        return frames_until([&] { return scene->is_ready(); });
    }
    // The scene's command as a script line, parsed with the scene's own table.
    engine::ScenarioAction command(const std::string& line) {
        engine::ScenarioParseResult r = engine::parse_scenario(line, 320, 320, scene->scenario_commands());
        EXPECT_TRUE(r.ok()) << r.error;
        if (!r.ok()) return {};
        return r.steps.at(0).action;
    }
};

TEST_F(MainSceneThreaded, WaitTicksHoldsUntilThatManyMoreTicksHaveCompleted) {
    ASSERT_TRUE(ready());
    const int64_t before = scene->tick_stats().ticks;
    engine::ScenarioOutcome outcome = scene->run_scenario_command(command("wait_ticks 3"));
    ASSERT_TRUE(outcome.error.empty()) << outcome.error;
    ASSERT_TRUE(outcome.wait_until);
    int frames = 0;
    EXPECT_TRUE(frames_until([&] {
        if (outcome.wait_until()) return true;
        EXPECT_LT(scene->tick_stats().ticks, before + 3);
        ++frames;
        return false;
    }));
    EXPECT_GE(scene->tick_stats().ticks, before + 3);
    // The first of three ticks of 0.18 s may be nearly due already; the other two take 21.6 frames.
    EXPECT_GE(frames, 22);
    EXPECT_TRUE(scene->run_scenario_command(command("wait_ticks 0")).wait_until());
}

TEST_F(MainSceneThreaded, WaitTicksWhileTimeStandsStillWaitsOnlyForTicksThatWillCome) {
    ASSERT_TRUE(ready());
    ASSERT_TRUE(scene->run_scenario_command(command("speed 0")).error.empty());
    SimulationLoop& loop = scene->diorama().simulation;
    ASSERT_TRUE(frames_until([&] { return loop.ticks_still_coming() == 0; }));
    // Paused with nothing coming: the wait could never end, so it is refused.
    EXPECT_NE(scene->run_scenario_command(command("wait_ticks 1")).error.find("speed 0"), std::string::npos);
    EXPECT_TRUE(scene->run_scenario_command(command("wait_ticks 0")).wait_until());
    frame();

    // Fast-forward ticks run while time stands still: a wait for them is taken and ends, even when the
    // simulation thread finished some of them before the wait's command ran in the same frame.
    for (const bool some_already_ran : {false, true}) {
        SCOPED_TRACE(some_already_ran ? "the first ticks ran before the wait" : "the wait follows at once");
        const int64_t before = loop.ticks_completed;
        ASSERT_TRUE(scene->run_scenario_command(command("fast_forward")).error.empty());
        if (some_already_ran) {
            ASSERT_TRUE(test_support::wait_until([&] { return loop.ticks_completed > before; }));
        }
        engine::ScenarioOutcome outcome = scene->run_scenario_command(command("wait_ticks 50"));
        ASSERT_TRUE(outcome.error.empty()) << outcome.error;
        EXPECT_NE(scene->run_scenario_command(command("wait_ticks 51")).error.find("speed 0"), std::string::npos);
        EXPECT_TRUE(frames_until([&] { return outcome.wait_until(); }));
        EXPECT_EQ(loop.ticks_completed - before, 50);
        frame();
    }
}

TEST_F(MainSceneThreaded, StateHashNamesTheWholeStateThenTheGrid) {
    ASSERT_TRUE(ready());
    const std::string line = scene->state_hash_line();
    EXPECT_TRUE(std::regex_match(line, std::regex("state_hash [0-9a-f]{16} grid [0-9a-f]{16}"))) << line;
    EXPECT_EQ(scene->state_hash_line(), line);
    {
        // A moss seed changes the state but not the grid.
        std::lock_guard lock(scene->diorama().sim_mutex);
        scene->diorama().get_surface_graph()->moss[0] += 1.0f;
    }
    const std::string seeded = scene->state_hash_line();
    EXPECT_NE(seeded.substr(0, 27), line.substr(0, 27));
    EXPECT_EQ(seeded.substr(28), line.substr(28));
}

TEST_F(MainSceneThreaded, UndoPrintsWhatItDid) {
    const auto undo = [&] {
        testing::internal::CaptureStdout();
        const engine::ScenarioOutcome outcome = scene->run_scenario_command(command("undo"));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(outcome.error.empty()) << outcome.error;
        return out;
    };
    frame();  // the first landscape begins
    EXPECT_EQ(undo(), "undo: refused while a landscape is being generated\n");
    ASSERT_TRUE(ready());
    EXPECT_EQ(undo(), "undo: nothing to undo\n");
    DioramaController& d = scene->diorama();
    d.record_undo_snapshot();
    d.record_undo_snapshot();
    d.is_epoch_in_progress = true;
    EXPECT_EQ(undo(), "undo: refused during the Passage of Time\n");
    d.is_epoch_in_progress = false;
    EXPECT_EQ(undo(), "undo: restored (1 left)\n");
    EXPECT_EQ(undo(), "undo: restored (0 left)\n");
    EXPECT_EQ(undo(), "undo: nothing to undo\n");
}

}  // namespace
}  // namespace verdantia::game
