#include "sim/terrain/mesh_rebuild.hpp"

#include <glm/vec4.hpp>

#include "sim/core/parallel.hpp"
#include "sim/terrain/neighbour_lists.hpp"
#include "sim/terrain/quad_weld.hpp"
#include "sim/terrain/smooth_mesher.hpp"
#include "sim/terrain/vertex_normals.hpp"

namespace verdantia::sim::smooth_mesher_detail {
namespace {

// Fewer vertices than this a block are not worth a thread of their own.
constexpr size_t MIN_BLOCK_VERTICES = 1024;

// True when two of the positions are equal (as == compares them). Open addressing over a hash of each
// position, with the hash's lower half kept beside the vertex so that only a likely match reads a
// position back.
bool shares_a_position(const std::vector<Float4>& positions) {
    const size_t n = positions.size();
    const size_t slots = std::bit_ceil(std::max<size_t>(16, 2 * n));
    const size_t mask = slots - 1;
    std::vector<uint64_t> table(slots, 0);  // (tag << 32) | (vertex + 1); 0 is empty
    for (size_t i = 0; i < n; ++i) {
        const Float4 p = positions[i];
        // Two multiplies carry the low bits of each key, where nearby positions differ, into the upper
        // half, which picks the slot (a close match only costs a comparison, never a wrong answer).
        const uint64_t xy = static_cast<uint64_t>(float_key(p[0])) << 32 | float_key(p[1]);
        const uint64_t h = xy * 0x9E3779B97F4A7C15ULL ^ float_key(p[2]) * 0xD6E8FEB86659FD93ULL;
        const uint64_t tag = h & 0xFFFFFFFFu;
        for (size_t k = (h >> 32) & mask;; k = (k + 1) & mask) {
            const uint64_t entry = table[k];
            if (entry == 0) {
                table[k] = tag << 32 | (i + 1);
                break;
            }
            if (entry >> 32 == tag) {
                const Float4 o = positions[(entry & 0xFFFFFFFFu) - 1];
                if (o[0] == p[0] && o[1] == p[1] && o[2] == p[2]) return true;
            }
        }
    }
    return false;
}

}  // namespace

TriangleMesh rebuild_relaxed(std::vector<Float4> positions, const std::vector<float>& material,
                             const std::vector<float>& crack, std::vector<uint32_t> indices) {
    const size_t n = positions.size();
    // The position check beside the normals, which are thrown away in the rare case that two vertices
    // coincide. Where every position is its own, the weld merges nothing and every vertex is its own
    // position group; the vertices already stand in order of first use. What is left is the normals: the
    // unit face normals (lane for lane vertex_normals' arithmetic) summed per vertex in triangle order.
    // They are summed by vertex blocks on several threads, each block over its own vertices, working out
    // the face normal of every triangle that names one of them (a triangle of two blocks is worked out by
    // both, the same both times).
    bool shared = false;
    std::vector<Float4> sum(n, Float4{});
    const size_t wanted = std::min(static_cast<size_t>(parallel_threads()), n / MIN_BLOCK_VERTICES);
    const VertexBlocks blocks = vertex_blocks(indices, n, wanted);
    const auto add_normals = [&](size_t k) {
        const uint32_t begin = blocks.first_vertex[k], size = blocks.first_vertex[k + 1] - begin;
        for (size_t t = blocks.first_triangle[k]; t < blocks.end_triangle[k]; ++t) {
            const uint32_t* c = indices.data() + 3 * t;
            const bool own0 = c[0] - begin < size, own1 = c[1] - begin < size, own2 = c[2] - begin < size;
            if (!(own0 | own1 | own2)) continue;
            const Float4 face = face_normal(positions[c[0]], positions[c[1]], positions[c[2]]);
            if (own0) sum[c[0]] += face;
            if (own1) sum[c[1]] += face;
            if (own2) sum[c[2]] += face;
        }
    };
    parallel_invoke([&] { shared = shares_a_position(positions); },
                    [&] { parallel_for_each_index(size_t{0}, blocks.count(), add_normals); });
    if (shared) {
        // Rare: relaxation brought two vertices together. The general rebuild merges or groups them.
        std::vector<glm::vec3> p(n);
        std::vector<glm::vec4> c(n);
        for (size_t i = 0; i < n; ++i) {
            p[i] = glm::vec3(positions[i][0], positions[i][1], positions[i][2]);
            c[i] = glm::vec4(material[i], crack[i], 0.0f, 1.0f);
        }
        return rebuild(std::move(p), std::move(c), std::move(indices));
    }
    TriangleMesh mesh;
    mesh.positions.resize(n);
    mesh.normals.resize(n);
    mesh.colors.resize(n);
    parallel_for(size_t{0}, n, size_t{4096}, [&](size_t begin, size_t end) {
        for (size_t i = begin; i != end; ++i) {
            mesh.positions[i] = glm::vec3(positions[i][0], positions[i][1], positions[i][2]);
            mesh.normals[i] = unit_normal(sum[i]);
            mesh.colors[i] = glm::vec4(material[i], crack[i], 0.0f, 1.0f);
        }
    });
    mesh.indices = std::move(indices);
    return mesh;
}

TriangleMesh rebuild(std::vector<glm::vec3> positions, std::vector<glm::vec4> colors, std::vector<uint32_t> indices) {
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
