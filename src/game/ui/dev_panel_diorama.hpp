#pragma once
// `DevPanelDiorama`: what the developer panel (`DevPanel`) and its moss controls (`DevMossControls`) call
// on the diorama controller. Every hook is optional: the defaults say "not offered" (an empty optional,
// false, null), and the panel then leaves that switch or button without effect. The scene's view of the
// controller overrides what it has; tests hand the panel a recording fake, or none. Main thread only.

#include <optional>
#include <string>

#include "engine/core/signal.hpp"
#include "sim/moss/moss_config.hpp"

namespace verdantia::game {

class DevPanelDiorama {
public:
    virtual ~DevPanelDiorama() = default;

    /// The visual fidelity in force (0 LOW, 1 MID, 2 HIGH).
    [[nodiscard]] virtual std::optional<int> current_visual_fidelity() const { return std::nullopt; }
    /// Raised after every fidelity change, with the level; null when not offered.
    virtual engine::Signal<int>* fidelity_signal() { return nullptr; }
    /// Applies a fidelity level; false when not offered.
    virtual bool set_visual_fidelity(int level) {
        (void)level;
        return false;
    }

    /// Tufts of moss of all three species, each species' whole set (every level of detail).
    [[nodiscard]] virtual std::optional<int> moss_tuft_count() const { return std::nullopt; }
    /// Whether the moss nodes are shown; switching shows or hides each moss node that exists.
    [[nodiscard]] virtual std::optional<bool> moss_visible() const { return std::nullopt; }
    virtual bool set_moss_visible(bool visible) {
        (void)visible;
        return false;
    }
    /// Whether the rock's mesh node casts its shadow.
    [[nodiscard]] virtual std::optional<bool> rock_casts_shadow() const { return std::nullopt; }
    virtual bool set_rock_casts_shadow(bool on) {
        (void)on;
        return false;
    }
    /// A layer of the water's debug markers (`sim::WaterDebugVectors::TYPE_*`).
    [[nodiscard]] virtual std::optional<bool> debug_layer(int layer) const {
        (void)layer;
        return std::nullopt;
    }
    virtual bool set_debug_layer(int layer, bool on) {
        (void)layer;
        (void)on;
        return false;
    }
    /// Queues 50 extra ticks; false when not offered.
    virtual bool fast_forward() { return false; }

    /// The live moss configuration the ticks read (each frame hands the next tick a whole copy), or
    /// null. The moss controls write it on the main thread and keep no copy.
    virtual sim::MossConfig* get_moss_config() { return nullptr; }
    /// Seeds every damp bare surface; the number of nodes seeded, or empty when not offered.
    virtual std::optional<int> seed_all_damp_surfaces() { return std::nullopt; }
    /// "Sim Tick: %3dms | Moss: %d | Lakes: %d | Falls: %d", or empty when not offered.
    [[nodiscard]] virtual std::optional<std::string> telemetry_line() { return std::nullopt; }
};

}  // namespace verdantia::game
