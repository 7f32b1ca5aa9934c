/*
 * Collects segments as parallel point and colour lists, bumping the version so that
 * `GpuCache::sync_lines` uploads them.
 */
#include "engine/render/line_mesh.hpp"

#include "engine/render/render_object_id.hpp"

namespace verdantia::engine {

LineMesh::LineMesh() : id_(next_render_object_id()) {}

void LineMesh::clear() {
    if (points_.empty()) return;
    points_.clear();
    colors_.clear();
    ++version_;
}

void LineMesh::add_line(glm::vec3 a, glm::vec3 b, glm::vec4 color_a, glm::vec4 color_b) {
    // Both lists grow together; `sync_lines` reads colours by point index.
    points_.push_back(a);
    points_.push_back(b);
    colors_.push_back(color_a);
    colors_.push_back(color_b);
    ++version_;
}

}  // namespace verdantia::engine
