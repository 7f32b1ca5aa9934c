#include "game/diorama/diorama_controller.hpp"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/scene.hpp"
#include "game/diorama/landscape_build.hpp"
#include "game/diorama/water_meshes.hpp"

namespace verdantia::game {
namespace {

std::shared_ptr<engine::InstancedMesh> make_instanced(const char* name) {
    auto node = std::make_shared<engine::InstancedMesh>();
    node->name = name;
    node->transform = glm::translate(glm::mat4(1.0f), DioramaController::rock_offset());
    return node;
}

std::shared_ptr<engine::Mesh> mesh_from(engine::MeshData data) {
    auto mesh = std::make_shared<engine::Mesh>();
    if (!mesh->set_data(std::move(data))) engine::log_error("[Diorama] a built-in mesh was refused");
    return mesh;
}

engine::MeshData to_mesh_data(const sim::TriangleMesh& m) {
    engine::MeshData d;
    d.positions = m.positions;
    d.normals = m.normals;
    d.colors = m.colors;
    d.indices = m.indices;
    // The mesher's triangles turn clockwise seen from the air (its face normal is (a − c) × (a − b)).
    d.winding = engine::Winding::Clockwise;
    return d;
}

}  // namespace

DioramaController::DioramaController(engine::Scheduler& scheduler, engine::WorkerPool& pool,
                                     engine::PhysicsWorld& physics)
    : scheduler_(scheduler), pool_(pool), physics_(physics) {}

DioramaController::~DioramaController() {
    // The thread notices the cleared flag within one idle sleep or at the end of its tick.
    simulation.stop();
    // Carving and meshing tasks hold only their own copies; still, nothing of ours runs after we are gone.
    pool_.wait_until_all_completed();
}

void DioramaController::start() {
    if (started_) return;
    started_ = true;
    const engine::PlatformInfo& platform = engine::platform();
    if (platform.is_phone_or_tablet() && request_portrait_orientation) request_portrait_orientation();

    _apply_sun_settings();

    voxel_data = std::make_shared<sim::VoxelData>(grid_size, grid_size, grid_size);
    mesh_instance = std::make_shared<engine::MeshInstance>();
    mesh_instance->name = "RockMesh";
    mesh_instance->transform = glm::translate(glm::mat4(1.0f), rock_offset());
    static_body = physics_.create_static_body(ROCK_COLLISION_LAYER);
    static_body->set_transform(mesh_instance->transform);

    _setup_render_nodes();
    set_visual_fidelity(static_cast<int>(VisualFidelity::MID));
    simulation.start();
    scheduler_.call_deferred([this] { pipeline_ = generate_new_landscape_with_loading(); });
}

void DioramaController::_apply_sun_settings() {
    if (!sun_light) return;
    const bool mobile = engine::platform().is_phone_or_tablet();
    sun_light->shadow_enabled = true;
    sun_light->shadow_cascades = mobile ? 2 : 4;
    sun_light->shadow_max_distance = mobile ? 12.0f : 15.0f;
    sun_light->shadow_blur = mobile ? 3.0f : 4.5f;
    sun_light->angular_size_degrees = 2.5f;
    sun_light->shadow_bias = 0.003f;
    sun_light->shadow_normal_bias = 0.8f;
}

void DioramaController::_setup_render_nodes() {
    moss_mm_pincushion = make_instanced("MossPincushion");
    moss_mm_sheet = make_instanced("MossSheet");
    moss_mm_sphagnum = make_instanced("MossSphagnum");

    waterfall_mm_instance = make_instanced("Waterfalls");
    waterfall_mm_instance->mesh = mesh_from(build_waterfall_sheet_mesh());
    waterfall_mm_instance->cast_shadow = false;
    splash_mm_instance = make_instanced("Splashes");
    splash_mm_instance->mesh = mesh_from(build_splash_mesh());
    splash_mm_instance->cast_shadow = false;

    lake_mesh_instance = std::make_shared<engine::MeshInstance>();
    lake_mesh_instance->name = "Lakes";
    lake_mesh_instance->transform = glm::translate(glm::mat4(1.0f), rock_offset());
    lake_mesh_instance->cast_shadow = false;

    // Transparent black at alpha 0.2 until the first water state arrives.
    water_image_0 = engine::Image(WATER_TEX_SIZE, WATER_TEX_SIZE);
    water_image_0.fill(0, 0, 0, 51);
    water_image_1 = water_image_0;
    water_texture_0 = engine::Texture::from_image(water_image_0);
    water_texture_1 = engine::Texture::from_image(water_image_1);
    for (auto& t : {water_texture_0, water_texture_1}) t->filter = engine::TextureFilter::Nearest;

    water_debug_im = std::make_shared<engine::LineMesh>();
    water_debug_im->name = "WaterDebug";
    water_debug_im->transform = glm::translate(glm::mat4(1.0f), rock_offset());
    water_debug_im->visible = false;

    rock_material = std::make_shared<engine::Material>("rock");
    rock_material->set_parameter("water_tex_prev", water_texture_0);
    rock_material->set_parameter("water_tex_curr", water_texture_0);
    rock_material->set_parameter("water_interp", 1.0f);
    mesh_instance->material_override = rock_material;
}

void DioramaController::add_to_scene(engine::Scene& scene) const {
    scene.add(mesh_instance);
    for (const auto& n : {moss_mm_pincushion, moss_mm_sheet, moss_mm_sphagnum, waterfall_mm_instance,
                          splash_mm_instance})
        scene.add(n);
    scene.add(lake_mesh_instance);
    scene.add(water_debug_im);
}

void DioramaController::_reset_water_textures() {
    water_image_0.fill(0, 0, 0, 255);
    water_image_1.fill(0, 0, 0, 255);
    if (water_texture_0 && !water_texture_0->update(water_image_0))
        engine::log_error("[Diorama] water texture 0 refused its reset");
    if (water_texture_1 && !water_texture_1->update(water_image_1))
        engine::log_error("[Diorama] water texture 1 refused its reset");
    water_interp = 1.0;
    water_ping_pong = 0;
    if (rock_material) {
        rock_material->set_parameter("water_tex_prev", water_texture_0);
        rock_material->set_parameter("water_tex_curr", water_texture_0);
        rock_material->set_parameter("water_interp", 1.0f);
    }
}

void DioramaController::_report(const ProgressCallback& progress, const char* text, float fraction) const {
    engine::log_info("[Diorama] {} ({:.0f}%)", text, fraction * 100.0f);
    if (progress) progress(text, fraction);
}

engine::Task DioramaController::generate_new_landscape_with_loading(ProgressCallback progress) {
    if (is_generating_landscape) {
        while (is_generating_landscape) co_await scheduler_.next_frame();
        co_return;
    }
    is_generating_landscape = true;

    _report(progress, "Carving monolithic mountain stone...", 0.2f);
    co_await scheduler_.next_frame();
    co_await scheduler_.next_frame();

    // Carve into a fresh grid, so that the simulation thread never reads a grid being carved; the new
    // grid is installed under the lock once it is whole.
    auto carved = std::make_shared<sim::VoxelData>(grid_size, grid_size, grid_size);
    const engine::TaskId carve = pool_.add_task([carved, carver = carve_landscape] {
        if (carver) carver(*carved);
    });
    co_await scheduler_.task_done(pool_, carve);
    {
        std::lock_guard lock(sim_mutex);
        voxel_data = carved;
    }

    _report(progress, "Sculpting weathered rock faces...", 0.55f);
    co_await scheduler_.next_frame();

    const bool mobile = engine::platform().is_phone_or_tablet();
    auto grid = std::shared_ptr<const sim::VoxelData>(voxel_data->clone());
    auto built = std::make_shared<LandscapeBuild>();
    const engine::TaskId mesh_task = pool_.add_task(
        [grid, built, mobile] { *built = build_landscape(*grid, voxel_scale, /*fast_mode=*/mobile, mobile); });
    co_await scheduler_.task_done(pool_, mesh_task);

    if (built->has_surface() && built->graph) {
        {
            std::lock_guard lock(sim_mutex);
            surface_graph = built->graph;
            simulation.pending_moss_buffer_dirty = false;
        }
        auto mesh = std::make_shared<engine::Mesh>();
        if (!mesh->set_data(to_mesh_data(built->mesh))) engine::log_error("[Diorama] the rock mesh was refused");
        mesh_instance->mesh = mesh;
        if (built->shape) static_body->set_shape(built->shape);
        _reset_water_textures();
    } else {
        engine::log_warning("[Diorama] the new landscape has no surface; the previous rock stays");
    }

    _report(progress, "Seeding botanical moss spores...", 0.85f);
    co_await scheduler_.next_frame();

    {
        std::lock_guard lock(sim_mutex);
        if (surface_graph && surface_graph->get_safe_node_count() > 0) {
            const int n = surface_graph->get_safe_node_count();
            std::fill_n(surface_graph->water.begin(), n, 0.0f);
            std::fill_n(surface_graph->moss.begin(), n, 0.0f);
            std::fill_n(surface_graph->is_spring.begin(), n, 0);
            std::fill_n(surface_graph->is_pool.begin(), n, 0);
            simulation.pending_moss_buffer_dirty = true;
        }
    }

    if (camera) {
        camera->target = calculate_center_of_gravity();
        camera->_update_transform();
    }

    is_diorama_ready = true;
    is_generating_landscape = false;

    _report(progress, "Harmonizing diorama...", 1.0f);
    co_await scheduler_.seconds(0.2);
}

void DioramaController::_on_reset_requested() { pipeline_ = generate_new_landscape_with_loading(); }

glm::vec3 DioramaController::calculate_center_of_gravity() const {
    std::lock_guard lock(sim_mutex);
    const int n = surface_graph ? surface_graph->get_safe_node_count() : 0;
    if (n == 0) return rock_offset() + glm::vec3(grid_size) * voxel_scale * 0.5f;
    // Sum in double: 25k positions of about 8 units lose precision in a float sum.
    glm::dvec3 sum(0.0);
    for (int i = 0; i < n; ++i) sum += glm::dvec3(surface_graph->positions[i]);
    glm::vec3 mean = glm::vec3(sum / static_cast<double>(n));
    if (mesh_instance && mesh_instance->mesh && mesh_instance->mesh->bounds().valid)
        mean = 0.7f * mean + 0.3f * mesh_instance->mesh->bounds().center();
    return mean + rock_offset();
}

void DioramaController::set_visual_fidelity(int level) {
    current_visual_fidelity = static_cast<VisualFidelity>(std::clamp(level, 0, 2));
    const bool low = current_visual_fidelity == VisualFidelity::LOW;
    for (const auto& moss : {moss_mm_pincushion, moss_mm_sheet, moss_mm_sphagnum})
        if (moss) moss->cast_shadow = !low;
    if (splash_mm_instance) splash_mm_instance->visible = !low;
    visual_fidelity_changed.emit(level);
}

void DioramaController::frame_update(double delta) {
    const double speed = simulation.simulation_speed;
    if (speed > 0.0) {
        sun_time += delta * speed * 0.04;
        water_anim_time += delta * speed;
        simulation.request_ticks(delta);
        if (sun_light) {
            // The sun swings slowly between a low and a high afternoon while it drifts round the rock.
            const float pitch = -1.4f + 1.2f * static_cast<float>((std::sin(sun_time) + 1.0) / 2.0);
            sun_light->set_rotation_euler(pitch, static_cast<float>(sun_time * 0.8), 0.0f);
        }
        if (rock_material) rock_material->set_parameter("water_time", static_cast<float>(water_anim_time));
    }
    if (water_interp < 1.0) {
        water_interp = std::min(1.0, water_interp + delta * std::max(0.2, speed) / SimulationLoop::TICK_RATE);
        if (rock_material) rock_material->set_parameter("water_interp", static_cast<float>(water_interp));
    }
}

}  // namespace verdantia::game
