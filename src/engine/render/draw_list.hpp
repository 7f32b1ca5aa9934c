#pragma once
// The frame's draws: one item per visible mesh node and instanced mesh, gathered from the scene in
// its order (uploading what changed on the way), split into opaque and blended by their material.
// The shadow pass reads them as gathered; the colour pass sorts and draws them.

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/render/gl_object.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

namespace verdantia::engine {

class GpuCache;
class Scene;
class ShaderLibrary;
class ShaderProgram;

struct DrawItem {
    const Material* material = nullptr;
    ShaderProgram* program = nullptr;
    GLuint vao = 0;
    bool indexed = false;
    GLsizei count = 0;
    int instances = 0;  // 0: a plain draw
    glm::mat4 model{1.0f};
    Winding winding = Winding::CounterClockwise;
    float view_depth = 0.0f;
    glm::vec3 depth_point{0.0f};  // the mesh's own point whose view depth `view_depth` is
    bool cast_shadow = false;
    glm::vec3 sphere_center{0.0f};  // world-space bounding sphere
    float sphere_radius = 0.0f;
    uint32_t order = 0;  // place in the scene's lists: keeps the scene order among equals when sorting
    // What the draw shows: the mesh and, for an instanced draw, its instances, each with the version
    // of its arrays. Two draws with equal sources, counts and transforms put the same depths in a map.
    uint64_t mesh_id = 0, mesh_version = 0;
    uint64_t instances_id = 0, instances_version = 0;

    /// Issues the draw call of the item's geometry with the bound program and state.
    void draw_geometry() const;
};

/// Main-thread object of the renderer. Its lists keep their capacity, so a steady frame allocates
/// nothing.
class DrawList {
public:
    /// Replaces the lists with the draws of `scene`, `view` being the camera's. Each item's program is
    /// its material's shader from `shaders`, or `fallback` when that does not build; a mesh with no
    /// material and no override draws with a plain "basic" material.
    void gather(const Scene& scene, const glm::mat4& view, GpuCache& cache, ShaderLibrary& shaders,
                ShaderProgram& fallback);

    /// Measures every item's view depth again for another camera's `view` (the other eye of a frame):
    /// the lists keep their items, and the next sort puts the blended ones far to near for it.
    void set_view(const glm::mat4& view);

    /// Puts the opaque items in drawing order, grouped by program and in scene order within one, and
    /// the blended ones far to near (scene order among equal depths).
    void sort_for_drawing();

    [[nodiscard]] const std::vector<DrawItem>& opaque() const { return opaque_; }
    [[nodiscard]] const std::vector<DrawItem>& blended() const { return blended_; }
    /// True when any item casts a shadow.
    [[nodiscard]] bool any_caster() const;
    /// Calls `fn` for every item, opaque ones first, each list in its present order.
    template <typename Fn>
    void for_each(Fn&& fn) const {
        for (const DrawItem& item : opaque_) fn(item);
        for (const DrawItem& item : blended_) fn(item);
    }

private:
    std::vector<DrawItem> opaque_;
    std::vector<DrawItem> blended_;
    Material default_material_{"basic"};
};

}  // namespace verdantia::engine
