#include "game/scene/main_scene.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <glm/common.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/platform/platform.hpp"
#include "engine/render/renderer.hpp"
#include "game/look/diorama_base.hpp"
#include "game/ui/display_mode_manager.hpp"
#include "game/ui/ui_sheet.hpp"
#include "sim/tick/state_hash.hpp"

namespace verdantia::game {
namespace {

// The base: wide enough that the rock's widest overhang stays over it with a margin, never smaller
// than a small plinth.
constexpr float BASE_MARGIN = 1.4f;
constexpr float BASE_MIN_RADIUS = 4.5f;
constexpr float BASE_THICKNESS = 2.0f;
// How high above its lowest point the rock's underside counts, and how deep the soil may bury it.
constexpr float UNDERSIDE_REACH = 2.0f;
constexpr float MAX_SINK = 1.0f;

}  // namespace

// The controller as the interface sees it.
class MainScene::DioramaLink final : public UiDiorama, public DevPanelDiorama {
public:
    explicit DioramaLink(DioramaController& d) : d_(d) {}
    [[nodiscard]] bool is_diorama_ready() const override { return d_.landscape().is_ready(); }
    void set_ambient_humidity(float humidity) override { d_.set_ambient_humidity(humidity); }
    engine::Task generate_new_landscape_with_loading(Progress progress) override {
        return d_.generate_new_landscape_with_loading(std::move(progress));
    }
    engine::Task trigger_long_cycle(std::function<void()> on_done) override {
        return d_.trigger_long_cycle(std::move(on_done));
    }
    void undo_last_action() override { (void)d_.undo_last_action(); }
    void redo_last_undo() override { (void)d_.redo_last_undo(); }
    [[nodiscard]] int visual_fidelity() const override { return static_cast<int>(d_.visual_fidelity()); }
    engine::Signal<int>& visual_fidelity_changed() override { return d_.visual_fidelity_changed; }
    engine::Signal<>& epoch_night_reached() override { return d_.epoch().epoch_night_reached; }
    engine::Signal<>& epoch_day_starting() override { return d_.epoch().epoch_day_starting; }
    DevPanelDiorama* dev_panel_hooks() override { return this; }

    // The developer panel's hooks.
    [[nodiscard]] std::optional<int> current_visual_fidelity() const override {
        return static_cast<int>(d_.visual_fidelity());
    }
    engine::Signal<int>* fidelity_signal() override { return &d_.visual_fidelity_changed; }
    bool set_visual_fidelity(int level) override {
        d_.set_visual_fidelity(level);
        return true;
    }
    [[nodiscard]] std::optional<int> moss_tuft_count() const override { return d_.nodes().moss_instance_count(); }
    [[nodiscard]] std::optional<bool> moss_visible() const override {
        // The moss nodes are shown while any of them is; switching sets all three (their levels of
        // detail follow them each frame).
        bool any = false;
        for (const auto& node : moss_nodes()) any = any || (node && node->visible);
        return any;
    }
    bool set_moss_visible(bool visible) override {
        for (const auto& node : moss_nodes())
            if (node) node->visible = visible;
        return true;
    }
    [[nodiscard]] std::optional<bool> rock_casts_shadow() const override {
        const auto& rock = d_.nodes().mesh_instance;
        if (!rock) return std::nullopt;
        return rock->cast_shadow;
    }
    bool set_rock_casts_shadow(bool on) override {
        const auto& rock = d_.nodes().mesh_instance;
        if (!rock) return false;
        rock->cast_shadow = on;
        return true;
    }
    [[nodiscard]] std::optional<bool> debug_layer(int layer) const override {
        const sim::WaterDebugLayers& layers = d_.debug_layers().layers();
        if (layer < 0 || layer >= static_cast<int>(layers.size())) return std::nullopt;
        return layers[static_cast<size_t>(layer)];
    }
    bool set_debug_layer(int layer, bool on) override {
        d_.debug_layers().set_debug_layer(layer, on);
        return true;
    }
    bool fast_forward() override {
        d_._fast_forward();
        return true;
    }
    sim::MossConfig* get_moss_config() override { return &d_.get_moss_config(); }
    std::optional<int> seed_all_damp_surfaces() override { return d_.seed_all_damp_surfaces(); }
    [[nodiscard]] std::optional<std::string> telemetry_line() override { return d_.telemetry_line(); }

private:
    [[nodiscard]] std::array<std::shared_ptr<engine::InstancedMesh>, 3> moss_nodes() const {
        const DioramaNodes& n = d_.nodes();
        return {n.moss_mm_pincushion, n.moss_mm_sheet, n.moss_mm_sphagnum};
    }

    DioramaController& d_;
};

MainScene::MainScene(std::function<void()> request_portrait, GardenSettings garden, MainUI::StartScreen start)
    : start_(start) {
    _build_world();
    // First stage: the camera sees every event, before the interface and the tools, and consumes none.
    camera_input_ = router_.add_first_stage_listener([this](const engine::InputEvent& e) {
        if (!xr_.is_vr_active()) camera_.handle_input(e);  // the orbit camera rests in VR
    });
    diorama_ = std::make_unique<DioramaController>(
        DioramaServices{.scheduler = scheduler_,
                        .pool = pool_,
                        .physics = physics_,
                        .sun_light = sun_,
                        .environment = environment_,
                        .camera = &camera_,
                        .request_portrait_orientation = std::move(request_portrait)});
    garden_ = std::make_unique<Garden>(*diorama_, scheduler_, pool_, engine::platform().user_data_dir, garden);
    diorama_->first_rock = [this] { garden_->enter_sanctuary(); };
    diorama_->before_new_landscape = [this] { garden_->before_new_landscape(); };
    diorama_->start();
    diorama_->add_to_scene(scene_);
    // The tools count time in frames, so that a script taps the same way on a fast or a slow machine.
    if (DioramaInteraction* tools = diorama_->tools())
        tools->clock = [this] { return static_cast<int64_t>(std::floor(frame_clock_seconds_ * 1000.0)); };
    // Second stage: first the fullscreen shortcuts, so that they never reach the interface's keys (the
    // photo shutter takes a plain Enter); then the interface, then its keys (the dock's Esc, the shortcuts, the tool keys); last, what
    // no one took goes to the tools on the rock.
    display_mode_input_ = router_.add_interface([](const engine::InputEvent& e) {
        DisplayModeManager* manager = DisplayModeManager::instance();
        return manager && manager->handle_input(e);
    });
    _build_interface();
    tools_input_ = router_.add_unhandled_listener([this](const engine::InputEvent& e) {
        if (_handle_sound_key(e)) return true;
        // In photo mode presses frame the picture: they reach the camera, never the tools.
        if (ui_->is_in_photo_mode) return false;
        return diorama_->handle_tool_input(e, pointer_area ? pointer_area() : last_frame_size_);
    });
}

MainScene::~MainScene() {
    // Sequences refer to the interface and the controller: end them before they go, the interface first.
    scheduler_.clear();
    ui_events_.clear();
    diorama_->epoch().set_erosion_loader({}, {});
    ui_.reset();
    garden_.reset();
    diorama_.reset();
}

void MainScene::_build_interface() {
    DioramaController& d = *diorama_;
    ui_diorama_ = std::make_unique<DioramaLink>(d);
    ui_ = std::make_unique<MainUI>(scheduler_, ui_diorama_.get(), glm::ivec2(DEFAULT_INTERFACE_SIZE), start_);
    ui_->set_camera(&camera_);
    ui_->connect_input(router_);
    // The interface's events, as the controller takes them.
    MainUI& ui = *ui_;
    ui_events_.push_back(ui.speed_changed.connect([&d](float v) { d.set_simulation_speed(v); }));
    ui_events_.push_back(ui.water_toggled.connect([&d](bool on) { d.toggle_tool(Tool::Spray, on); }));
    ui_events_.push_back(
        ui.seed_toggled.connect([&d](bool on, int species) { d.toggle_tool(Tool::Seed, on, species); }));
    ui_events_.push_back(ui.spring_toggled.connect([&d](bool on) { d.toggle_tool(Tool::Spring, on); }));
    ui_events_.push_back(ui.punch_toggled.connect([&d](bool on) { d.toggle_tool(Tool::Punch, on); }));
    ui_events_.push_back(
        ui.water_vectors_toggled.connect([&d](bool on) { d.debug_layers()._on_water_vectors_toggled(on); }));
    ui_events_.push_back(ui.fidelity_changed.connect([&d](int level) { d.set_visual_fidelity(level); }));
    ui_events_.push_back(ui.humidity_changed.connect([&d](float h) { d.set_ambient_humidity(h); }));
    ui_events_.push_back(ui.epoch_requested.connect([this] { ui_epoch_ = diorama_->trigger_long_cycle(); }));
    ui_events_.push_back(ui.save_requested.connect([&d] { (void)d.save_game(); }));
    ui_events_.push_back(ui.load_requested.connect([&d] { (void)d.load_game(); }));
    ui_events_.push_back(ui.reset_requested.connect([&d] { d._on_reset_requested(); }));
    ui_events_.push_back(ui.undo_requested.connect([&d] { (void)d.undo_last_action(); }));
    // The epoch's own hooks for the night-time loader (the coordinator also follows the night and day
    // signals: the second show only restarts its breathing).
    d.epoch().set_erosion_loader([&ui](const std::string& text) { ui.show_erosion_loader(text); },
                                 [&ui] { ui.hide_erosion_loader(); });
    ui_events_.push_back(ui.redo_requested.connect([&d] { (void)d.redo_last_undo(); }));
    // Photo mode: the saves run on the worker pool, and the tool in hand rests (its cursor hidden, the
    // camera free) until photo mode ends.
    ui.set_photo_worker(&pool_);
    ui_events_.push_back(ui.photo_mode_changed.connect([this](bool on) {
        DioramaInteraction* tools = diorama_->tools();
        if (!tools) return;
        if (on) {
            tool_before_photo_ = tools->tool();
            tools->select_tool(Tool::None, &camera_);
        } else if (tool_before_photo_ != Tool::None) {
            tools->select_tool(std::exchange(tool_before_photo_, Tool::None), &camera_);
        }
    }));
    // The undo history's availability drives the dock's undo and redo buttons.
    DioramaUndoManager& undo = d.history().undo_manager();
    ui.set_undo_available(undo.can_undo());
    ui.set_redo_available(undo.can_redo());
    ui_events_.push_back(undo.undo_availability_changed.connect([&ui](bool can) { ui.set_undo_available(can); }));
    ui_events_.push_back(undo.redo_availability_changed.connect([&ui](bool can) { ui.set_redo_available(can); }));
    // The garden's calm line when it grows for the time it was away, over the rock as it grows.
    ui_events_.push_back(
        garden_->growth_while_away_started.connect([&ui](const std::string& line) { ui.show_notice(line); }));
    // "Moss Test Bench" leaves the diorama for the bench; the bench's home button brings it back as it was.
    if (ui.home_menu)
        ui_events_.push_back(ui.home_menu->testbench_requested.connect([this] { open_testbench(); }));
}

void MainScene::_sync_interface_size() {
    const glm::ivec2 size = pointer_area ? pointer_area() : last_frame_size_;
    if (size.x > 0 && size.y > 0 && (size.x != ui_->ui().width() || size.y != ui_->ui().height())) ui_->resize(size);
}

engine::ui::UiRoot* MainScene::scenario_ui() {
    _sync_interface_size();
    return &ui_->ui();
}

void MainScene::_build_world() {
    // A soft, high afternoon sun from behind the camera's left, warm against a cool sky.
    sun_ = std::make_shared<engine::DirectionalLight>();
    sun_->name = "TopLight";
    sun_->color = {1.0f, 0.95f, 0.86f};
    sun_->energy = 1.15f;
    sun_->set_rotation_euler(-0.8f, 0.0f, 0.0f);
    scene_.add(sun_);

    // The diorama floats before a studio backdrop: a pale sky above, and below the horizon a calm warm
    // grey that the base stands out against from every pitch.
    environment_ = std::make_shared<engine::Environment>();
    environment_->sky_top_color = {0.45f, 0.58f, 0.73f};
    environment_->sky_horizon_color = {0.80f, 0.82f, 0.83f};
    environment_->ground_horizon_color = {0.80f, 0.82f, 0.83f};
    environment_->ground_bottom_color = {0.47f, 0.46f, 0.45f};
    environment_->sky_curve = 0.5f;
    environment_->ground_curve = 0.7f;
    environment_->ambient_color = {0.88f, 0.92f, 1.0f};
    environment_->ambient_energy = 0.45f;
    // When the day's light has gone, a cool moon lights the diorama dimly from high on the left.
    environment_->night_light_color = {0.72f, 0.8f, 1.0f};
    environment_->night_light_energy = 0.55f;
    environment_->night_light_direction = {-0.45f, 1.0f, 0.5f};
    scene_.environment = environment_;

    // The base: a slab of earth the rock is set into; sized and placed under the rock in
    // `_settle_ground` once the rock exists. Its soil ("Ground") and its cut ("GroundCut") are two
    // nodes, each drawn with only its own shading.
    ground_ = std::make_shared<engine::MeshInstance>();
    ground_->name = "Ground";
    auto soil = std::make_shared<engine::Material>("ground_soil");
    soil->set_parameter("albedo", glm::vec4(0.38f, 0.31f, 0.24f, 1.0f));  // dark, crumbly earth
    ground_->material_override = soil;
    ground_cut_ = std::make_shared<engine::MeshInstance>();
    ground_cut_->name = "GroundCut";
    ground_cut_->material_override = std::make_shared<engine::Material>("ground_cut");
    for (const auto& node : {ground_, ground_cut_}) {
        node->transform = glm::mat4(1.0f);
        node->cast_shadow = false;
        scene_.add(node);
    }
    _set_base_shape(9.0f);

    camera_.target = {0.0f, 4.8f, 0.0f};
    camera_._update_transform();
}

void MainScene::handle_input(const engine::InputEvent& event) {
    router_.route(event);
}

void MainScene::frame_update(double delta) {
    frame_ticks_completed_.reset();
    frame_clock_seconds_ += delta;
    scheduler_.run_frame(delta);
    diorama_->frame_update(delta);
    garden_->frame_update(delta);
    _settle_ground();
    if (xr_.is_vr_active()) {
        xr_.frame_update();
        diorama_->set_viewer_position(xr_.rig().head.position);
    } else {
        camera_.frame_update(delta);
        diorama_->set_viewer_position(std::nullopt);
    }
    _update_sound();
    _sync_interface_size();
    ui_->frame_update(delta);
}

void MainScene::_settle_ground() {
    const DioramaNodes& nodes = diorama_->nodes();
    const std::shared_ptr<engine::Mesh>& rock = nodes.mesh_instance ? nodes.mesh_instance->mesh : nullptr;
    const std::shared_ptr<engine::Placement>& root = diorama_->root();
    if (!root) return;
    // The base hangs under the diorama's root like the rock, so wherever the root moves, turns or
    // scales the diorama (the headset's tabletop model), the base stays under the stone.
    ground_->placement = ground_cut_->placement = root;
    if (rock && rock->id() != ground_settled_for_ && rock->bounds().valid) {
        ground_settled_for_ = rock->id();
        _place_ground_under(*rock);
    }
    if (ground_top_local_) _keep_camera_out_of_base(*root);
}

void MainScene::_set_base_shape(float radius) {
    DioramaBaseParts parts = split_diorama_base(build_diorama_base({.radius = radius, .thickness = BASE_THICKNESS}));
    auto soil = std::make_shared<engine::Mesh>();
    auto cut = std::make_shared<engine::Mesh>();
    if (!soil->set_data(std::move(parts.soil)) || !cut->set_data(std::move(parts.cut))) return;
    ground_->mesh = soil;
    ground_cut_->mesh = cut;
}

void MainScene::_place_ground_under(const engine::Mesh& rock) {
    // Everything here is in rock-local space, the root's and so the base's own.
    const float lowest = rock.bounds().min.y;

    // The base is centred under the rock's bounds and reaches past its widest point; its top lies a
    // little above the rock's lowest point, so the stone sits in the soil.
    const glm::vec2 middle(rock.bounds().center().x, rock.bounds().center().z);
    float reach = 0.0f;
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (const glm::vec3& p : rock.data().positions) {
        reach = std::max(reach, glm::distance(glm::vec2(p.x, p.z), middle));
        // The footprint: where the stone comes within a short reach of the ground.
        if (p.y > lowest + CONTACT_REACH) continue;
        lo = glm::min(lo, glm::vec2(p.x, p.z));
        hi = glm::max(hi, glm::vec2(p.x, p.z));
    }
    const float radius = std::max(reach + BASE_MARGIN, BASE_MIN_RADIUS);

    // A stone that rests on a tilted or uneven underside would hover over the soil beside its lowest
    // point: the soil is filled up to half the height of the underside near the bottom, so the stone
    // sits in it as a set stone does. Never less than GROUND_SINK, never more than MAX_SINK.
    std::vector<float> underside;
    const auto& positions = rock.data().positions;
    const auto& normals = rock.data().normals;
    for (size_t i = 0; i < positions.size() && i < normals.size(); ++i)
        if (normals[i].y < -0.5f && positions[i].y < lowest + UNDERSIDE_REACH) underside.push_back(positions[i].y);
    float sink = GROUND_SINK;
    if (!underside.empty()) {
        auto half = underside.begin() + static_cast<std::ptrdiff_t>(underside.size() / 2);
        std::nth_element(underside.begin(), half, underside.end());
        sink = std::clamp(*half - lowest, GROUND_SINK, MAX_SINK);
    }
    _set_base_shape(radius);
    const glm::vec3 top(middle.x, lowest + sink, middle.y);
    ground_->transform = ground_cut_->transform = glm::translate(glm::mat4(1.0f), top);
    ground_top_local_ = top;
    ground_radius_ = radius;

    // Beneath the footprint the sky's light is shut out (in the base's own plane, from its centre).
    const std::shared_ptr<engine::Material>& m = ground_->material_override;
    if (m && lo.x <= hi.x) {
        m->set_parameter("occluder_center", (lo + hi) * 0.5f - middle);
        m->set_parameter("occluder_half_extents", glm::max((hi - lo) * 0.5f, glm::vec2(0.5f)));
        m->set_parameter("occluder_strength", 0.55f);
    }
}

void MainScene::scene_entered() {
    ui_->ui().queue_full_redraw();
    if (xr_decided_) return;
    xr_decided_ = true;
    xr_.initialize_xr({.diorama = diorama_.get(),
                       .orbit_camera = &camera_,
                       .flat_interface = ui_.get(),
                       .environment = environment_.get(),
                       .base_top_local = [this] { return ground_top_local_; }});
}

bool MainScene::xr_views(const engine::XrFrameInfo& frame, engine::StereoView& view) {
    if (!xr_.views(frame, view)) return false;
    // The left eye is the scene's camera this frame (the stars follow it).
    scene_.camera = view.eyes[0];
    return true;
}

glm::vec3 MainScene::_scenario_point_to_rock(const glm::vec3& point) const {
    if (!xr_.is_vr_active()) return diorama_->root()->to_local(point);
    return glm::vec3(glm::inverse(xr_.flat_root()) * glm::vec4(point, 1.0f));
}

engine::Scene& MainScene::render_scene(int width, int height) {
    if (xr_.is_vr_active()) {
        // The eyes' cameras came with `xr_views`; the stars follow the left one.
        if (DayNightCycle* day_night = diorama_->day_night()) {
            if (StarField* stars = day_night->star_field()) stars->follow_view(scene_.camera.view);
        }
        return scene_;
    }
    last_frame_size_ = {width, height};
    scene_.camera.view = camera_.view_matrix();
    scene_.camera.projection = camera_.projection_matrix(height > 0 ? static_cast<float>(width) / height : 1.0f);
    scene_.camera.position = camera_.position();
    scene_.camera.focus_distance = camera_.focus_distance();
    if (DayNightCycle* day_night = diorama_->day_night()) {
        if (StarField* stars = day_night->star_field()) stars->follow_view(scene_.camera.view);
    }
    return scene_;
}

bool MainScene::is_ready() const {
    // Opened on the home menu, the scene shows what it opens on from the first frame.
    if (start_ == MainUI::StartScreen::Home) return true;
    return diorama_->landscape().is_ready() && !diorama_->landscape().is_generating();
}

bool MainScene::is_content_ready() const {
    return diorama_->landscape().is_ready() && !diorama_->landscape().is_generating();
}

void MainScene::wait_for_background_work() {
    pool_.wait_until_all_completed();
    diorama_->simulation().wait_until_idle();
}

std::string MainScene::state_hash_line() const {
    const std::shared_ptr<const sim::VoxelData> grid = diorama_->get_voxel_data();
    const sim::VoxelData empty(0, 0, 0);
    const sim::VoxelData& g = grid ? *grid : empty;
    uint64_t state = 0;
    {
        // The tick writes the graph's arrays back under the lock.
        std::lock_guard lock(diorama_->shared().sim_mutex);
        const std::shared_ptr<sim::SurfaceGraph> graph = diorama_->get_surface_graph();
        state = sim::hash_state(&g, graph ? *graph : sim::SurfaceGraph{});
    }
    return fmt::format("state_hash {:016x} grid {:016x}", state, sim::hash_grid(g));
}

engine::AppScene::TickStats MainScene::tick_stats() const {
    const SimulationLoop& loop = diorama_->simulation();
    TickStats t;
    t.ticks = loop.ticks_completed;
    t.requests_dropped = loop.tick_requests_dropped;
    const TickTimes times = loop.tick_times();
    if (times.count > 0) t.mean_ms = static_cast<double>(times.total_us) / 1000.0 / static_cast<double>(times.count);
    t.worst_ms = static_cast<double>(times.worst_us) / 1000.0;
    return t;
}

void MainScene::update_overlay(engine::Renderer& renderer) {
    const VisualFidelity level = diorama_->visual_fidelity();
    ui_->update_overlay(renderer);
    // Edges: 4x multisampling at HIGH only; MID smooths them in the post stage's one pass (on a
    // software rasteriser some half the cost of a multisampled frame); LOW leaves them as drawn.
    renderer.set_antialiasing(level == VisualFidelity::HIGH ? HIGH_MSAA_SAMPLES : 0, level == VisualFidelity::MID);
    // LOW shades under a third of the pixels and stretches them over the frame.
    renderer.set_render_scale(level == VisualFidelity::LOW ? LOW_RENDER_SCALE : 1.0f);
}

void MainScene::_keep_camera_out_of_base(const engine::Placement& root) {
    // The slab as the world sees it: its top centre through the root, its radius and thickness by
    // the root's scale across and along its up axis. The camera keeps out of that upright cylinder.
    const glm::mat3 axes(root.transform);
    const float across = std::max(glm::length(axes[0]), glm::length(axes[2]));
    const float along = glm::length(axes[1]);
    const glm::vec3 top = root.to_world(*ground_top_local_);
    const OrbitCamera::KeepOut keep_out{
        .center = glm::vec2(top.x, top.z),
        .radius = ground_radius_ * across,
        .bottom = top.y - BASE_THICKNESS * along,
        .top = top.y,
    };
    const auto& old = camera_.keep_out;
    if (old && old->center == keep_out.center && old->radius == keep_out.radius && old->bottom == keep_out.bottom &&
        old->top == keep_out.top)
        return;
    camera_.keep_out = keep_out;
    camera_._update_transform();
}

}  // namespace verdantia::game
