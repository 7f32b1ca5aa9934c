#include "game/scene/main_scene.hpp"

#include <SDL2/SDL_keycode.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string_view>

#include "engine/automation/scenario.hpp"
#include "game/ui/photo_mode_overlay.hpp"
#include "engine/platform/platform.hpp"
#include "game/diorama/tick_test_support.hpp"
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
    SimulationLoop& loop = scene->diorama().simulation();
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
        std::lock_guard lock(scene->diorama().shared().sim_mutex);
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
    d.history().record_undo_snapshot();
    d.history().record_undo_snapshot();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(scene->run_scenario_command(command("epoch")).error.empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "epoch started\n");
    EXPECT_EQ(undo(), "undo: refused during the Passage of Time\n");
    ASSERT_TRUE(frames_until([&] { return !d.epoch().is_in_progress(); }));
    EXPECT_EQ(undo(), "undo: restored (2 left)\n");  // the rock before the epoch
    EXPECT_EQ(undo(), "undo: restored (1 left)\n");
    EXPECT_EQ(undo(), "undo: restored (0 left)\n");
    EXPECT_EQ(undo(), "undo: nothing to undo\n");
}

TEST_F(MainSceneThreaded, RedoReappliesWhatUndoTookBackUntilANewActionAndIsRefusedAsUndoIs) {
    const auto run = [&](const std::string& line) {
        testing::internal::CaptureStdout();
        const engine::ScenarioOutcome outcome = scene->run_scenario_command(command(line));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(outcome.error.empty()) << outcome.error;
        return out;
    };
    frame();  // the first landscape begins
    EXPECT_EQ(run("redo"), "redo: refused while a landscape is being generated\n");
    ASSERT_TRUE(ready());
    EXPECT_EQ(run("redo"), "redo: nothing to redo\n");
    DioramaController& d = scene->diorama();
    // Four actions, each a step of the history; no frame runs between the commands, so no tick moves
    // the state on.
    const auto act = [&](int node) {
        d.history().record_undo_snapshot();
        std::lock_guard lock(d.shared().sim_mutex);
        d.get_surface_graph()->moss[node] += 7.0f;
    };
    std::vector<std::string> hashes{scene->state_hash_line()};
    for (int k = 1; k <= 4; ++k) {
        act(k);
        hashes.push_back(scene->state_hash_line());
    }
    EXPECT_EQ(run("undo"), "undo: restored (3 left)\n");
    EXPECT_EQ(scene->state_hash_line(), hashes[3]);
    EXPECT_EQ(run("undo"), "undo: restored (2 left)\n");
    EXPECT_EQ(run("undo"), "undo: restored (1 left)\n");
    EXPECT_EQ(scene->state_hash_line(), hashes[1]);
    EXPECT_EQ(run("redo"), "redo: restored (2 left)\n");
    EXPECT_EQ(scene->state_hash_line(), hashes[2]);
    EXPECT_EQ(run("redo"), "redo: restored (1 left)\n");
    EXPECT_EQ(scene->state_hash_line(), hashes[3]);
    // Undo after redo takes back the step redo re-applied.
    EXPECT_EQ(run("undo"), "undo: restored (2 left)\n");
    EXPECT_EQ(scene->state_hash_line(), hashes[2]);
    EXPECT_EQ(run("redo"), "redo: restored (1 left)\n");
    EXPECT_EQ(scene->state_hash_line(), hashes[3]);

    // A new action clears what was left to redo.
    act(9);
    const std::string after_new = scene->state_hash_line();
    EXPECT_EQ(run("redo"), "redo: nothing to redo\n");
    EXPECT_EQ(scene->state_hash_line(), after_new);

    // During the Passage of Time redo is refused and keeps its steps; the epoch then starts a new branch.
    EXPECT_EQ(run("undo"), "undo: restored (3 left)\n");
    EXPECT_TRUE(d.history().undo_manager().can_redo());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(scene->run_scenario_command(command("epoch")).error.empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "epoch started\n");
    EXPECT_EQ(run("redo"), "redo: refused during the Passage of Time\n");
    ASSERT_TRUE(frames_until([&] { return !d.epoch().is_in_progress(); }));
    EXPECT_EQ(run("redo"), "redo: nothing to redo\n") << "the epoch is a new action";
    EXPECT_EQ(run("undo"), "undo: restored (3 left)\n");
    EXPECT_EQ(run("redo"), "redo: restored (0 left)\n");
}

// The interface is wired to the controller: the tool keys reach the tools through the dock, the undo
// history drives the dock's undo button, and the dock comes in with the first landscape.
TEST_F(MainSceneThreaded, TheDockShowsTheToolInHandAndTheHistorysUndo) {
    MainUI& ui = scene->main_ui();
    frame();
    EXPECT_FALSE(ui.action_dock->is_visible()) << "no rock yet";
    ASSERT_TRUE(ready());
    frame();
    EXPECT_TRUE(ui.action_dock->is_visible());
    DioramaController& d = scene->diorama();
    const auto key = [&](int32_t k) {
        scene->handle_input(engine::InputEvent::key_event(k, true));
        scene->handle_input(engine::InputEvent::key_event(k, false));
    };
    key(SDLK_3);
    EXPECT_EQ(d.tools()->tool(), Tool::Spring);
    EXPECT_TRUE(ui.spring_active());
    key(SDLK_1);
    EXPECT_EQ(d.tools()->tool(), Tool::Spray);
    EXPECT_FALSE(ui.spring_active());
    key(SDLK_s);
    EXPECT_EQ(d.tools()->tool(), Tool::Seed);
    EXPECT_EQ(d.tools()->selected_seed_type, 150);
    key(SDLK_0);
    EXPECT_EQ(d.tools()->tool(), Tool::None);

    EXPECT_TRUE(ui.btn_undo()->is_disabled());
    d.history().record_undo_snapshot();
    EXPECT_FALSE(ui.btn_undo()->is_disabled());
    // The blur follows the fidelity through the coordinator.
    d.set_visual_fidelity(static_cast<int>(VisualFidelity::HIGH));
    EXPECT_TRUE(ui.tilt_shift_rect->visible);
    d.set_visual_fidelity(static_cast<int>(VisualFidelity::MID));
    EXPECT_FALSE(ui.tilt_shift_rect->visible);
}

// The `spring` command is an edit like any other: a tick computing meanwhile drops its write-back instead
// of writing its older arrays over the new spring.
TEST_F(MainSceneThreaded, TheSpringCommandOutdatesATickInFlight) {
    for (int i = 0; i < 600 && !scene->is_ready(); ++i) frame();
    ASSERT_TRUE(scene->is_ready());
    ASSERT_TRUE(scene->run_scenario_command(command("speed 0")).error.empty());
    DioramaController& d = scene->diorama();
    ASSERT_TRUE(test::eventually([&] { return d.simulation().ticks_still_coming() == 0; }));
    glm::vec3 world;
    int node = 0;
    {
        std::lock_guard lock(d.shared().sim_mutex);
        const sim::SurfaceGraph& g = *d.get_surface_graph();
        node = g.get_safe_node_count() / 3;
        world = d.root()->to_world(g.positions[static_cast<size_t>(node)]);
    }
    test::Gate gate;
    d.simulation().set_tick_work(
        [&gate](const sim::SurfaceGraph&, int, const sim::TickInputs&, sim::SurfaceState state) {
            gate.arrive_and_wait();
            return sim::TickResult{std::move(state), {}};
        });
    const int64_t dropped = d.simulation().ticks_dropped;
    const int64_t ticks = d.simulation().ticks_completed;
    d.simulation().fast_forward(1);
    gate.wait_entered();
    const engine::ScenarioOutcome outcome =
        scene->run_scenario_command(command(fmt::format("spring {} {} {}", world.x, world.y, world.z)));
    EXPECT_TRUE(outcome.error.empty()) << outcome.error;
    gate.release();
    ASSERT_TRUE(test::eventually([&] { return d.simulation().ticks_completed == ticks + 1; }));
    EXPECT_EQ(d.simulation().ticks_dropped, dropped + 1);
    std::lock_guard lock(d.shared().sim_mutex);
    EXPECT_EQ(d.get_surface_graph()->is_spring[static_cast<size_t>(node)], 1);
}

// While the Passage of Time runs, the ecosystem's edits are refused, each with one line.
TEST_F(MainSceneThreaded, EditsDuringThePassageOfTimeAreRefusedWithOneLine) {
    for (int i = 0; i < 600 && !scene->is_ready(); ++i) frame();
    ASSERT_TRUE(scene->is_ready());
    DioramaController& d = scene->diorama();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(scene->run_scenario_command(command("epoch")).error.empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "epoch started\n");
    ASSERT_TRUE(scene->run_scenario_command(command("speed 0")).error.empty());
    ASSERT_TRUE(test::eventually([&] { return d.simulation().ticks_still_coming() == 0; }));
    const std::string hash = scene->state_hash_line();
    for (const char* line : {"spring 0 5 0", "moss 150 0 5 0 2", "rain", "seed_damp"}) {
        SCOPED_TRACE(line);
        testing::internal::CaptureStdout();
        const engine::ScenarioOutcome outcome = scene->run_scenario_command(command(line));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(outcome.error.empty()) << outcome.error;
        const std::string name(line, std::string_view(line).find_first_of(' ') == std::string_view::npos
                                         ? std::string_view(line).size()
                                         : std::string_view(line).find(' '));
        EXPECT_EQ(out, name + ": refused during the Passage of Time\n");
    }
    EXPECT_EQ(scene->state_hash_line(), hash);
    ASSERT_TRUE(frames_until([&] { return !d.epoch().is_in_progress(); }));
}

}  // namespace
}  // namespace verdantia::game

namespace verdantia::game {
namespace {

// Photo mode: the tool in hand rests (no cursor, the camera free, a tap on the rock changes nothing)
// and comes back after; a picture handed over by the loop is saved on the worker pool.
TEST_F(MainSceneThreaded, InPhotoModeTheToolRestsAndAPictureIsSavedOnAWorker) {
    ASSERT_TRUE(ready());
    frame();
    MainUI& ui = scene->main_ui();
    DioramaController& d = scene->diorama();
    const std::filesystem::path storage = std::filesystem::path(testing::TempDir()) / "verdantia_scene_photo";
    std::filesystem::remove_all(storage);
    engine::use_storage_dir(ui.photo_platform, storage);
    scene->pointer_area = [] { return glm::ivec2(320, 320); };
    const auto key = [&](int32_t k) {
        scene->handle_input(engine::InputEvent::key_event(k, true));
        scene->handle_input(engine::InputEvent::key_event(k, false));
    };
    const auto tap_centre = [&] {
        scene->handle_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, true, {160.0f, 170.0f}));
        scene->handle_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, false, {160.0f, 170.0f}));
        frame();
    };
    key(SDLK_2);
    ASSERT_EQ(d.tools()->tool(), Tool::Seed);
    EXPECT_TRUE(scene->camera().is_painting);

    key(SDLK_p);
    ASSERT_TRUE(ui.is_in_photo_mode);
    EXPECT_EQ(d.tools()->tool(), Tool::None);
    EXPECT_FALSE(scene->camera().is_painting) << "the camera is free to frame the picture";
    EXPECT_FALSE(d.tools()->spray_cursor && d.tools()->spray_cursor->visible);
    tap_centre();
    EXPECT_TRUE(ui.btn_undo()->is_disabled()) << "the tap on the rock seeded nothing";
    // A drag begun on the bottom bar still turns the camera, which reads input before the interface.
    ui.ui().layout();
    const engine::ui::Control& bar = *ui.photo_overlay->bottom_bar;
    const glm::vec2 on_bar = bar.global_transform().apply(glm::vec2(bar.size().x * 0.5f, 3.0f));
    const float yaw = scene->camera()._rot_y;
    scene->handle_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, true, on_bar));
    scene->handle_input(engine::InputEvent::mouse_motion(on_bar + glm::vec2(40.0f, 0.0f), {40.0f, 0.0f}));
    scene->handle_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, false, on_bar));
    frame();
    EXPECT_NE(scene->camera()._rot_y, yaw);

    key(SDLK_SPACE);
    frame();
    ASSERT_TRUE(scene->wants_capture());
    engine::Image picture(8, 8);
    picture.fill(40, 90, 60, 255);
    scene->frame_captured(picture);
    EXPECT_FALSE(scene->wants_capture());
    ASSERT_TRUE(frames_until([&] { return !ui.is_photo_busy(); }));
    const std::vector<std::string> outcomes = ui.take_photo_outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    const std::string path = outcomes[0].substr(std::string("photo saved ").size());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), storage / "Pictures" / "Verdantia");
    const std::optional<engine::Image> saved = engine::load_png(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->rgba, picture.rgba);

    // The species bar that seeding opened is still open behind the overlay: the first Esc closes it.
    key(SDLK_ESCAPE);
    EXPECT_TRUE(ui.is_in_photo_mode);
    key(SDLK_ESCAPE);
    EXPECT_FALSE(ui.is_in_photo_mode);
    EXPECT_EQ(d.tools()->tool(), Tool::Seed) << "the tool comes back";
    EXPECT_TRUE(scene->camera().is_painting);
    std::filesystem::remove_all(storage);
}

}  // namespace
}  // namespace verdantia::game
