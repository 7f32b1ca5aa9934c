#pragma once
// How far each vertex of the rock lies in a hollow or on an edge, measured on the mesh at two scales:
// the fine one finds crevices, cracks and sharp edges a few vertices wide, the broad one scooped bowls,
// niches and the feet of overhangs. The rock shader darkens crevices and hollows (less sky reaches
// them) and lightens edges (weathering wears and bleaches them).
//
// Method: each vertex's distance along its normal to the mesh smoothed by repeated neighbour averaging
// (the umbrella operator; Taubin 1995, "A signal processing approach to fair surface design"). After
// k rounds the average reaches about sqrt(k) rings out, so the offset measures the mean curvature at
// that scale: positive where the surroundings rise above the vertex (a hollow), negative on a ridge.

#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

namespace verdantia::game {

struct RockCavitySettings {
    int fine_rounds = 4;       // crevices and edges a few vertices across
    int broad_rounds = 40;     // hollows of a few scene units
    float fine_scale = 0.03f;  // offset (scene units) of a clear crevice or edge
    float broad_scale = 0.3f;  // offset of a clear hollow, from the stone's usual roundness
    float broad_rest = -0.2f;  // the broad offset of a plain rounded flank: the boulder's own curvature
};

/// Per vertex, each in [0, 1] and 0 on plain stone: `occlusion`, how deep the vertex sits in a crevice
/// or a hollow (the fine and the broad measure together; 1 deep in both); `edge`, how sharply it stands
/// out on an edge or ridge once the stone's overall roundness is taken out.
struct RockCavity {
    std::vector<float> occlusion;
    std::vector<float> edge;
};

/// `normals` must be as long as `positions` (else every value is 0); triangles with an index out of
/// range are skipped; vertices no triangle uses stay at 0.
[[nodiscard]] RockCavity rock_cavity(const std::vector<glm::vec3>& positions, const std::vector<glm::vec3>& normals,
                                     const std::vector<uint32_t>& indices, const RockCavitySettings& settings = {});

}  // namespace verdantia::game
