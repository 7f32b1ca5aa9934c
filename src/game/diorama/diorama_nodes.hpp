#pragma once
// The diorama's render nodes and the pair of water textures: the rock, the three moss instance sets,
// waterfalls, splashes, lakes and the debug lines, all in the rock's local space under one placement,
// and the rock material
// that blends from the older water texture to the newer. Main thread only.

#include <memory>
#include <vector>

#include "engine/image/image.hpp"
#include "engine/render/instanced_mesh.hpp"
#include "engine/render/line_mesh.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/mesh_instance.hpp"
#include "engine/render/placement.hpp"
#include "engine/render/texture.hpp"
#include "game/look/diorama_materials.hpp"
#include "game/moss/moss_detail.hpp"
#include "game/moss/moss_mesh_factory.hpp"
#include "sim/tick/tick.hpp"

namespace verdantia::engine {
class Scene;
}

namespace verdantia::game {

class DioramaNodes {
public:
    static constexpr int WATER_TEX_SIZE = 128;

    /// Makes every node under `root` (rock-local space to the world), the water textures (transparent
    /// black at alpha 0.2) and the rock material.
    void create(std::shared_ptr<engine::Placement> root);
    void add_to_scene(engine::Scene& scene) const;
    /// Makes `materials` for these nodes and their water texture 0 (`DioramaMaterials::setup_materials`);
    /// `create` does it for its own `materials`.
    void apply_materials(DioramaMaterials& materials) const;

    /// Both textures black with alpha 1, the blend finished, texture 0 current (a new rock, re-meshing,
    /// undo).
    void reset_water_textures();
    /// A new water state: the bytes go into the older texture of the pair, which becomes the current one,
    /// and the blend starts from the other. False, nothing changed, unless the bytes are 128 × 128 × 4.
    bool show_water_state(const std::vector<uint8_t>& bytes);
    /// Moves the blend on: it takes one tick interval at `speed`, never more than 0.9 s when paused.
    void advance_water_blend(double delta, double speed, double tick_rate);
    /// Sets "water_time" on the materials that animate water.
    void set_water_time(float time);
    /// The lake node's mesh from `lakes`; none with fewer than 3 vertices or indices.
    void set_lakes(const sim::LakeArrays& lakes);
    /// Moss shadows (all three levels of detail) and splashes are off at LOW.
    void apply_fidelity(bool low);

    /// The three moss nodes draw their species' meshes of `quality`.
    void set_moss_quality(MeshQuality quality);
    /// Level of detail by distance to `camera` (rock-local space): tufts near it stay on the three moss
    /// nodes with their full meshes, those a little farther move to the middle nodes and the rest to the
    /// far nodes, the smallest far ones are left out (`MossDetail`). Sorts again when a moss node received
    /// new instances (it then holds a species' whole set) or the camera moved by
    /// `moss_detail.refresh_distance`; the middle, caster and far nodes follow their moss node's
    /// visibility, the caster and far nodes its shadow casting. Call once a frame after the moss nodes
    /// were updated.
    void update_moss_detail(const glm::vec3& camera);
    /// Tufts of all three species, near and far, including those too small to draw.
    [[nodiscard]] int moss_instance_count() const;

    /// Sets the instance count when it differs and uploads the buffer when it holds count × 16 floats.
    static void update_instances(engine::InstancedMesh& node, int count, std::vector<float>&& buffer);
    /// Puts the three species' instance buffers on the moss nodes.
    void show_moss(sim::MossInstanceBuffers&& moss);

    std::shared_ptr<engine::MeshInstance> mesh_instance;  // "RockMesh"
    std::shared_ptr<engine::InstancedMesh> moss_mm_pincushion;
    std::shared_ptr<engine::InstancedMesh> moss_mm_sheet;
    std::shared_ptr<engine::InstancedMesh> moss_mm_sphagnum;
    /// The middle tufts of each species: its middle mesh and its own material. They cast no shadow
    /// themselves: their shadow casters do, the same tufts as plain fans that draw nothing on screen
    /// (hundreds of middle tufts in every shadow cascade cost more than the whole frame without moss).
    std::shared_ptr<engine::InstancedMesh> moss_mid_pincushion;
    std::shared_ptr<engine::InstancedMesh> moss_mid_sheet;
    std::shared_ptr<engine::InstancedMesh> moss_mid_sphagnum;
    std::shared_ptr<engine::InstancedMesh> moss_caster_pincushion;
    std::shared_ptr<engine::InstancedMesh> moss_caster_sheet;
    std::shared_ptr<engine::InstancedMesh> moss_caster_sphagnum;
    std::shared_ptr<engine::Material> moss_caster_material;
    /// The far tufts of each species: a small stand-in mesh and the cheap far material.
    std::shared_ptr<engine::InstancedMesh> moss_far_pincushion;
    std::shared_ptr<engine::InstancedMesh> moss_far_sheet;
    std::shared_ptr<engine::InstancedMesh> moss_far_sphagnum;
    std::shared_ptr<engine::Material> moss_far_material;
    MossDetail moss_detail;
    std::shared_ptr<engine::InstancedMesh> waterfall_mm_instance;
    std::shared_ptr<engine::InstancedMesh> splash_mm_instance;
    std::shared_ptr<engine::MeshInstance> lake_mesh_instance;
    std::shared_ptr<engine::LineMesh> water_debug_im;
    engine::Image water_image_0, water_image_1;
    std::shared_ptr<engine::Texture> water_texture_0, water_texture_1;
    std::shared_ptr<engine::Material> rock_material;  // materials.rock_material
    /// The seven materials, fastened to their nodes by `create`.
    DioramaMaterials materials;

    double water_interp = 1.0;  // blend from the previous to the current water texture
    int water_ping_pong = 0;    // which texture holds the current water state

private:
    /// A species' whole instance set and the moss node's version once it holds its near part.
    struct MossSet {
        std::vector<float> all;
        uint64_t sorted_version = 0;
    };

    MossSet moss_sets_[3];
    glm::vec3 detail_camera_{0.0f};
    bool detail_sorted_ = false;
};

}  // namespace verdantia::game
