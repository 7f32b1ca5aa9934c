// The controller's re-meshing: in the background after a tool carved the rock, on the spot for undo
// and loading. Either way the new rock goes on the table through the installer, taking the living
// state of the old graph.

#include "engine/core/log.hpp"
#include "engine/platform/platform.hpp"
#include "game/diorama/diorama_controller.hpp"

namespace verdantia::game {

void DioramaController::request_mesh_update(bool fast_mode) {
    if (is_generating_landscape) return;
    if (background_mesher.is_running()) {
        background_mesher.queue(fast_mode);
        return;
    }
    const std::shared_ptr<const sim::VoxelData> grid = get_voxel_data();
    if (!grid) return;
    // The task meshes its own clone: edits from now on queue a follow-up instead of reaching it.
    background_mesher._start_bg_meshing(grid->clone(), fast_mode);
}

void DioramaController::_apply_bg_meshing_result() {
    std::optional<LandscapeBuild> built = background_mesher.take_finished();
    if (!built) return;
    // The re-mesh belongs to the grid that is current now (a later edit has queued a follow-up).
    if (!installer.install(*built, get_voxel_data(), LandscapeInstaller::StateFrom::OldGraph))
        engine::log_info("[Diorama] the re-meshed rock has no surface; the previous rock stays");
    if (const std::optional<bool> fast_mode = background_mesher.take_queued()) request_mesh_update(*fast_mode);
}

void DioramaController::_update_mesh(bool fast_mode) {
    // A re-mesh still running meshes an older grid than the current one: it must never land after this.
    _drop_background_meshing();
    const std::shared_ptr<const sim::VoxelData> grid = get_voxel_data();
    if (!grid) return;
    const bool mobile = engine::platform().is_phone_or_tablet();
    LandscapeBuild built = build_landscape(*grid, voxel_scale, fast_mode || mobile, mobile);
    installer.install(built, grid, LandscapeInstaller::StateFrom::OldGraph);
}

}  // namespace verdantia::game
