// verdantia: the game. See `verdantia --help` and the README for the command line and scenarios.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <regex>
#include <string>

#include "engine/app/app.hpp"
#include "engine/automation/scenario.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/platform.hpp"
#include "game/scene/main_scene.hpp"
#include "game/ui/ui_sheet.hpp"
#include "sim/core/random_stream.hpp"

namespace {

using namespace verdantia;

constexpr int EXIT_USAGE = 2;

struct Options {
    bool headless = false;
    bool lockstep = false;
    std::string scenario;
    std::string size = "960x960";
    std::optional<uint64_t> seed;
    std::optional<int> frames;
    std::string screenshot;
    std::string platform = "desktop";
    std::string data_dir;
    std::string ui_sheet;
};

bool parse_size(const std::string& text, int& w, int& h) {
    static const std::regex pattern(R"(^([0-9]{2,5})x([0-9]{2,5})$)");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) return false;
    w = std::stoi(m[1]);
    h = std::stoi(m[2]);
    return w >= 64 && h >= 64 && w <= 8192 && h <= 8192;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App cli{"Verdantia: a living rock diorama of stone, water and moss."};
    cli.add_flag("--headless", o.headless, "Run without a display (offscreen GL); frames advance 1/60 s each");
    cli.add_option("--scenario", o.scenario, "Play a script of timed steps (see the README)")->check(CLI::ExistingFile);
    cli.add_option("--size", o.size, "Window or frame size, WxH (default 960x960)");
    cli.add_option("--seed", o.seed, "Seed the random generator, so a landscape can be made again");
    cli.add_option("--frames", o.frames, "Frames to run once the first landscape is shown, then quit")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--screenshot", o.screenshot, "Write the last frame to this PNG file");
    cli.add_flag("--lockstep", o.lockstep,
                 "Each frame waits for the worker tasks and simulation ticks it started (same pictures everywhere)");
    cli.add_option("--platform", o.platform, "Behave as this device: desktop, phone or headset")
        ->check(CLI::IsMember({"desktop", "phone", "headset"}));
    cli.add_option("--data-dir", o.data_dir, "Per-user data folder (settings and the save slot)");
    cli.add_option("--ui-sheet", o.ui_sheet,
                   "Write every icon and interface style at scale 1.0 and 1.38 into one PNG, then quit");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        cli.exit(e);
        return EXIT_USAGE;
    }

    engine::AppOptions app;
    if (!parse_size(o.size, app.width, app.height)) {
        std::fprintf(stderr, "--size: '%s' is not a size like 960x960 (64 to 8192 on each side)\n", o.size.c_str());
        return EXIT_USAGE;
    }
    if (!o.scenario.empty()) {
        engine::ScenarioParseResult parsed = engine::load_scenario(o.scenario, app.width, app.height);
        if (!parsed.ok()) {
            std::fprintf(stderr, "%s: %s\n", o.scenario.c_str(), parsed.error.c_str());
            return EXIT_USAGE;
        }
        app.scenario = std::move(parsed.steps);
    }
    const engine::DeviceKind device = o.platform == "phone"     ? engine::DeviceKind::Phone
                                      : o.platform == "headset" ? engine::DeviceKind::Headset
                                                                : engine::DeviceKind::Desktop;
    engine::PlatformInfo platform = engine::make_platform(device, o.data_dir);
    platform.headless = o.headless;
    engine::set_platform(platform);

    // The sheet needs no window: the interface toolkit draws it in memory.
    if (!o.ui_sheet.empty()) return game::render_ui_sheet(o.ui_sheet) ? 0 : 1;

    if (o.seed) {
        sim::set_run_seed(*o.seed);
    } else {
        sim::randomize_run_seed();
    }

    app.headless = o.headless;
    app.lockstep = o.lockstep;
    app.frames = o.frames;
    app.screenshot = o.screenshot;
    app.ui_sheet = [](const std::filesystem::path& path) { return game::render_ui_sheet(path); };

    std::unique_ptr<engine::App> program = engine::App::create(std::move(app));
    if (!program) return 1;
    int code = 0;
    {
        game::MainScene scene([&program] { program->request_portrait(); });
        code = program->run(scene);
    }
    return code;
}
