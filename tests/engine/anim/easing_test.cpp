/*
 * Checks the easing curves in three ways: end points, clamping and symmetry for each pairing of
 * the tables below, closed formulas at a few sample times, and the range of values over a fine
 * sweep. The tests share only these constant tables, so they can run in any order. A new
 * transition or ease is left out of the loops until it is added by hand.
 */
#include "engine/anim/easing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace verdantia::engine {
namespace {

constexpr Transition TRANSITIONS[] = {Transition::Linear, Transition::Sine, Transition::Quad, Transition::Cubic,
                                      Transition::Back};
constexpr Ease EASES[] = {Ease::In, Ease::Out, Ease::InOut};

TEST(Easing, EveryCurveRunsFromZeroToExactlyOneAndClampsTime) {
    for (Transition tr : TRANSITIONS)
        for (Ease e : EASES) {
            SCOPED_TRACE(testing::Message() << "transition " << int(tr) << " ease " << int(e));
            EXPECT_NEAR(ease(tr, e, 0.0f), 0.0f, 1e-6f);
            // The end is compared exactly, while the start may be off by a rounding error.
            EXPECT_EQ(ease(tr, e, 1.0f), 1.0f);
            EXPECT_EQ(ease(tr, e, 1.7f), 1.0f);
            EXPECT_NEAR(ease(tr, e, -0.5f), 0.0f, 1e-6f);
            if (e == Ease::InOut) {  // point symmetric about the middle
                // For t = 0.3, the values at 0.3 and 0.7 must add up to 1.
                for (float t : {0.1f, 0.3f, 0.45f}) EXPECT_NEAR(ease(tr, e, t) + ease(tr, e, 1.0f - t), 1.0f, 1e-5f);
            }
        }
}

// Penner's closed forms, written out independently of the reflection the implementation uses.
TEST(Easing, MatchesPennersFormulas) {
    const float c1 = 1.70158f, c3 = c1 + 1.0f, pi = std::numbers::pi_v<float>;
    for (float t : {0.1f, 0.25f, 0.5f, 0.8f, 0.95f}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(ease(Transition::Linear, Ease::Out, t), t, 1e-6f);
        EXPECT_NEAR(ease(Transition::Sine, Ease::In, t), 1.0f - std::cos(t * pi / 2.0f), 1e-6f);
        EXPECT_NEAR(ease(Transition::Sine, Ease::Out, t), std::sin(t * pi / 2.0f), 1e-6f);
        EXPECT_NEAR(ease(Transition::Quad, Ease::Out, t), 1.0f - (1.0f - t) * (1.0f - t), 1e-6f);
        EXPECT_NEAR(ease(Transition::Cubic, Ease::In, t), t * t * t, 1e-6f);
        EXPECT_NEAR(ease(Transition::Cubic, Ease::Out, t), 1.0f - std::pow(1.0f - t, 3.0f), 1e-6f);
        EXPECT_NEAR(ease(Transition::Back, Ease::Out, t),
                    1.0f + c3 * std::pow(t - 1.0f, 3.0f) + c1 * std::pow(t - 1.0f, 2.0f), 1e-5f);
        const float c2 = c1 * 1.525f;
        // The halves meet in the middle: at t = 0.5 the second gives (1 * (-(c2 + 1) + c2) + 2) /
        // 2 = 0.5, as the first would.
        const float back_in_out = t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                                           : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        EXPECT_NEAR(ease(Transition::Back, Ease::InOut, t), back_in_out, 1e-5f);
    }
}

TEST(Easing, OnlyBackLeavesTheUnitInterval) {
    // Both start at 0, which the curves must pass in each direction to reach the overshoots
    // checked after the loop.
    float back_out_max = 0.0f, back_in_min = 0.0f;
    for (int i = 0; i <= 100; ++i) {
        const float t = i / 100.0f;
        back_out_max = std::max(back_out_max, ease(Transition::Back, Ease::Out, t));
        back_in_min = std::min(back_in_min, ease(Transition::Back, Ease::In, t));
        for (Transition tr : {Transition::Linear, Transition::Sine, Transition::Quad, Transition::Cubic})
            for (Ease e : EASES) {
                const float v = ease(tr, e, t);
                EXPECT_GE(v, -1e-6f);
                EXPECT_LE(v, 1.0f + 1e-6f);
            }
    }
    EXPECT_NEAR(back_out_max, 1.1f, 0.01f);  // the settle after a ~10 % overshoot
    EXPECT_NEAR(back_in_min, -0.1f, 0.01f);
}

}  // namespace
}  // namespace verdantia::engine
