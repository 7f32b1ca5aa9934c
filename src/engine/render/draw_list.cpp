/*
 * Flattens the scene's visible meshes into draw records and orders them. Gathering walks the plain
 * mesh nodes, then the instanced ones, has the cache sync their GPU copies, and gives each record
 * its geometry, bounding sphere, material and program. Materials and programs are held as raw
 * pointers, so a record is usable only while their owners live. For a second view, set_view
 * refreshes the depths, and sort_for_drawing must run again before the blended items are back to
 * front.
 */
#include "engine/render/draw_list.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/geometric.hpp>
#include <limits>

#include "engine/render/gpu_cache.hpp"
#include "engine/render/scene.hpp"
#include "engine/render/shader_library.hpp"

namespace verdantia::engine {
namespace {

// Sets the item's world bounding sphere: `local_radius` round `local_center`, in the space of the
// item's model matrix; unbounded when the mesh has no bounds or the radius is not finite.
void set_bounding_sphere(DrawItem& item, const Bounds& b, glm::vec3 local_center, float local_radius) {
    const glm::mat3 m(item.model);
    // The columns' lengths are the scales along the model's axes, and the largest is used: with
    // scales (1, 3, 2) a local radius of 2 becomes 6.
    const float scale = std::max({glm::length(m[0]), glm::length(m[1]), glm::length(m[2])});
    item.sphere_center = glm::vec3(item.model * glm::vec4(local_center, 1.0f));
    item.sphere_radius = local_radius * scale;
    if (!b.valid || !std::isfinite(item.sphere_radius)) item.sphere_radius = std::numeric_limits<float>::infinity();
}

// The geometry fields every item of `mesh` (uploaded as `g`) shares.
DrawItem item_of(const Mesh& mesh, const MeshGpu& g, const glm::mat4& model, bool cast_shadow) {
    // The vertex array stays 0 here, because plain and instanced draws take theirs from different
    // GPU objects.
    DrawItem item;
    item.indexed = g.indexed;
    item.count = g.count;
    item.model = model;
    item.cast_shadow = cast_shadow;
    item.mesh_id = mesh.id();
    item.mesh_version = g.version;
    return item;
}

// The item's view depth under `view`; 0 for a NaN, since the far-to-near sort needs an order.
float view_depth_of(const DrawItem& item, const glm::mat4& view) {
    // The camera looks along -z, so a point at z = -5 in camera space has depth 5, and one behind
    // the eye a negative depth.
    const float depth = -(view * item.model * glm::vec4(item.depth_point, 1.0f)).z;
    return std::isnan(depth) ? 0.0f : depth;
}

}  // namespace

void DrawItem::draw_geometry() const {
    glBindVertexArray(vao);
    // The null index pointer below means offset 0 in the index buffer recorded in the vertex
    // array.
    if (instances > 0) {
        if (indexed) {
            glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr, instances);
        } else {
            glDrawArraysInstanced(GL_TRIANGLES, 0, count, instances);
        }
    } else if (indexed) {
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_TRIANGLES, 0, count);
    }
}

void DrawList::gather(const Scene& scene, const glm::mat4& view, GpuCache& cache, ShaderLibrary& shaders,
                      ShaderProgram& fallback) {
    opaque_.clear();
    blended_.clear();
    uint32_t order = 0;
    auto add = [&](DrawItem item, const std::shared_ptr<Material>& override_material, const Mesh& mesh) {
        // The node's override wins over the mesh's own material, and the list's default fills in
        // when both are null.
        const Material* m = override_material ? override_material.get()
                            : mesh.material   ? mesh.material.get()
                                              : &default_material_;
        ShaderProgram* program = shaders.get(m->shader());
        item.material = m;
        item.program = program ? program : &fallback;
        item.winding = mesh.data().winding;
        // One point stands for the whole draw, so an instanced mesh sorts as a unit, by its node's
        // transform and not by its instances' places.
        item.depth_point = mesh.bounds().center();
        item.view_depth = view_depth_of(item, view);
        // The count runs on across both lists and both loops, so no two items tie and the sorts
        // give a repeatable order.
        item.order = order++;
        (m->blend == BlendMode::Opaque ? opaque_ : blended_).push_back(item);
    };
    for (const auto& node : scene.mesh_instances()) {
        if (!node->visible || !node->mesh || node->mesh->empty()) continue;
        const MeshGpu* g = cache.sync_mesh(node->mesh);
        // Skipped for this gather only; the next one asks the cache again.
        if (!g) continue;
        DrawItem item = item_of(*node->mesh, *g, node->world_transform(), node->cast_shadow);
        item.vao = g->vao.id();
        const Bounds& b = node->mesh->bounds();
        // Half the box's diagonal reaches its corners: a 2 x 2 x 1 box has diagonal 3 and radius
        // 1.5.
        set_bounding_sphere(item, b, b.center(), 0.5f * glm::length(b.max - b.min));
        add(item, node->material_override, *node->mesh);
    }
    for (const auto& node : scene.instanced_meshes()) {
        if (!node->visible || !node->mesh || node->mesh->empty() || node->instance_count() == 0) continue;
        MeshGpu* g = cache.sync_mesh(node->mesh);
        const InstanceGpu* ig = g ? cache.sync_instances(node, *g) : nullptr;
        if (!ig || ig->count == 0) continue;
        DrawItem item = item_of(*node->mesh, *g, node->world_transform(), node->cast_shadow);
        item.vao = ig->vao.id();
        item.instances = ig->count;
        item.instances_id = node->id();
        item.instances_version = ig->version;
        // Every instance's mesh lies within its largest scale times the mesh's reach of its origin.
        const Bounds& b = node->mesh->bounds();
        const float reach = glm::length(b.center()) + 0.5f * glm::length(b.max - b.min);
        // Origins spanning (0, 0, 0) to (8, 0, 6) give centre (4, 0, 3) and half diagonal 5; with
        // a largest scale of 2 and a reach of 3.5 the radius is 5 + 7 = 12.
        set_bounding_sphere(item, b, 0.5f * (ig->origin_min + ig->origin_max),
                            0.5f * glm::length(ig->origin_max - ig->origin_min) + ig->max_scale * reach);
        add(item, node->material_override, *node->mesh);
    }
}

void DrawList::set_view(const glm::mat4& view) {
    for (DrawItem& item : opaque_) item.view_depth = view_depth_of(item, view);
    for (DrawItem& item : blended_) item.view_depth = view_depth_of(item, view);
}

void DrawList::sort_for_drawing() {
    // std::sort with the order as the tie-break: std::stable_sort would take a buffer from the heap
    // every frame.
    std::sort(opaque_.begin(), opaque_.end(), [](const DrawItem& a, const DrawItem& b) {
        // std::less gives unrelated pointers a total order, which a bare < does not promise. Which
        // program comes first is arbitrary; only the grouping counts.
        return a.program != b.program ? std::less<>{}(a.program, b.program) : a.order < b.order;
    });
    std::sort(blended_.begin(), blended_.end(), [](const DrawItem& a, const DrawItem& b) {
        // Blending needs what lies behind to be drawn first, so the greater depth leads: depths 4,
        // 9, 4 are drawn as 9, then the two 4s in scene order.
        return a.view_depth != b.view_depth ? a.view_depth > b.view_depth : a.order < b.order;
    });
}

bool DrawList::any_caster() const {
    const auto casts = [](const DrawItem& d) { return d.cast_shadow; };
    return std::any_of(opaque_.begin(), opaque_.end(), casts) || std::any_of(blended_.begin(), blended_.end(), casts);
}

}  // namespace verdantia::engine
