#pragma once
// Step 5 of the smooth mesher for a finished triangle list: vertex normals from the unit face normals.

#include <cstddef>
#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

namespace verdantia::sim::smooth_mesher_detail {

/// Vertex normals: for each group of vertices at one position (`group[v]`, numbered 0 .. groups − 1; the
/// vertex itself when `group` is null), the normalised sum of the unit face normals (a − c) × (a − b) of
/// every triangle using one of them, summed in triangle order. Zero-area triangles add nothing; a group
/// whose triangles all have zero area gets FALLBACK_NORMAL.
std::vector<glm::vec3> vertex_normals(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices,
                                      const uint32_t* group, size_t groups);

}  // namespace verdantia::sim::smooth_mesher_detail
