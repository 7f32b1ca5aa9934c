/*
 * Feeds script text to parse_scenario() and plays the resulting steps with a ScenarioPlayer, one
 * advance() per frame, looking at the actions that fall due in each. Steps that take no time share
 * a frame with their neighbours, while drags, wheels and waits spread over several, so the tests
 * mostly count frames. Parsing is all or nothing: a bad line gives an error with its line number
 * and no steps. A scene's own commands go through the same checks by way of their shapes.
 */
#include "engine/automation/scenario.hpp"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace verdantia::engine {
namespace {

using Arg = ScenarioArgShape;

// Two commands of a pretend scene: one with a choice and a bounded count, one that waits.
const std::vector<ScenarioCommandShape>& game_commands() {
    static const std::vector<ScenarioCommandShape> specs = {
        {"tool",
         {{Arg::Kind::Choice, "TOOL", 0, 0, {"seed", "spring"}, false},
          {Arg::Kind::Integer, "SPECIES", 100, 200, {}, true}},
         false,
         "choose a tool"},
        {"wait_ticks", {{Arg::Kind::Integer, "N", 0, 1000, {}, false}}, true, "wait for ticks"},
    };
    return specs;
}

// Plays a script and returns, for each frame, the actions it produced.
std::vector<std::vector<ScenarioAction>> play(const std::string& script, int max_frames = 5000) {
    ScenarioParseResult r = parse_scenario(script, 960, 960, game_commands());
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so only work
    // in void functions.
    EXPECT_TRUE(r.ok()) << r.error;
    ScenarioPlayer player(std::move(r.steps));
    std::vector<std::vector<ScenarioAction>> frames;
    // The frame limit ends the loop for a script that would never finish, so that it shows as a
    // wrong frame count and not as a hang.
    for (int i = 0; i < max_frames && !player.finished(); ++i) frames.push_back(player.advance(1.0 / 60.0));
    return frames;
}

TEST(Scenario, DragPressesMovesOneStepAFrameAndReleases) {
    auto frames = play("drag left 100 100 200 150 4\nscreenshot out/a.png\n");
    // One frame for the press, four for the moves, one for the release. The screenshot takes no
    // time and shares the last frame.
    ASSERT_EQ(frames.size(), 6u);
    // Frame 0: motion to the start and the press.
    ASSERT_EQ(frames[0].size(), 2u);
    EXPECT_EQ(frames[0][0].event.position, glm::vec2(100, 100));
    // The pointer is taken to start in the middle of the 960x960 window, at 480, 480, so the first
    // motion is relative to that point.
    EXPECT_EQ(frames[0][0].event.relative, glm::vec2(100 - 480, 100 - 480));
    EXPECT_EQ(frames[0][1].event.type, InputType::MouseButton);
    EXPECT_TRUE(frames[0][1].event.pressed);
    glm::vec2 total{0.0f};
    for (int f = 1; f <= 4; ++f) {
        ASSERT_EQ(frames[f].size(), 1u);
        EXPECT_EQ(frames[f][0].event.type, InputType::MouseMotion);
        // Each of the four moves covers a quarter of the way, 25 by 12.5, and together they must
        // make up the full 100 by 50.
        total += frames[f][0].event.relative;
    }
    EXPECT_FLOAT_EQ(total.x, 100.0f);
    EXPECT_FLOAT_EQ(total.y, 50.0f);
    EXPECT_FALSE(frames[5][0].event.pressed);
    EXPECT_EQ(frames[5][1].kind, ScenarioAction::Kind::Screenshot);
    EXPECT_EQ(frames[5][1].path, "out/a.png");
}

TEST(Scenario, LongDragsAndWheelsStayOneStepAndPlayAFrameAtATime) {
    // Each line asks for 3600 frames. Keeping them as three steps means a short script cannot make
    // the parser build a huge list.
    ScenarioParseResult r =
        parse_scenario("drag left 1 1 2 2 3600\nwheel up 3600\ntouch_drag 0 1 1 9 9 3600\n", 960, 960);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.steps.size(), 3u);  // nothing expanded in advance
    auto frames = play("wheel down 3 10 20\nquit\n");
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& f : frames) {
        ASSERT_GE(f.size(), 2u);
        EXPECT_EQ(f[0].event.button, MouseButton::WheelDown);
        EXPECT_EQ(f[0].event.position, glm::vec2(10, 20));
    }
    EXPECT_EQ(frames[2].back().kind, ScenarioAction::Kind::Quit);  // the next step joins the last wheel frame
}

TEST(Scenario, WaitsCountGameTimeAndFrames) {
    auto frames = play("key Space\nwait 0.5\nwait_frames 3\nquit\n");
    ASSERT_EQ(frames.size(), 34u);  // the key frame, 30 frames of 1/60 s, 3 frames
    EXPECT_EQ(frames[0][0].event.key, SDLK_SPACE);
    EXPECT_TRUE(frames[0][0].event.pressed);
    EXPECT_FALSE(frames[0][1].event.pressed);
    // Frames 1 to 32 are the waiting ones. Frame 33 ends the wait and carries the quit, so it is
    // left out here and checked below.
    for (size_t f = 1; f + 1 < frames.size(); ++f) EXPECT_TRUE(frames[f].empty()) << f;
    EXPECT_EQ(frames.back()[0].kind, ScenarioAction::Kind::Quit);
}

TEST(Scenario, KeyChordsCarryTheirModifiers) {
    struct Case {
        const char* name;
        int32_t key;
        uint8_t modifiers;
    };
    const Case cases[] = {
        {"Z", SDLK_z, MOD_NONE},
        {"ctrl+Z", SDLK_z, MOD_CTRL},
        {"CTRL+z", SDLK_z, MOD_CTRL},
        {"alt+Return", SDLK_RETURN, MOD_ALT},
        {"Meta+Z", SDLK_z, MOD_META},
        {"ctrl+shift+Z", SDLK_z, MOD_CTRL | MOD_SHIFT},
        {"+", SDLK_PLUS, MOD_NONE},  // a key whose name holds a plus
        {"ctrl++", SDLK_PLUS, MOD_CTRL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither step takes time, so the press and the release of a chord arrive together in one
        // frame.
        auto frames = play(std::string("key_down ") + c.name + "\nkey_up " + c.name + "\n");
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_EQ(frames[0].size(), 2u);
        for (const ScenarioAction& a : frames[0]) {
            EXPECT_EQ(a.event.type, InputType::Key);
            EXPECT_EQ(a.event.key, c.key);
            EXPECT_EQ(a.event.modifiers, c.modifiers);
        }
        EXPECT_TRUE(frames[0][0].event.pressed);
        EXPECT_FALSE(frames[0][1].event.pressed);
    }
}

TEST(Scenario, GameCommandsCarryTheirParsedValues) {
    auto frames = play("# seed moss\ntool seed 150   # trailing comment\n");
    ASSERT_EQ(frames.size(), 1u);
    const ScenarioAction& a = frames[0][0];
    EXPECT_EQ(a.kind, ScenarioAction::Kind::Command);
    EXPECT_EQ(a.command, "tool");
    ASSERT_EQ(a.values.size(), 2u);
    EXPECT_EQ(a.values[0].text, "seed");
    EXPECT_EQ(a.values[1].number, 150.0);
    // Lines holding only a comment still count, so the number matches what an editor shows.
    EXPECT_EQ(a.line, 2);
}

TEST(Scenario, AWaitingCommandHoldsTheScriptUntilItsPredicateHolds) {
    ScenarioParseResult r = parse_scenario("wait_ticks 3\nquit\n", 960, 960, game_commands());
    ASSERT_TRUE(r.ok()) << r.error;
    ScenarioPlayer player(std::move(r.steps));
    std::vector<ScenarioAction> due = player.advance(1.0 / 60.0);
    // Though quit takes no time, it must not come along in this frame: the player cannot know yet
    // how long the command will wait.
    ASSERT_EQ(due.size(), 1u);  // the frame ends after the waiting command
    EXPECT_TRUE(due[0].waits);
    int ticks = 0;
    // The caller that carries out the command supplies the condition. The player asks it on later
    // calls to advance(), and until it holds nothing falls due and the script does not count as
    // finished.
    player.hold_until([&ticks] { return ticks >= 3; });
    for (; ticks < 3; ++ticks) {
        EXPECT_TRUE(player.advance(1.0 / 60.0).empty());
        EXPECT_FALSE(player.finished());
    }
    // ticks is 3 now, so this very call finds the condition met and goes straight on to the quit.
    due = player.advance(1.0 / 60.0);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].kind, ScenarioAction::Kind::Quit);
    EXPECT_TRUE(player.finished());
}

TEST(Scenario, CoordinatesAreCheckedAsTheFloatTheEventCarries) {
    auto frames = play("mouse_move 959.99 0\n");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_LT(frames[0][0].event.position.x, 960.0f);
    ScenarioParseResult r = parse_scenario("mouse_move 959.99999 0\n", 960, 960);
    // Floats just below 960 lie about 0.00006 apart, so 959.99999 is nearer to 960 than to the
    // float beneath it. Checked as a double it would pass and then land outside the window.
    EXPECT_FALSE(r.ok());  // 959.99999 becomes 960.0f
    EXPECT_NE(r.error.find("outside the 960x960 window"), std::string::npos) << r.error;
}

TEST(Scenario, AByteOrderMarkIsSkipped) {
    auto frames = play("\xEF\xBB\xBFquit\n");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][0].kind, ScenarioAction::Kind::Quit);
}

TEST(Scenario, BadLinesAreRefusedWithTheirLineNumber) {
    struct Case {
        // A std::string and not a C string, because one script contains a NUL byte and is built
        // with an explicit length of 26 to keep what follows it.
        std::string script;
        const char* message;
    };
    const Case cases[] = {
        {"wait\n", "line 1: 'wait' expects: wait SECONDS"},
        {"wait -1\n", "line 1: '-1' is out of range for SECONDS (0 to 86400)"},
        {"\n\nwait abc\n", "line 3: 'abc' is not a number"},
        {"wait nan\n", "'nan' is not a finite number"},
        {"wait inf\n", "'inf' is not a finite number"},
        {"wait 1e308\n", "out of range for SECONDS"},
        {"wait 1e999\n", "'1e999' is not a finite number"},
        {"magnify nan\n", "'nan' is not a finite number"},
        {"magnify 0\n", "out of range for FACTOR"},
        {"pan 0 nan\n", "'nan' is not a finite number"},
        {"pan 1e6 0\n", "out of range for DX"},
        {"wheel up 2000000000\n", "out of range for STEPS (1 to 3600)"},
        {"drag left 1 1 2 2 2000000000\n", "out of range for FRAMES (1 to 3600)"},
        {"wait_frames 99999999999999999999\n", "out of range for N"},
        {"drag left 1 1 2 2 0\n", "'0' is out of range for FRAMES"},
        {"wait_frames 2.5\n", "'2.5' is not a whole number"},
        {"touch_down 10 5 5\n", "out of range for FINGER (0 to 9)"},
        {"fly 1 2\n", "line 1: unknown command 'fly'"},
        {"mouse_down left 5000 10\n", "X '5000' is outside the 960x960 window"},
        {"mouse_down left nan 10\n", "'nan' is not a finite number"},
        {"mouse_down thumb 5 10\n", "'thumb' is not a BUTTON (left, right, middle)"},
        {"key NoSuchKey\n", "unknown key 'NoSuchKey'"},
        {"key hyper+Z\n", "unknown key modifier 'hyper' in 'hyper+Z'"},
        {"key ctrl+NoSuchKey\n", "unknown key 'ctrl+NoSuchKey'"},
        {"key ctrl+\n", "unknown key 'ctrl+'"},
        {"wheel sideways\n", "'sideways' is not a DIRECTION (up, down)"},
        {"wheel up 2 10\n", "wheel position needs both X and Y"},
        {"quit\nquit now\n", "line 2: 'quit' expects"},
        // Bytes outside printable ASCII are shown escaped, never echoed.
        {"\x1b[31mfly\n", "unknown command '\\x1B[31mfly'"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFquit\n", "unknown command '\\xEF\\xBB\\xBFquit'"},
        {std::string("screenshot out/a.png\0.txt\n", 26), "line 1: a NUL byte is not allowed"},
        // The scene's own commands are checked like the engine's.
        {"tool paint\n", "'paint' is not a TOOL (seed, spring)"},
        {"tool seed 99\n", "'99' is out of range for SPECIES (100 to 200)"},
        {"tool\n", "'tool' expects: tool seed|spring [SPECIES] (choose a tool)"},
        {"wait_ticks 1 2\n", "'wait_ticks' expects"},
    };
    for (const Case& c : cases) {
        // Some scripts hold control bytes, which are escaped here so that a failure does not send
        // them raw to the terminal.
        SCOPED_TRACE(escape_bytes(c.script));
        ScenarioParseResult r = parse_scenario(c.script, 960, 960, game_commands());
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        // No steps may be left over, even when the lines before the bad one were good, so a caller
        // cannot play half a script.
        EXPECT_TRUE(r.steps.empty());
        // Keeps to printable ASCII, 0x20 to 0x7E. Bytes from 0x80 up fail whether char is signed
        // or not: as negative numbers they miss the lower bound, otherwise the upper one.
        for (const char ch : r.error) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << r.error;
    }
}

TEST(Scenario, FilesAreReadWithinTheirSizeLimit) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "verdantia_scenario_files";
    std::filesystem::create_directories(dir);
    const std::filesystem::path small = dir / "small.txt", big = dir / "big.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // loaded.
    std::ofstream(small) << "quit\n";
    // One byte over the limit, and all of it a single comment line, so the size is the only reason
    // to refuse it.
    std::ofstream(big) << std::string(MAX_SCENARIO_BYTES + 1, '#');
    EXPECT_TRUE(load_scenario(small, 960, 960).ok());
    EXPECT_NE(load_scenario(big, 960, 960).error.find("at most"), std::string::npos);
    std::string text;
    // A device like this has no useful size to ask for beforehand, so the limit has to apply to
    // the bytes actually read. A non-empty return value is the error text.
    EXPECT_NE(read_scenario_file("/dev/zero", text), "");  // an endless file stops at the limit
    EXPECT_FALSE(load_scenario("/nonexistent/scenario.txt", 960, 960).ok());
}

}  // namespace
}  // namespace verdantia::engine
