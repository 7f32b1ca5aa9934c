#include "sim/core/rounding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace verdantia::sim {
namespace {

TEST(Rounding, HalvesGoAwayFromZeroAsStdRoundDoes) {
    // Halves, the floats next to them, both sides of zero, and where floats stop having fractions.
    const float cases[] = {0.0f,         -0.0f,       0.5f,       -0.5f,      1.5f,        -1.5f,
                           2.5f,         -2.5f,       0.49999997f, -0.49999997f, 0.50000006f, 63.5f,
                           63.499996f,   -63.5f,      8388607.5f, -8388607.5f, 8388609.0f,  -16777216.0f,
                           1073741824.0f, 0.1f,        -0.9f};
    for (const float v : cases) {
        SCOPED_TRACE(v);
        EXPECT_EQ(round_half_away(v), static_cast<int>(std::round(v)));
    }
}

TEST(Rounding, AgreesWithStdRoundOverEveryMagnitudeOfFloat) {
    // Every 4099th bit pattern of the floats below 2^31 in size, both signs.
    for (uint32_t bits = 0; bits < 0x4f000000u; bits += 4099) {
        for (const uint32_t sign : {0u, 0x80000000u}) {
            const uint32_t pattern = bits | sign;
            float v;
            std::memcpy(&v, &pattern, sizeof v);
            ASSERT_EQ(round_half_away(v), static_cast<int>(std::round(v))) << v;
        }
    }
}

TEST(Rounding, InsideAGridFloatRoundingAgreesWithStdRound) {
    const float cases[] = {-0.49999997f, -0.25f, -0.0f, 0.0f, 0.49999997f, 0.5f, 1.5f, 2.5f, 62.5f, 63.499996f, 63.5f,
                           8388607.5f};
    for (const float v : cases) {
        SCOPED_TRACE(v);
        EXPECT_EQ(static_cast<int>(round_half_up_in_grid(v)), static_cast<int>(std::round(v)));
    }
    // Every float from 0 to 2^23 whose bit pattern is a multiple of 7, and those above -0.5.
    for (uint32_t bits = 0; bits < 0x4b000000u; bits += 7) {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        ASSERT_EQ(static_cast<int>(round_half_up_in_grid(v)), static_cast<int>(std::round(v))) << v;
        const uint32_t negative = bits | 0x80000000u;
        std::memcpy(&v, &negative, sizeof v);
        if (v > -0.5f) {
            ASSERT_EQ(static_cast<int>(round_half_up_in_grid(v)), 0) << v;
        }
    }
}

}  // namespace
}  // namespace verdantia::sim
