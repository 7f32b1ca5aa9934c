// The PNG reader on arbitrary bytes: it either refuses them or returns an image whose pixel buffer
// matches its size. The reader refuses chunks whose checksum is wrong, which most mutations make, so
// the input is decoded once as it is and, if any chunk's checksum was wrong, once more with all of
// them corrected, which lets mutated headers, palettes and compressed data reach the decoder.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/image/image.hpp"

namespace {

// CRC-32 of ISO 3309 as PNG uses it (polynomial 0xEDB88320, reflected).
uint32_t crc32_of(const uint8_t* bytes, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t read_be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Rewrites the checksum of every whole chunk after the 8-byte signature; true if one was wrong.
bool correct_checksums(std::vector<uint8_t>& png) {
    bool changed = false;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const size_t length = read_be32(&png[at]);
        if (length > png.size() - at - 12) break;
        const uint32_t crc = crc32_of(&png[at + 4], 4 + length);
        uint8_t* stored = &png[at + 8 + length];
        if (read_be32(stored) != crc) {
            for (int k = 0; k < 4; ++k) stored[k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
            changed = true;
        }
        at += 12 + length;
    }
    return changed;
}

void check(const uint8_t* data, size_t size) {
    const auto image = verdantia::engine::decode_png(data, size);
    if (image && (image->empty() || image->rgba.size() != static_cast<size_t>(image->width) * image->height * 4)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(data, size);
    std::vector<uint8_t> corrected(data, data + size);
    if (correct_checksums(corrected)) check(corrected.data(), corrected.size());
    return 0;
}
