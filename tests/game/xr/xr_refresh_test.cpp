// The refresh rate chosen at the start of VR, and the physics rate that follows it.

#include "game/xr/xr_refresh.hpp"

#include <gtest/gtest.h>

#include "engine/platform/platform.hpp"

namespace verdantia::game {
namespace {

// The target is the highest listed rate that doesn't exceed the maximum, taken only when it beats
// the present rate. Otherwise the present rate stays, even above the maximum, and no switch is
// asked for.
TEST(XrRefresh, TheHighestSupportedRateUpToTheMaximumNeverLower) {
    struct Case {
        const char* name;
        float current;
        std::vector<float> supported;
        int maximum;
        float target;
        bool switch_rate;
        int physics;
    };
    // With 72, 89.99 and 120 listed and a maximum of 90, 120 is out of reach and 89.99 beats 72.
    // The target keeps its fraction, while the physics rate is the nearest whole number, 90. With
    // neither a list nor a present rate, the physics rate is 0.
    const Case cases[] = {
        {"60 Hz headset moves up to 72", 60.0f, {60.0f, 72.0f, 90.0f}, 72, 72.0f, true, 72},
        {"already at 90: kept, never lowered", 90.0f, {60.0f, 72.0f, 90.0f}, 72, 90.0f, false, 90},
        {"no rates and none present: nothing changes", 0.0f, {}, 72, 0.0f, false, 0},
        {"no rates listed: the present rate drives physics", 72.0f, {}, 72, 72.0f, false, 72},
        {"a higher maximum reaches 89.99, physics rounded", 72.0f, {72.0f, 89.99f, 120.0f}, 90, 89.99f, true, 90},
        {"present at 89.99: kept, physics rounded", 89.99f, {60.0f, 72.0f, 89.99f}, 72, 89.99f, false, 90},
        {"rates out of order", 60.0f, {90.0f, 72.0f, 80.0f}, 85, 80.0f, true, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RefreshChoice r = choose_refresh_rate(c.current, c.supported, c.maximum);
        EXPECT_FLOAT_EQ(r.target, c.target);
        EXPECT_EQ(r.switch_rate, c.switch_rate);
        EXPECT_EQ(r.physics_rate, c.physics);
    }
}

TEST(XrRefresh, BuildTagsTellPhonesFromHeadsetsAndDesktops) {
    const engine::PlatformInfo phone = engine::make_platform(engine::DeviceKind::Phone, ::testing::TempDir());
    const engine::PlatformInfo headset = engine::make_platform(engine::DeviceKind::Headset, ::testing::TempDir());
    const engine::PlatformInfo desktop = engine::make_platform(engine::DeviceKind::Desktop, ::testing::TempDir());
    EXPECT_EQ(phone.build_tags, std::vector<std::string>{"mobile"});
    // A headset carries the mobile tag as well, so that tag alone cannot tell it from a phone; the
    // openxr tag does.
    EXPECT_EQ(headset.build_tags, (std::vector<std::string>{"mobile", "openxr"}));
    EXPECT_EQ(desktop.build_tags, std::vector<std::string>{"pc"});
    EXPECT_TRUE(headset.has_build_tag("openxr"));
    EXPECT_FALSE(phone.has_build_tag("openxr"));
}

}  // namespace
}  // namespace verdantia::game
