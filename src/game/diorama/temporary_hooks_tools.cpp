// TEMPORARY, until background re-meshing and the undo history are merged: stand-ins for the two
// controller operations the tools call. Deleted at that merge.

#include "engine/platform/platform.hpp"
#include "game/diorama/diorama_controller.hpp"
#include "game/diorama/landscape_build.hpp"

namespace verdantia::game {

// Temporary: re-meshes at once on the main thread instead of on a worker task.
void DioramaController::request_mesh_update(bool fast_mode) {
    const std::shared_ptr<const sim::VoxelData> grid = get_voxel_data();
    if (!grid || is_generating_landscape) return;
    const bool mobile = engine::platform().is_phone_or_tablet();
    LandscapeBuild built = build_landscape(*grid, voxel_scale, fast_mode, mobile);
    (void)installer.install(built, grid, LandscapeInstaller::StateFrom::OldGraph);
}

// Temporary: the undo history is not here yet; nothing is recorded.
void DioramaController::record_undo_snapshot() {}

}  // namespace verdantia::game
