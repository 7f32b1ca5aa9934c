#pragma once
// Turns the voxel grid into the rock's triangle mesh: one vertex in every grid cell the surface passes
// through (the mean of the cell's edge crossings), a quad around every grid edge the surface crosses,
// an indexed weld, a few relaxation passes for a softer, weathered look, and each vertex's material and
// crack value baked into its colour. The mesh's vertex order fixes the node order of the surface graph,
// so the same grid always gives the same mesh, bit for bit, whatever the number of worker threads.

#include "sim/terrain/triangle_mesh.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim {

class SmoothMesher {
public:
    /// Relaxation passes: none in fast mode, one on phones and tablets, three elsewhere.
    static constexpr int FULL_RELAX_PASSES = 3;
    static constexpr int MOBILE_RELAX_PASSES = 1;
    /// Share of the way a vertex moves toward its neighbours' mean position in one pass.
    static constexpr float RELAX_POSITION_RATE = 0.45f;
    /// Share of the way a vertex's material and crack move toward its neighbours' means in one pass.
    static constexpr float RELAX_MATERIAL_RATE = 0.35f;
    static constexpr float RELAX_CRACK_RATE = 0.25f;

    /// Number of relaxation passes for the given mode flags.
    [[nodiscard]] static int relaxation_passes(bool fast_mode, bool mobile) {
        return fast_mode ? 0 : (mobile ? MOBILE_RELAX_PASSES : FULL_RELAX_PASSES);
    }

    /// Meshes `voxels` (solid where density > 0) with vertex positions in rock local space (grid
    /// coordinates × `scale`, the voxel edge), unit normals out of the stone, and colours
    /// (material, crack, 0, 1). `fast_mode` skips relaxation (used after tool edits); `mobile` selects the
    /// single pass of phones and tablets. Returns a mesh with no surface when the grid holds no surface,
    /// when `scale` is not a positive finite number, or when the grid's channels are shorter than its
    /// dimensions. May run its loops on the oneTBB pool; the result is independent of the thread count.
    [[nodiscard]] static TriangleMesh generate_mesh(const VoxelData& voxels, float scale, bool fast_mode = false,
                                                    bool mobile = false);
};

namespace smooth_mesher_detail {

/// The mesher's last step on its own, exposed for tests: re-emits the triangles in index order with their
/// corners' positions and colours, merges corners whose position and colour are both equal (numbering
/// vertices in order of first use), and gives each vertex the normalised sum of the unit face normals
/// (a − c) × (a − b) of all triangles that use a vertex at its position. Zero-area triangles add
/// nothing; a vertex with no other gets the normal (0, 1, 0). Returns an empty mesh when `colors` does
/// not match `positions` or an index is out of range.
[[nodiscard]] TriangleMesh rebuild(std::vector<glm::vec3> positions, std::vector<glm::vec4> colors,
                                   std::vector<uint32_t> indices);

}  // namespace smooth_mesher_detail

}  // namespace verdantia::sim
