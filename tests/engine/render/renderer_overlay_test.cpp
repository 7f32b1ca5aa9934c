// The interface overlay: premultiplied BGRA from Cairo, composited over the frame with
// ONE, ONE_MINUS_SRC_ALPHA, sent to the GPU only where it changed.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/scene.hpp"
#include "render_test_support.hpp"

namespace verdantia::engine::test {
namespace {

constexpr int W = 32;
constexpr int H = 24;

class RendererOverlayTest : public RenderFixture {
protected:
    RendererOverlayTest() {
        auto env = std::make_shared<Environment>();
        env->background = BackgroundMode::Color;
        env->background_color = BACKGROUND;
        scene.environment = env;
    }
    static constexpr glm::vec3 BACKGROUND{0.2f, 0.4f, 0.6f};
    Scene scene;
};

// Cairo ARGB32 pixel: one native-endian 32-bit word 0xAARRGGBB, premultiplied.
void put(std::vector<uint8_t>& bytes, int stride, int x, int y, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t word = (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    std::memcpy(bytes.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, &word, 4);
}

TEST_F(RendererOverlayTest, HalfTransparentPixelBlendsOverTheScene) {
    const int stride = W * 4 + 16;  // padded rows, as Cairo may give
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * H, 0);
    put(bytes, stride, 5, 3, 128, 128, 0, 0);      // red at half coverage
    put(bytes, stride, 20, 18, 255, 10, 200, 30);  // opaque
    ASSERT_TRUE(renderer->set_overlay(bytes.data(), W, H, stride, PixelRect{0, 0, W, H}));
    const Image frame = render(scene, W, H);

    const glm::vec3 bg = BACKGROUND * 255.0f;
    const float keep = 1.0f - 128.0f / 255.0f;
    const uint8_t* half = frame.pixel(5, 3);  // row 3 from the top, as the interface drew it
    EXPECT_NEAR(half[0], 128.0f + bg.r * keep, 2.0f);
    EXPECT_NEAR(half[1], bg.g * keep, 2.0f);
    EXPECT_NEAR(half[2], bg.b * keep, 2.0f);
    EXPECT_EQ(half[3], 255);
    const uint8_t* opaque = frame.pixel(20, 18);
    EXPECT_NEAR(opaque[0], 10, 1);
    EXPECT_NEAR(opaque[1], 200, 1);
    EXPECT_NEAR(opaque[2], 30, 1);
    const uint8_t* clear = frame.pixel(12, 12);  // transparent overlay: the scene as it was
    EXPECT_NEAR(clear[0], bg.r, 1.5f);
    EXPECT_NEAR(clear[2], bg.b, 1.5f);

    // Hidden for a photograph, shown again after.
    renderer->set_overlay_visible(false);
    EXPECT_NEAR(render(scene, W, H).pixel(20, 18)[1], bg.g, 1.5f);
    renderer->set_overlay_visible(true);
    EXPECT_NEAR(render(scene, W, H).pixel(20, 18)[1], 200, 1);
    renderer->clear_overlay();
    EXPECT_NEAR(render(scene, W, H).pixel(20, 18)[1], bg.g, 1.5f);
}

TEST_F(RendererOverlayTest, OnlyTheDirtyRectangleIsSent) {
    const int stride = W * 4;
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * H, 0);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) put(bytes, stride, x, y, 255, 255, 255, 255);
    }
    ASSERT_TRUE(renderer->set_overlay(bytes.data(), W, H, stride, PixelRect{0, 0, 0, 0}));
    EXPECT_EQ(renderer->stats().overlay_pixels_uploaded, uint64_t(W * H)) << "a new size sends everything";

    // Everything turns black in memory, but only a 3 x 2 rectangle is declared dirty.
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) put(bytes, stride, x, y, 255, 0, 0, 0);
    }
    const uint64_t before = renderer->stats().overlay_pixels_uploaded;
    ASSERT_TRUE(renderer->set_overlay(bytes.data(), W, H, stride, PixelRect{4, 6, 3, 2}));
    EXPECT_EQ(renderer->stats().overlay_pixels_uploaded - before, 6u);
    const Image frame = render(scene, W, H);
    EXPECT_EQ(frame.pixel(4, 6)[0], 0);
    EXPECT_EQ(frame.pixel(6, 7)[0], 0);
    EXPECT_EQ(frame.pixel(7, 6)[0], 255) << "outside the rectangle the old overlay stays";
    EXPECT_EQ(frame.pixel(4, 8)[0], 255);

    // A rectangle reaching past the image is clipped to it.
    const uint64_t clipped = renderer->stats().overlay_pixels_uploaded;
    ASSERT_TRUE(renderer->set_overlay(bytes.data(), W, H, stride, PixelRect{W - 2, H - 1, 10, 10}));
    EXPECT_EQ(renderer->stats().overlay_pixels_uploaded - clipped, 2u);
}

TEST_F(RendererOverlayTest, MalformedOverlaysAreRefusedAndTheOldOneStays) {
    std::vector<uint8_t> bytes(static_cast<size_t>(W) * H * 4, 0);
    put(bytes, W * 4, 1, 1, 255, 0, 255, 0);
    ASSERT_TRUE(renderer->set_overlay(bytes.data(), W, H, W * 4, PixelRect{0, 0, W, H}));
    struct Case {
        const char* name;
        const uint8_t* pixels;
        int width, height, stride;
    };
    const Case cases[] = {
        {"no pixels", nullptr, W, H, W * 4},
        {"zero width", bytes.data(), 0, H, W * 4},
        {"negative height", bytes.data(), W, -1, W * 4},
        {"stride below a row", bytes.data(), W, H, W * 4 - 4},
        {"stride not whole pixels", bytes.data(), W, H, W * 4 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(renderer->set_overlay(c.pixels, c.width, c.height, c.stride, PixelRect{0, 0, W, H}));
    }
    EXPECT_EQ(render(scene, W, H).pixel(1, 1)[1], 255);
}

}  // namespace
}  // namespace verdantia::engine::test
