/*
 * Builds the diorama's render nodes and feeds them moss, water and lakes. create has to run before
 * show_moss and show_water_state, which use the nodes and images it makes. A water state goes into
 * the texture that is not current, and advance_water_blend then fades the rock over to it frame by
 * frame. Moss arrives as whole sets on the near nodes; update_moss_detail afterwards divides each
 * set among near, middle, caster and far nodes and keeps the whole set aside. The instance version
 * of a near node tells a fresh set from one already divided.
 */
#include "game/diorama/diorama_nodes.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/render/scene.hpp"
#include "game/diorama/water_meshes.hpp"

namespace verdantia::game {
namespace {

// Callers pass copies of one root pointer, so the nodes share a single Placement and move
// together.
std::shared_ptr<engine::InstancedMesh> make_instanced(const char* name, std::shared_ptr<engine::Placement> root) {
    auto node = std::make_shared<engine::InstancedMesh>();
    node->name = name;
    node->placement = std::move(root);
    return node;
}

constexpr const char* MOSS_FAR_SHADER = "Shaders/moss_far";
constexpr const char* MOSS_CASTER_SHADER = "Shaders/moss_caster";

std::shared_ptr<engine::Mesh> mesh_from(engine::MeshData data) {
    auto mesh = std::make_shared<engine::Mesh>();
    if (!mesh->set_data(std::move(data))) engine::log_error("[Diorama] a built-in mesh was refused");
    return mesh;
}

}  // namespace

// Works on whichever material set is passed in. The middle moss nodes and rock_material are not
// touched here; create sets them from its own materials.
void DioramaNodes::apply_materials(DioramaMaterials& m) const {
    m.setup_materials(mesh_instance.get(), moss_mm_pincushion.get(), moss_mm_sheet.get(), moss_mm_sphagnum.get(),
                      waterfall_mm_instance.get(), splash_mm_instance.get(), lake_mesh_instance.get(), water_texture_0);
}

void DioramaNodes::create(std::shared_ptr<engine::Placement> root) {
    mesh_instance = std::make_shared<engine::MeshInstance>();
    mesh_instance->name = "RockMesh";
    mesh_instance->placement = root;

    moss_mm_pincushion = make_instanced("MossPincushion", root);
    moss_mm_sheet = make_instanced("MossSheet", root);
    moss_mm_sphagnum = make_instanced("MossSphagnum", root);

    moss_mid_pincushion = make_instanced("MossMidPincushion", root);
    moss_mid_sheet = make_instanced("MossMidSheet", root);
    moss_mid_sphagnum = make_instanced("MossMidSphagnum", root);
    moss_mid_pincushion->mesh = MossMeshFactory::create_mid_mesh(100);
    moss_mid_sheet->mesh = MossMeshFactory::create_mid_mesh(150);
    moss_mid_sphagnum->mesh = MossMeshFactory::create_mid_mesh(200);

    moss_caster_pincushion = make_instanced("MossCasterPincushion", root);
    moss_caster_sheet = make_instanced("MossCasterSheet", root);
    moss_caster_sphagnum = make_instanced("MossCasterSphagnum", root);
    moss_caster_material = std::make_shared<engine::Material>(MOSS_CASTER_SHADER);
    moss_caster_material->cull = engine::CullMode::Disabled;
    // Same species order as the node list below, which c walks in step; reordering one alone would
    // give a species another's mesh.
    const int caster_species[3] = {100, 150, 200};
    int c = 0;
    for (const auto& caster : {moss_caster_pincushion, moss_caster_sheet, moss_caster_sphagnum}) {
        caster->mesh = MossMeshFactory::create_caster_mesh(caster_species[c++]);
        caster->material_override = moss_caster_material;
    }
    // update_moss_detail copies the shadow flag to the caster and far nodes but not to these, so
    // this setting lasts.
    for (const auto& mid : {moss_mid_pincushion, moss_mid_sheet, moss_mid_sphagnum}) mid->cast_shadow = false;

    moss_far_pincushion = make_instanced("MossFarPincushion", root);
    moss_far_sheet = make_instanced("MossFarSheet", root);
    moss_far_sphagnum = make_instanced("MossFarSphagnum", root);
    moss_far_material = std::make_shared<engine::Material>(MOSS_FAR_SHADER);
    const int far_species[3] = {100, 150, 200};
    int k = 0;
    for (const auto& far : {moss_far_pincushion, moss_far_sheet, moss_far_sphagnum}) {
        far->mesh = MossMeshFactory::create_far_mesh(far_species[k++]);
        far->material_override = moss_far_material;
    }

    waterfall_mm_instance = make_instanced("Waterfalls", root);
    waterfall_mm_instance->mesh = mesh_from(build_waterfall_sheet_mesh());
    waterfall_mm_instance->cast_shadow = false;
    splash_mm_instance = make_instanced("Splashes", root);
    splash_mm_instance->mesh = mesh_from(build_splash_mesh());
    splash_mm_instance->cast_shadow = false;

    lake_mesh_instance = std::make_shared<engine::MeshInstance>();
    lake_mesh_instance->name = "Lakes";
    lake_mesh_instance->placement = root;
    lake_mesh_instance->cast_shadow = false;

    // Transparent black at alpha 0.2 until the first water state arrives.
    water_image_0 = engine::Image(WATER_TEX_SIZE, WATER_TEX_SIZE);
    // An alpha byte of 51 is 51 / 255 = 0.2.
    water_image_0.fill(0, 0, 0, 51);
    water_image_1 = water_image_0;
    water_texture_0 = engine::Texture::from_image(water_image_0);
    water_texture_1 = engine::Texture::from_image(water_image_1);
    for (auto& t : {water_texture_0, water_texture_1}) t->filter = engine::TextureFilter::Nearest;

    water_debug_im = std::make_shared<engine::LineMesh>();
    water_debug_im->name = "WaterDebug";
    water_debug_im->placement = root;
    water_debug_im->visible = false;

    // Has to follow the nodes and water_texture_0, which it hands to setup_materials, and precede
    // the lines below, which read the finished materials.
    apply_materials(materials);
    rock_material = materials.rock_material;
    // Sphagnum's stems and pods turn the other way from its dome and are seen from both sides. The
    // pincushion's and the sheet moss's domes are closed shells (the pincushion's innermost one never
    // thins out), so their back faces never show and are not drawn.
    if (materials.sphagnum_material) materials.sphagnum_material->cull = engine::CullMode::Disabled;
    // The middle tufts are the same moss, drawn coarser.
    moss_mid_pincushion->material_override = materials.pincushion_material;
    moss_mid_sheet->material_override = materials.sheet_material;
    moss_mid_sphagnum->material_override = materials.sphagnum_material;
}

void DioramaNodes::add_to_scene(engine::Scene& scene) const {
    scene.add(mesh_instance);
    for (const auto& n :
         {moss_mm_pincushion, moss_mm_sheet, moss_mm_sphagnum, moss_mid_pincushion, moss_mid_sheet, moss_mid_sphagnum,
          moss_far_pincushion, moss_far_sheet, moss_far_sphagnum, waterfall_mm_instance, splash_mm_instance})
        scene.add(n);
    scene.add(lake_mesh_instance);
    scene.add(water_debug_im);
}

void DioramaNodes::reset_water_textures() {
    water_image_0.fill(0, 0, 0, 255);
    water_image_1.fill(0, 0, 0, 255);
    if (water_texture_0 && !water_texture_0->update(water_image_0))
        engine::log_error("[Diorama] water texture 0 refused its reset");
    if (water_texture_1 && !water_texture_1->update(water_image_1))
        engine::log_error("[Diorama] water texture 1 refused its reset");
    water_interp = 1.0;
    water_ping_pong = 0;
    // The same texture stands at both ends of the blend, so no earlier state can show; with
    // water_ping_pong at 0 the next state goes into texture 1.
    materials.update_rock_water_texture(water_texture_0, water_texture_0, 1.0f);
}

bool DioramaNodes::show_water_state(const std::vector<uint8_t>& bytes) {
    // That is 65536 bytes. The copy below has no check of its own and relies on create having
    // given both images this size.
    if (bytes.size() != static_cast<size_t>(WATER_TEX_SIZE) * WATER_TEX_SIZE * 4) return false;
    // With water_ping_pong 0, texture 0 is current: the bytes go into texture 1, the rock blends
    // from 0 to 1 and water_ping_pong becomes 1. The next state goes into texture 0 and blends
    // from 1 to 0.
    const bool into_one = water_ping_pong == 0;
    engine::Image& image = into_one ? water_image_1 : water_image_0;
    const std::shared_ptr<engine::Texture>& texture = into_one ? water_texture_1 : water_texture_0;
    std::copy(bytes.begin(), bytes.end(), image.rgba.begin());
    if (texture && !texture->update(image)) engine::log_error("[Diorama] a water texture refused its update");
    // The older texture of the pair now holds the newest state; the blend starts from the other.
    if (into_one) {
        materials.update_rock_water_texture(water_texture_0, water_texture_1, 0.0f);
    } else {
        materials.update_rock_water_texture(water_texture_1, water_texture_0, 0.0f);
    }
    water_ping_pong = into_one ? 1 : 0;
    water_interp = 0.0;
    return true;
}

void DioramaNodes::advance_water_blend(double delta, double speed, double tick_rate) {
    if (water_interp >= 1.0) return;
    // The blend takes tick_rate / speed seconds: with tick_rate 0.5 and speed 2, a frame of 0.05 s
    // adds 0.2, so five frames finish it. The floor of 0.2 keeps speed 0 from freezing it halfway.
    water_interp = std::min(1.0, water_interp + delta * std::max(0.2, speed) / tick_rate);
    if (rock_material) rock_material->set_parameter("water_interp", static_cast<float>(water_interp));
}

void DioramaNodes::set_water_time(float time) {
    for (const auto& node : {waterfall_mm_instance, splash_mm_instance})
        if (node && node->material_override) node->material_override->set_parameter("water_time", time);
    if (lake_mesh_instance && lake_mesh_instance->material_override)
        lake_mesh_instance->material_override->set_parameter("water_time", time);
    if (rock_material) rock_material->set_parameter("water_time", time);
}

void DioramaNodes::set_lakes(const sim::LakeArrays& lakes) {
    if (!lake_mesh_instance) return;
    // Too little for one triangle takes the mesh off the node, so lakes that have dried up do not
    // stay on screen.
    if (lakes.lake_vertices.size() < 3 || lakes.lake_indices.size() < 3) {
        lake_mesh_instance->mesh = nullptr;
        return;
    }
    engine::MeshData data;
    data.positions = lakes.lake_vertices;
    data.normals = lakes.lake_normals;
    data.uvs = lakes.lake_uvs;
    if (lakes.lake_colors.size() == lakes.lake_vertices.size()) data.colors = lakes.lake_colors;
    // A negative index is malformed; the mesh then refuses it as out of range.
    data.indices.reserve(lakes.lake_indices.size());
    for (int32_t i : lakes.lake_indices) data.indices.push_back(i < 0 ? UINT32_MAX : static_cast<uint32_t>(i));
    // A new mesh reaches the node only once its data is accepted; on refusal the node is emptied
    // instead of keeping the lakes of an earlier state.
    auto mesh = std::make_shared<engine::Mesh>();
    if (!mesh->set_data(std::move(data))) {
        engine::log_warning("[Diorama] the lake mesh was refused");
        lake_mesh_instance->mesh = nullptr;
        return;
    }
    lake_mesh_instance->mesh = mesh;
}

// The middle nodes are left out because they cast no shadow at either setting. The near nodes'
// flag decides in the end, as update_moss_detail copies it to the caster and far nodes.
void DioramaNodes::apply_fidelity(bool low) {
    for (const auto& moss :
         {moss_mm_pincushion, moss_mm_sheet, moss_mm_sphagnum, moss_caster_pincushion, moss_caster_sheet,
          moss_caster_sphagnum, moss_far_pincushion, moss_far_sheet, moss_far_sphagnum})
        if (moss) moss->cast_shadow = !low;
    if (splash_mm_instance) splash_mm_instance->visible = !low;
}

// Replaces the near meshes only; the middle, caster and far nodes keep those from create.
void DioramaNodes::set_moss_quality(MeshQuality quality) {
    if (moss_mm_pincushion) moss_mm_pincushion->mesh = MossMeshFactory::create_pincushion_mesh(quality);
    if (moss_mm_sheet) moss_mm_sheet->mesh = MossMeshFactory::create_sheet_mesh(quality);
    if (moss_mm_sphagnum) moss_mm_sphagnum->mesh = MossMeshFactory::create_sphagnum_mesh(quality);
}

void DioramaNodes::update_moss_detail(const glm::vec3& camera) {
    // These arrays and moss_sets_ share one species order, so k means the same species in each of
    // them.
    const std::shared_ptr<engine::InstancedMesh> near_nodes[3] = {moss_mm_pincushion, moss_mm_sheet, moss_mm_sphagnum};
    const std::shared_ptr<engine::InstancedMesh> mid_nodes[3] = {moss_mid_pincushion, moss_mid_sheet,
                                                                 moss_mid_sphagnum};
    const std::shared_ptr<engine::InstancedMesh> caster_nodes[3] = {moss_caster_pincushion, moss_caster_sheet,
                                                                    moss_caster_sphagnum};
    const std::shared_ptr<engine::InstancedMesh> far_nodes[3] = {moss_far_pincushion, moss_far_sheet,
                                                                 moss_far_sphagnum};
    const glm::vec3 moved = camera - detail_camera_;
    const bool camera_moved =
        !detail_sorted_ || glm::dot(moved, moved) > moss_detail.refresh_distance * moss_detail.refresh_distance;
    for (int k = 0; k < 3; ++k) {
        engine::InstancedMesh* node = near_nodes[k].get();
        engine::InstancedMesh* mid = mid_nodes[k].get();
        engine::InstancedMesh* caster = caster_nodes[k].get();
        engine::InstancedMesh* far = far_nodes[k].get();
        if (!node || !mid || !caster || !far) continue;
        mid->visible = node->visible;
        for (engine::InstancedMesh* follower : {caster, far}) {
            follower->visible = node->visible;
            follower->cast_shadow = node->cast_shadow;
        }
        MossSet& set = moss_sets_[k];
        // A version other than the one noted after the last split means the node has received a
        // whole set since.
        const bool arrived = node->version() != set.sorted_version;
        // Copied before set_instances below leaves the node with its near part alone; later splits
        // for a new camera position start from this copy.
        if (arrived) set.all = node->buffer();
        if (!arrived && !camera_moved) continue;
        MossDetailSplit split = split_moss_instances(set.all, camera, moss_detail);
        // The order matters: || runs left to right, so the caster copies split.mid before the
        // middle node moves it away.
        if (!node->set_instances(std::move(split.near)) || !caster->set_instances(split.mid) ||
            !mid->set_instances(std::move(split.mid)) || !far->set_instances(std::move(split.far)))
            engine::log_error("[Diorama] a moss level of detail was refused");
        // Read after set_instances, which itself moves the version. The earlier value would make
        // the near part look like a new whole set in the next frame, and the other tufts would be
        // lost.
        set.sorted_version = node->version();
    }
    detail_camera_ = camera;
    detail_sorted_ = true;
}

// After a split the node holds the near part only, so the kept set is counted instead: of 500
// tufts split into 100 near, 150 middle and 250 far, the node reports 100 and this still gives
// 500.
int DioramaNodes::moss_instance_count() const {
    const std::shared_ptr<engine::InstancedMesh> near_nodes[3] = {moss_mm_pincushion, moss_mm_sheet, moss_mm_sphagnum};
    int total = 0;
    for (int k = 0; k < 3; ++k) {
        const engine::InstancedMesh* node = near_nodes[k].get();
        if (!node) continue;
        // A node that received instances since the last sort holds its species' whole set.
        total += node->version() != moss_sets_[k].sorted_version
                     ? node->instance_count()
                     : static_cast<int>(moss_sets_[k].all.size() / engine::InstancedMesh::FLOATS_PER_INSTANCE);
    }
    return total;
}

// Leaves whole sets on the near nodes for the next update_moss_detail to split. The nodes are
// dereferenced without a null test, so create must have run.
void DioramaNodes::show_moss(sim::MossInstanceBuffers&& moss) {
    update_instances(*moss_mm_pincushion, moss.count_100, std::move(moss.buf_100));
    update_instances(*moss_mm_sheet, moss.count_150, std::move(moss.buf_150));
    update_instances(*moss_mm_sphagnum, moss.count_200, std::move(moss.buf_200));
}

// After a split the node's count is that of its near part, so it can differ from count even when
// the moss is unchanged. The buffer must match exactly: 3 tufts need 48 floats. Testing count >= 0
// first keeps a negative count from becoming a huge size_t.
void DioramaNodes::update_instances(engine::InstancedMesh& node, int count, std::vector<float>&& buffer) {
    if (node.instance_count() != count) node.set_instance_count(count);
    // An empty set is uploaded too, so that its arrival is seen (the version moves) like any other.
    if (count >= 0 && buffer.size() == static_cast<size_t>(count) * 16) (void)node.set_buffer(std::move(buffer));
}

}  // namespace verdantia::game
