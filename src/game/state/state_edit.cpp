#include "game/state/state_edit.hpp"

#include <utility>

namespace verdantia::game {

uint8_t redraw_for(EditKind kind) {
    switch (kind) {
        case EditKind::Water:
            return REDRAW_WATER;
        case EditKind::Moss:
            return REDRAW_MOSS;
        case EditKind::Springs:
            return REDRAW_SPRING_MARKERS;
        case EditKind::Grid:
            return REDRAW_NONE;
        case EditKind::Rock:
            // A new rock starts with fresh water textures (the installer resets them); the next tick's
            // water replaces them.
            return REDRAW_MOSS;
    }
    return REDRAW_NONE;
}

StateEdit SimulationShared::edit(EditKind kind) {
    return StateEdit(*this, kind);
}

uint8_t SimulationShared::take_redraw() {
    return std::exchange(pending_redraw, uint8_t{REDRAW_NONE});
}

StateEdit::StateEdit(SimulationShared& shared, EditKind kind) : shared_(shared), lock_(shared.sim_mutex), kind_(kind) {}

StateEdit::~StateEdit() {
    if (!changed_) return;
    ++shared_.state_generation;
    // The player's hand is back on the rock: growth for the time away stops where it stands.
    shared_.catch_up_ticks_remaining = 0;
    shared_.pending_redraw |= static_cast<uint8_t>(redraw_for(kind_) & ~drawn_);
}

void StateEdit::replace_graph(std::shared_ptr<sim::SurfaceGraph> graph) {
    shared_.surface_graph = std::move(graph);
    drop_published();
}

void StateEdit::install_grid(std::shared_ptr<const sim::VoxelData> grid) {
    shared_.inputs.grid = std::move(grid);
}

void StateEdit::drop_published() {
    shared_.pending_payload = {};
}

}  // namespace verdantia::game
