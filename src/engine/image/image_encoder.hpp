#pragma once
// Encoding frames to PNG (libspng) and JPEG (TurboJPEG) in memory, for photographs. Both drop the alpha
// channel: a drawn frame is opaque.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/image/image.hpp"

namespace verdantia::engine {

/// The bytes of an encoded file, or the encoder's failure: `error` is the encoder's own code (never 0 on
/// failure; libspng's error number, or TurboJPEG's error code plus one) and `message` its text.
struct EncodedImage {
    std::vector<uint8_t> bytes;
    int error = 0;
    std::string message;
    [[nodiscard]] bool ok() const { return error == 0; }
};

/// How a PNG is compressed. The defaults are the photographs' settings, chosen by bench/image_encoder.cpp
/// against a plain libpng encode (level 6, adaptive filters) of the same rendered frames: zlib level 3 and
/// no row filter took 0.18 of libpng's time for a file of the same size (0.996), where the Sub, Up and
/// Paeth filters cost more time and gave larger files (the frames' dithered gradients filter badly).
struct PngSettings {
    int level = 3;   // zlib level, 0..9
    int filter = 8;  // libspng's SPNG_FILTER_CHOICE bits; 8 = SPNG_FILTER_CHOICE_NONE
};

/// An 8-bit RGB PNG of `image` (its alpha dropped). An empty or malformed image fails with SPNG_EINVAL.
[[nodiscard]] EncodedImage encode_png(const Image& image, const PngSettings& settings = {});

/// The JPEG quality of photographs (libjpeg's 1..100 scale).
inline constexpr int JPEG_QUALITY = 75;

/// A baseline 4:2:0 JPEG of `image` at `quality` (1..100, clamped), its alpha dropped.
[[nodiscard]] EncodedImage encode_jpeg(const Image& image, int quality = JPEG_QUALITY);

}  // namespace verdantia::engine
