#pragma once
// An indexed triangle mesh with one surface, as the smooth mesher makes it and the surface graph,
// the collision shape and the renderer read it.

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace verdantia::sim {

struct TriangleMesh {
    std::vector<glm::vec3> positions;  // rock local space
    std::vector<glm::vec3> normals;    // unit length, out of the stone; same length as positions
    std::vector<glm::vec4> colors;     // (material, crack, 0, 1); same length as positions
    std::vector<uint32_t> indices;     // three per triangle, into positions

    /// A mesh has a surface when it holds at least one triangle.
    [[nodiscard]] bool has_surface() const { return !indices.empty() && !positions.empty(); }
    [[nodiscard]] size_t triangle_count() const { return indices.size() / 3; }
};

}  // namespace verdantia::sim
