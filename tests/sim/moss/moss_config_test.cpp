/*
 * Pins values set by the MossConfig presets and checks that going from strict back to balanced
 * restores the defaults.
 */
#include "sim/moss/moss_config.hpp"

#include <gtest/gtest.h>

namespace verdantia::sim {
namespace {

TEST(MossConfig, DefaultsAreTheBalancedPreset) {
    const MossConfig fresh;
    EXPECT_FLOAT_EQ(fresh.spore_rate_mult, 3.5f);
    EXPECT_FLOAT_EQ(fresh.growth_rate, 1.0f);
    EXPECT_FLOAT_EQ(fresh.spread_min_moss, 75.0f);
    EXPECT_FLOAT_EQ(fresh.spread_rate_mult, 2.4f);

    MossConfig c;
    // Without this change first, the equality below would hold even if preset_balanced did
    // nothing.
    c.preset_strict();
    EXPECT_NE(c, fresh);
    c.preset_balanced();
    EXPECT_EQ(c, fresh);
}

TEST(MossConfig, OnlyStrictClosesTheNiches) {
    MossConfig c;
    c.preset_strict();
    EXPECT_FALSE(c.permissive_niches);
    EXPECT_FLOAT_EQ(c.spore_rate_mult, 0.3f);
    EXPECT_FLOAT_EQ(c.dieback_rate_mult, 1.2f);
    c.preset_responsive();
    EXPECT_TRUE(c.permissive_niches);
    EXPECT_FLOAT_EQ(c.min_germ_moist, 0.16f);
    EXPECT_FLOAT_EQ(c.spread_min_moss, 30.0f);
    // Responsive left the niches open, so they are closed again to make balanced reopen them
    // itself.
    c.preset_strict();
    c.preset_balanced();
    EXPECT_TRUE(c.permissive_niches);
}

}  // namespace
}  // namespace verdantia::sim
