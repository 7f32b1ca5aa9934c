/*
 * Checks and stores the CPU arrays of a mesh. set_data runs every check and computes the bounds
 * before it touches a member, so a refused call leaves arrays, bounds and version as they were. A
 * version step tells the renderer that its uploaded copy is out of date.
 */
#include "engine/render/mesh.hpp"

#include <glm/common.hpp>

#include "engine/core/log.hpp"
#include "engine/render/render_object_id.hpp"

namespace verdantia::engine {

Mesh::Mesh() : id_(next_render_object_id()) {}

bool Mesh::set_data(MeshData data) {
    const size_t n = data.positions.size();
    auto per_vertex_ok = [n](size_t size) { return size == 0 || size == n; };
    if (!per_vertex_ok(data.normals.size()) || !per_vertex_ok(data.colors.size()) || !per_vertex_ok(data.uvs.size())) {
        log_error("[Render] mesh rejected: {} positions but {} normals, {} colours, {} UVs", n, data.normals.size(),
                  data.colors.size(), data.uvs.size());
        return false;
    }
    if (n > UINT32_MAX) {
        log_error("[Render] mesh rejected: {} vertices exceed 32-bit indices", n);
        return false;
    }
    // Empty arrays pass, since 0 is a multiple of 3: the result is a valid mesh without triangles
    // or valid bounds.
    if (data.indices.empty()) {
        if (n % 3 != 0) {
            log_error("[Render] mesh rejected: {} positions without indices are no whole triangles", n);
            return false;
        }
    } else {
        if (data.indices.size() % 3 != 0) {
            log_error("[Render] mesh rejected: {} indices are no whole triangles", data.indices.size());
            return false;
        }
        for (size_t i = 0; i < data.indices.size(); ++i) {
            // With 4 vertices the indices 0 to 3 pass and 4 is refused.
            if (data.indices[i] >= n) {
                log_error("[Render] mesh rejected: index {} at {} is out of range for {} vertices", data.indices[i], i,
                          n);
                return false;
            }
        }
    }
    Bounds b;
    if (n > 0) {
        // Starting from a real vertex keeps the origin out of the box when the mesh lies away from
        // it.
        b.min = b.max = data.positions[0];
        for (const glm::vec3& p : data.positions) {
            b.min = glm::min(b.min, p);
            b.max = glm::max(b.max, p);
        }
        b.valid = true;
    }
    data_ = std::move(data);
    bounds_ = b;
    ++version_;
    return true;
}

void Mesh::clear() {
    // The winding outlives the arrays.
    const Winding winding = data_.winding;
    data_ = MeshData{};
    data_.winding = winding;
    bounds_ = Bounds{};
    ++version_;
}

size_t Mesh::triangle_count() const {
    return indexed() ? data_.indices.size() / 3 : data_.positions.size() / 3;
}

}  // namespace verdantia::engine
