/*
 * Fills the moss tuning with one of three fixed sets, or scales a copy of it for a longer tick.
 * Each preset assigns every field, so nothing of an earlier preset remains.
 */
#include "sim/moss/moss_config.hpp"

namespace verdantia::sim {

void MossConfig::preset_responsive() {
    spore_rate_mult = 3.5f;
    min_germ_moist = 0.16f;
    initial_spore_mass = 20.0f;
    permissive_niches = true;
    growth_rate = 0.6f;
    suit_growth_thresh = 0.2f;
    spread_min_moss = 30.0f;
    spread_rate_mult = 3.0f;
    spread_suit_thresh = 0.22f;
    dieback_rate_mult = 0.7f;
}

void MossConfig::preset_balanced() {
    spore_rate_mult = 3.5f;
    min_germ_moist = 0.2f;
    initial_spore_mass = 12.0f;
    permissive_niches = true;
    growth_rate = 1.0f;
    suit_growth_thresh = 0.28f;
    spread_min_moss = 75.0f;
    spread_rate_mult = 2.4f;
    spread_suit_thresh = 0.3f;
    dieback_rate_mult = 1.0f;
}

void MossConfig::preset_strict() {
    spore_rate_mult = 0.3f;
    min_germ_moist = 0.25f;
    initial_spore_mass = 5.0f;
    permissive_niches = false;
    growth_rate = 0.15f;
    suit_growth_thresh = 0.4f;
    spread_min_moss = 80.0f;
    spread_rate_mult = 0.4f;
    spread_suit_thresh = 0.42f;
    dieback_rate_mult = 1.2f;
}

MossConfig MossConfig::for_coarse_step(float ticks) const {
    MossConfig c = *this;
    // Only these two rates grow with the step: the balanced preset at 10 ticks gets 10.0 for both,
    // while spread_rate_mult stays 2.4. The copy leaves the original tuning untouched.
    c.growth_rate *= ticks;
    c.dieback_rate_mult *= ticks;
    return c;
}

}  // namespace verdantia::sim
