#include "engine/image/image.hpp"

#include <glib.h>
#include <spng.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "engine/core/log.hpp"

namespace verdantia::engine {
namespace {

struct SpngDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngDeleter>;

}  // namespace

void Image::fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
}

bool save_png(const std::filesystem::path& path, const Image& image) {
    if (image.empty() || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        log_error("[Image] cannot write {}: the image is empty or malformed", path.string());
        return false;
    }
    SpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) {
        log_error("[Image] spng_ctx_new failed");
        return false;
    }
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(image.width);
    ihdr.height = static_cast<uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx.get(), &ihdr);
    if (int err = spng_encode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG,
                                    SPNG_ENCODE_FINALIZE)) {
        log_error("[Image] spng_encode_image: {}", spng_strerror(err));
        return false;
    }
    size_t size = 0;
    int err = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &size, &err);
    if (!buffer) {
        log_error("[Image] spng_get_png_buffer: {}", spng_strerror(err));
        return false;
    }
    std::unique_ptr<void, decltype(&free)> owned(buffer, &free);
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    GError* gerr = nullptr;
    // Temp file, fsync, rename: a crash leaves the old picture or the new one.
    if (!g_file_set_contents_full(path.c_str(), static_cast<const char*>(buffer), static_cast<gssize>(size),
                                  static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT), 0644, &gerr)) {
        log_error("[Image] cannot write {}: {}", path.string(), gerr ? gerr->message : "unknown error");
        if (gerr) g_error_free(gerr);
        return false;
    }
    return true;
}

std::optional<Image> decode_png(const uint8_t* bytes, size_t size) {
    // A whole file ends with the IEND chunk; anything shorter was cut off.
    static constexpr uint8_t IEND[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    if (!bytes || size < 8 + sizeof(IEND) || std::memcmp(bytes + size - sizeof(IEND), IEND, sizeof(IEND)) != 0) {
        return std::nullopt;
    }
    SpngContext ctx(spng_ctx_new(0));
    if (!ctx) return std::nullopt;
    // Refuse absurd dimensions before allocating.
    spng_set_image_limits(ctx.get(), 16384, 16384);
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    if (spng_set_png_buffer(ctx.get(), bytes, size)) return std::nullopt;
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr)) return std::nullopt;
    size_t out_size = 0;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &out_size)) return std::nullopt;
    Image image(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height));
    if (out_size != image.rgba.size()) return std::nullopt;
    if (spng_decode_image(ctx.get(), image.rgba.data(), out_size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
        return std::nullopt;
    }
    return image;
}

std::optional<Image> load_png(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decode_png(bytes.data(), bytes.size());
}

}  // namespace verdantia::engine
