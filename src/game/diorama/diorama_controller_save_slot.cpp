// The controller's save slot: the current stone to the slot, and the slot back onto the table.

#include <algorithm>
#include <optional>

#include "game/diorama/diorama_controller.hpp"
#include "game/diorama/state_edit.hpp"
#include "sim/moss/moss_instance_buffers.hpp"

namespace verdantia::game {

bool DioramaController::save_game() {
    const std::shared_ptr<const sim::VoxelData> grid = get_voxel_data();
    return grid && persistence.save_game(*grid);
}

LoadOutcome DioramaController::load_game() {
    // As undo: the pipeline and the epoch each replace the grid when they end.
    if (is_generating_landscape) return LoadOutcome::RefusedWhileGenerating;
    if (is_epoch_in_progress) return LoadOutcome::RefusedDuringEpoch;
    const std::shared_ptr<const sim::VoxelData> current = get_voxel_data();
    if (!current) return LoadOutcome::NoGrid;
    // Installed grids are shared with the ticks and never change: the slot goes into a clone, which keeps
    // the current material and cracks where the slot lacks them. Until it has loaded, nothing else moves,
    // so a failed load leaves a running re-mesh to land as it would.
    std::shared_ptr<sim::VoxelData> loaded = current->clone();
    if (!persistence.load_game(*loaded))
        return persistence.last_error() == DioramaPersistence::NO_SAVE_SLOT ? LoadOutcome::NoSaveSlot
                                                                            : LoadOutcome::Unreadable;
    // A stoneless grid meshes to nothing, which would leave the old rock standing on an empty grid.
    if (std::none_of(loaded->data.begin(), loaded->data.end(), [](float d) { return d > 0.0f; }))
        return LoadOutcome::NoStone;

    _drop_background_meshing();
    shared_->edit(EditKind::Grid).install_grid(std::move(loaded));
    undo_manager.clear();
    _update_mesh();  // the installer draws the carried-over moss of the new graph
    return LoadOutcome::Loaded;
}

}  // namespace verdantia::game
