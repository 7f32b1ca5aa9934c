#pragma once
// The game window and its OpenGL context. Asks for OpenGL 3.3 core (Mesa's llvmpipe answers with
// 4.5 core). Headless runs use whichever SDL video driver is set (the app sets
// SDL_VIDEODRIVER=offscreen); the renderer then draws into its own frame target all the same.

#include <SDL2/SDL.h>

#include <glm/vec2.hpp>
#include <memory>
#include <string>

namespace verdantia::engine {

struct GlWindowSettings {
    int width = 960;  // window size in screen units
    int height = 960;
    std::string title = "Verdantia";
    bool resizable = true;
    bool fullscreen = false;  // desktop fullscreen at start
    bool vsync = true;        // synchronised swaps while windowed or fullscreen on a display
    bool headless = false;    // no display: no vsync and the window stays hidden where the driver allows
};

/// Owns the SDL window, the GL context and the SDL video subsystem reference. Move-only by pointer:
/// create with `GlWindow::create`; the context is current on the creating thread afterwards.
class GlWindow {
public:
    /// Opens the window and makes its context current. nullptr (with the SDL message logged) when
    /// video cannot start, the window cannot open or no 3.3 core context is to be had.
    [[nodiscard]] static std::unique_ptr<GlWindow> create(const GlWindowSettings& settings = {});
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    /// Shows the back buffer.
    void swap();
    /// Makes this window's context current on the calling thread. False (logged) on failure.
    bool make_current();
    /// Switches between desktop fullscreen and windowed. False (logged), state unchanged, on failure.
    bool set_fullscreen(bool on);
    bool toggle_fullscreen() { return set_fullscreen(!fullscreen_); }
    [[nodiscard]] bool is_fullscreen() const { return fullscreen_; }
    /// Turns synchronised swaps on or off; false (logged) when the driver refuses.
    bool set_vsync(bool on);
    [[nodiscard]] bool is_headless() const { return headless_; }

    /// Window size in screen units (what input positions are measured in).
    [[nodiscard]] glm::ivec2 window_size() const;
    /// Size of the default framebuffer in pixels (larger than the window size on high-DPI screens).
    [[nodiscard]] glm::ivec2 drawable_size() const;
    /// Position of the window's top-left corner on the desktop, in screen units.
    [[nodiscard]] glm::ivec2 window_position() const;
    /// Gives the window a size and a position (screen units); for a window, not while fullscreen.
    void set_window_size(glm::ivec2 size);
    void set_window_position(glm::ivec2 position);
    /// The usable area (without task bars) of the display the window is on: position, then size. False
    /// (logged) when SDL cannot tell.
    bool usable_display_area(glm::ivec2& position, glm::ivec2& size) const;
    /// The GL version the context reports, e.g. "4.5 (Core Profile) Mesa 22.3.6".
    [[nodiscard]] const std::string& gl_version() const { return gl_version_; }

    /// Observing; valid for the life of this object.
    [[nodiscard]] SDL_Window* sdl_window() const { return window_; }
    [[nodiscard]] SDL_GLContext gl_context() const { return context_; }

private:
    GlWindow() = default;

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool video_started_ = false;
    bool fullscreen_ = false;
    bool headless_ = false;
    std::string gl_version_;
};

}  // namespace verdantia::engine
