#pragma once
// The one way to change the live graph or grid from outside a tick. A `StateEdit` holds `sim_mutex` for
// its whole life; when it ends it raises the state generation once, so that a tick which copied the
// state before the edit drops its write-back instead of writing its older arrays over the edit, and it
// marks what the next frame must redraw from the edited graph (the moss instances, the water texture,
// the springs' markers), so that an edit shows in the next drawn frame whether time runs or not.
//
//     {
//         StateEdit edit = shared.edit(EditKind::Moss);   // takes the lock
//         sim::SurfaceGraph* graph = edit.graph();         // the only writable view of the live graph
//         ...
//     }                                                    // generation raised, moss redrawn next frame
//
// Nothing else writes the state generation or the redraw marks (a ctest check greps for it).

#include <cstdint>
#include <memory>
#include <mutex>

#include "game/state/simulation_shared.hpp"

namespace verdantia::game {

/// What an edit changes; it decides what the next frame redraws.
enum class EditKind : uint8_t {
    Water,    ///< water and moisture (spray, rain): the water texture
    Moss,     ///< moss and species (sowing, seeding damp stone): the moss instances
    Springs,  ///< springs placed or removed (they flood their neighbours): the springs' markers
    Grid,     ///< a carved grid installed (punch): the re-mesh that follows redraws
    Rock,     ///< a rock installed or its state reset (landscape, re-mesh, epoch, undo, load): the moss
};

/// What the frame redraws from the graph, as bits.
enum Redraw : uint8_t {
    REDRAW_NONE = 0,
    REDRAW_MOSS = 1u << 0,
    REDRAW_WATER = 1u << 1,
    REDRAW_SPRING_MARKERS = 1u << 2,
};

/// The redraw an edit of `kind` asks for.
[[nodiscard]] uint8_t redraw_for(EditKind kind);

class StateEdit {
public:
    /// Takes `sim_mutex`. Made by `SimulationShared::edit`.
    StateEdit(SimulationShared& shared, EditKind kind);
    /// Raises the generation once, marks the redraw and ends a running catch-up of the time away, unless
    /// `leave_unchanged` was called; releases the lock.
    ~StateEdit();
    StateEdit(const StateEdit&) = delete;
    StateEdit& operator=(const StateEdit&) = delete;
    StateEdit(StateEdit&&) = delete;
    StateEdit& operator=(StateEdit&&) = delete;

    /// The live graph, or null when there is none; writable while the edit lasts.
    [[nodiscard]] sim::SurfaceGraph* graph() const { return shared_.surface_graph.get(); }
    [[nodiscard]] const std::shared_ptr<sim::SurfaceGraph>& graph_ptr() const { return shared_.surface_graph; }
    /// The current grid (never changed once installed; `install_grid` replaces it whole).
    [[nodiscard]] const std::shared_ptr<const sim::VoxelData>& grid() const { return shared_.inputs.grid; }

    /// Makes `graph` the current graph and forgets the render data ticks published for the old one.
    void replace_graph(std::shared_ptr<sim::SurfaceGraph> graph);
    /// Makes `grid` the current grid: the next tick reads it, a running tick keeps the one it started with.
    void install_grid(std::shared_ptr<const sim::VoxelData> grid);
    /// Forgets the render data ticks published and not yet shown (they belong to the state before).
    void drop_published();
    /// The edit changed nothing (so far): the generation stays and nothing is redrawn.
    void leave_unchanged() { changed_ = false; }
    /// It changed something after all.
    void mark_changed() { changed_ = true; }
    /// Something else draws what this edit changed at once (an installer that shows the moss it built):
    /// those parts are not redrawn again.
    void drawn_already(uint8_t redraw) { drawn_ |= redraw; }

private:
    SimulationShared& shared_;
    std::unique_lock<std::mutex> lock_;
    EditKind kind_;
    bool changed_ = true;
    uint8_t drawn_ = REDRAW_NONE;
};

}  // namespace verdantia::game
