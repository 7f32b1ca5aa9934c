// verdantia: the game. See `verdantia --help` and the README for the command line and scenarios.

#include <oneapi/tbb/global_control.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.hpp"
#include "engine/app/app.hpp"
#include "engine/automation/scenario.hpp"
#include "engine/core/atomic_file.hpp"
#include "engine/platform/platform.hpp"
#include "game/bench/moss_test_bench.hpp"
#include "game/scene/main_scene.hpp"
#include "game/ui/display_mode_manager.hpp"
#include "game/ui/ui_sheet.hpp"
#include "sim/core/random_stream.hpp"

namespace {

using namespace verdantia;

constexpr int EXIT_USAGE = 2;

int refuse(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit (ulimit -f) fails with EFBIG and is reported like any failed
    // write, instead of the signal ending the game.
    std::signal(SIGXFSZ, SIG_IGN);
    const app::CommandLineResult cl = app::parse_command_line(argc, argv);
    if (cl.done()) {
        std::fputs(cl.out.c_str(), stdout);
        std::fputs(cl.error.c_str(), stderr);
        return cl.exit_code;
    }
    const app::CommandLine& o = cl.options;
    if (std::string err = app::prepare_data_dir(o.data_dir); !err.empty()) return refuse(err);
    if (std::string err = app::prepare_data_dir(o.storage_dir, "--storage-dir"); !err.empty()) return refuse(err);

    engine::AppOptions options;
    if (o.scenario.size()) {
        std::string text;
        if (std::string err = engine::read_scenario_file(o.scenario, text); !err.empty())
            return refuse(err);
        options.scenario = std::move(text);
        options.scenario_name = o.scenario;
    }

    const engine::DeviceKind device = o.platform == app::PlatformChoice::Phone     ? engine::DeviceKind::Phone
                                      : o.platform == app::PlatformChoice::Headset ? engine::DeviceKind::Headset
                                                                                   : engine::DeviceKind::Desktop;
    engine::PlatformInfo platform = engine::make_platform(device, o.data_dir);
    platform.headless = o.headless;
    if (!o.storage_dir.empty()) engine::use_storage_dir(platform, o.storage_dir);
    engine::set_platform(platform);

    // Files are written atomically through temporary files; those a killed run left behind in the folders
    // this run writes to go now.
    engine::remove_stale_temporary_files(platform.user_data_dir);
    if (!o.screenshot.empty()) engine::remove_stale_temporary_files_beside(o.screenshot);
    if (o.ui_sheet) engine::remove_stale_temporary_files_beside(*o.ui_sheet);

    // The sheet needs no window: the interface toolkit draws it in memory.
    if (o.ui_sheet) return game::render_ui_sheet(*o.ui_sheet) ? 0 : 1;

    // Every parallel loop and worker task of oneTBB shares this limit for the whole run. oneTBB counts
    // the main thread in it, and the main thread joins a task only while it waits for one: N workers
    // beside it keep the pool's tasks going while the frames run.
    std::optional<tbb::global_control> thread_limit;
    if (o.threads)
        thread_limit.emplace(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(*o.threads) + 1);

    if (o.seed) {
        sim::set_run_seed(*o.seed);
    } else {
        sim::randomize_run_seed();
    }

    // A phone opens upright unless the size was given; a headset's window mirrors its view and is not turned.
    const bool explicit_size = o.width.has_value();
    if (explicit_size) {
        options.width = *o.width;
        options.height = *o.height;
    }
    options.headless = o.headless;
    options.lockstep = o.lockstep;
    options.stats = o.stats;
    options.frames = o.frames;
    options.screenshot = o.screenshot;
    options.xr = o.xr;

    std::unique_ptr<engine::App> program = engine::App::create(std::move(options));
    if (!program) return 1;
    const bool turn_upright = !explicit_size && device == engine::DeviceKind::Phone;
    // A run with a display opens on the home menu; one without, in the diorama, as scripts expect.
    const app::StartChoice start =
        o.start.value_or(program->headless() ? app::StartChoice::Diorama : app::StartChoice::Home);
    int code = 0;
    // The garden: a windowed run resumes and autosaves it; a headless one (even one without a display to
    // open) only with --garden, so that a seeded run stays reproducible.
    game::GardenSettings garden;
    const bool keeps_garden = !program->headless() || o.garden;
    const bool new_rock = o.seed.has_value() || o.new_garden;
    garden.resume = keeps_garden && !new_rock;
    garden.autosave = keeps_garden && !o.no_autosave;
    garden.keep_previous = keeps_garden && new_rock;
    if (o.autosave_seconds) garden.autosave_seconds = *o.autosave_seconds;
    {
        // The window's mode, made before the interface so that its menu follows the mode; the saved
        // fullscreen comes back now.
        game::DisplayModeManager display_mode(&program->window());
        display_mode.ready();
        const game::MainUI::StartScreen first_screen =
            start == app::StartChoice::Home ? game::MainUI::StartScreen::Home : game::MainUI::StartScreen::Diorama;
        // The diorama is kept while the bench runs (paused, as the player left it); the bench is built
        // anew each time it is opened.
        engine::SceneSet scenes;
        game::MainScene* diorama_scene = nullptr;  // kept by `scenes` once built
        scenes.add(
            "main",
            [&program, &o, &garden, &diorama_scene, turn_upright, first_screen]() -> std::unique_ptr<engine::AppScene> {
                auto scene = std::make_unique<game::MainScene>(
                    [&program, turn_upright] {
                        if (turn_upright) program->request_portrait();
                    },
                    garden, first_screen);
                if (o.fidelity) scene->diorama().set_visual_fidelity(*o.fidelity);
                // The kept sound choices, then the command line's over them.
                scene->sound().set_preference_file(game::DisplayModeManager::settings_path());
                scene->sound().load_preference();
                if (o.mute) scene->sound().set_muted(true);
                if (o.volume) scene->sound().set_volume(static_cast<float>(*o.volume) / app::MAX_VOLUME);
                scene->sound().open_device(program->headless());
                // Pointer positions are window coordinates (headless: the frame's).
                scene->pointer_area = [&program] {
                    return program->headless() ? program->frame_size() : program->window().window_size();
                };
                diorama_scene = scene.get();
                return scene;
            },
            game::MainScene::command_shapes(), true);
        scenes.add(
            "bench",
            [&program]() -> std::unique_ptr<engine::AppScene> {
                return std::make_unique<game::MossTestBench>(program->frame_size());
            },
            game::MossTestBench::command_shapes(), false);
        // The diorama turns a phone upright as it starts; the bench opened first does it here.
        if (o.scene == app::SceneChoice::Bench && turn_upright) program->request_portrait();
        code = program->run(scenes, o.scene == app::SceneChoice::Bench ? "bench" : "main");
        // Window closed, quit, SIGTERM or SIGINT: the garden is written before the scene goes.
        if (diorama_scene) diorama_scene->garden().save_at_quit();
    }
    return code;
}
