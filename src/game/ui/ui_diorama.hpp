#pragma once
// `UiDiorama`: what the interface coordinator (`MainUI`) calls on the diorama and listens to. The
// interface sits below the diorama in the game's layers, so the scene hands the coordinator its
// controller through this narrow view (and tests hand it a fake). Main thread only.

#include <functional>
#include <string>

#include "engine/async/task.hpp"
#include "engine/core/signal.hpp"
#include "game/ui/dev_panel_diorama.hpp"

namespace verdantia::game {

class UiDiorama {
public:
    /// Status text and progress from 0 to 1 of the landscape pipeline.
    using Progress = std::function<void(const std::string& status, float progress)>;

    virtual ~UiDiorama() = default;
    /// The first landscape has been carved and shown (it never falls back).
    [[nodiscard]] virtual bool is_diorama_ready() const = 0;
    /// The humidity of the open air (the diorama clamps it to 0.05 to 0.95).
    virtual void set_ambient_humidity(float humidity) = 0;
    /// Carves a new landscape, reporting its progress; completes when it is shown.
    virtual engine::Task generate_new_landscape_with_loading(Progress progress) = 0;
    /// The Passage of Time; `on_done` runs when it has ended, or at once when it is refused.
    virtual engine::Task trigger_long_cycle(std::function<void()> on_done) = 0;
    /// Takes back the last sculpting step.
    virtual void undo_last_action() = 0;
    /// Re-applies the step the last undo took back.
    virtual void redo_last_undo() = 0;
    /// The visual fidelity in force: 0 LOW, 1 MID, 2 HIGH.
    [[nodiscard]] virtual int visual_fidelity() const = 0;

    /// After every fidelity change, with the level.
    virtual engine::Signal<int>& visual_fidelity_changed() = 0;
    /// An epoch's night has fallen (the erosion starts), and its day begins to return.
    virtual engine::Signal<>& epoch_night_reached() = 0;
    virtual engine::Signal<>& epoch_day_starting() = 0;

    /// What the developer panel calls on the controller (observing, living as long as this view); null
    /// when the diorama offers the panel nothing.
    virtual DevPanelDiorama* dev_panel_hooks() { return nullptr; }
};

}  // namespace verdantia::game
