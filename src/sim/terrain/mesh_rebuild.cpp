#include <glm/vec4.hpp>

#include "sim/terrain/quad_weld.hpp"
#include "sim/terrain/smooth_mesher.hpp"
#include "sim/terrain/vertex_normals.hpp"

namespace verdantia::sim::smooth_mesher_detail {

TriangleMesh rebuild(std::vector<glm::vec3> positions, std::vector<glm::vec4> colors,
                     std::vector<uint32_t> indices) {
    TriangleMesh mesh;
    const size_t n = positions.size();
    if (colors.size() != n || indices.empty()) return mesh;
    for (uint32_t i : indices)
        if (i >= n) return mesh;

    // Group the vertices by position first: vertices at one position share one normal.
    std::vector<uint32_t> group(n);
    std::vector<uint32_t> group_first;  // first vertex of each group
    group_first.reserve(n);
    {
        IdTable groups(n);
        for (size_t v = 0; v < n; ++v) {
            const glm::vec3 p = positions[v];
            const auto next = static_cast<uint32_t>(group_first.size());
            const uint32_t id = groups.find_or_insert(hash_position(p), next,
                                                      [&](uint32_t g) { return positions[group_first[g]] == p; });
            if (id == next) group_first.push_back(static_cast<uint32_t>(v));
            group[v] = id;
        }
    }

    bool first_use_order = true;  // vertex k is first used right after vertices 0 .. k − 1
    uint32_t next_new = 0;
    for (uint32_t i : indices) {
        if (i > next_new) {
            first_use_order = false;
            break;
        }
        if (i == next_new) ++next_new;
    }
    if (group_first.size() == n && first_use_order && next_new == n) {
        // No two vertices share a position, so the weld merges nothing, and the vertices already stand in
        // order of first use: the rebuild keeps everything as it is. This is the common case.
        mesh.normals = vertex_normals(positions, indices, nullptr, n);
        mesh.positions = std::move(positions);
        mesh.colors = std::move(colors);
        mesh.indices = std::move(indices);
        return mesh;
    }

    // General case: weld corners of equal position and colour in order of first use. Welding per vertex
    // at its first use is the same as welding per corner, since a vertex's corners are all alike.
    std::vector<uint32_t> remap(n, NO_ID);
    std::vector<uint32_t> new_group;
    IdTable table(n);
    mesh.indices.resize(indices.size());
    for (size_t k = 0; k < indices.size(); ++k) {
        const uint32_t old = indices[k];
        if (remap[old] == NO_ID) {
            const glm::vec3 p = positions[old];
            const glm::vec4 c = colors[old];
            const uint64_t h = mix(hash_position(p) ^ (static_cast<uint64_t>(float_key(c.x)) << 32 | float_key(c.y)) ^
                                   (static_cast<uint64_t>(float_key(c.z)) << 32 | float_key(c.w)));
            const auto next = static_cast<uint32_t>(mesh.positions.size());
            const uint32_t id = table.find_or_insert(
                h, next, [&](uint32_t other) { return mesh.positions[other] == p && mesh.colors[other] == c; });
            if (id == next) {
                mesh.positions.push_back(p);
                mesh.colors.push_back(c);
                new_group.push_back(group[old]);
            }
            remap[old] = id;
        }
        mesh.indices[k] = remap[old];
    }
    mesh.normals = vertex_normals(mesh.positions, mesh.indices, new_group.data(), group_first.size());
    return mesh;
}

}  // namespace verdantia::sim::smooth_mesher_detail
