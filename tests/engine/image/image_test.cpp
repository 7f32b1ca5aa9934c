#include "engine/image/image.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace verdantia::engine {
namespace {

TEST(Image, PngRoundTripKeepsEveryByte) {
    Image img(5, 3);
    for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = static_cast<uint8_t>(i * 37);
    const auto path = std::filesystem::path(testing::TempDir()) / "verdantia_image_roundtrip" / "a.png";
    ASSERT_TRUE(save_png(path, img));
    auto back = load_png(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width, 5);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(back->rgba, img.rgba);
}

TEST(Image, EveryTruncationOfAPngIsRefused) {
    Image img(4, 4);
    img.fill(10, 20, 30, 255);
    const auto path = std::filesystem::path(testing::TempDir()) / "verdantia_image_trunc.png";
    ASSERT_TRUE(save_png(path, img));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(decode_png(bytes.data(), bytes.size()).has_value());
    for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(decode_png(bytes.data(), n).has_value()) << n;
}

TEST(Image, EmptyImagesAndUnwritablePathsFail) {
    EXPECT_FALSE(save_png(std::filesystem::path(testing::TempDir()) / "empty.png", Image()));
    Image img(2, 2);
    EXPECT_FALSE(save_png("/proc/verdantia/cannot.png", img));
    EXPECT_FALSE(load_png("/nonexistent/x.png").has_value());
}

}  // namespace
}  // namespace verdantia::engine
