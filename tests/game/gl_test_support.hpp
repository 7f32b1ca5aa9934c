#pragma once
// For the game's tests that draw: a hidden GL window (SDL's offscreen driver unless another is chosen)
// and a renderer without multisampling, so pictures compare exactly from run to run.

#include <cstdlib>
#include <memory>

#include "engine/render/gl_window.hpp"
#include "engine/render/renderer.hpp"

namespace verdantia::game::test {

/// Opens the window and the renderer; false (both left null) when either cannot be made.
inline bool open_headless_gl(int width, int height, int shadow_map_size, std::unique_ptr<engine::GlWindow>& window,
                             std::unique_ptr<engine::Renderer>& renderer) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    engine::GlWindowSettings ws;
    ws.width = width;
    ws.height = height;
    ws.headless = true;
    window = engine::GlWindow::create(ws);
    if (!window) return false;
    engine::RendererSettings rs;
    rs.msaa_samples = 0;
    rs.shadow_map_size = shadow_map_size;
    renderer = engine::Renderer::create(rs);
    if (!renderer) window.reset();
    return renderer != nullptr;
}

}  // namespace verdantia::game::test
