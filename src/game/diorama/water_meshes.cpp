/*
 * Builds two fixed meshes from constants alone. The sheet is a list of loose triangle corners,
 * where the order of appending alone forms the triangles; the splash shares four corners through
 * an index list.
 */
#include "game/diorama/water_meshes.hpp"

#include <glm/geometric.hpp>

namespace verdantia::game {
namespace {
constexpr int SHEET_COLUMNS = 8;
constexpr int SHEET_ROWS = 12;
constexpr float SHEET_DROP = 1.02f;
constexpr float SHEET_BULGE = 0.35f;
}  // namespace

engine::MeshData build_waterfall_sheet_mesh() {
    engine::MeshData m;
    const auto corner = [&m](int k, int j) {
        const float u = static_cast<float>(k) / SHEET_COLUMNS;
        const float y = -(static_cast<float>(j) / SHEET_ROWS) * SHEET_DROP;
        const float c = u - 0.5f;
        m.positions.emplace_back(c, y, SHEET_BULGE * (1.0f - 4.0f * c * c));
        // Follows from the bulge: the slope of z across the sheet is -8 · 0.35 · c = -2.8 c, so
        // the front normal is (2.8 c, 0, 1). A change to SHEET_BULGE needs the 2.8 changed with
        // it.
        m.normals.push_back(glm::normalize(glm::vec3(2.8f * c, 0.0f, 1.0f)));
        m.uvs.emplace_back(u, -y);
    };
    for (int j = 0; j < SHEET_ROWS; ++j) {
        for (int k = 0; k < SHEET_COLUMNS; ++k) {
            // (top-left, top-right, bottom-left), then (top-right, bottom-right, bottom-left).
            corner(k, j);
            corner(k + 1, j);
            corner(k, j + 1);
            corner(k + 1, j);
            corner(k + 1, j + 1);
            corner(k, j + 1);
        }
    }
    // Seen from the front (+z) these triangles turn clockwise.
    m.winding = engine::Winding::Clockwise;
    return m;
}

engine::MeshData build_splash_mesh() {
    constexpr float HALF_W = 0.55f * 0.5f;
    constexpr float HALF_H = 0.45f * 0.5f;
    engine::MeshData m;
    m.positions = {{-HALF_W, -HALF_H, 0}, {HALF_W, -HALF_H, 0}, {HALF_W, HALF_H, 0}, {-HALF_W, HALF_H, 0}};
    m.normals.assign(4, glm::vec3(0, 0, 1));
    // v is 1 at the bottom and 0 at the top, growing downwards as on the sheet.
    m.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    m.indices = {0, 1, 2, 0, 2, 3};  // counter-clockwise from +z
    return m;
}

}  // namespace verdantia::game
