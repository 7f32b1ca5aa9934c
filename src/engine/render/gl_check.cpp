/*
 * Drains the GL error queue after a call and logs each error by its symbolic name.
 */
#include "engine/render/gl_check.hpp"

#include <epoxy/gl.h>

#include "engine/core/log.hpp"

namespace verdantia::engine {

const char* gl_error_name(unsigned int code) {
    switch (code) {
        case GL_INVALID_ENUM:
            return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        case GL_STACK_UNDERFLOW:
            return "GL_STACK_UNDERFLOW";
        case GL_STACK_OVERFLOW:
            return "GL_STACK_OVERFLOW";
        default:
            return "unknown GL error";
    }
}

// GL keeps errors until they are read, so one left by an earlier call is logged under this call's
// name and also makes the result false. Calling this right after the call it names keeps the two
// together.
bool gl_check(const char* what) {
    bool ok = true;
    // A lost context keeps returning errors; a bounded loop cannot hang on it.
    for (int i = 0; i < 16; ++i) {
        const GLenum err = glGetError();
        if (err == GL_NO_ERROR) break;
        log_error("[Render] {}: {} (0x{:04x})", what, gl_error_name(err), static_cast<unsigned>(err));
        ok = false;
    }
    return ok;
}

}  // namespace verdantia::engine
