#include "game/diorama/diorama_controller.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/platform/platform.hpp"
#include "engine/render/scene.hpp"
#include "game/state/state_edit.hpp"
#include "sim/moss/moss_seeding.hpp"

namespace verdantia::game {

DioramaController::DioramaController(DioramaServices services)
    : services_(std::move(services)),
      landscape_(services_.scheduler, services_.pool, *shared_, installer_, services_.carve_landscape),
      history_(*shared_, nodes_, landscape_, engine::platform().user_data_dir),
      epoch_(
          services_.scheduler, services_.pool, *shared_, installer_, landscape_, history_,
          [this](double seconds) { return transition_to_night(seconds); },
          [this](double seconds) { return transition_to_day(seconds); }) {
    root_->transform = glm::translate(glm::mat4(1.0f), rock_offset());
    installer_.root = root_;
    installer_.grid_size = grid_size;
    installer_.voxel_scale = voxel_scale;
    // Every pipeline run ends with an empty undo history.
    clear_history_on_new_landscape_ =
        landscape_.landscape_finished.connect([this] { history_.undo_manager().clear(); });
}

DioramaController::~DioramaController() {
    // The thread notices the cleared flag within one idle sleep or at the end of its tick.
    simulation_.stop();
    landscape_.drop_background_meshing();
    // Carving and meshing tasks hold only their own copies; still, nothing of ours runs after we are gone.
    services_.pool.wait_until_all_completed();
}

void DioramaController::start() {
    if (started_) return;
    started_ = true;
    const bool mobile = engine::platform().is_phone_or_tablet();
    if (mobile && services_.request_portrait_orientation) services_.request_portrait_orientation();

    _apply_sun_settings();

    {
        std::lock_guard lock(shared_->sim_mutex);
        shared_->inputs.voxel_scale = voxel_scale;
        shared_->inputs.mobile = mobile;
    }
    shared_->edit(EditKind::Grid).install_grid(std::make_shared<const sim::VoxelData>(grid_size, grid_size, grid_size));
    landscape_.set_mobile(mobile);
    history_.set_mobile(mobile);
    epoch_.set_mobile(mobile);
    installer_.mobile = mobile;
    frame_sync_.mobile = mobile;
    nodes_.create(root_);
    // The markers show through the rock.
    nodes_.water_debug_im->depth_test = false;
    day_night_cycle_ = std::make_unique<DayNightCycle>(services_.sun_light, services_.environment, &nodes_.materials);
    body_ = services_.physics.create_static_body(ROCK_COLLISION_LAYER);
    installer_.body = body_.get();
    installer_.camera = services_.camera;
    history_.set_body(body_.get());

    set_visual_fidelity(static_cast<int>(VisualFidelity::MID));
    tools_ = std::make_unique<DioramaInteraction>();
    tools_->setup_cursor(root_);
    tool_context_ = std::make_unique<DioramaToolContext>(services_.camera, services_.physics, ROCK_COLLISION_LAYER,
                                                         *shared_, root_, landscape_, history_, epoch_);
    simulation_.set_tick_work(
        [tick = tick_.get()](const sim::SurfaceGraph& geometry, int count, const sim::TickInputs& inputs,
                             sim::SurfaceState state) { return tick->run(geometry, count, inputs, std::move(state)); });
    simulation_.start();
    services_.scheduler.call_deferred([this] {
        if (first_rock)
            first_rock();
        else
            landscape_.start();
    });
}

void DioramaController::_apply_sun_settings() {
    engine::DirectionalLight* sun = services_.sun_light.get();
    if (!sun) return;
    const bool mobile = engine::platform().is_phone_or_tablet();
    sun->shadow_enabled = true;
    sun->shadow_cascades = _sun_cascades();
    sun->shadow_max_distance = mobile ? 12.0f : 15.0f;
    sun->shadow_blur = mobile ? 3.0f : 4.5f;
    sun->angular_size_degrees = 2.5f;
    sun->shadow_bias = 0.003f;
    sun->shadow_normal_bias = 0.8f;
}

void DioramaController::add_to_scene(engine::Scene& scene) {
    scene_ = &scene;
    nodes_.add_to_scene(scene);
    if (tools_ && tools_->spray_cursor) scene.add(tools_->spray_cursor);
    if (day_night_cycle_) day_night_cycle_->setup_star_field(&scene);
}

engine::Task DioramaController::transition_to_night(double duration) {
    if (!day_night_cycle_) return {};
    return day_night_cycle_->transition_to_night(&services_.scheduler, scene_, nodes_.mesh_instance.get(), duration);
}

engine::Task DioramaController::transition_to_day(double duration) {
    if (!day_night_cycle_) return {};
    return day_night_cycle_->transition_to_day(&services_.scheduler, scene_, nodes_.mesh_instance.get(), duration);
}

engine::Task DioramaController::generate_new_landscape_with_loading(LandscapePipeline::ProgressCallback progress) {
    // A rock on the table is about to be replaced (the first one still being carved is only waited for).
    if (before_new_landscape && landscape_.is_ready() && !landscape_.is_generating()) before_new_landscape();
    return landscape_.generate_with_loading(std::move(progress));
}

void DioramaController::_on_reset_requested() {
    if (before_new_landscape && !landscape_.is_generating()) before_new_landscape();
    landscape_.start();
}

int DioramaController::_sun_cascades() const {
    // LOW draws one cascade for the whole shadow range: coarser shadows, a quarter of the shadow pass
    // and a cheaper cascade choice in every lit fragment.
    if (fidelity_ == VisualFidelity::LOW) return 1;
    return engine::platform().is_phone_or_tablet() ? 2 : 4;
}

void DioramaController::set_visual_fidelity(int level) {
    const auto wanted = static_cast<VisualFidelity>(std::clamp(level, 0, 2));
    // The level in force applied again (the interface tells the controller twice of one press) changes
    // nothing: the moss meshes are rebuilt once a change.
    if (fidelity_applied_ && wanted == fidelity_) return;
    fidelity_ = wanted;
    reapply_visual_fidelity();
}

void DioramaController::reapply_visual_fidelity() {
    fidelity_applied_ = true;
    if (engine::DirectionalLight* sun = services_.sun_light.get()) sun->shadow_cascades = _sun_cascades();
    nodes_.apply_fidelity(fidelity_ == VisualFidelity::LOW);
    nodes_.set_moss_quality(static_cast<MeshQuality>(static_cast<int>(fidelity_)));
    nodes_.materials.set_enable_fuzz(fidelity_ == VisualFidelity::HIGH);
    visual_fidelity_changed.emit(static_cast<int>(fidelity_));
}

void DioramaController::set_ambient_humidity(double value) {
    if (std::isnan(value)) return;
    const float clamped = static_cast<float>(std::clamp(value, 0.05, 0.95));
    // An input of the next tick, not a state array: nothing a running tick computed is outdated.
    std::lock_guard lock(shared_->sim_mutex);
    shared_->inputs.ambient_humidity = clamped;
}

void DioramaController::set_vr_floor_world_y(float world_y) {
    if (!started_ || !nodes_.mesh_instance || !std::isfinite(world_y)) return;
    const glm::mat4& m = root_->transform;
    float vertical_scale = glm::length(glm::vec3(m[1]));
    if (vertical_scale == 0.0f) vertical_scale = 1.0f;
    // The root carries both the controller's placement and the rock's offset inside it, so the two
    // heights are the root's translation seen through its vertical scale.
    const float local_y = (world_y - m[3].y) / vertical_scale;
    std::lock_guard lock(shared_->sim_mutex);
    shared_->inputs.floor_level_local_y = local_y;
}

void DioramaController::clear_vr_floor() {
    std::lock_guard lock(shared_->sim_mutex);
    shared_->inputs.floor_level_local_y = sim::TickInputs{}.floor_level_local_y;
}

void DioramaController::_fast_forward() {
    simulation_.fast_forward(FAST_FORWARD_TICKS);
}

void DioramaController::trigger_rain() {
    if (edits_refused()) return;
    // A tick that copied the state before the rain would write its older water over it: it drops its
    // results instead.
    StateEdit edit = shared_->edit(EditKind::Water);
    sim::SurfaceGraph* graph = edit.graph();
    const int n = graph ? graph->get_safe_node_count() : 0;
    if (n == 0) edit.leave_unchanged();
    for (int i = 0; i < n; ++i) {
        float& w = graph->water[static_cast<size_t>(i)];
        w = std::min(w + 70.0f, 255.0f);
    }
    if (n > 0) ++rain_showers_;
}

int DioramaController::seed_all_damp_surfaces() {
    if (edits_refused()) return 0;
    StateEdit edit = shared_->edit(EditKind::Moss);
    const int seeded = edit.graph() ? sim::seed_all_damp_surfaces(*edit.graph()) : 0;
    if (seeded == 0) edit.leave_unchanged();
    return seeded;
}

int DioramaController::seed_moss_near(int species, const glm::vec3& point, float radius) {
    if (species != sim::MOSS_PINCUSHION && species != sim::MOSS_SHEET && species != sim::MOSS_SPHAGNUM) return 0;
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z) || !(radius >= 0.0f) ||
        !std::isfinite(radius) || edits_refused())
        return 0;
    StateEdit edit = shared_->edit(EditKind::Moss);
    edit.leave_unchanged();  // until a node is sown
    sim::SurfaceGraph* graph = edit.graph();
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
    if (sown > 0) edit.mark_changed();
    return sown;
}

bool DioramaController::place_spring_near(const glm::vec3& point, float reach) {
    if (edits_refused() || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return false;
    StateEdit edit = shared_->edit(EditKind::Springs);
    sim::SurfaceGraph* graph = edit.graph();
    const int node = graph ? graph->find_closest_node(point, reach) : -1;
    if (node < 0 || node >= graph->get_safe_node_count()) {
        edit.leave_unchanged();
        return false;
    }
    graph->is_spring[static_cast<size_t>(node)] = 1;
    return true;
}

engine::Task DioramaController::trigger_long_cycle(std::function<void()> on_done) {
    return epoch_.trigger_long_cycle(std::move(on_done));
}

UndoOutcome DioramaController::undo_last_action() {
    if (landscape_.is_generating()) return UndoOutcome::RefusedWhileGenerating;
    if (epoch_.is_in_progress()) return UndoOutcome::RefusedDuringEpoch;
    return history_.undo_last_action();
}

UndoOutcome DioramaController::redo_last_undo() {
    if (landscape_.is_generating()) return UndoOutcome::RefusedWhileGenerating;
    if (epoch_.is_in_progress()) return UndoOutcome::RefusedDuringEpoch;
    return history_.redo_last_undo();
}

LoadOutcome DioramaController::load_game() {
    // As undo: the pipeline and the epoch each replace the grid when they end.
    if (landscape_.is_generating()) return LoadOutcome::RefusedWhileGenerating;
    if (epoch_.is_in_progress()) return LoadOutcome::RefusedDuringEpoch;
    return history_.load_game();
}

void DioramaController::toggle_tool(Tool tool, bool active, int species) {
    if (!tools_) return;
    if (tool == Tool::Seed && species != 0)
        tools_->set_seed_mode(active, species, services_.camera);
    else
        tools_->set_tool_active(tool, active, services_.camera);
}

bool DioramaController::handle_tool_input(const engine::InputEvent& event, glm::ivec2 viewport) {
    if (!tools_ || !tool_context_) return false;
    return tools_->handle_input(event, viewport, *tool_context_);
}

std::string DioramaController::telemetry_line() {
    frame_sync_.show_edits();
    return fmt::format("Sim Tick: {:3d}ms | Moss: {} | Lakes: {} | Falls: {}", simulation_.last_tick_ms.load(),
                       nodes_.moss_instance_count(), frame_sync_.current_lake_count,
                       nodes_.waterfall_mm_instance->instance_count());
}

void DioramaController::frame_update(double delta) {
    landscape_.apply_finished_remesh();
    // The tick works in rock-local space: the sun's direction goes in through the root's rotation.
    const glm::mat3 to_rock = glm::inverse(glm::mat3(root_->transform));
    if (day_night_cycle_) {
        day_night_cycle_->frame_update(delta);
        frame_sync_.hold_sun = day_night_cycle_->is_transitioning();
    }
    frame_sync_.update(delta, services_.sun_light.get(), to_rock, moss_config_);
    debug_layers_.frame_update();
    // Near tufts draw their full meshes, far ones a stand-in: sorted by the camera's last position.
    if (viewer_position_) {
        nodes_.update_moss_detail(root_->to_local(*viewer_position_));
    } else if (services_.camera) {
        nodes_.update_moss_detail(root_->to_local(services_.camera->position()));
    }
}

}  // namespace verdantia::game
