#include "game/diorama/diorama_controller.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/scene.hpp"
#include "game/diorama/landscape_build.hpp"
#include "sim/moss/moss_instance_buffers.hpp"
#include "sim/moss/moss_seeding.hpp"

namespace verdantia::game {

DioramaController::DioramaController(engine::Scheduler& scheduler, engine::WorkerPool& pool,
                                     engine::PhysicsWorld& physics)
    : background_mesher(pool, [](const sim::VoxelData& grid, bool fast_mode,
                                 bool mobile) { return build_landscape(grid, voxel_scale, fast_mode, mobile); }),
      scheduler_(scheduler),
      pool_(pool),
      physics_(physics) {
    diorama_root->transform = glm::translate(glm::mat4(1.0f), rock_offset());
    installer.root = diorama_root;
    installer.grid_size = grid_size;
    installer.voxel_scale = voxel_scale;
}

DioramaController::~DioramaController() {
    // The thread notices the cleared flag within one idle sleep or at the end of its tick.
    simulation.stop();
    _drop_background_meshing();
    // Carving and meshing tasks hold only their own copies; still, nothing of ours runs after we are gone.
    pool_.wait_until_all_completed();
}

void DioramaController::start() {
    if (started_) return;
    started_ = true;
    const engine::PlatformInfo& platform = engine::platform();
    if (platform.is_phone_or_tablet() && request_portrait_orientation) request_portrait_orientation();

    _apply_sun_settings();

    {
        std::lock_guard lock(sim_mutex);
        shared_->inputs.grid = std::make_shared<const sim::VoxelData>(grid_size, grid_size, grid_size);
        shared_->inputs.voxel_scale = voxel_scale;
        shared_->inputs.mobile = platform.is_phone_or_tablet();
    }
    background_mesher.mobile = platform.is_phone_or_tablet();
    installer.mobile = platform.is_phone_or_tablet();
    nodes.create(diorama_root);
    // The markers show through the rock.
    nodes.water_debug_im->depth_test = false;
    day_night_cycle = std::make_unique<DayNightCycle>(sun_light, environment, &nodes.materials);
    static_body = physics_.create_static_body(ROCK_COLLISION_LAYER);
    installer.body = static_body.get();
    installer.camera = camera;

    set_visual_fidelity(static_cast<int>(VisualFidelity::MID));
    interaction = std::make_unique<DioramaInteraction>();
    interaction->setup_cursor(diorama_root);
    simulation.set_tick_work(
        [tick = tick_.get()](const sim::SurfaceGraph& geometry, int count, const sim::TickInputs& inputs,
                             sim::SurfaceState state) { return tick->run(geometry, count, inputs, std::move(state)); });
    simulation.start();
    scheduler_.call_deferred([this] { pipeline_ = generate_new_landscape_with_loading(); });
}

void DioramaController::_apply_sun_settings() {
    if (!sun_light) return;
    const bool mobile = engine::platform().is_phone_or_tablet();
    sun_light->shadow_enabled = true;
    sun_light->shadow_cascades = _sun_cascades();
    sun_light->shadow_max_distance = mobile ? 12.0f : 15.0f;
    sun_light->shadow_blur = mobile ? 3.0f : 4.5f;
    sun_light->angular_size_degrees = 2.5f;
    sun_light->shadow_bias = 0.003f;
    sun_light->shadow_normal_bias = 0.8f;
}

void DioramaController::add_to_scene(engine::Scene& scene) {
    scene_ = &scene;
    nodes.add_to_scene(scene);
    if (interaction && interaction->spray_cursor) scene.add(interaction->spray_cursor);
    if (day_night_cycle) day_night_cycle->setup_star_field(&scene);
}

engine::Task DioramaController::transition_to_night(double duration) {
    if (!day_night_cycle) return {};
    return day_night_cycle->transition_to_night(&scheduler_, scene_, nodes.mesh_instance.get(), duration);
}

engine::Task DioramaController::transition_to_day(double duration) {
    if (!day_night_cycle) return {};
    return day_night_cycle->transition_to_day(&scheduler_, scene_, nodes.mesh_instance.get(), duration);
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
    // A re-mesh of the old rock is waited for and forgotten, and its follow-up dropped, before the grid
    // is replaced; requests made from now on are ignored until the new rock stands.
    if (const engine::TaskId remesh = background_mesher.forget(); remesh >= 0)
        co_await scheduler_.task_done(pool_, remesh);

    _report(progress, "Carving monolithic mountain stone...", 0.2f);
    co_await scheduler_.next_frame();
    co_await scheduler_.next_frame();

    // Carve into a fresh grid, so that the simulation thread never reads a grid being carved; the new
    // grid is installed under the lock once it is whole. One pipeline runs at a time, so the landscape's
    // random stream has one user.
    auto carved = std::make_shared<sim::VoxelData>(grid_size, grid_size, grid_size);
    const engine::TaskId carve = pool_.add_task([carved, carver = carve_landscape, random = &landscape_random_] {
        if (carver) carver(*carved, *random);
    });
    co_await scheduler_.task_done(pool_, carve);
    std::shared_ptr<const sim::VoxelData> grid = carved;
    {
        std::lock_guard lock(sim_mutex);
        shared_->inputs.grid = grid;
    }

    _report(progress, "Sculpting weathered rock faces...", 0.55f);
    co_await scheduler_.next_frame();

    const bool mobile = engine::platform().is_phone_or_tablet();
    auto built = std::make_shared<LandscapeBuild>();
    const engine::TaskId mesh_task = pool_.add_task(
        [grid, built, mobile] { *built = build_landscape(*grid, voxel_scale, /*fast_mode=*/mobile, mobile); });
    co_await scheduler_.task_done(pool_, mesh_task);

    if (!installer.install(*built, grid))
        engine::log_warning("[Diorama] the new landscape has no surface; the previous rock stays");

    _report(progress, "Seeding botanical moss spores...", 0.85f);
    co_await scheduler_.next_frame();

    {
        std::lock_guard lock(sim_mutex);
        const auto& graph = shared_->surface_graph;
        if (graph && graph->get_safe_node_count() > 0) {
            const int n = graph->get_safe_node_count();
            std::fill_n(graph->water.begin(), n, 0.0f);
            std::fill_n(graph->moss.begin(), n, 0.0f);
            std::fill_n(graph->is_spring.begin(), n, 0);
            std::fill_n(graph->is_pool.begin(), n, 0);
            // The seeded state replaces the old one: a tick that copied before it drops its results.
            ++shared_->state_generation;
            shared_->pending_moss_buffer_dirty = true;
        }
    }

    installer.aim_camera();

    is_diorama_ready = true;
    is_generating_landscape = false;
    undo_manager.clear();

    _report(progress, "Harmonizing diorama...", 1.0f);
    co_await scheduler_.seconds(0.2);
}

void DioramaController::_on_reset_requested() {
    pipeline_ = generate_new_landscape_with_loading();
}

glm::vec3 DioramaController::calculate_center_of_gravity() const {
    return installer.center_of_gravity();
}

int DioramaController::_sun_cascades() const {
    // LOW draws one cascade for the whole shadow range: coarser shadows, a quarter of the shadow pass
    // and a cheaper cascade choice in every lit fragment.
    if (current_visual_fidelity == VisualFidelity::LOW) return 1;
    return engine::platform().is_phone_or_tablet() ? 2 : 4;
}

void DioramaController::set_visual_fidelity(int level) {
    current_visual_fidelity = static_cast<VisualFidelity>(std::clamp(level, 0, 2));
    if (sun_light) sun_light->shadow_cascades = _sun_cascades();
    nodes.apply_fidelity(current_visual_fidelity == VisualFidelity::LOW);
    nodes.set_moss_quality(static_cast<MeshQuality>(static_cast<int>(current_visual_fidelity)));
    nodes.materials.set_enable_fuzz(current_visual_fidelity == VisualFidelity::HIGH);
    visual_fidelity_changed.emit(level);
}

int DioramaController::seed_all_damp_surfaces() {
    std::lock_guard lock(sim_mutex);
    const auto& graph = shared_->surface_graph;
    if (!graph) return 0;
    const int seeded = sim::seed_all_damp_surfaces(*graph);
    if (seeded > 0) {
        ++shared_->state_generation;
        shared_->pending_moss_buffer_dirty = true;
    }
    return seeded;
}

int DioramaController::seed_moss_near(int species, const glm::vec3& point, float radius) {
    if (species != sim::MOSS_PINCUSHION && species != sim::MOSS_SHEET && species != sim::MOSS_SPHAGNUM) return 0;
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z) || !(radius >= 0.0f) ||
        !std::isfinite(radius))
        return 0;
    std::lock_guard lock(sim_mutex);
    const auto& graph = shared_->surface_graph;
    if (!graph || graph->get_safe_node_count() == 0) return 0;
    // The grid spans 16 units: every node is nearer than this.
    const int32_t nearest = graph->find_closest_node(point, grid_size * voxel_scale * 4.0f);
    if (nearest < 0) return 0;
    const int n = graph->get_safe_node_count();
    int sown = 0;
    for (const int32_t i : graph->find_nodes_in_radius(graph->positions[nearest], radius)) {
        if (i < 0 || i >= n) continue;
        graph->moss[i] = std::min(255.0f, std::max(graph->moss[i], 25.0f) + 15.0f);
        graph->moss_type[i] = species;
        ++sown;
    }
    if (sown > 0) {
        ++shared_->state_generation;
        shared_->pending_moss_buffer_dirty = true;
    }
    return sown;
}

std::string DioramaController::telemetry_line() const {
    const int moss = nodes.moss_instance_count();
    return fmt::format("Sim Tick: {:3d}ms | Moss: {} | Lakes: {} | Falls: {}", simulation.last_tick_ms.load(), moss,
                       frame_sync.current_lake_count, nodes.waterfall_mm_instance->instance_count());
}

void DioramaController::set_ambient_humidity(double value) {
    if (std::isnan(value)) return;
    const float clamped = static_cast<float>(std::clamp(value, 0.05, 0.95));
    std::lock_guard lock(sim_mutex);
    shared_->inputs.ambient_humidity = clamped;
}

void DioramaController::trigger_rain() {
    std::lock_guard lock(sim_mutex);
    const auto& graph = shared_->surface_graph;
    if (!graph) return;
    const int n = graph->get_safe_node_count();
    for (int i = 0; i < n; ++i) {
        float& w = graph->water[static_cast<size_t>(i)];
        w = std::min(w + 70.0f, 255.0f);
    }
    // A tick that copied the state before the rain would write its older water over it: it drops its
    // results instead.
    if (n > 0) ++shared_->state_generation;
}

void DioramaController::_on_water_toggled(bool active) {
    if (interaction) interaction->set_water_mode(active, camera);
}

void DioramaController::_on_seed_toggled(bool active, int species) {
    if (interaction) interaction->set_seed_mode(active, species, camera);
}

void DioramaController::_on_spring_toggled(bool active) {
    if (interaction) interaction->set_spring_mode(active, camera);
}

void DioramaController::_on_punch_toggled(bool active) {
    if (interaction) interaction->set_punch_mode(active, camera);
}

bool DioramaController::handle_tool_input(const engine::InputEvent& event, glm::ivec2 viewport) {
    if (!interaction) return false;
    DioramaInteraction::InputContext c;
    c.camera = camera;
    c.viewport = viewport;
    c.physics = &physics_;
    c.collision_mask = ROCK_COLLISION_LAYER;
    // The main thread is the only one that replaces these pointers.
    c.graph = shared_->surface_graph;
    c.grid = shared_->inputs.grid;
    c.mesh_target = std::shared_ptr<const engine::Placement>(diorama_root);
    c.voxel_scale = voxel_scale;
    c.lock = shared_.get();
    c.install_grid = [this](std::shared_ptr<const sim::VoxelData> grid) { install_carved_grid(std::move(grid)); };
    c.on_mesh_carved = [this] { request_mesh_update(); };
    c.before_action = [this] { record_undo_snapshot(); };
    return interaction->handle_input(event, c);
}

void DioramaController::install_carved_grid(std::shared_ptr<const sim::VoxelData> grid) {
    if (!grid) return;
    std::lock_guard lock(sim_mutex);
    shared_->inputs.grid = std::move(grid);
}

void DioramaController::set_debug_layer(int layer, bool on) {
    if (layer < 0 || layer >= sim::WaterDebugVectors::TYPE_COUNT) return;
    debug_layers_[static_cast<size_t>(layer)] = on;
    _sync_debug_visibility();
}

void DioramaController::set_debug_pools_wf(bool on) {
    debug_layers_[sim::WaterDebugVectors::TYPE_POOL] = on;
    debug_layers_[sim::WaterDebugVectors::TYPE_WATERFALL] = on;
    _sync_debug_visibility();
}

void DioramaController::_on_water_vectors_toggled(bool on) {
    frame_sync.show_water_vectors = on;
    if (nodes.water_debug_im) nodes.water_debug_im->visible = on;
    _redraw_debug_lines();
}

void DioramaController::_sync_debug_visibility() {
    const bool any = std::any_of(debug_layers_.begin(), debug_layers_.end(), [](bool b) { return b; });
    frame_sync.show_water_vectors = any;
    if (nodes.water_debug_im) nodes.water_debug_im->visible = any;
    _redraw_debug_lines();
}

void DioramaController::_redraw_debug_lines() {
    engine::LineMesh* im = nodes.water_debug_im.get();
    if (!im) return;
    im->clear();
    if (!frame_sync.show_water_vectors) return;
    const sim::DebugLines lines = sim::build_debug_lines(frame_sync.debug_positions, frame_sync.debug_vectors,
                                                         frame_sync.debug_types, debug_layers_);
    for (size_t i = 0; i + 1 < lines.vertices.size(); i += 2)
        im->add_line(lines.vertices[i], lines.vertices[i + 1], lines.colors[i], lines.colors[i + 1]);
}

void DioramaController::frame_update(double delta) {
    _apply_bg_meshing_result();
    // The tick works in rock-local space: the sun's direction goes in through the root's rotation.
    const glm::mat3 to_rock = glm::inverse(glm::mat3(diorama_root->transform));
    if (day_night_cycle) {
        day_night_cycle->frame_update(delta);
        frame_sync.hold_sun = day_night_cycle->is_transitioning();
    }
    frame_sync.update(delta, sun_light.get(), to_rock, moss_config);
    if (frame_sync.show_water_vectors && frame_sync.debug_data_arrived) _redraw_debug_lines();
    // Near tufts draw their full meshes, far ones a stand-in: sorted by the camera's last position.
    if (camera) nodes.update_moss_detail(diorama_root->to_local(camera->position()));
}

}  // namespace verdantia::game
