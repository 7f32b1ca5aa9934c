#include "game/scene/main_scene.hpp"

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include <glm/common.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <thread>

#include "sim/tick/state_hash.hpp"
#include "game/ui/ui_sheet.hpp"

namespace verdantia::game {
namespace {

// A day of game time in ticks of 0.18 s.
constexpr double MAX_WAIT_TICKS = 480000.0;

// A round ground disc of radius `radius` in the plane y = 0, finely enough divided for soft shading.
engine::MeshData ground_disc(float radius, int rings, int segments) {
    engine::MeshData m;
    m.positions.push_back({0, 0, 0});
    m.normals.push_back({0, 1, 0});
    m.uvs.push_back({0.5f, 0.5f});
    for (int r = 1; r <= rings; ++r) {
        const float rr = radius * static_cast<float>(r) / rings;
        for (int s = 0; s < segments; ++s) {
            const float a = 6.2831853f * static_cast<float>(s) / segments;
            m.positions.push_back({rr * std::cos(a), 0, rr * std::sin(a)});
            m.normals.push_back({0, 1, 0});
            m.uvs.push_back({0.5f + 0.5f * std::cos(a) * rr / radius, 0.5f + 0.5f * std::sin(a) * rr / radius});
        }
    }
    const auto ring_index = [segments](int r, int s) {
        return static_cast<uint32_t>(1 + (r - 1) * segments + (s % segments));
    };
    for (int s = 0; s < segments; ++s) m.indices.insert(m.indices.end(), {0u, ring_index(1, s + 1), ring_index(1, s)});
    for (int r = 1; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = ring_index(r, s), b = ring_index(r, s + 1), c = ring_index(r + 1, s),
                           d = ring_index(r + 1, s + 1);
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    }
    return m;
}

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
}

MainScene::~MainScene() {
    // Sequences refer to the controller: end them before it goes.
    scheduler_.clear();
    diorama_.reset();
}

void MainScene::_build_world() {
    sun_ = std::make_shared<engine::DirectionalLight>();
    sun_->name = "TopLight";
    sun_->color = {1.0f, 0.95f, 0.86f};
    sun_->energy = 1.15f;
    sun_->set_rotation_euler(-0.8f, 0.0f, 0.0f);
    scene_.add(sun_);

    environment_ = std::make_shared<engine::Environment>();
    // One haze colour at the horizon above and below, so the ground's rim melts into the sky.
    environment_->sky_top_color = {0.38f, 0.55f, 0.74f};
    environment_->sky_horizon_color = {0.80f, 0.83f, 0.84f};
    environment_->ground_horizon_color = {0.80f, 0.83f, 0.84f};
    environment_->ground_bottom_color = {0.66f, 0.66f, 0.63f};
    environment_->sky_curve = 0.22f;
    environment_->ground_curve = 0.12f;
    environment_->ambient_color = {0.88f, 0.92f, 1.0f};
    environment_->ambient_energy = 0.42f;
    scene_.environment = environment_;

    ground_ = std::make_shared<engine::MeshInstance>();
    ground_->name = "Ground";
    auto mesh = std::make_shared<engine::Mesh>();
    (void)mesh->set_data(ground_disc(40.0f, 24, 96));
    ground_->mesh = mesh;
    auto ground_material = std::make_shared<engine::Material>("ground");
    ground_material->set_parameter("fade_start", 12.0f);
    ground_material->set_parameter("fade_end", 38.0f);
    ground_->material_override = ground_material;
    ground_->transform = glm::mat4(1.0f);
    ground_->cast_shadow = false;
    scene_.add(ground_);

    camera_.target = {0.0f, 4.8f, 0.0f};
    camera_._update_transform();
}

void MainScene::handle_input(const engine::InputEvent& event) {
    router_.route(event);
}

void MainScene::frame_update(double delta) {
    scheduler_.run_frame(delta);
    diorama_->frame_update(delta);
    _settle_ground();
    camera_.frame_update(delta);
}

void MainScene::_settle_ground() {
    const std::shared_ptr<engine::Mesh>& rock =
        diorama_->nodes.mesh_instance ? diorama_->nodes.mesh_instance->mesh : nullptr;
    if (!rock || rock->id() == ground_settled_for_ || !rock->bounds().valid) return;
    ground_settled_for_ = rock->id();
    const glm::vec3 offset = diorama_->diorama_root->to_world(glm::vec3(0.0f));
    const float lowest = rock->bounds().min.y;
    ground_->transform = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, lowest + offset.y + GROUND_SINK, 0.0f));

    // The footprint: where the stone comes within a short reach of the ground, the sky's light is shut
    // out beneath it.
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (const glm::vec3& p : rock->data().positions) {
        if (p.y > lowest + CONTACT_REACH) continue;
        lo = glm::min(lo, glm::vec2(p.x, p.z));
        hi = glm::max(hi, glm::vec2(p.x, p.z));
    }
    const std::shared_ptr<engine::Material>& m = ground_->material_override;
    if (m && lo.x <= hi.x) {
        m->set_parameter("occluder_center", (lo + hi) * 0.5f + glm::vec2(offset.x, offset.z));
        m->set_parameter("occluder_half_extents", glm::max((hi - lo) * 0.5f, glm::vec2(0.5f)));
        m->set_parameter("occluder_strength", 0.55f);
    }
}

engine::Scene& MainScene::render_scene(int width, int height) {
    scene_.camera.view = camera_.view_matrix();
    scene_.camera.projection = camera_.projection_matrix(height > 0 ? static_cast<float>(width) / height : 1.0f);
    scene_.camera.position = camera_.position();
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
        const int64_t target = diorama_->simulation.ticks_completed + static_cast<int64_t>(action.values[0].number);
        SimulationLoop& loop = diorama_->simulation;
        return {{}, [&loop, target] { return loop.ticks_completed >= target; }};
    }
    if (action.command == "state_hash" && action.values.empty()) {
        const std::string line = state_hash_line() + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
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

}  // namespace verdantia::game
