#include "game/scene/main_scene.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <glm/common.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <string_view>
#include <thread>

#include "engine/render/renderer.hpp"
#include "game/look/diorama_base.hpp"
#include "game/ui/ui_sheet.hpp"
#include "sim/tick/state_hash.hpp"

namespace verdantia::game {
namespace {

// A day of game time in ticks of 0.18 s.
constexpr double MAX_WAIT_TICKS = 480000.0;

// Scenario points in scene units: far beyond any rock, within what a float holds exactly enough.
constexpr double COORD_LIMIT = 1000.0;
constexpr double MAX_MOSS_RADIUS = 16.0;  // the grid's span
// How far from a `spring` point its node may lie, rock-local units: the whole grid.
constexpr float SPRING_REACH = 32.0f;

// One line of a scenario command's output on stdout.
void print_line(const std::string& text) {
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The base: wide enough that the rock's widest overhang stays over it with a margin, never smaller
// than a small plinth.
constexpr float BASE_MARGIN = 1.4f;
constexpr float BASE_MIN_RADIUS = 4.5f;
constexpr float BASE_THICKNESS = 2.0f;
// How high above its lowest point the rock's underside counts, and how deep the soil may bury it.
constexpr float UNDERSIDE_REACH = 2.0f;
constexpr float MAX_SINK = 1.0f;

}  // namespace

MainScene::MainScene(std::function<void()> request_portrait) {
    _build_world();
    // First stage: the camera sees every event, before the interface and the tools, and consumes none.
    camera_input_ = router_.add_first_stage_listener([this](const engine::InputEvent& e) { camera_.handle_input(e); });
    diorama_ = std::make_unique<DioramaController>(scheduler_, pool_, physics_);
    diorama_->sun_light = sun_;
    diorama_->environment = environment_;
    diorama_->camera = &camera_;
    diorama_->request_portrait_orientation = std::move(request_portrait);
    diorama_->start();
    diorama_->add_to_scene(scene_);
    // The tools count time in frames, so that a script taps the same way on a fast or a slow machine.
    if (diorama_->interaction)
        diorama_->interaction->clock = [this] {
            return static_cast<int64_t>(std::floor(frame_clock_seconds_ * 1000.0));
        };
    // Third stage: what the interface left goes to the tool keys, then to the tools on the rock.
    tools_input_ = router_.add_unhandled_listener([this](const engine::InputEvent& e) {
        if (diorama_->interaction && diorama_->interaction->handle_tool_key(e, &camera_)) return true;
        return diorama_->handle_tool_input(e, pointer_area ? pointer_area() : last_frame_size_);
    });
}

MainScene::~MainScene() {
    // Sequences refer to the controller: end them before it goes.
    scheduler_.clear();
    diorama_.reset();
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
    frame_clock_seconds_ += delta;
    scheduler_.run_frame(delta);
    diorama_->frame_update(delta);
    _settle_ground();
    camera_.frame_update(delta);
}

void MainScene::_settle_ground() {
    const std::shared_ptr<engine::Mesh>& rock =
        diorama_->nodes.mesh_instance ? diorama_->nodes.mesh_instance->mesh : nullptr;
    const std::shared_ptr<engine::Placement>& root = diorama_->diorama_root;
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

engine::Scene& MainScene::render_scene(int width, int height) {
    last_frame_size_ = {width, height};
    scene_.camera.view = camera_.view_matrix();
    scene_.camera.projection = camera_.projection_matrix(height > 0 ? static_cast<float>(width) / height : 1.0f);
    scene_.camera.position = camera_.position();
    scene_.camera.focus_distance = camera_.focus_distance();
    if (diorama_->day_night_cycle) {
        if (StarField* stars = diorama_->day_night_cycle->star_field()) stars->follow_view(scene_.camera.view);
    }
    return scene_;
}

bool MainScene::is_ready() const {
    return diorama_->is_diorama_ready && !diorama_->is_generating_landscape;
}

void MainScene::wait_for_background_work() {
    pool_.wait_until_all_completed();
    while (diorama_->simulation.thread_running && diorama_->simulation.has_pending_ticks())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace verdantia::game

namespace verdantia::game {

std::vector<engine::ScenarioCommandSpec> MainScene::scenario_commands() const {
    using Arg = engine::ScenarioArgSpec;
    return {
        {"ui_sheet",
         {{Arg::Kind::Path, "PATH", 0.0, 0.0, {}, false}},
         false,
         "write the interface's icon and style sheet as a PNG"},
        {"wait_ticks",
         {{Arg::Kind::Integer, "N", 0.0, MAX_WAIT_TICKS, {}, false}},
         true,
         "wait until N more simulation ticks have completed"},
        {"state_hash", {}, false, "print the hash of the grid and the graph's state"},
        {"spring",
         {{Arg::Kind::Real, "X", -COORD_LIMIT, COORD_LIMIT, {}, false},
          {Arg::Kind::Real, "Y", -COORD_LIMIT, COORD_LIMIT, {}, false},
          {Arg::Kind::Real, "Z", -COORD_LIMIT, COORD_LIMIT, {}, false}},
         false,
         "a spring on the rock's surface node nearest that point (scene units, the rock's floor centred at 0)"},
        {"speed", {{Arg::Kind::Choice, "S", 0.0, 0.0, {"0", "1", "5"}, false}}, false, "the speed of time"},
        {"humidity", {{Arg::Kind::Real, "H", 0.0, 1.0, {}, false}}, false, "the humidity of the open air"},
        {"telemetry", {}, false, "print the simulation's telemetry line"},
        {"fidelity",
         {{Arg::Kind::Choice, "LEVEL", 0.0, 0.0, {"LOW", "MID", "HIGH"}, false}},
         false,
         "the visual fidelity"},
        {"night", {}, true, "dusk falls into a starry night; the script goes on once it is dark"},
        {"day", {}, true, "the day returns; the script goes on once it is light"},
        {"rain", {}, false, "a shower over the whole rock"},
        {"debug_layer",
         {{Arg::Kind::Choice,
           "LAYER",
           0.0,
           0.0,
           {"streams", "waterfalls", "moisture", "mist", "pools", "springs"},
           false},
          {Arg::Kind::Choice, "STATE", 0.0, 0.0, {"on", "off"}, false}},
         false,
         "show or hide one layer of the water's debug markers"},
        {"dusk", {}, false, "dusk begins to fall into night; the script goes on at once"},
        {"moss",
         {{Arg::Kind::Choice, "SPECIES", 0.0, 0.0, {"100", "150", "200"}, false},
          {Arg::Kind::Real, "X", -COORD_LIMIT, COORD_LIMIT, {}, false},
          {Arg::Kind::Real, "Y", -COORD_LIMIT, COORD_LIMIT, {}, false},
          {Arg::Kind::Real, "Z", -COORD_LIMIT, COORD_LIMIT, {}, false},
          {Arg::Kind::Real, "RADIUS", 0.0, MAX_MOSS_RADIUS, {}, true}},
         false,
         "sow moss of a species on the nodes within RADIUS (default 0.5) of the rock's surface node nearest that "
         "point"},
        {"seed_damp", {}, false, "seed every damp bare surface with moss; prints how many nodes it seeded"},
        {"undo", {}, false, "take back the last sculpting step; prints what it did"},
        {"tool",
         {{Arg::Kind::Choice, "TOOL", 0.0, 0.0, {"none", "spray", "seed", "spring", "punch"}, false}},
         false,
         "choose the tool that taps and drags on the rock use; prints \"tool TOOL\""},
        {"species",
         {{Arg::Kind::Choice, "SPECIES", 0.0, 0.0, {"100", "150", "200"}, false}},
         false,
         "the moss species the seeding tool sows; prints \"species SPECIES\""},
        {"save", {}, false, "write the rock to the save slot; prints what it wrote or why it failed"},
        {"load", {}, false, "put the rock of the save slot on the table; prints what it did"},
        {"epoch", {}, false, "start the Passage of Time; the script goes on at once"},
        {"wait_epoch", {}, true, "wait until the running Passage of Time is over; prints what it did"},
        {"fast_forward", {}, false, "run the next 50 ticks before any requested one"},
    };
}

engine::ScenarioOutcome MainScene::run_scenario_command(const engine::ScenarioAction& action) {
    if (action.command == "ui_sheet" && action.values.size() == 1) {
        if (!render_ui_sheet(action.values[0].text))
            return {fmt::format("could not write the interface sheet {}", engine::escape_bytes(action.values[0].text)),
                    {}};
        return {};
    }
    if (action.command == "wait_ticks" && action.values.size() == 1) {
        if (!diorama_->simulation.thread_running) return {"the simulation is not running", {}};
        SimulationLoop& loop = diorama_->simulation;
        const auto wanted = static_cast<int64_t>(action.values[0].number);
        // While time stands still no tick is requested: a wait for more than those already coming would
        // hold the script for ever. (A tick ending between the two reads below leaves one fewer to come;
        // the wait then ends once none is coming.)
        const int64_t coming = loop.ticks_still_coming();
        if (loop.simulation_speed <= 0.0 && wanted > coming)
            return {fmt::format("time stands still (speed 0): {} more ticks would never come", wanted), {}};
        const int64_t target = loop.ticks_completed + wanted;
        return {{}, [&loop, target] {
                    return loop.ticks_completed >= target ||
                           (loop.simulation_speed <= 0.0 && loop.ticks_still_coming() == 0);
                }};
    }
    if (action.command == "spring" && action.values.size() == 3) {
        const glm::vec3 point(action.values[0].number, action.values[1].number, action.values[2].number);
        const glm::vec3 local = diorama_->diorama_root->to_local(point);
        std::lock_guard lock(diorama_->sim_mutex);
        const std::shared_ptr<sim::SurfaceGraph> graph = diorama_->get_surface_graph();
        const int node = graph ? graph->find_closest_node(local, SPRING_REACH) : -1;
        if (node < 0 || node >= graph->get_safe_node_count()) return {"no rock surface near that point", {}};
        graph->is_spring[static_cast<size_t>(node)] = 1;
        return {};
    }
    if (action.command == "speed" && action.values.size() == 1) {
        diorama_->set_simulation_speed(std::stod(action.values[0].text));
        return {};
    }
    if (action.command == "humidity" && action.values.size() == 1) {
        diorama_->set_ambient_humidity(action.values[0].number);
        return {};
    }
    if (action.command == "telemetry" && action.values.empty()) {
        const std::string line = diorama_->telemetry_line() + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return {};
    }
    if (action.command == "fidelity" && action.values.size() == 1) {
        const std::string& level = action.values[0].text;
        diorama_->set_visual_fidelity(level == "LOW"   ? static_cast<int>(VisualFidelity::LOW)
                                      : level == "MID" ? static_cast<int>(VisualFidelity::MID)
                                                       : static_cast<int>(VisualFidelity::HIGH));
        return {};
    }
    if ((action.command == "night" || action.command == "day") && action.values.empty()) {
        transition_ = action.command == "night" ? diorama_->transition_to_night() : diorama_->transition_to_day();
        return {{}, [this] { return transition_.done(); }};
    }
    if (action.command == "state_hash" && action.values.empty()) {
        const std::string line = state_hash_line() + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return {};
    }
    if (action.command == "rain" && action.values.empty()) {
        diorama_->trigger_rain();
        return {};
    }
    if (action.command == "debug_layer" && action.values.size() == 2) {
        // In the order of the marker types.
        static constexpr std::array<std::string_view, sim::WaterDebugVectors::TYPE_COUNT> LAYERS{
            "streams", "waterfalls", "moisture", "mist", "pools", "springs"};
        const auto it = std::find(LAYERS.begin(), LAYERS.end(), action.values[0].text);
        if (it == LAYERS.end()) return {fmt::format("unknown debug layer '{}'", action.values[0].text), {}};
        diorama_->set_debug_layer(static_cast<int>(it - LAYERS.begin()), action.values[1].text == "on");
        return {};
    }
    if (action.command == "dusk" && action.values.empty()) {
        transition_ = diorama_->transition_to_night();
        return {};
    }
    if (action.command == "moss" && (action.values.size() == 4 || action.values.size() == 5)) {
        const glm::vec3 point(action.values[1].number, action.values[2].number, action.values[3].number);
        const float radius = action.values.size() == 5 ? static_cast<float>(action.values[4].number) : 0.5f;
        const int sown =
            diorama_->seed_moss_near(std::stoi(action.values[0].text), diorama_->diorama_root->to_local(point), radius);
        if (sown == 0) return {"no rock surface to sow moss on", {}};
        return {};
    }
    if (action.command == "seed_damp" && action.values.empty()) {
        const std::string line = fmt::format("seeded {}\n", diorama_->seed_all_damp_surfaces());
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return {};
    }
    if (action.command == "undo" && action.values.empty()) {
        DioramaController& d = *diorama_;
        const UndoOutcome outcome = d.undo_last_action();
        print_line(
            outcome == UndoOutcome::Done ? fmt::format("undo: restored ({} left)", d.undo_manager.get_history_size())
            : outcome == UndoOutcome::RefusedWhileGenerating ? "undo: refused while a landscape is being generated"
            : outcome == UndoOutcome::RefusedDuringEpoch     ? "undo: refused during the Passage of Time"
                                                             : "undo: nothing to undo");
        return {};
    }
    if (action.command == "tool" && action.values.size() == 1) {
        const std::string& tool = action.values[0].text;
        DioramaController& d = *diorama_;
        if (!d.interaction) return {"the tools are not set up", {}};
        if (tool == "spray") d._on_water_toggled(true);
        if (tool == "seed") d._on_seed_toggled(true, d.interaction->selected_seed_type);
        if (tool == "spring") d._on_spring_toggled(true);
        if (tool == "punch") d._on_punch_toggled(true);
        if (tool == "none") {
            d._on_water_toggled(false);
            d._on_seed_toggled(false, d.interaction->selected_seed_type);
            d._on_spring_toggled(false);
            d._on_punch_toggled(false);
        }
        print_line(fmt::format("tool {}", tool));
        return {};
    }
    if (action.command == "species" && action.values.size() == 1) {
        DioramaController& d = *diorama_;
        if (!d.interaction) return {"the tools are not set up", {}};
        d._on_seed_toggled(d.interaction->is_seed_mode, std::stoi(action.values[0].text));
        print_line(fmt::format("species {}", d.interaction->selected_seed_type));
        return {};
    }
    if (action.command == "save" && action.values.empty()) {
        const bool saved = diorama_->save_game();
        const std::shared_ptr<const sim::VoxelData> grid = diorama_->get_voxel_data();
        print_line(saved ? fmt::format("save: wrote {} ({} bytes)", DioramaPersistence::SAVE_SLOT_FILE_NAME,
                                       6 * grid->voxel_count())
                         : fmt::format("save: failed: {}", grid ? diorama_->persistence.last_error() : "no rock yet"));
        if (!saved) return {"the save slot could not be written", {}};
        return {};
    }
    if (action.command == "load" && action.values.empty()) {
        const LoadOutcome outcome = diorama_->load_game();
        print_line(
            outcome == LoadOutcome::Loaded ? fmt::format("load: loaded {}", DioramaPersistence::SAVE_SLOT_FILE_NAME)
            : outcome == LoadOutcome::NoSaveSlot ? "load: no save slot"
            : outcome == LoadOutcome::Unreadable ? fmt::format("load: failed: {}", diorama_->persistence.last_error())
            : outcome == LoadOutcome::NoStone    ? "load: failed: the slot holds no stone"
            : outcome == LoadOutcome::NoGrid     ? "load: refused: no rock yet"
            : outcome == LoadOutcome::RefusedWhileGenerating ? "load: refused while a landscape is being generated"
                                                             : "load: refused during the Passage of Time");
        return {};
    }
    if (action.command == "epoch" && action.values.empty()) {
        const char* refusal = diorama_->is_generating_landscape ? "epoch refused: a landscape is being generated"
                              : diorama_->is_epoch_in_progress  ? "epoch refused: an epoch is running"
                                                                : nullptr;
        if (!refusal) epoch_ = diorama_->trigger_long_cycle();
        print_line(refusal ? refusal : "epoch started");
        return {};
    }
    if (action.command == "wait_epoch" && action.values.empty()) {
        if (!diorama_->is_epoch_in_progress) {
            print_line("wait_epoch: no epoch is running");
            return {};
        }
        return {{}, [this] {
                    if (diorama_->is_epoch_in_progress) return false;
                    const DioramaController::EpochReport& e = diorama_->last_epoch;
                    print_line(fmt::format("epoch over: carved {:.2f} sand {:.2f} springs re-attached {}{}",
                                           e.carved_sediment, e.deposited_sand, e.springs_reattached,
                                           e.rock_replaced ? "" : "; the rock stayed as it was"));
                    return true;
                }};
    }
    if (action.command == "fast_forward" && action.values.empty()) {
        diorama_->_fast_forward();
        print_line(fmt::format("fast_forward {} ticks", DioramaController::FAST_FORWARD_TICKS));
        return {};
    }
    return {fmt::format("unknown command '{}'", action.command), {}};
}

std::string MainScene::state_hash_line() const {
    const std::shared_ptr<const sim::VoxelData> grid = diorama_->get_voxel_data();
    const sim::VoxelData empty(0, 0, 0);
    const sim::VoxelData& g = grid ? *grid : empty;
    uint64_t state = 0;
    {
        // The tick writes the graph's arrays back under the lock.
        std::lock_guard lock(diorama_->sim_mutex);
        const std::shared_ptr<sim::SurfaceGraph> graph = diorama_->get_surface_graph();
        state = sim::hash_state(&g, graph ? *graph : sim::SurfaceGraph{});
    }
    return fmt::format("state_hash {:016x} grid {:016x}", state, sim::hash_grid(g));
}

engine::AppScene::TickStats MainScene::tick_stats() const {
    const SimulationLoop& loop = diorama_->simulation;
    TickStats t;
    t.ticks = loop.ticks_completed;
    const TickTimes times = loop.tick_times();
    if (times.count > 0) t.mean_ms = static_cast<double>(times.total_us) / 1000.0 / static_cast<double>(times.count);
    t.worst_ms = static_cast<double>(times.worst_us) / 1000.0;
    return t;
}

void MainScene::update_overlay(engine::Renderer& renderer) {
    const VisualFidelity level = diorama_->current_visual_fidelity;
    tilt_shift_->visible = level == VisualFidelity::HIGH;
    renderer.set_screen_effect(tilt_shift_);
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
