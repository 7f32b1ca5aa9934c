#pragma once
// What the erosion solver reads of the surface graph: read-only views of the arrays it needs, and an
// owning copy of them. The epoch takes the copy under the simulation lock, so the erosion task never
// reads arrays that a tick's write-back replaces meanwhile.

#include <cstdint>
#include <glm/vec3.hpp>
#include <span>
#include <vector>

namespace verdantia::sim {

class SurfaceGraph;

struct ErosionGraphView {
    /// Nodes to process (the graph's safe count). The solver processes min(count, positions.size()).
    int count = 0;
    std::span<const glm::vec3> positions;  // rock local space (grid coordinates × voxel scale)
    // Every other array is optional: a node at or beyond an array's length reads 0 (the zero vector) there.
    std::span<const glm::vec3> normals;               // unit, out of the rock
    std::span<const float> crevice;                   // concavity 0..1
    std::span<const float> flow_rate;                 // spring units
    std::span<const int32_t> is_waterfall_lip;        // 1 where a waterfall leaves the rock
    std::span<const float> waterfall_drop_dist;       // scene units
    std::span<const glm::vec3> waterfall_target_pos;  // landing point, rock local space
    std::span<const float> moss;                      // mass 0..255
    std::span<const float> water;                     // 0..255
    std::span<const int32_t> is_pool;                 // 1 under a pool or lake
    std::span<const float> sunlight;                  // 0..1
};

/// Copies of the arrays the erosion reads, from a graph's first safe-count nodes (flow_rate, which is not
/// part of the safe count, as far as it reaches). Take it while holding the lock that guards the graph.
struct ErosionGraphCopy {
    int count = 0;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<float> crevice;
    std::vector<float> flow_rate;
    std::vector<int32_t> is_waterfall_lip;
    std::vector<float> waterfall_drop_dist;
    std::vector<glm::vec3> waterfall_target_pos;
    std::vector<float> moss;
    std::vector<float> water;
    std::vector<int32_t> is_pool;
    std::vector<float> sunlight;

    [[nodiscard]] static ErosionGraphCopy of(const SurfaceGraph& graph);
    /// Views of this copy's arrays; valid while the copy lives unchanged.
    [[nodiscard]] ErosionGraphView view() const;
};

}  // namespace verdantia::sim
