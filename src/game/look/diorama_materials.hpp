#pragma once
// The seven shader materials that draw the diorama: the rock, the three moss species, the waterfall
// sheets, the splash puffs and the lake surfaces. Each is fastened to its node as the override
// material and is never replaced afterwards; only its parameters change. The named parameters the
// program sends are listed once here:
//
//   "water_tex_prev", "water_tex_curr"  texture   rock          the older and newer water texture
//   "water_interp"                      real 0..1 rock          blend from the older to the newer
//   "water_time"                        real (s)  rock, waterfall, splash, lake (set by the frame update)
//   "darkness"                          real 0..1 rock, waterfall, splash (`set_night_darkness`)
//   "enable_fuzz"                       flag      pincushion    (the fidelity switch)
//
// A shader resource that is missing or fails to build does not stop the frame: the renderer logs it
// once and draws that node with its "basic" lit shader (vertex and instance colours). Main thread only.

#include <memory>

#include "engine/render/instanced_mesh.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_instance.hpp"
#include "engine/render/texture.hpp"

namespace verdantia::game {

class DioramaMaterials {
public:
    // Shader resources, by path.
    static constexpr const char* ROCK_SHADER = "Shaders/rock";
    static constexpr const char* PINCUSHION_SHADER = "Shaders/moss_pincushion";
    static constexpr const char* SHEET_SHADER = "Shaders/moss_sheet";
    static constexpr const char* SPHAGNUM_SHADER = "Shaders/moss_sphagnum";
    static constexpr const char* WATERFALL_SHADER = "Shaders/waterfall";
    static constexpr const char* SPLASH_SHADER = "Shaders/splash";
    static constexpr const char* LAKE_SHADER = "Shaders/lake";

    /// Creates the seven materials in order (rock, the three mosses, waterfall, splash, lake) and fastens
    /// each to its node as the override material. The rock starts on `water_texture_0` for both
    /// textures at full blend. A null node still gets its material, fastened nowhere. Calling it again
    /// does nothing: materials are made once.
    void setup_materials(engine::MeshInstance* rock, engine::InstancedMesh* pincushion, engine::InstancedMesh* sheet,
                         engine::InstancedMesh* sphagnum, engine::InstancedMesh* waterfall,
                         engine::InstancedMesh* splash, engine::MeshInstance* lake,
                         const std::shared_ptr<engine::Texture>& water_texture_0);

    /// Sets both water textures and the blend on the rock; nothing before setup.
    void update_rock_water_texture(const std::shared_ptr<engine::Texture>& tex_prev,
                                   const std::shared_ptr<engine::Texture>& tex_curr, float interp);
    /// Sends "darkness", clamped to [0, 1], to the rock, waterfall and splash materials. The moss and the
    /// lake never get it: they darken through the light alone.
    void set_night_darkness(float darkness);

    /// Sends "enable_fuzz" to the pincushion material: true at the highest visual fidelity only. The
    /// fidelity switch calls it at every change of level; nothing before setup.
    void set_enable_fuzz(bool enabled);

    [[nodiscard]] bool is_set_up() const { return rock_material != nullptr; }

    std::shared_ptr<engine::Material> rock_material;
    std::shared_ptr<engine::Material> pincushion_material;
    std::shared_ptr<engine::Material> sheet_material;
    std::shared_ptr<engine::Material> sphagnum_material;
    std::shared_ptr<engine::Material> waterfall_material;
    std::shared_ptr<engine::Material> splash_material;
    std::shared_ptr<engine::Material> lake_material;
    std::shared_ptr<engine::Material> moss_material;  // the pincushion material, the default moss look
};

}  // namespace verdantia::game
