#include "engine/automation/scenario.hpp"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

namespace verdantia::engine {
namespace {

// Plays a script and returns, for each frame, the actions it produced.
std::vector<std::vector<ScenarioAction>> play(const std::string& script, int max_frames = 200) {
    ScenarioParseResult r = parse_scenario(script, 960, 960, {"tool"});
    EXPECT_TRUE(r.ok()) << r.error;
    ScenarioPlayer player(std::move(r.steps));
    std::vector<std::vector<ScenarioAction>> frames;
    for (int i = 0; i < max_frames && !player.finished(); ++i) frames.push_back(player.advance(1.0 / 60.0));
    return frames;
}

TEST(Scenario, DragPressesMovesOneStepAFrameAndReleases) {
    auto frames = play("drag left 100 100 200 150 4\nscreenshot out/a.png\n");
    ASSERT_EQ(frames.size(), 6u);
    // Frame 0: motion to the start and the press.
    ASSERT_EQ(frames[0].size(), 2u);
    EXPECT_EQ(frames[0][1].event.type, InputType::MouseButton);
    EXPECT_TRUE(frames[0][1].event.pressed);
    glm::vec2 total{0.0f};
    for (int f = 1; f <= 4; ++f) {
        ASSERT_EQ(frames[f].size(), 1u);
        EXPECT_EQ(frames[f][0].event.type, InputType::MouseMotion);
        total += frames[f][0].event.relative;
    }
    EXPECT_FLOAT_EQ(total.x, 100.0f);
    EXPECT_FLOAT_EQ(total.y, 50.0f);
    EXPECT_FALSE(frames[5][0].event.pressed);
    EXPECT_EQ(frames[5][1].kind, ScenarioAction::Kind::Screenshot);
    EXPECT_EQ(frames[5][1].path, "out/a.png");
}

TEST(Scenario, WaitsCountGameTimeAndFrames) {
    auto frames = play("key Space\nwait 0.5\nwait_frames 3\nquit\n");
    ASSERT_EQ(frames.size(), 34u);  // the key frame, 30 frames of 1/60 s, 3 frames
    EXPECT_EQ(frames[0][0].event.key, SDLK_SPACE);
    EXPECT_TRUE(frames[0][0].event.pressed);
    EXPECT_FALSE(frames[0][1].event.pressed);
    for (size_t f = 1; f + 1 < frames.size(); ++f) EXPECT_TRUE(frames[f].empty()) << f;
    EXPECT_EQ(frames.back()[0].kind, ScenarioAction::Kind::Quit);
}

TEST(Scenario, GameCommandsCarryTheirWords) {
    auto frames = play("# seed moss\ntool seed 150   # trailing comment\n");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][0].kind, ScenarioAction::Kind::Command);
    EXPECT_EQ(frames[0][0].args, (std::vector<std::string>{"seed", "150"}));
    EXPECT_EQ(frames[0][0].line, 2);
}

TEST(Scenario, BadLinesAreRefusedWithTheirLineNumber) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"wait\n", "line 1: 'wait' expects"},
        {"wait -1\n", "line 1: a wait cannot be negative"},
        {"\n\nwait abc\n", "line 3: 'abc' is not a number"},
        {"fly 1 2\n", "line 1: unknown command 'fly'"},
        {"mouse_down left 5000 10\n", "outside the 960x960 window"},
        {"mouse_down thumb 5 10\n", "unknown mouse button 'thumb'"},
        {"key NoSuchKey\n", "unknown key 'NoSuchKey'"},
        {"wheel sideways\n", "wheel direction is up or down"},
        {"drag left 1 1 2 2 0\n", "'0' must be at least 1"},
        {"magnify 0\n", "above 0"},
        {"wait_frames 2.5\n", "'2.5' is not a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScenarioParseResult r = parse_scenario(c.script, 960, 960);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        EXPECT_TRUE(r.steps.empty());
    }
    EXPECT_FALSE(load_scenario("/nonexistent/scenario.txt", 960, 960).ok());
}

}  // namespace
}  // namespace verdantia::engine
