/*
 * Tests PNG reading and writing with good files and with files damaged on purpose. The helpers
 * build a file with spng, then patch its header or cut its data while keeping lengths and
 * checksums right, so the decoder must refuse it for its size or missing pixels and not for a bad
 * checksum. Memory use is measured as well, because a tiny file can declare a huge image.
 */
#include "engine/image/image.hpp"

#include <gtest/gtest.h>
#include <spng.h>
#include <sys/resource.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>

namespace verdantia::engine {
namespace {

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A PNG of `image`, written by the library directly so that the test can ask for Adam7 interlacing.
std::vector<uint8_t> encode(const Image& image, bool interlaced) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(image.width);
    ihdr.height = static_cast<uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    ihdr.interlace_method = interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    spng_set_ihdr(ctx, &ihdr);
    std::vector<uint8_t> out;
    if (spng_encode_image(ctx, image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        size_t size = 0;
        int err = 0;
        // spng hands this buffer over to the caller, so it is copied into the vector and then
        // freed here.
        auto* buffer = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &size, &err));
        out.assign(buffer, buffer + size);
        free(buffer);
    }
    spng_ctx_free(ctx);
    return out;
}

Image noise(int w, int h) {
    Image img(w, h);
    uint32_t s = 12345;
    // The fixed seed makes the pixels the same on each run. The top byte is taken because the low
    // bits of such a generator repeat quickly.
    for (uint8_t& b : img.rgba) b = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
    return img;
}

uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void put_u32(uint8_t* p, uint32_t v) {
    // PNG numbers are stored high byte first: i = 0 shifts by 24, i = 3 by 0.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Rewrites the IHDR of a library-written file (it comes first, after the signature) to other dimensions.
void set_declared_size(std::vector<uint8_t>& png, uint32_t w, uint32_t h) {
    // The signature takes bytes 0 to 7, the chunk length 8 to 11 and its type 12 to 15, which puts
    // the width at 16 and the height at 20. The checksum at 29 covers the type and 13 data bytes,
    // 17 in all, so it must be computed after both sizes are in place.
    put_u32(&png[16], w);
    put_u32(&png[20], h);
    put_u32(&png[29], crc32(&png[12], 17));
}

// Keeps `keep` bytes of the first IDAT's data, with its length and CRC made right: a whole, well-formed
// file whose image data stops early.
void cut_image_data(std::vector<uint8_t>& png, size_t keep) {
    // Chunks start after the 8-byte signature. Each step skips the data plus 12 bytes of length,
    // type and checksum. The loop has no end check, so the file must hold an IDAT.
    size_t at = 8;
    while (std::memcmp(&png[at + 4], "IDAT", 4) != 0)
        at += 12 + (size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
    std::vector<uint8_t> out(png.begin(), png.begin() + static_cast<long>(at + 8 + keep));
    put_u32(&out[at], static_cast<uint32_t>(keep));
    out.resize(out.size() + 4);
    // The checksum covers the 4 type bytes and the kept data, but not the length field.
    put_u32(&out[out.size() - 4], crc32(&out[at + 4], 4 + keep));
    const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    out.insert(out.end(), std::begin(iend), std::end(iend));
    png = std::move(out);
}

// This is the highest memory use so far, in KiB on Linux, and it never falls. A difference between
// two readings therefore shows even a peak that was freed again.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(Image, PngRoundTripKeepsEveryByte) {
    Image img(5, 3);
    // The step of 37 gives all 60 bytes different values, so a swapped channel or row cannot go
    // unnoticed.
    for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = static_cast<uint8_t>(i * 37);
    const auto path = std::filesystem::path(testing::TempDir()) / "verdantia_image_roundtrip" / "a.png";
    ASSERT_TRUE(save_png(path, img));
    auto back = load_png(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width, 5);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(back->rgba, img.rgba);

    // Rows decoded one by one land in their places, interlaced passes included.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{13, 11}, std::pair{64, 9}}) {
        // Adam7 works on 8 by 8 tiles, and none of these sizes is a multiple of 8 both ways; at 1
        // by 1 most of its passes are empty.
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << (interlaced ? " interlaced" : ""));
            const Image original = noise(w, h);
            const std::vector<uint8_t> png = encode(original, interlaced);
            ASSERT_FALSE(png.empty());
            std::string error;
            auto decoded = decode_png(png.data(), png.size(), &error);
            ASSERT_TRUE(decoded.has_value()) << error;
            EXPECT_EQ(decoded->width, w);
            EXPECT_EQ(decoded->height, h);
            EXPECT_EQ(decoded->rgba, original.rgba);
        }
    }
}

TEST(Image, EveryTruncationOfAPngIsRefused) {
    Image img(4, 4);
    img.fill(10, 20, 30, 255);
    const auto path = std::filesystem::path(testing::TempDir()) / "verdantia_image_trunc.png";
    ASSERT_TRUE(save_png(path, img));
    std::vector<uint8_t> bytes = read_bytes(path);
    ASSERT_TRUE(decode_png(bytes.data(), bytes.size()).has_value());
    // The loop runs from no bytes at all to one byte short of the whole, so a file with complete
    // pixels but a damaged end must be refused as well.
    for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(decode_png(bytes.data(), n).has_value()) << n;
}

TEST(Image, TinyFilesDeclaringHugeOrCutImagesAreRefusedWithoutTheirSize) {
    struct Case {
        const char* name;
        uint32_t width, height;  // as declared
        bool cut;                // image data stops early
        const char* reason;
    };
    // The limit of 67108864 pixels is 8192 x 8192. One more row gives 67117056 and is refused from
    // the header, while exactly 8192 x 8192 passes that check and fails later for want of data.
    constexpr Case CASES[] = {
        {"16384 x 16384 declared", 16384, 16384, false, "declares 16384x16384 pixels"},
        {"wider than any side allowed", 16385, 1, false, "bad header"},
        {"past the pixel limit by one row", 8192, 8193, false, "more than the 67108864"},
        {"within the limit, data for a row", 8192, 8192, false, "bad image data in row"},
        {"a valid file cut short", 64, 64, true, "bad image data in row"},
    };
    // Taken before the loop so that memory used by earlier tests does not count against the
    // decoder.
    const long before_kib = peak_rss_kib();
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        // The cut case starts from a true 64 by 64 image, whose header stays honest; the others
        // start from a single pixel and only claim to be larger.
        std::vector<uint8_t> png = encode(noise(c.cut ? 64 : 1, c.cut ? 64 : 1), false);
        ASSERT_FALSE(png.empty());
        if (c.cut) {
            cut_image_data(png, png.size() / 2);
        } else {
            set_declared_size(png, c.width, c.height);
            EXPECT_LT(png.size(), 100u);
        }
        std::string error;
        EXPECT_FALSE(decode_png(png.data(), png.size(), &error).has_value());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Neither the 1 GiB that the 16384-square header asks for nor the 256 MiB of the 8192-square one was
    // ever touched.
    EXPECT_LT(peak_rss_kib() - before_kib, 64 * 1024);
}

TEST(Image, EmptyImagesAndUnwritablePathsFail) {
    EXPECT_FALSE(save_png(std::filesystem::path(testing::TempDir()) / "empty.png", Image()));
    Image img(2, 2);
    // Folders cannot be created under /proc, so this save fails even when the tests run as root.
    EXPECT_FALSE(save_png("/proc/verdantia/cannot.png", img));
    EXPECT_FALSE(load_png("/nonexistent/x.png").has_value());
}

}  // namespace
}  // namespace verdantia::engine
