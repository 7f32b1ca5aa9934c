/*
 * Encodes RGBA images to PNG or JPEG bytes in memory, leaving alpha out of both. Each encoder
 * checks the image, runs its library and copies the library's buffer into the result before
 * freeing it. Nothing is logged or written to disk: a failure comes back as a nonzero code with a
 * message, and the codes of the two libraries are separate sets.
 */
#include "engine/image/image_encoder.hpp"

#include <spng.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace verdantia::engine {
namespace {

// Both encoders step through `rgba` by width and height alone, so a shorter buffer would be read
// past its end.
bool well_formed(const Image& image) {
    return !image.empty() && image.rgba.size() == static_cast<size_t>(image.width) * image.height * 4;
}

EncodedImage failure(int code, std::string message) {
    EncodedImage out;
    out.error = code;
    out.message = std::move(message);
    return out;
}

struct SpngDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

}  // namespace

// The filter setting is passed to libspng as it is, so the build stops if the default no longer
// equals its constant for no filtering.
static_assert(PngSettings{}.filter == SPNG_FILTER_CHOICE_NONE);

EncodedImage encode_png(const Image& image, const PngSettings& settings) {
    if (!well_formed(image)) return failure(SPNG_EINVAL, "the image is empty or malformed");
    std::unique_ptr<spng_ctx, SpngDeleter> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return failure(SPNG_EMEM, "spng_ctx_new failed");
    spng_ctx* c = ctx.get();
    spng_set_option(c, SPNG_ENCODE_TO_BUFFER, 1);
    // Out-of-range levels are moved to the nearest end: -1 becomes 0 and 12 becomes 9.
    spng_set_option(c, SPNG_IMG_COMPRESSION_LEVEL, std::clamp(settings.level, 0, 9));
    spng_set_option(c, SPNG_IMG_COMPRESSION_STRATEGY, Z_DEFAULT_STRATEGY);
    spng_set_option(c, SPNG_FILTER_CHOICE, settings.filter);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(image.width);
    ihdr.height = static_cast<uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    if (int err = spng_set_ihdr(c, &ihdr)) return failure(err, spng_strerror(err));

    // Row by row, each row's alpha dropped into one scratch row.
    if (int err = spng_encode_image(c, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE))
        return failure(err, spng_strerror(err));
    const size_t width = static_cast<size_t>(image.width);
    // Three bytes a pixel, as the truecolour header declares; each row handed to the encoder must
    // have exactly this length.
    std::vector<uint8_t> row(width * 3);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* src = image.pixel(0, y);
        for (size_t x = 0; x < width; ++x) {
            // Pixel 2, for example, is read from bytes 8 to 10 and stored at 6 to 8.
            row[x * 3] = src[x * 4];
            row[x * 3 + 1] = src[x * 4 + 1];
            row[x * 3 + 2] = src[x * 4 + 2];
        }
        const int err = spng_encode_row(c, row.data(), row.size());
        // The encoder answers the last row with this code, which means finished and not failed.
        if (err == SPNG_EOI) break;
        if (err) return failure(err, spng_strerror(err));
    }
    size_t size = 0;
    int err = 0;
    void* buffer = spng_get_png_buffer(c, &size, &err);
    // Should the buffer be null with no code set, out of memory is reported, so that the failure
    // does not carry 0.
    if (!buffer) return failure(err ? err : SPNG_EMEM, spng_strerror(err ? err : SPNG_EMEM));
    std::unique_ptr<void, decltype(&free)> owned(buffer, &free);
    EncodedImage out;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    out.bytes.assign(bytes, bytes + size);
    return out;
}

EncodedImage encode_jpeg(const Image& image, int quality) {
    // TurboJPEG's codes are 0 (a warning) and 1 (fatal); one is added, so that a failure is never 0.
    if (!well_formed(image)) return failure(TJERR_FATAL + 1, "the image is empty or malformed");
    std::unique_ptr<void, TjDeleter> handle(tjInitCompress());
    if (!handle) return failure(TJERR_FATAL + 1, tjGetErrorStr2(nullptr));
    // A null pointer makes TurboJPEG allocate the output itself, so it must go back through
    // `tjFree`, on failure as well as on success.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int q = std::clamp(quality, 1, 100);
    // TJPF_RGBX reads four bytes a pixel and ignores the fourth, so the frame needs no copy.
    if (tjCompress2(handle.get(), image.rgba.data(), image.width, image.width * 4, image.height, TJPF_RGBX, &jpeg,
                    &size, TJSAMP_420, q, 0) != 0) {
        // The message is copied while the handle that holds it is still alive.
        EncodedImage out = failure(tjGetErrorCode(handle.get()) + 1, tjGetErrorStr2(handle.get()));
        if (jpeg) tjFree(jpeg);
        return out;
    }
    EncodedImage out;
    out.bytes.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    return out;
}

}  // namespace verdantia::engine
