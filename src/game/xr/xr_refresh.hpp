#pragma once
// The headset's refresh rate at the start of VR: the highest rate it supports up to the game's maximum,
// never lower than the rate it runs at already, and the physics rate that goes with it.

#include <vector>

namespace verdantia::game {

struct RefreshChoice {
    float target = 0.0f;       // Hz; the rate to run at
    bool switch_rate = false;  // true when the headset must be asked for `target`
    int physics_rate = 0;      // ticks per second, rounded; 0 leaves the physics rate as it is
};

/// `current` is the display's present rate (0 when it reports none), `supported` the rates it lists and
/// `maximum` the highest rate chosen (the XR manager's `maximum_refresh_rate`). Every supported rate above
/// the target so far and not above the maximum becomes the target; a target other than `current` and above
/// 0 is switched to. The physics rate follows the target, else the present rate when there is one.
[[nodiscard]] RefreshChoice choose_refresh_rate(float current, const std::vector<float>& supported, int maximum);

}  // namespace verdantia::game
