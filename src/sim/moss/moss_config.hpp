#pragma once
// The ten tuning values of the moss ecology and their three presets. A plain value: the main thread
// writes the controller's instance (the developer moss controls), and every moss tick works on a copy
// of it taken at the tick's start, so a change takes effect from the next tick on.

namespace verdantia::sim {

struct MossConfig {
    float spore_rate_mult = 3.5f;      // multiplier of the per-tick germination probability
    float min_germ_moist = 0.2f;       // least moisture for germination and growth; scales the spreading
                                       // and die-back moisture bounds
    float initial_spore_mass = 12.0f;  // mass of a freshly germinated node
    bool permissive_niches = true;     // germination on any damp, not too sunny stone, without a noise patch
    float growth_rate = 1.0f;          // mass gained per tick at suitability 1
    float suit_growth_thresh = 0.28f;  // least suitability for growth
    float spread_min_moss = 75.0f;     // least mass for a node to spread to its neighbours
    float spread_rate_mult = 2.4f;     // multiplier of the spreading probability
    float spread_suit_thresh = 0.3f;   // least suitability of a neighbour for the spreading species
    float dieback_rate_mult = 1.0f;    // multiplier of every loss of mass, submerged or dying back

    /// Each sets all ten fields to the preset's values. The defaults are the balanced preset.
    void preset_responsive();
    void preset_balanced();
    void preset_strict();

    /// The tuning for one coarse tick that stands for `ticks` ticks: the rates of growth and die-back
    /// multiplied by `ticks` (the chances of germinating and spreading are compounded by the ecology,
    /// `MossTickInput::time_steps`; the thresholds stay). Used to grow a garden quickly while it was away;
    /// 1 gives the tuning itself.
    [[nodiscard]] MossConfig for_coarse_step(float ticks) const;

    friend bool operator==(const MossConfig&, const MossConfig&) = default;
};

}  // namespace verdantia::sim
