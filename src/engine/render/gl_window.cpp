/*
 * Opens an SDL window with an OpenGL 3.3 core context and wraps its size, position, fullscreen and
 * swap controls. Creation runs in a fixed order: video subsystem, context attributes, window,
 * context, version check, vsync. Each stage is recorded in the object as it succeeds, so the
 * destructor can undo a partly built window in reverse. Apart from a refused vsync, a failure
 * along the way is logged and ends in a null pointer.
 */
#include "engine/render/gl_window.hpp"

#include <epoxy/gl.h>

#include "engine/core/log.hpp"

namespace verdantia::engine {

std::unique_ptr<GlWindow> GlWindow::create(const GlWindowSettings& settings) {
    if (settings.width <= 0 || settings.height <= 0) {
        log_error("[Render] cannot open a window of {} x {}", settings.width, settings.height);
        return nullptr;
    }
    std::unique_ptr<GlWindow> w(new GlWindow());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log_error("[Render] SDL_InitSubSystem(SDL_INIT_VIDEO): {}", SDL_GetError());
        return nullptr;
    }
    // Set only after SDL_InitSubSystem succeeds, so the destructor quits the subsystem exactly
    // when this object started it.
    w->video_started_ = true;
    w->headless_ = settings.headless;

    // SDL reads these when the window and context are created, so they have to be set before both.
    const std::pair<SDL_GLattr, int> attributes[] = {
        {SDL_GL_CONTEXT_MAJOR_VERSION, 3},
        {SDL_GL_CONTEXT_MINOR_VERSION, 3},
        {SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE},
        {SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG},
        {SDL_GL_DOUBLEBUFFER, 1},
        {SDL_GL_RED_SIZE, 8},
        {SDL_GL_GREEN_SIZE, 8},
        {SDL_GL_BLUE_SIZE, 8},
        {SDL_GL_DEPTH_SIZE, 24},
    };
    for (const auto& [attr, value] : attributes) {
        if (SDL_GL_SetAttribute(attr, value) != 0) {
            log_error("[Render] SDL_GL_SetAttribute({}, {}): {}", static_cast<int>(attr), value, SDL_GetError());
            return nullptr;
        }
    }

    // A headless window is still a real SDL window with a context, only hidden, and a fullscreen
    // request is dropped for it.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (settings.fullscreen && !settings.headless) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (settings.headless) flags |= SDL_WINDOW_HIDDEN;
    w->window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  settings.width, settings.height, flags);
    if (!w->window_) {
        log_error("[Render] SDL_CreateWindow: {}", SDL_GetError());
        return nullptr;
    }
    w->fullscreen_ = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;

    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        log_error("[Render] SDL_GL_CreateContext: {}", SDL_GetError());
        return nullptr;
    }
    // The version query and glGetString below read the current context, so this has to come first.
    if (!w->make_current()) return nullptr;

    // epoxy reports 33 for 3.3; a context below that cannot run our shaders.
    const int version = epoxy_gl_version();
    if (version < 33 || epoxy_is_desktop_gl() == 0) {
        log_error("[Render] OpenGL 3.3 core is needed; the context offers {}.{}{}", version / 10, version % 10,
                  epoxy_is_desktop_gl() ? "" : " ES");
        return nullptr;
    }
    // glGetString may return null, and building a string from null is undefined, hence the
    // fallbacks.
    const auto* version_text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer_text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    w->gl_version_ = version_text ? version_text : "";
    log_info("[Render] OpenGL {} on {} ({})", w->gl_version_, renderer_text ? renderer_text : "unknown renderer",
             SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "no video driver");

    // The result is ignored on purpose: without swap control the window still works.
    w->set_vsync(settings.vsync && !settings.headless);
    return w;
}

// The context goes before its window, and both before the video subsystem they depend on. The
// checks skip stages that creation never reached.
GlWindow::~GlWindow() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GlWindow::swap() {
    SDL_GL_SwapWindow(window_);
}

bool GlWindow::make_current() {
    if (SDL_GL_MakeCurrent(window_, context_) != 0) {
        log_error("[Render] SDL_GL_MakeCurrent: {}", SDL_GetError());
        return false;
    }
    return true;
}

// Asking for the mode already in use succeeds without calling SDL. The stored state changes only
// once SDL accepts the switch, so it still matches the window after a failure.
bool GlWindow::set_fullscreen(bool on) {
    if (on == fullscreen_) return true;
    if (headless_) {
        // No display to fill; the state is kept so the interface shows the chosen mode.
        fullscreen_ = on;
        return true;
    }
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        log_error("[Render] SDL_SetWindowFullscreen({}): {}", on, SDL_GetError());
        return false;
    }
    fullscreen_ = on;
    return true;
}

glm::ivec2 GlWindow::window_position() const {
    glm::ivec2 p(0);
    SDL_GetWindowPosition(window_, &p.x, &p.y);
    return p;
}

void GlWindow::set_window_size(glm::ivec2 size) {
    SDL_SetWindowSize(window_, size.x, size.y);
}

void GlWindow::set_window_position(glm::ivec2 position) {
    SDL_SetWindowPosition(window_, position.x, position.y);
}

// Both outputs are written only on success; on failure they keep the caller's values. The position
// is in desktop coordinates, so it need not be 0, 0 on a second display or beside a taskbar.
bool GlWindow::usable_display_area(glm::ivec2& position, glm::ivec2& size) const {
    const int display = SDL_GetWindowDisplayIndex(window_);
    SDL_Rect r{};
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &r) != 0) {
        log_error("[Render] SDL_GetDisplayUsableBounds: {}", SDL_GetError());
        return false;
    }
    position = {r.x, r.y};
    size = {r.w, r.h};
    return true;
}

bool GlWindow::set_vsync(bool on) {
    if (SDL_GL_SetSwapInterval(on ? 1 : 0) != 0) {
        // Some drivers (offscreen among them) have no swap control; frames then run unpaced.
        log_warning("[Render] SDL_GL_SetSwapInterval({}): {}", on ? 1 : 0, SDL_GetError());
        return false;
    }
    return true;
}

// Measured in screen coordinates, the unit set_window_size takes, not necessarily in pixels.
glm::ivec2 GlWindow::window_size() const {
    glm::ivec2 s{0};
    SDL_GetWindowSize(window_, &s.x, &s.y);
    return s;
}

// Measured in pixels, the unit GL viewports need. On a high-DPI display at scale 2, an 800 x 600
// window gives 1600 x 1200 here.
glm::ivec2 GlWindow::drawable_size() const {
    glm::ivec2 s{0};
    SDL_GL_GetDrawableSize(window_, &s.x, &s.y);
    return s;
}

}  // namespace verdantia::engine
