#pragma once
// The shared meshes of the water instances: the curved waterfall sheet and the flat splash rectangle.

#include "engine/render/mesh.hpp"

namespace verdantia::game {

/// A sheet one unit wide hanging 1.02 units down from its origin, 8 columns × 12 rows of cells. A point
/// on column edge u (0..1) lies at x = u − 0.5 and bulges forward to z = 0.35 (1 − 4 (u − 0.5)²); its
/// normal is (2.8 (u − 0.5), 0, 1) normalised; its UV is (u, −y). Two triangles a cell with unshared
/// corners: 192 triangles, 576 corners, no index list.
[[nodiscard]] engine::MeshData build_waterfall_sheet_mesh();

/// A flat rectangle 0.55 wide and 0.45 high, centred on its origin and facing +z.
[[nodiscard]] engine::MeshData build_splash_mesh();

}  // namespace verdantia::game
