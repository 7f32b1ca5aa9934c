#pragma once
// Where `Renderer::render` puts a frame.

#include <glm/vec2.hpp>

namespace verdantia::engine {

/// Plain data: which target and its size in pixels (width, height).
struct RenderTarget {
    enum class Kind {
        /// The renderer's own colour target, kept from frame to frame: read back with
        /// `Renderer::read_frame`, copied to the window with `Renderer::present`.
        Offscreen,
        /// The current context's default framebuffer (the window's back buffer), shown by swapping
        /// the window; `size` must be its drawable size. Nothing the renderer keeps is changed.
        DefaultFramebuffer,
    };
    Kind kind = Kind::Offscreen;
    glm::ivec2 size{0};

    [[nodiscard]] static RenderTarget offscreen(glm::ivec2 size) { return {Kind::Offscreen, size}; }
    [[nodiscard]] static RenderTarget default_framebuffer(glm::ivec2 size) { return {Kind::DefaultFramebuffer, size}; }
};

}  // namespace verdantia::engine
