/*
 * Checks the text that the `undo` script command prints while a landscape is generated, when there
 * is nothing to undo, during an epoch, and after real undos. The command line goes through the
 * scenario parser and the scene's own runner, with standard output captured. The steps run in
 * sequence on one scene, so later expectations rest on earlier ones.
 */
#include <gtest/gtest.h>

#include "engine/automation/scenario.hpp"
#include "engine/platform/platform.hpp"
#include "game/scene/main_scene.hpp"
#include "sim/core/random_stream.hpp"

namespace verdantia::game {
namespace {

struct UndoCommandThreaded : testing::Test {
    std::unique_ptr<MainScene> scene;

    void SetUp() override {
        engine::set_platform(
            engine::make_platform(engine::DeviceKind::Desktop, testing::TempDir() + "/verdantia_undo"));
        sim::set_run_seed(9);
        scene = std::make_unique<MainScene>();
    }
    void frame() {
        scene->frame_update(1.0 / 60.0);
        scene->frame_drawn();
        scene->wait_for_background_work();
    }
    // Runs the script line `undo` and returns what it printed.
    std::string undo() {
        engine::ScenarioParseResult r = engine::parse_scenario("undo", 320, 320, scene->scenario_commands());
        EXPECT_TRUE(r.ok()) << r.error;
        // EXPECT_TRUE does not stop the function, and `at(0)` would throw on an empty step list.
        if (!r.ok()) return {};
        testing::internal::CaptureStdout();
        const engine::ScenarioOutcome outcome = scene->run_scenario_command(r.steps.at(0).action);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(outcome.error.empty()) << outcome.error;
        return out;
    }
};

TEST_F(UndoCommandThreaded, PrintsWhatTheUndoDid) {
    frame();  // the first landscape begins
    EXPECT_EQ(undo(), "undo: refused while a landscape is being generated\n");
    // The bound of 600 frames, ten seconds of scene time, turns a landscape that never becomes
    // ready into a failed assertion.
    for (int i = 0; i < 600 && !scene->is_ready(); ++i) frame();
    ASSERT_TRUE(scene->is_ready());
    EXPECT_EQ(undo(), "undo: nothing to undo\n");
    DioramaController& d = scene->diorama();
    // Two snapshots give the counts 1 and 0 below, which also shows that the refusal in between
    // uses none up.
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
