#pragma once
// What the benchmarks that draw set up the same way: a headless desktop with its data in a folder of
// the temporary directory and the run's seed 1, a headless window, and the main scene grown to its
// first rock.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/platform/platform.hpp"
#include "engine/render/gl_window.hpp"
#include "game/scene/main_scene.hpp"
#include "sim/core/random_stream.hpp"

namespace verdantia::bench {

/// Makes this run a headless desktop whose data folder is `data_name` in the temporary directory (made
/// if missing), seeded 1; `adjust` may change the platform before it is set. Returns the data folder.
inline std::filesystem::path use_headless_desktop(
    const char* data_name, const std::function<void(engine::PlatformInfo&, const std::filesystem::path&)>& adjust = {}) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::filesystem::path data = std::filesystem::temp_directory_path() / data_name;
    std::filesystem::create_directories(data);
    engine::PlatformInfo platform = engine::make_platform(engine::DeviceKind::Desktop, data);
    platform.headless = true;
    if (adjust) adjust(platform, data);
    engine::set_platform(platform);
    sim::set_run_seed(1);
    return data;
}

/// A headless GL window `size` pixels square, or null.
inline std::unique_ptr<engine::GlWindow> open_headless_window(int size) {
    engine::GlWindowSettings ws;
    ws.width = size;
    ws.height = size;
    ws.headless = true;
    return engine::GlWindow::create(ws);
}

/// Runs frames of 1/60 s until the scene's first rock stands (at most 2,000); false if it never did.
inline bool grow_first_rock(game::MainScene& scene) {
    for (int i = 0; i < 2000 && !scene.is_ready(); ++i) {
        scene.frame_update(1.0 / 60.0);
        scene.wait_for_background_work();
    }
    return scene.is_ready();
}

}  // namespace verdantia::bench
