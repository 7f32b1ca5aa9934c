/*
 * Checks what WaterRenderData::build makes of per-node water state: instance buffers for waterfall
 * sheets and splash puffs, a fixed-size texture with one texel per node, and a summary for sound.
 * The instance buffers take 16 floats per sheet or puff, and the tests read them by offset. The
 * cases sit around the limits where a fall appears, splashes or stops widening, and where texel
 * values are clamped or nodes no longer fit.
 */
#include "sim/water/water_render_data.hpp"

#include <gtest/gtest.h>

#include <span>

namespace verdantia::sim {
namespace {

constexpr float EPS = 1e-6f;

// One lip at (1, 3, 2) falling `drop` with flow `flow`, followed by a dry node.
WaterRenderData one_lip(float flow, float drop) {
    const std::vector<glm::vec3> pos{{1, 3, 2}, {0, 0, 0}};
    const std::vector<glm::vec3> target{{1.1f, 3 - drop, 2.1f}, {0, 0, 0}};
    const std::vector<int32_t> lip{1, 0};
    const std::vector<float> rate{flow, 0}, zeros(2, 0.0f);
    return WaterRenderData::build(2, pos, lip, rate, target, zeros, zeros, zeros);
}

TEST(WaterRenderData, SheetsAndPuffsPerLip) {
    struct Case {
        const char* name;
        float flow, drop;
        int sheets, puffs;
        float width, height;
    };
    // The widths fit 0.35 + 0.45 × flow: 0.575 at 0.5 and 0.8 at 1.0, while 1.9 would give 1.205
    // and is cut to 1.2. A drop of 0.21 is raised to the least height of 0.25.
    const Case cases[] = {
        {"a trickle of 0.05 makes no fall", 0.05f, 1.0f, 0, 0, 0, 0},
        {"one spring unit: 0.8 wide, tall enough to splash", 1.0f, 0.36f, 1, 6, 0.8f, 0.36f},
        {"a drop of 0.3 does not splash", 1.0f, 0.3f, 1, 0, 0.8f, 0.3f},
        {"a short drop still hangs 0.25", 0.5f, 0.21f, 1, 0, 0.575f, 0.25f},
        {"width stops at 1.2", 1.9f, 1.0f, 1, 6, 1.2f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaterRenderData d = one_lip(c.flow, c.drop);
        ASSERT_EQ(d.waterfall_count, c.sheets);
        ASSERT_EQ(d.splash_count, c.puffs);
        ASSERT_EQ(d.waterfall_buffer.size(), 16u * c.sheets);
        ASSERT_EQ(d.splash_buffer.size(), 16u * c.puffs);
        // Without a sheet the buffer is empty, so reading its 16 floats would run past the end.
        // The check on puffs below does the same for splashes.
        if (c.sheets == 0) continue;
        // Rows of (X Y Z O): an unrotated sheet at the lip, then its colour.
        const float* s = d.waterfall_buffer.data();
        const float expected[16] = {c.width, 0, 0, 1, 0, c.height, 0, 3, 0, 0, 0.4f, 2, 0.75f, 0.9f, 1.0f, 0.85f};
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(s[k], expected[k], 1e-5f) << "float " << k;
        if (c.puffs == 0) continue;
        // The first puff sits 0.08 over the landing point, 1.1 W wide, alpha 0.5; the fourth rises 1.05.
        const float* p = d.splash_buffer.data();
        // Floats 3, 7 and 11 hold the position. It follows the landing point (1.1, 3 − drop, 2.1),
        // not the lip that the sheet hangs from.
        EXPECT_NEAR(p[0], 1.1f * c.width, 1e-5f);
        EXPECT_NEAR(p[5], 0.35f, EPS);
        EXPECT_NEAR(p[3], 1.1f, EPS);
        EXPECT_NEAR(p[7], 3 - c.drop + 0.08f, 1e-5f);
        EXPECT_NEAR(p[11], 2.1f, EPS);
        EXPECT_NEAR(p[15], 0.5f, EPS);
        EXPECT_NEAR(p[3 * 16 + 7], 3 - c.drop + 1.05f, 1e-5f);
    }
}

TEST(WaterRenderData, TexelPerNode) {
    // The texture holds 65536 / 4 = 16384 texels, so 100 nodes leave most of it empty and 20000
    // nodes overfill it; the surplus nodes are dropped.
    for (const int n : {100, 20000}) {
        SCOPED_TRACE(n);
        const std::vector<glm::vec3> v3(n, glm::vec3(0));
        const std::vector<int32_t> lips(n, 0);
        std::vector<float> rate(n, 2.0f), moisture(n, 1.0f), depth(n, 0.0f), air(n, 0.35f);
        rate[7] = 0.5f;
        depth[8] = 0.1f;
        depth[9] = 0.6f;
        moisture[10] = -0.5f;
        const WaterRenderData d = WaterRenderData::build(n, v3, lips, rate, v3, moisture, depth, air);
        ASSERT_EQ(d.water_bytes.size(), 65536u);
        const auto texel = [&](int t) {
            return std::vector<int>(d.water_bytes.begin() + 4 * t, d.water_bytes.begin() + 4 * t + 4);
        };
        // Channels are flow, moisture, pool depth and air. Values are cut, not rounded: 0.5 × 255
        // = 127.5 gives 127, and 0.35 × 255 = 89.25 gives 89.
        EXPECT_EQ(texel(7), (std::vector<int>{127, 255, 0, 89}));
        EXPECT_EQ(texel(8)[2], 50);
        EXPECT_EQ(texel(9)[2], 255);
        // Negative moisture is clamped to 0 and does not wrap to a large byte.
        EXPECT_EQ(texel(10)[1], 0);
        const int filled = std::min(n, 16384);
        EXPECT_EQ(texel(filled - 1), (std::vector<int>{255, 255, 0, 89}));
        if (filled < 16384) {
            EXPECT_EQ(texel(filled), (std::vector<int>{0, 0, 0, 0}));
        }
    }
}

TEST(WaterRenderData, WhatTheSoundHearsOfTheWater) {
    // Four nodes: a stream of 1.5 over a lip that drops 2, a trickle too thin to count, a dry node and a
    // stream of 0.5 that runs on over the stone.
    const std::vector<glm::vec3> pos{{1, 3, 2}, {0, 1, 0}, {0, 0, 0}, {2, 2, 2}};
    const std::vector<glm::vec3> target{{1, 1, 2}, {0, 0, 0}, {0, 0, 0}, {2, 0, 2}};
    const std::vector<int32_t> lip{1, 0, 0, 0};
    const std::vector<float> rate{1.5f, 0.05f, 0.0f, 0.5f}, zeros(4, 0.0f), air{0.5f, 0.4f, 0.3f, 0.6f};
    const WaterSoundData heard = WaterRenderData::build(4, pos, lip, rate, target, zeros, zeros, air).sound;
    // 1.5 + 0.5: the trickle of 0.05 is left out. The air figures do cover all four nodes, so the
    // mean is 1.8 / 4 = 0.45 and the minimum of 0.3 comes from the dry node.
    EXPECT_FLOAT_EQ(heard.stream_flow, 2.0f);
    EXPECT_FLOAT_EQ(heard.air_humidity_mean, 0.45f);
    EXPECT_FLOAT_EQ(heard.air_humidity_min, 0.3f);
    // Node 3 has a target below it too, but is not marked as a lip, so it makes no fall.
    ASSERT_EQ(heard.falls.size(), 1u);
    EXPECT_EQ(heard.falls[0].lip, glm::vec3(1, 3, 2));
    EXPECT_FLOAT_EQ(heard.falls[0].drop, 2.0f);
    EXPECT_FLOAT_EQ(heard.falls[0].flow, 1.5f);

    // With no nodes there is no minimum to take, and the result must be 0.
    const WaterSoundData none = WaterRenderData::build(0, {}, {}, {}, {}, {}, {}, {}).sound;
    EXPECT_EQ(none.stream_flow, 0.0f);
    EXPECT_EQ(none.air_humidity_min, 0.0f);
    EXPECT_TRUE(none.falls.empty());
}

}  // namespace
}  // namespace verdantia::sim
