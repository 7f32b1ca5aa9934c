/*
 * Raises a running target from the present rate to the fastest listed rate within the cap, then
 * derives the physics rate from it.
 */
#include "game/xr/xr_refresh.hpp"

#include <cmath>

namespace verdantia::game {

RefreshChoice choose_refresh_rate(float current, const std::vector<float>& supported, int maximum) {
    RefreshChoice c;
    c.target = current;
    // From 72, with 80, 90 and 120 listed and a maximum of 90, the target ends at 90.
    for (float rate : supported)
        if (rate > c.target && rate <= static_cast<float>(maximum)) c.target = rate;
    if (c.target != current && c.target > 0.0f) {
        c.switch_rate = true;
        c.physics_rate = static_cast<int>(std::lround(c.target));
    } else if (current > 0.0f) {
        c.physics_rate = static_cast<int>(std::lround(current));
    }
    return c;
}

}  // namespace verdantia::game
