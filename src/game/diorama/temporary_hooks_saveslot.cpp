// TEMPORARY: stands in for the re-meshing and undo history until they are on main; deleted then.

#include "engine/platform/platform.hpp"
#include "game/diorama/diorama_controller.hpp"

namespace verdantia::game {

void DioramaController::_update_mesh(bool fast_mode) {
    const std::shared_ptr<const sim::VoxelData> grid = get_voxel_data();
    if (!grid) return;
    const bool mobile = engine::platform().is_phone_or_tablet();
    LandscapeBuild built = build_landscape(*grid, voxel_scale, fast_mode || mobile, mobile);
    installer.install(built, grid, LandscapeInstaller::StateFrom::OldGraph);
}

void DioramaController::_drop_background_meshing() {}

void DioramaController::TemporaryUndoManager::clear() {}

}  // namespace verdantia::game
