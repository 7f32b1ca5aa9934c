/*
 * Puts a tool's new grid into the shared state through a Grid edit, ignoring null.
 */
#include "game/diorama/diorama_tool_context.hpp"

#include "game/state/state_edit.hpp"

namespace verdantia::game {

void DioramaToolContext::install_grid(std::shared_ptr<const sim::VoxelData> grid) {
    if (!grid) return;
    shared_.edit(EditKind::Grid).install_grid(std::move(grid));
}

}  // namespace verdantia::game
