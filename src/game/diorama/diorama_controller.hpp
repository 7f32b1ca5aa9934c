#pragma once
// The controller of the diorama: the scene's one handle on the living rock. It owns the shared state of
// the simulation and its thread, the render nodes, the rock's collision body and the day-night cycle,
// and hands each job to a part with its own header:
//
//   landscape()     LandscapePipeline   carving a new landscape, re-meshing, installing a built rock
//   epoch()         EpochCycle          the Passage of Time, its signals and the erosion loader's hooks
//   history()       DioramaHistory      undo and the save slot
//   debug_layers()  DebugLayers         the water's debug markers
//   tools()         DioramaInteraction  the sculpting tools, which work through a `ToolContext`
//   frame_sync()    FrameSync           bringing ticks' and edits' results to the screen
//   simulation()    SimulationLoop      the tick thread; `shared()` is what `sim_mutex` guards
//
// Every change of the live graph or grid goes through `StateEdit` (state_edit.hpp). Main thread only.
//
// The interface's events wire to this handle as follows (the interface finds the controller as
// "Diorama"; an event it does not declare is not connected):
//
//   interface event                  what the controller does
//   speed_changed (speed)            set_simulation_speed(speed)
//   water_toggled (active)           toggle_tool(Tool::Spray, active): the spray, with the camera
//   seed_toggled (active, species)   toggle_tool(Tool::Seed, active, species): seeding that species
//   spring_toggled (active)          toggle_tool(Tool::Spring, active)
//   punch_toggled (active)           toggle_tool(Tool::Punch, active)
//   water_vectors_toggled (active)   debug_layers()._on_water_vectors_toggled(active)
//   fidelity_changed (level)         set_visual_fidelity(level)
//   humidity_changed (value)         set_ambient_humidity(value)
//   epoch_requested                  trigger_long_cycle() without a callback
//   save_requested                   save_game()
//   load_requested                   load_game()
//   reset_requested                  _on_reset_requested()
//   undo_requested                   undo_last_action()
//   (undo_availability_changed)      history().undo_manager().undo_availability_changed drives the dock's
//                                    set_undo_enabled(can_undo)
//   (erosion loader)                 epoch().set_erosion_loader(show, hide)
//   (developer panel)                _fast_forward(), seed_all_damp_surfaces(), debug_layers(),
//                                    telemetry_line()
//
// Unhandled pointer input goes to handle_tool_input; the tool keys to tools()->handle_tool_key.

#include <functional>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string>

#include "engine/async/scheduler.hpp"
#include "engine/async/task.hpp"
#include "engine/async/worker_pool.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/directional_light.hpp"
#include "engine/render/environment.hpp"
#include "engine/render/placement.hpp"
#include "game/camera/orbit_camera.hpp"
#include "game/diorama/debug_layers.hpp"
#include "game/diorama/diorama_history.hpp"
#include "game/diorama/diorama_nodes.hpp"
#include "game/diorama/diorama_tool_context.hpp"
#include "game/diorama/epoch_cycle.hpp"
#include "game/diorama/frame_sync.hpp"
#include "game/diorama/landscape_installer.hpp"
#include "game/diorama/landscape_pipeline.hpp"
#include "game/diorama/simulation_loop.hpp"
#include "game/interaction/diorama_interaction.hpp"
#include "game/look/day_night_cycle.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/terrain/voxel_data.hpp"
#include "sim/tick/diorama_tick.hpp"

namespace verdantia::engine {
class Scene;
}

namespace verdantia::game {

enum class VisualFidelity : int { LOW = 0, MID = 1, HIGH = 2 };

/// The controller's collaborators, all given when it is made.
struct DioramaServices {
    engine::Scheduler& scheduler;
    engine::WorkerPool& pool;
    /// Holds the rock's static body.
    engine::PhysicsWorld& physics;
    /// The sun "TopLight" and the world environment; each may be null.
    std::shared_ptr<engine::DirectionalLight> sun_light = {};
    std::shared_ptr<engine::Environment> environment = {};
    /// Observing; owned by the scene; may be null.
    OrbitCamera* camera = nullptr;
    /// Asks the window for portrait orientation (phones and tablets); may be empty.
    std::function<void()> request_portrait_orientation = {};
    /// How a new landscape is carved (empty: the composite shape, `LandscapePipeline::carve_composite`).
    LandscapePipeline::Carver carve_landscape = {};
};

class DioramaController {
public:
    static constexpr int grid_size = LandscapePipeline::GRID_SIZE;
    static constexpr float voxel_scale = LandscapePipeline::VOXEL_SCALE;
    /// Collision layer of the rock's static body; the tools' ray casts use it as their mask.
    static constexpr uint32_t ROCK_COLLISION_LAYER = 1u << 0;
    static constexpr int FAST_FORWARD_TICKS = 50;

    explicit DioramaController(DioramaServices services);
    /// Teardown: stops the simulation thread, waits for its tick and for running worker tasks.
    ~DioramaController();
    DioramaController(const DioramaController&) = delete;
    DioramaController& operator=(const DioramaController&) = delete;

    /// Startup, in order: portrait on phones, the sun's shadow settings, the grid and rock node with its
    /// body, the render nodes and water textures, the day-night cycle, fidelity MID, the tools and their
    /// cursor, the simulation thread, and the first landscape scheduled for the next frame.
    void start();
    /// Adds every render node of the diorama to `scene`, which the day-night cycle's stars join later.
    void add_to_scene(engine::Scene& scene);
    /// The per-frame update: a finished re-mesh, the day-night cycle, the frame sync (clocks, sun, tick
    /// requests, ticks' and edits' results), the debug markers and the moss detail.
    void frame_update(double delta);

    /// The landscape pipeline (`LandscapePipeline::generate_with_loading`).
    engine::Task generate_new_landscape_with_loading(LandscapePipeline::ProgressCallback progress = {});
    /// Starts the pipeline without a callback (after `before_new_landscape`).
    void _on_reset_requested();
    /// Dusk into a starry night, and back into day, over `duration` seconds; each completes when its light
    /// has settled, at once without a day-night cycle.
    engine::Task transition_to_night(double duration = DayNightCycle::NIGHT_DURATION);
    engine::Task transition_to_day(double duration = DayNightCycle::DAY_DURATION);
    /// Moss shadows and splashes are off at LOW, the moss meshes take the level's quality, the pincushion
    /// fuzz is on at HIGH only; announces `visual_fidelity_changed`. The level in force, once applied,
    /// changes nothing and announces nothing.
    void set_visual_fidelity(int level);
    /// Applies the level in force again, whatever was changed by hand since (the headset's moss shadows):
    /// the moss meshes, the shadows and the sun's cascades as the level prescribes.
    void reapply_visual_fidelity();
    [[nodiscard]] VisualFidelity visual_fidelity() const { return fidelity_; }
    /// Speed 0 pauses, 1 is real time, 5 five times as fast.
    void set_simulation_speed(double speed) { simulation_.set_simulation_speed(speed); }
    /// The humidity of the open air that the water reads, clamped to 0.05 to 0.95.
    void set_ambient_humidity(double value);
    /// The height of the headset's real floor in the world: the water's floor level becomes that height
    /// in rock-local space. Ignored before `start` and for a non-finite height.
    void set_vr_floor_world_y(float world_y);
    /// No real floor any more (back from the headset): the water falls to the rock's foot as before.
    void clear_vr_floor();
    /// Where the viewer stands in the world when it is not the camera's eye (the headset's head): the
    /// moss detail measures its distances from there, in the rock's units. None: from the camera.
    void set_viewer_position(std::optional<glm::vec3> world) { viewer_position_ = world; }
    /// Queues 50 ticks, run before any requested tick.
    void _fast_forward();

    // The ecosystem's edits; each is refused (changes nothing) while `edits_refused`.
    /// A shower over the whole rock: every node's water rises by 70, at most 255.
    void trigger_rain();
    /// Showers that fell on a rock since the start; the sound bursts with each new one.
    [[nodiscard]] uint32_t rain_showers() const { return rain_showers_; }
    /// Seeds every damp bare node of the current graph (`sim::seed_all_damp_surfaces`); returns how many
    /// it seeded; 0 without a graph.
    int seed_all_damp_surfaces();
    /// Sows moss of `species` (100, 150 or 200) on the nodes within `radius` of the surface node nearest
    /// `point` (rock-local space), as a seeding stroke does: moss becomes min(255, max(moss, 25) + 15) and
    /// the species `species`. Returns the number of nodes sown; 0 without a graph or for a species,
    /// point or radius out of range.
    int seed_moss_near(int species, const glm::vec3& point, float radius);
    /// Makes the surface node nearest `point` (rock-local space, within `reach`) a spring. False without
    /// a graph or a node within reach.
    bool place_spring_near(const glm::vec3& point, float reach);
    /// While the Passage of Time runs the rock belongs to the epoch: every edit (the tools, rain, sowing,
    /// seeding, springs, undo, loading) is refused and the tools rest.
    [[nodiscard]] bool edits_refused() const { return epoch_.is_in_progress(); }

    /// The Passage of Time (`EpochCycle::trigger_long_cycle`).
    engine::Task trigger_long_cycle(std::function<void()> on_done = {});
    /// Undo and loading are refused while a landscape is generated or an epoch runs (each replaces the
    /// rock when it ends); otherwise `DioramaHistory` does them.
    UndoOutcome undo_last_action();
    /// Redo is refused as undo is.
    UndoOutcome redo_last_undo();
    bool save_game() { return history_.save_game(); }
    LoadOutcome load_game();

    /// A tool as the interface switches it, with the camera (which freezes while a tool is in hand): on
    /// takes it in hand, off puts it away if it is the one in hand. Seeding takes `species` (100, 150 or
    /// 200) whether on or off; 0 keeps the species chosen before.
    void toggle_tool(Tool tool, bool active, int species = 0);
    /// Hands a pointer event that the interface did not consume to the tools. `viewport` is the area the
    /// event's position is measured in. True when the tools used it.
    bool handle_tool_input(const engine::InputEvent& event, glm::ivec2 viewport);

    /// "Sim Tick: %3dms | Moss: %d | Lakes: %d | Falls: %d": the last tick's duration, the moss instances,
    /// the lakes and the waterfalls on screen, once what edits since the last frame changed is drawn.
    [[nodiscard]] std::string telemetry_line();
    /// Mean node position (blended 0.7 / 0.3 with the mesh's bounding-box centre) in the controller's
    /// space; the middle of the grid, (0, 8, 0), with no graph or an empty one.
    [[nodiscard]] glm::vec3 calculate_center_of_gravity() const { return installer_.center_of_gravity(); }
    /// The current graph or null. The caller holds `sim_mutex` while it reads state arrays.
    [[nodiscard]] std::shared_ptr<sim::SurfaceGraph> get_surface_graph() const { return shared_->surface_graph; }
    /// The current grid or null. Never changed once installed (an edit installs a new grid whole), so a
    /// tick or a task holding the pointer never sees it change.
    [[nodiscard]] std::shared_ptr<const sim::VoxelData> get_voxel_data() const { return shared_->inputs.grid; }
    /// The moss's tuning: every frame hands a copy to the next tick.
    [[nodiscard]] sim::MossConfig& get_moss_config() { return moss_config_; }

    // The parts.
    [[nodiscard]] SimulationLoop& simulation() { return simulation_; }
    /// What `sim_mutex` guards: the current graph and its state arrays, the tick counters, the next
    /// tick's inputs and the render data the ticks published.
    [[nodiscard]] SimulationShared& shared() { return *shared_; }
    [[nodiscard]] DioramaNodes& nodes() { return nodes_; }
    [[nodiscard]] FrameSync& frame_sync() { return frame_sync_; }
    [[nodiscard]] LandscapePipeline& landscape() { return landscape_; }
    [[nodiscard]] EpochCycle& epoch() { return epoch_; }
    [[nodiscard]] DioramaHistory& history() { return history_; }
    [[nodiscard]] DebugLayers& debug_layers() { return debug_layers_; }
    /// The sculpting tools and their cursor (under the root); null until `start`.
    [[nodiscard]] DioramaInteraction* tools() { return tools_.get(); }
    /// Where the diorama stands: rock-local space (grid coordinates × 0.25) to the world. Every node of the
    /// diorama hangs under it and ray casts against the rock work through it; the headset's tabletop
    /// model changes this one transform.
    [[nodiscard]] const std::shared_ptr<engine::Placement>& root() const { return root_; }
    /// The sun "TopLight" the controller was given (may be null).
    [[nodiscard]] const std::shared_ptr<engine::DirectionalLight>& sun_light() const { return services_.sun_light; }
    /// Dusk, night and dawn (the sun, the ambient light, the sky and the stars); null until `start`.
    [[nodiscard]] DayNightCycle* day_night() { return day_night_cycle_.get(); }
    /// The rock's collision body; null until `start`.
    [[nodiscard]] engine::StaticBody* rock_body() { return body_.get(); }

    engine::Signal<int> visual_fidelity_changed;

    // The garden's hooks (game/garden), set before the first frame; each may be empty.
    /// How the first rock comes, run on the main thread once startup has returned; empty carves a new
    /// landscape.
    std::function<void()> first_rock;
    /// Called by `_on_reset_requested` and `generate_new_landscape_with_loading` before a new landscape
    /// replaces the rock on the table.
    std::function<void()> before_new_landscape;

    /// Where the root puts the rock by default: the grid centred on the vertical axis with its floor at
    /// height 0.
    [[nodiscard]] static glm::vec3 rock_offset() {
        return {-grid_size * voxel_scale * 0.5f, 0.0f, -grid_size * voxel_scale * 0.5f};
    }

private:
    void _apply_sun_settings();
    /// Cascades of the sun's shadow: one at LOW, else two on a phone or tablet and four elsewhere.
    [[nodiscard]] int _sun_cascades() const;

    DioramaServices services_;
    std::optional<glm::vec3> viewer_position_;
    std::shared_ptr<SimulationShared> shared_ = std::make_shared<SimulationShared>();
    /// The water and moss ticks; used by the simulation thread only, from `start` on.
    std::unique_ptr<sim::DioramaTick> tick_ = std::make_unique<sim::DioramaTick>();
    SimulationLoop simulation_{shared_};
    std::shared_ptr<engine::Placement> root_ = std::make_shared<engine::Placement>();
    DioramaNodes nodes_;
    /// Dusk, night and dawn: the sun, the ambient light, the sky, the darkness and the stars. Made by
    /// `start`.
    std::unique_ptr<DayNightCycle> day_night_cycle_;
    FrameSync frame_sync_{simulation_, nodes_};
    LandscapeInstaller installer_{*shared_, nodes_};
    LandscapePipeline landscape_;
    DioramaHistory history_;
    EpochCycle epoch_;
    DebugLayers debug_layers_{frame_sync_, nodes_};
    std::unique_ptr<engine::StaticBody> body_;
    std::unique_ptr<DioramaInteraction> tools_;
    std::unique_ptr<DioramaToolContext> tool_context_;
    sim::MossConfig moss_config_;
    engine::Connection clear_history_on_new_landscape_;
    VisualFidelity fidelity_ = VisualFidelity::MID;
    bool fidelity_applied_ = false;
    uint32_t rain_showers_ = 0;
    engine::Scene* scene_ = nullptr;
    bool started_ = false;
};

}  // namespace verdantia::game
