// TEMPORARY: bodies for the background re-meshing and undo functions until they are on main; this file
// goes away with the merge that brings them.
#include "game/diorama/diorama_controller.hpp"

namespace verdantia::game {

void DioramaController::_drop_background_meshing() {}
void DioramaController::record_undo_snapshot() {}

}  // namespace verdantia::game
