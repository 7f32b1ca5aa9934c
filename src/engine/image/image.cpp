/*
 * Converts between RGBA8 images in memory and PNG data through libspng. Saving encodes the whole
 * PNG into a memory buffer first and only then writes it atomically, so an encoding error never
 * reaches the disk. Loading reads the whole file and passes it to the memory decoder, which checks
 * the ending, the header and the size before it decodes row by row. The decoder only returns its
 * reason; the file functions log it with the path.
 */
#include "engine/image/image.hpp"

#include <spng.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "engine/core/atomic_file.hpp"
#include "engine/core/log.hpp"

namespace verdantia::engine {
namespace {

struct SpngDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngDeleter>;

}  // namespace

void Image::fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Goes by the buffer's length, not by width and height; the `i + 3` bound leaves a trailing
    // part of a pixel alone.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
}

bool save_png(const std::filesystem::path& path, const Image& image, std::string* error) {
    const auto fail = [&path, error](const std::string& reason) {
        log_error("[Image] cannot write {}: {}", path.string(), reason);
        if (error) *error = reason;
        return false;
    };
    // The buffer must match the dimensions put in the header: a 2x3 image needs exactly 24 bytes.
    // The cast makes the product a `size_t`, so it is not computed in `int`.
    if (image.empty() || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
        return fail("the image is empty or malformed");
    SpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return fail("spng_ctx_new failed");
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(image.width);
    ihdr.height = static_cast<uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx.get(), &ihdr);
    if (int err =
            spng_encode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
        return fail(std::string("spng_encode_image: ") + spng_strerror(err));
    size_t size = 0;
    int err = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &size, &err);
    if (!buffer) return fail(std::string("spng_get_png_buffer: ") + spng_strerror(err));
    // libspng hands over a malloc'd buffer that the context no longer frees, so it is released
    // here on every return.
    std::unique_ptr<void, decltype(&free)> owned(buffer, &free);
    std::string reason;
    if (!write_file_atomically(path, std::span(static_cast<const uint8_t*>(buffer), size), &reason))
        return fail(reason);
    return true;
}

std::optional<Image> decode_png(const uint8_t* bytes, size_t size, std::string* error) {
    const auto refuse = [error](std::string reason) -> std::optional<Image> {
        if (error) *error = std::move(reason);
        return std::nullopt;
    };
    // A whole file ends with the IEND chunk; anything shorter was cut off.
    static constexpr uint8_t IEND[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    // The length test comes first, so that `size - sizeof(IEND)` cannot wrap: the least accepted
    // is 8 signature bytes plus 12, or 20. Data with extra bytes after IEND is refused too.
    if (!bytes || size < 8 + sizeof(IEND) || std::memcmp(bytes + size - sizeof(IEND), IEND, sizeof(IEND)) != 0) {
        return refuse("not a whole PNG file (it does not end with IEND)");
    }
    SpngContext ctx(spng_ctx_new(0));
    if (!ctx) return refuse("spng_ctx_new failed");
    // Set before the header is read, so that `spng_get_ihdr` itself fails on a side over the
    // limit.
    spng_set_image_limits(ctx.get(), MAX_PNG_SIDE, MAX_PNG_SIDE);
    // A checksum mismatch is an error in critical and ancillary chunks alike.
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    if (int err = spng_set_png_buffer(ctx.get(), bytes, size)) return refuse(spng_strerror(err));
    spng_ihdr ihdr{};
    if (int err = spng_get_ihdr(ctx.get(), &ihdr)) return refuse(fmt::format("bad header: {}", spng_strerror(err)));
    // Checked before anything of that size is allocated.
    if (static_cast<uint64_t>(ihdr.width) * ihdr.height > MAX_PNG_PIXELS) {
        // Sides within their limit can still end here: 16384x4096 is exactly the allowed 64 Mi
        // pixels, and 16384x4097 is refused.
        return refuse(fmt::format("the header declares {}x{} pixels, more than the {} (8192x8192) allowed", ihdr.width,
                                  ihdr.height, MAX_PNG_PIXELS));
    }
    size_t out_size = 0;
    if (int err = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &out_size)) return refuse(spng_strerror(err));
    const size_t stride = static_cast<size_t>(ihdr.width) * 4;
    // The rows below are placed by `stride`, so libspng's idea of the size has to agree with it.
    if (out_size != stride * ihdr.height) return refuse("unexpected decoded size");
    // With the progressive flag and no output buffer this only prepares decoding; the pixels come
    // from `spng_decode_row`.
    if (int err =
            spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
        return refuse(spng_strerror(err));
    }
    // Decoded a row at a time into an image that grows with the rows: the reserved room stays untouched
    // address space, so a file whose data stops early costs no more than the rows it holds. An interlaced
    // file gives its rows in pass order, each at its place in the image.
    Image image;
    image.width = static_cast<int>(ihdr.width);
    image.height = static_cast<int>(ihdr.height);
    image.rgba.reserve(out_size);
    for (;;) {
        spng_row_info row{};
        // The end shows either here (after the last row of some interlaced files) or from the last row.
        if (int err = spng_get_row_info(ctx.get(), &row)) {
            if (err == SPNG_EOI) break;
            return refuse(spng_strerror(err));
        }
        // With a width of 100 the stride is 400, so row 2 fills bytes 800 to 1199 and `end` is
        // 1200. The image only ever grows: a later interlace pass returns to earlier rows and must
        // keep what they hold. Growth stays within the reserved capacity, so nothing is moved.
        const size_t end = (static_cast<size_t>(row.row_num) + 1) * stride;
        if (end > out_size) return refuse("row outside the image");
        if (end > image.rgba.size()) image.rgba.resize(end);
        const int err = spng_decode_row(ctx.get(), image.rgba.data() + row.row_num * stride, stride);
        // Here the end mark comes with a row that was decoded, so it is success and not an error.
        if (err == SPNG_EOI) break;
        if (err) return refuse(fmt::format("bad image data in row {}: {}", row.row_num, spng_strerror(err)));
    }
    // Catches a loop that ended before the last row was reached, which would leave the buffer
    // shorter than width and height say.
    if (image.rgba.size() != out_size) return refuse("the image data ends early");
    return image;
}

std::optional<Image> load_png(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log_error("[Image] cannot open {}", path.string());
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    // An empty file needs no case of its own: the decoder refuses it by its length.
    std::optional<Image> image = decode_png(bytes.data(), bytes.size(), &error);
    if (!image) log_error("[Image] cannot read {}: {}", path.string(), error);
    return image;
}

}  // namespace verdantia::engine
