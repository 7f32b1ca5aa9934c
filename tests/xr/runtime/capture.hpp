#pragma once
// Reads a swapchain image back from GL and writes it as an sRGB PNG. The caller's GL context must be
// current; its texture, pack-buffer and pack-alignment state are left as they were.

#include <cstdint>
#include <string>

namespace verdantia::xrtest {

/// Writes the rectangle (x, y, w, h) of the 2D texture `texture` of GL internal format `format` to `path`,
/// top row first. GL_SRGB8_ALPHA8 values are stored as they are; linear formats are encoded to sRGB.
/// False with `error` set when the format cannot be read or the file cannot be written.
bool capture_texture(uint32_t texture, int64_t format, int x, int y, int w, int h, const std::string& path,
                     std::string& error);

}  // namespace verdantia::xrtest
