#pragma once
// Checking OpenGL calls where they happen: drain glGetError and log each error with the call's name.

namespace verdantia::engine {

/// Reads every pending GL error; logs each as "[Render] <what>: GL_INVALID_..." and returns false if
/// there was any. Needs a current context.
bool gl_check(const char* what);

/// The symbolic name of a GL error code ("GL_INVALID_VALUE"), or "GL error 0x...." for unknown codes.
const char* gl_error_name(unsigned int code);

}  // namespace verdantia::engine
