#pragma once
// RGBA8 images on the CPU, and reading and writing them as PNG files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace verdantia::engine {

/// Straight (not premultiplied) RGBA8, rows top to bottom, 4 bytes a pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}

    [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
    [[nodiscard]] uint8_t* pixel(int x, int y) { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
    [[nodiscard]] const uint8_t* pixel(int x, int y) const {
        return rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    }
    /// Every pixel set to (r, g, b, a), each 0..255.
    void fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
};

/// Writes `image` as an 8-bit RGBA PNG. Returns false (and logs the reason, also given in `error` when
/// set) on any failure; the file is then absent or left as it was, never half written.
[[nodiscard]] bool save_png(const std::filesystem::path& path, const Image& image, std::string* error = nullptr);
/// The largest PNG the reader takes: at most 16384 pixels a side and 8192 x 8192 (64 Mi) pixels in all,
/// 256 MiB as RGBA8. A header asking for more is refused before anything of its size is allocated.
inline constexpr uint32_t MAX_PNG_SIDE = 16384;
inline constexpr uint64_t MAX_PNG_PIXELS = uint64_t{8192} * 8192;
/// Decodes a PNG from memory into RGBA8, a row at a time. Empty on malformed, truncated or oversized data;
/// `error`, if given, then gets the reason.
[[nodiscard]] std::optional<Image> decode_png(const uint8_t* bytes, size_t size, std::string* error = nullptr);
/// Reads a PNG file into RGBA8. Empty on any failure, which it logs with the reason.
[[nodiscard]] std::optional<Image> load_png(const std::filesystem::path& path);

}  // namespace verdantia::engine
