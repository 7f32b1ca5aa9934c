/*
 * Copies a rectangle of a GL texture into an 8-bit RGBA PNG. capture_texture sorts the format into
 * sRGB bytes, linear bytes or floats, reads the whole image back, restores the GL state it
 * changed, then flips the rows and turns each pixel into sRGB bytes. encode_srgb does that for the
 * linear colours, and write_png stores the result through a temporary file. Failures come back as
 * false with a message in `error`.
 */
#include "capture.hpp"

#include <epoxy/gl.h>
#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace verdantia::xrtest {
namespace {

// The clamp comes first, so HDR values above 1 end as 255 and negative ones as 0. For example,
// linear 0.5 gives 0.7354, times 255 is 187.5, stored as 188.
uint8_t encode_srgb(float linear) {
    const float c = std::clamp(linear, 0.0f, 1.0f);
    const float s = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return static_cast<uint8_t>(std::lround(s * 255.0f));
}

// Writes to `path`.part and renames it at the end, so `path` does not hold a half-written image
// while encoding runs.
bool write_png(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h, std::string& error) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    if (!ctx) {
        error = "spng_ctx_new failed";
        return false;
    }
    const std::string temp = path + ".part";
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) {
        error = "cannot open " + temp;
        return false;
    }
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(w);
    ihdr.height = static_cast<uint32_t>(h);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    // Each step runs only while rc is 0, so rc keeps the first error for the message below.
    int rc = spng_set_png_file(ctx.get(), file);
    if (rc == 0) rc = spng_set_ihdr(ctx.get(), &ihdr);
    if (rc == 0) rc = spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    // The context writes through `file`, so it is freed before the file is closed.
    ctx.reset();
    const bool closed = std::fclose(file) == 0;
    // The order matters: the rename is reached only after a good encode and a good close, and
    // fclose can still fail while flushing buffered data.
    if (rc != 0 || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = rc != 0 ? std::string("spng: ") + spng_strerror(rc) : "cannot write " + path;
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool capture_texture(uint32_t texture, int64_t format, int x, int y, int w, int h, const std::string& path,
                     std::string& error) {
    const bool srgb = format == GL_SRGB8_ALPHA8;
    const bool bytes = srgb || format == GL_RGBA8;
    const bool floats = format == GL_RGBA16F || format == GL_RGBA32F || format == GL_RGB10_A2 ||
                        format == GL_R11F_G11F_B10F || format == GL_RGB16F;
    if (!bytes && !floats) {
        error = "format cannot be captured";
        return false;
    }
    GLint old_texture = 0, old_pack_buffer = 0, old_alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &old_texture);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &old_pack_buffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &old_alignment);
    // With a pack buffer bound, glGetTexImage would take the pointer as an offset into that
    // buffer. Alignment 1 keeps rows unpadded, as the index arithmetic below expects.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint tw = 0, th = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
    std::vector<uint8_t> raw;
    std::vector<float> rawf;
    const bool inside = x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= tw && y + h <= th;
    if (inside) {
        if (bytes) {
            // glGetTexImage has no rectangle argument, so the buffer must hold the full tw × th
            // level.
            raw.resize(static_cast<size_t>(tw) * th * 4);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        } else {
            rawf.resize(static_cast<size_t>(tw) * th * 4);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, rawf.data());
        }
    }
    // Restored before the rectangle error is returned, so that path leaves the caller's state
    // intact too.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(old_texture));
    glPixelStorei(GL_PACK_ALIGNMENT, old_alignment);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(old_pack_buffer));
    if (!inside) {
        error = "rectangle outside the image";
        return false;
    }
    // GL rows run bottom to top; the PNG's top to bottom.
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row) {
        // With y = 10 and h = 4, output row 0 reads GL row 13 and output row 3 reads GL row 10.
        const size_t src_row = static_cast<size_t>(y + h - 1 - row) * tw + x;
        for (int col = 0; col < w; ++col) {
            const size_t s = (src_row + col) * 4, d = (static_cast<size_t>(row) * w + col) * 4;
            for (int k = 0; k < 4; ++k) {
                // Alpha is a linear coverage value even in sRGB images, so it skips the curve.
                if (k == 3) {
                    out[d + 3] = bytes
                                     ? raw[s + 3]
                                     : static_cast<uint8_t>(std::lround(std::clamp(rawf[s + 3], 0.0f, 1.0f) * 255.0f));
                } else if (srgb) {
                    out[d + k] = raw[s + k];
                } else if (bytes) {
                    out[d + k] = encode_srgb(raw[s + k] / 255.0f);
                } else {
                    out[d + k] = encode_srgb(rawf[s + k]);
                }
            }
        }
    }
    return write_png(path, out, w, h, error);
}

}  // namespace verdantia::xrtest
