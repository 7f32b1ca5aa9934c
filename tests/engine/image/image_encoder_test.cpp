/*
 * Encodes images and reads them back through a decoder to judge the result: PNG must return the
 * exact colours, JPEG only a close likeness. The JPEG side is decoded by turbojpeg directly, and
 * the PNG header is read by spng directly, so those checks do not lean on the engine's own reader.
 * Malformed images must fail with an error code and a message.
 */
#include "engine/image/image_encoder.hpp"

#include <gtest/gtest.h>
#include <spng.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace verdantia::engine {
namespace {

// A rendered frame of the game (the look's day golden), and a piece of it whose sides are no multiple of
// the JPEG's 16-pixel blocks.
Image rendered_frame() {
    // A frame that fails to load becomes an empty image, which the test's first assertion catches.
    std::optional<Image> frame = load_png(VERDANTIA_TEST_DATA_DIR "/look/day.png");
    return frame ? *frame : Image{};
}

Image crop(const Image& image, int x0, int y0, int w, int h) {
    Image out(w, h);
    // Rows are copied one at a time because the two images differ in width. Nothing checks the
    // bounds, so the rectangle must lie inside the source.
    for (int y = 0; y < h; ++y) std::memcpy(out.pixel(0, y), image.pixel(x0, y0 + y), static_cast<size_t>(w) * 4);
    return out;
}

std::optional<Image> decode_jpeg(const std::vector<uint8_t>& bytes) {
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    std::optional<Image> out;
    // The header is read first because the output must be sized before decoding. Failure of either
    // step leaves `out` empty, and the handle is still destroyed.
    if (tjDecompressHeader3(handle, bytes.data(), bytes.size(), &w, &h, &sub, &space) == 0) {
        Image image(w, h);
        if (tjDecompress2(handle, bytes.data(), bytes.size(), image.rgba.data(), w, w * 4, h, TJPF_RGBA, 0) == 0)
            out = std::move(image);
    }
    tjDestroy(handle);
    return out;
}

// Peak signal-to-noise ratio over the colour channels, in dB.
double psnr(const Image& a, const Image& b) {
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        if (i % 4 == 3) continue;
        const double d = double(a.rgba[i]) - double(b.rgba[i]);
        sum += d * d;
        ++n;
    }
    const double mse = sum / double(n);
    // Equal images have no error to divide by, so they get a fixed high score. The 32 dB asked for
    // below allows a mean squared error of about 41, or some 6 levels per channel.
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(ImageEncoder, PngAndJpegGiveBackTheFrame) {
    const Image frame = rendered_frame();
    ASSERT_FALSE(frame.empty());
    // The 37 by 23 piece leaves 5 columns and 7 rows over after whole 16-pixel blocks, so the
    // partly filled edge blocks are tested too.
    for (const Image& image : {frame, crop(frame, 101, 203, 37, 23)}) {
        SCOPED_TRACE(image.width);
        const EncodedImage png = encode_png(image);
        ASSERT_TRUE(png.ok()) << png.message;
        std::string error;
        const std::optional<Image> from_png = decode_png(png.bytes.data(), png.bytes.size(), &error);
        ASSERT_TRUE(from_png) << error;
        ASSERT_EQ(from_png->width, image.width);
        ASSERT_EQ(from_png->height, image.height);
        // RGB exactly; the file has no alpha, so it reads back opaque.
        for (size_t i = 0; i < image.rgba.size(); ++i)
            ASSERT_EQ(from_png->rgba[i], i % 4 == 3 ? 255 : image.rgba[i]) << "byte " << i;

        const EncodedImage jpeg = encode_jpeg(image);
        ASSERT_TRUE(jpeg.ok()) << jpeg.message;
        ASSERT_GE(jpeg.bytes.size(), 4u);
        // FF D8 is the marker that starts a JPEG stream.
        EXPECT_EQ(jpeg.bytes[0], 0xFF);
        EXPECT_EQ(jpeg.bytes[1], 0xD8);
        const std::optional<Image> from_jpeg = decode_jpeg(jpeg.bytes);
        ASSERT_TRUE(from_jpeg);
        ASSERT_EQ(from_jpeg->width, image.width);
        ASSERT_EQ(from_jpeg->height, image.height);
        EXPECT_GE(psnr(*from_jpeg, image), 32.0);
    }
}

TEST(ImageEncoder, PngIsRgbWithoutAlpha) {
    Image image(8, 4);
    // Alpha is zero here, so an encoder that kept the channel would have something to store.
    image.fill(10, 20, 30, 0);
    const EncodedImage png = encode_png(image);
    ASSERT_TRUE(png.ok());
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.bytes.data(), png.bytes.size());
    spng_ihdr ihdr{};
    ASSERT_EQ(spng_get_ihdr(ctx, &ihdr), 0);
    spng_ctx_free(ctx);
    EXPECT_EQ(ihdr.color_type, SPNG_COLOR_TYPE_TRUECOLOR);
    EXPECT_EQ(ihdr.bit_depth, 8);
}

TEST(ImageEncoder, AMalformedImageFailsWithACodeAndAMessage) {
    Image empty;
    Image short_pixels(4, 4);
    // A 4 by 4 image needs 64 bytes; with 10, an encoder that trusted the dimensions would read
    // past the end.
    short_pixels.rgba.resize(10);
    for (const Image* image : {&empty, &short_pixels}) {
        const EncodedImage png = encode_png(*image);
        EXPECT_FALSE(png.ok());
        EXPECT_GT(png.error, 0);
        EXPECT_FALSE(png.message.empty());
        EXPECT_TRUE(png.bytes.empty());
        const EncodedImage jpeg = encode_jpeg(*image);
        EXPECT_FALSE(jpeg.ok());
        EXPECT_GT(jpeg.error, 0);
        EXPECT_FALSE(jpeg.message.empty());
    }
}

}  // namespace
}  // namespace verdantia::engine
