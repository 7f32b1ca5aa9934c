#pragma once
// The base the rock stands on: a round slab of earth, like the cut-out block of a model landscape. Its
// flat top carries the soil the rock is set into, a rounded lip turns it down into the side, where the
// cut shows the layers of earth, and a chamfer leads to a flat underside, so that from below the
// camera sees the slab's bottom and never a stone hanging in an empty sky.

#include "engine/render/mesh.hpp"

namespace verdantia::game {

struct DioramaBaseShape {
    float radius = 9.0f;     // scene units, to the side wall
    float thickness = 1.6f;  // from the top face down to the underside
    float lip = 0.3f;        // radius of the rounded edge between top and side
    float chamfer = 0.12f;   // bevel between side and underside
    int segments = 128;      // around
    int top_rings = 16;      // across the top face
};

/// The slab in its own space: the top face at y = 0 centred on the origin, the underside at
/// y = -thickness. Vertex colour red is 1 on the top face and the lip (soil) and 0 on the side and the
/// underside (the cut); outward normals; counter-clockwise triangles seen from outside. Sizes are
/// kept sensible: radius at least 1, thickness at least 0.2, the lip and chamfer within them.
[[nodiscard]] engine::MeshData build_diorama_base(const DioramaBaseShape& shape = {});

/// The slab in two meshes, so that each is drawn with only its own shading: the soil (the
/// triangles whose three corners have red 1) and the cut (every other triangle). Each keeps only
/// the vertices its triangles use, with their normals and colours.
struct DioramaBaseParts {
    engine::MeshData soil;
    engine::MeshData cut;
};
[[nodiscard]] DioramaBaseParts split_diorama_base(const engine::MeshData& base);

}  // namespace verdantia::game
