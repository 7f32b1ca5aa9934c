/*
 * Creates the materials once and shares each with its node through a shared pointer. After setup
 * no node is touched again: the setters write parameters into the held materials, and the nodes
 * show the change because they point at the same objects. Setup must come first, since until then
 * the pointers are null and the setters do nothing.
 */
#include "game/look/diorama_materials.hpp"

#include <algorithm>

namespace verdantia::game {
namespace {

// A template because the rock and the lake are plain mesh instances while the other nodes are
// instanced meshes; both kinds have the override field.
template <typename Node>
void fasten(Node* node, const std::shared_ptr<engine::Material>& material) {
    if (node) node->material_override = material;
}

}  // namespace

void DioramaMaterials::setup_materials(engine::MeshInstance* rock, engine::InstancedMesh* pincushion,
                                       engine::InstancedMesh* sheet, engine::InstancedMesh* sphagnum,
                                       engine::InstancedMesh* waterfall, engine::InstancedMesh* splash,
                                       engine::MeshInstance* lake,
                                       const std::shared_ptr<engine::Texture>& water_texture_0) {
    // The test looks at the rock material alone, so a second call can't swap in new objects and
    // drop parameters already sent.
    if (is_set_up()) return;

    rock_material = std::make_shared<engine::Material>(ROCK_SHADER);
    rock_material->set_parameter("water_tex_prev", water_texture_0);
    rock_material->set_parameter("water_tex_curr", water_texture_0);
    rock_material->set_parameter("water_interp", 1.0f);
    fasten(rock, rock_material);

    pincushion_material = std::make_shared<engine::Material>(PINCUSHION_SHADER);
    sheet_material = std::make_shared<engine::Material>(SHEET_SHADER);
    sphagnum_material = std::make_shared<engine::Material>(SPHAGNUM_SHADER);
    // An alias, not a copy: a parameter set through either pointer shows in both.
    moss_material = pincushion_material;
    fasten(pincushion, pincushion_material);
    fasten(sheet, sheet_material);
    fasten(sphagnum, sphagnum_material);

    // Falling water and spray are see-through sheets seen from both sides; the lake is see-through too.
    waterfall_material = std::make_shared<engine::Material>(WATERFALL_SHADER);
    waterfall_material->blend = engine::BlendMode::Alpha;
    waterfall_material->cull = engine::CullMode::Disabled;
    // Without depth writes, overlapping sheets don't cut holes in one another whatever order they
    // are drawn in.
    waterfall_material->depth_write = false;
    fasten(waterfall, waterfall_material);

    splash_material = std::make_shared<engine::Material>(SPLASH_SHADER);
    splash_material->blend = engine::BlendMode::Alpha;
    splash_material->cull = engine::CullMode::Disabled;
    splash_material->depth_write = false;
    fasten(splash, splash_material);

    lake_material = std::make_shared<engine::Material>(LAKE_SHADER);
    lake_material->blend = engine::BlendMode::Alpha;
    fasten(lake, lake_material);
}

void DioramaMaterials::update_rock_water_texture(const std::shared_ptr<engine::Texture>& tex_prev,
                                                 const std::shared_ptr<engine::Texture>& tex_curr, float interp) {
    if (!rock_material) return;
    rock_material->set_parameter("water_tex_prev", tex_prev);
    rock_material->set_parameter("water_tex_curr", tex_curr);
    // Passed on unclamped, unlike the darkness, so the caller keeps it within 0 to 1.
    rock_material->set_parameter("water_interp", interp);
}

void DioramaMaterials::set_night_darkness(float darkness) {
    const float d = std::clamp(darkness, 0.0f, 1.0f);
    for (const auto& m : {rock_material, waterfall_material, splash_material})
        if (m) m->set_parameter("darkness", d);
}

void DioramaMaterials::set_enable_fuzz(bool enabled) {
    if (pincushion_material) pincushion_material->set_parameter("enable_fuzz", enabled);
}

}  // namespace verdantia::game
