#pragma once
// What the simulation lock guards, shared by the diorama, its simulation thread and the tools: the current
// graph and its state arrays, the next tick's inputs, the tick queue and the render data ticks published.
// Every change of the graph or grid from outside a tick goes through `edit` (state_edit.hpp).

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/terrain/surface_graph.hpp"
#include "sim/tick/tick.hpp"

namespace verdantia::game {

class StateEdit;
enum class EditKind : uint8_t;

/// Everything the simulation lock guards, in one place.
struct SimulationShared {
    std::mutex sim_mutex;
    /// Notified when ticks are queued, when a tick ends and when the loop stops. Whoever changes the
    /// queue below or `in_tick` notifies it.
    std::condition_variable sim_wake;
    /// The current graph or null.
    std::shared_ptr<sim::SurfaceGraph> surface_graph;
    /// Raised once by every edit of the graph or grid from outside a tick (`StateEdit`, the only writer),
    /// so that a tick which copied the older state drops its results instead of writing them over the new.
    uint64_t state_generation = 0;
    /// What the next tick reads; the main thread keeps it current.
    sim::TickInputs inputs;
    int64_t sim_ticks_requested = 0;
    int64_t fast_forward_ticks_remaining = 0;
    /// Growth while the garden was away, in ticks of 0.18 s still to grow, served before every other
    /// tick in coarse ticks of `catch_up_step` ticks each; any edit ends it where it stands (`StateEdit`).
    int64_t catch_up_ticks_remaining = 0;
    int64_t catch_up_step = 1;
    /// Ticks of growth the catch-up ticks have written back so far.
    int64_t catch_up_ticks_grown = 0;
    /// The water's lake memory as the newest tick left it, and one for the next tick to start from.
    sim::LakeMemory lake_memory;
    std::optional<sim::LakeMemory> lake_memory_to_restore;
    /// What the next frame redraws from the graph (`Redraw` bits), marked by `StateEdit` only.
    uint8_t pending_redraw = 0;
    /// Render data published by ticks and not yet taken by a frame (only the newest of each part).
    sim::TickPayload pending_payload;
    /// True from the moment the thread takes a tick off the queue until that tick counts as completed.
    bool in_tick = false;

    /// Takes `sim_mutex` for one edit of the graph or grid (state_edit.hpp).
    [[nodiscard]] StateEdit edit(EditKind kind);
    /// The redraw marks, cleared. Hold `sim_mutex` (the frame sync does).
    [[nodiscard]] uint8_t take_redraw();
};

}  // namespace verdantia::game
