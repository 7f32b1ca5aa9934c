#pragma once
// The controller of the diorama: it owns the voxel grid, the rock's collision body, the simulation
// and the landscape pipeline that carves, meshes and installs a new rock, and hands each job to a part:
// `nodes` (the render nodes and water textures), `frame_sync` (bringing tick results to the screen),
// `installer` (putting a built rock on the table) and `simulation` (the tick thread). Main thread only,
// except what `SimulationShared` holds, which is guarded by `sim_mutex`.

#include <functional>
#include <glm/vec3.hpp>
#include <memory>
#include <mutex>
#include <string>

#include "engine/async/scheduler.hpp"
#include "engine/async/task.hpp"
#include "engine/async/worker_pool.hpp"
#include "engine/core/signal.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/directional_light.hpp"
#include "engine/render/environment.hpp"
#include "engine/render/instanced_mesh.hpp"
#include "engine/render/line_mesh.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/mesh_instance.hpp"
#include "engine/render/texture.hpp"
#include "game/camera/orbit_camera.hpp"
#include "game/diorama/background_mesher.hpp"
#include "game/diorama/diorama_nodes.hpp"
#include "game/diorama/diorama_persistence.hpp"
#include "game/diorama/diorama_undo_manager.hpp"
#include "game/diorama/epoch_cycle.hpp"
#include "game/diorama/frame_sync.hpp"
#include "game/diorama/landscape_installer.hpp"
#include "game/diorama/simulation_loop.hpp"
#include "game/interaction/diorama_interaction.hpp"
#include "game/look/day_night_cycle.hpp"
#include "sim/core/random_stream.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/terrain/voxel_data.hpp"
#include "sim/tick/diorama_tick.hpp"

namespace verdantia::engine {
class Scene;
}

namespace verdantia::game {

enum class VisualFidelity : int { LOW = 0, MID = 1, HIGH = 2 };

/// What `undo_last_action` did.
enum class UndoOutcome { Done, NothingToUndo, RefusedWhileGenerating, RefusedDuringEpoch };

/// What `load_game` did. Only `Loaded` changed anything.
enum class LoadOutcome { Loaded, NoSaveSlot, Unreadable, NoStone, NoGrid, RefusedWhileGenerating, RefusedDuringEpoch };

class DioramaController {
public:
    static constexpr int grid_size = 64;
    static constexpr float voxel_scale = 0.25f;
    static constexpr int WATER_TEX_SIZE = DioramaNodes::WATER_TEX_SIZE;
    static constexpr float LANDSCAPE_RADIUS = grid_size * 0.35f;  // 22.4 voxels
    /// Collision layer of the rock's static body; the tools' ray casts use it as their mask.
    static constexpr uint32_t ROCK_COLLISION_LAYER = 1u << 0;
    static constexpr double EPOCH_NIGHT_FALL_SECONDS = 1.8;
    static constexpr double EPOCH_MIN_NIGHT_SECONDS = 1.2;
    static constexpr double EPOCH_DAY_RISE_SECONDS = 2.2;
    static constexpr int FAST_FORWARD_TICKS = 50;

    using ProgressCallback = std::function<void(const std::string& text, float fraction)>;

    /// The collaborators live as long as the controller. `physics` holds the rock's static body.
    DioramaController(engine::Scheduler& scheduler, engine::WorkerPool& pool, engine::PhysicsWorld& physics);
    /// Teardown: stops the simulation thread, waits for its tick and for running worker tasks.
    ~DioramaController();
    DioramaController(const DioramaController&) = delete;
    DioramaController& operator=(const DioramaController&) = delete;

    // Looked-up siblings, each may be absent; set them before `start`.
    std::shared_ptr<engine::DirectionalLight> sun_light;  // "TopLight"
    std::shared_ptr<engine::Environment> environment;
    OrbitCamera* camera = nullptr;  // observing; owned by the scene
    /// Asks the window for portrait orientation (phones and tablets); may be empty.
    std::function<void()> request_portrait_orientation;
    /// Carves a new landscape into a fresh all-air grid, drawing from the landscape's random stream; runs
    /// on a worker task, one at a time. By default the composite shape of radius 22.4 voxels with a
    /// random wobbliness.
    std::function<void(sim::VoxelData&, sim::RandomStream&)> carve_landscape = [](sim::VoxelData& grid,
                                                                                  sim::RandomStream& random) {
        grid.generate_composite_shape(random, LANDSCAPE_RADIUS);
    };

    /// Startup, in order: portrait on phones, the simulation lock and thread object, the sun's shadow
    /// settings, the grid and rock node with its body, the render nodes and water textures, the rock
    /// material, fidelity MID, the simulation thread, and the first landscape scheduled for the next frame.
    void start();
    /// Adds every render node of the diorama to `scene`, which the day-night cycle's stars join later.
    void add_to_scene(engine::Scene& scene);
    /// Dusk into a starry night, and back into day, over `duration` seconds; each completes when its light
    /// has settled, at once without a day-night cycle.
    engine::Task transition_to_night(double duration = DayNightCycle::NIGHT_DURATION);
    engine::Task transition_to_day(double duration = DayNightCycle::DAY_DURATION);
    /// The per-frame update: the sun's drift, the water clock and tick requests.
    void frame_update(double delta);

    /// The landscape pipeline. A second call while one runs waits for it and returns without carving.
    /// `progress` (may be empty) hears the stage texts with fractions 0.2, 0.55, 0.85 and 1.0.
    engine::Task generate_new_landscape_with_loading(ProgressCallback progress = {});
    /// Starts the pipeline without a callback.
    void _on_reset_requested();
    /// Mean node position (blended 0.7 / 0.3 with the mesh's bounding-box centre) in the controller's
    /// space; the middle of the grid, (0, 8, 0), with no graph or an empty one.
    [[nodiscard]] glm::vec3 calculate_center_of_gravity() const;
    /// Moss shadows and splashes are off at LOW, the moss meshes take the level's quality, the pincushion
    /// fuzz is on at HIGH only; announces `visual_fidelity_changed`.
    void set_visual_fidelity(int level);
    /// Seeds every damp bare node of the current graph (`sim::seed_all_damp_surfaces`) under `sim_mutex`
    /// and returns how many it seeded; 0 without a graph. A tick that copied the state before drops its
    /// results instead of writing them over the seeded moss.
    int seed_all_damp_surfaces();
    /// Sows moss of `species` (100, 150 or 200) on the nodes within `radius` of the surface node nearest
    /// `point` (rock-local space), as a seeding stroke does: moss becomes min(255, max(moss, 25) + 15) and
    /// the species `species`. Returns the number of nodes sown; 0 without a graph or for a species,
    /// point or radius out of range.
    int seed_moss_near(int species, const glm::vec3& point, float radius);
    void set_simulation_speed(double speed) { simulation.set_simulation_speed(speed); }

    /// The tools' modes as the interface switches them, each with the camera (which freezes while a tool
    /// is active).
    void _on_water_toggled(bool active);
    void _on_seed_toggled(bool active, int species);
    void _on_spring_toggled(bool active);
    void _on_punch_toggled(bool active);
    /// Hands a pointer event that the interface did not consume to the tools, with the camera, the rock's
    /// physics body, the current graph and grid, the rock's local space, `sim_mutex`, the installation of
    /// a carved grid, `request_mesh_update` and `record_undo_snapshot`. `viewport` is the area the event's
    /// position is measured in. True when the tools used the event.
    bool handle_tool_input(const engine::InputEvent& event, glm::ivec2 viewport);
    /// Makes `grid` (a carved copy of the current one) the current grid, under `sim_mutex`: the next tick
    /// reads it, a running tick keeps the grid it started with. The rock's mesh and graph stay until a
    /// re-mesh. Null is ignored.
    void install_carved_grid(std::shared_ptr<const sim::VoxelData> grid);
    /// "Sim Tick: %3dms | Moss: %d | Lakes: %d | Falls: %d": the last tick's duration, the moss instances,
    /// the lakes and the waterfalls on screen.
    [[nodiscard]] std::string telemetry_line() const;
    /// The moss's tuning: main thread; every frame hands a copy to the next tick.
    [[nodiscard]] sim::MossConfig& get_moss_config() { return moss_config; }
    /// The humidity of the open air that the water reads, clamped to 0.05 to 0.95.
    void set_ambient_humidity(double value);
    /// A shower over the whole rock: every node's water rises by 70, at most 255.
    void trigger_rain();

    /// The Passage of Time. Refused while a landscape is generated or an epoch runs: `on_done` is then
    /// called at once. Otherwise: an undo snapshot; night falls over 1.8 s (`epoch_night_reached`, the
    /// erosion loader); a background re-mesh is dropped; the rock erodes on a worker task (strength 2.2,
    /// from copies of the graph's arrays taken under `sim_mutex`) and is meshed again; the eroded rock is
    /// installed with the living state, the erosion's sand and cracks and the player's springs carried
    /// over; the night lasts at least 1.2 s; `epoch_day_starting`; the day returns over 2.2 s;
    /// `is_epoch_in_progress` clears and `on_done` is called. A rock the erosion leaves without surface is
    /// not installed (the old one stays), and the day half still runs.
    engine::Task trigger_long_cycle(std::function<void()> on_done = {});
    /// Queues 50 ticks, run before any requested tick.
    void _fast_forward();
    /// The height of the headset's real floor in the world: the water's floor level becomes that height
    /// in rock-local space. Ignored before `start` and for a non-finite height.
    void set_vr_floor_world_y(float world_y);

    /// The debug markers of the water, one layer per marker type (`sim::WaterDebugVectors::TYPE_*`:
    /// streams, waterfalls, moisture, mist, pools, springs). Switching a layer shows the marker node while
    /// any layer is on, hides and clears it when none is, and redraws; other layer numbers change nothing.
    void set_debug_layer(int layer, bool on);
    void set_debug_streams(bool on) { set_debug_layer(sim::WaterDebugVectors::TYPE_STREAM, on); }
    void set_debug_waterfalls(bool on) { set_debug_layer(sim::WaterDebugVectors::TYPE_WATERFALL, on); }
    void set_debug_moisture(bool on) { set_debug_layer(sim::WaterDebugVectors::TYPE_MOISTURE, on); }
    void set_debug_mist(bool on) { set_debug_layer(sim::WaterDebugVectors::TYPE_MIST, on); }
    void set_debug_pools(bool on) { set_debug_layer(sim::WaterDebugVectors::TYPE_POOL, on); }
    void set_debug_springs(bool on) { set_debug_layer(sim::WaterDebugVectors::TYPE_SPRING, on); }
    /// Pools and waterfalls together.
    void set_debug_pools_wf(bool on);
    /// The interface's switch of the markers as a whole: shows or hides them, the layers stay as they are.
    void _on_water_vectors_toggled(bool on);
    /// Which marker layers are on, indexed by marker type; all off at start.
    [[nodiscard]] const sim::WaterDebugLayers& debug_layers() const { return debug_layers_; }

    /// The current graph or null. The caller holds `sim_mutex` while it reads state arrays.
    [[nodiscard]] std::shared_ptr<sim::SurfaceGraph> get_surface_graph() const { return shared_->surface_graph; }
    /// The current grid or null. Never changed once installed: a carve or a punch builds a new grid and
    /// installs it whole (copy on write), so a tick or a task holding the pointer never sees it change.
    /// Main thread (its only writer); a tick reads its own copy of the pointer.
    [[nodiscard]] std::shared_ptr<const sim::VoxelData> get_voxel_data() const { return shared_->inputs.grid; }
    /// Worker tasks started and not yet joined (the lock-step mode waits for them).
    [[nodiscard]] size_t background_tasks_pending() const { return pool_.pending_count(); }

    /// Re-meshes the current grid on a worker task (fast mode skips smoothing); the frame update installs
    /// the result, carrying the living state over to the new graph. Ignored while a landscape is
    /// generated; while a re-mesh runs, requests merge into one follow-up with the last fast mode.
    void request_mesh_update(bool fast_mode = true);
    /// Re-meshes the current grid on the calling (main) thread and installs it as a re-mesh does (fast
    /// mode when asked or on phones and tablets). A running re-mesh of an older grid is dropped first.
    void _update_mesh(bool fast_mode = false);
    /// Waits for a running re-mesh on the spot, forgets its result (never applied) and drops the queue.
    void _drop_background_meshing() { background_mesher._drop_background_meshing(); }
    [[nodiscard]] bool is_meshing_in_background() const { return background_mesher.is_running(); }
    /// Records the current grid, graph (copied under `sim_mutex`), rock mesh and collision shape.
    void record_undo_snapshot();
    /// Restores the newest snapshot: grid, graph state, rock mesh and shape, moss instances; resets the
    /// water textures. Refused while a landscape is generated or an epoch runs.
    UndoOutcome undo_last_action();

    /// Writes the current grid to the save slot; false without a grid or when the write fails (the old
    /// slot then stays as it was; `persistence.last_error()` says why).
    bool save_game();
    /// Loads the save slot into a clone of the current grid. Refused while a landscape is generated or an
    /// epoch runs; a slot that is missing, shorter than its densities or holds no solid voxel changes
    /// nothing. On success a running re-mesh is dropped, the clone installed, the undo history cleared and
    /// the rock re-meshed on the spot, the living state carried over to the new surface near the old, and
    /// the moss redrawn from it at once.
    LoadOutcome load_game();
    /// The save slot, in the per-user data folder of the platform in force when the controller was made.
    DioramaPersistence persistence{engine::platform().user_data_dir};

    engine::Signal<int> visual_fidelity_changed;
    /// Night has fallen in an epoch and the erosion starts; the erosion is done and day returns.
    engine::Signal<> epoch_night_reached;
    engine::Signal<> epoch_day_starting;
    /// The interface's erosion loader, shown with its text while the rock erodes; each may be empty.
    std::function<void(const std::string& text)> show_erosion_loader;
    std::function<void()> hide_erosion_loader;
    /// What the last epoch did.
    struct EpochReport {
        bool rock_replaced = false;
        double carved_sediment = 0.0;
        double deposited_sand = 0.0;
        int springs_reattached = 0;
    };
    EpochReport last_epoch;
    sim::MossConfig moss_config;

    // State flags.
    bool is_diorama_ready = false;
    bool is_generating_landscape = false;
    bool is_epoch_in_progress = false;
    VisualFidelity current_visual_fidelity = VisualFidelity::MID;

private:
    std::shared_ptr<SimulationShared> shared_ = std::make_shared<SimulationShared>();
    /// The water and moss ticks; used by the simulation thread only, from `start` on.
    std::unique_ptr<sim::DioramaTick> tick_ = std::make_unique<sim::DioramaTick>();

public:
    /// Guards what `SimulationShared` holds: the current graph and its state arrays, the tick counters,
    /// the next tick's inputs and the render data the ticks published.
    std::mutex& sim_mutex = shared_->sim_mutex;
    SimulationLoop simulation{shared_};
    /// Where the diorama stands: rock-local space (grid coordinates × 0.25) to the world. Every node of the
    /// diorama hangs under it, and ray casts against the rock work in rock-local space through it (the
    /// rock's body is placed in rock-local space). The tabletop model of the headset changes this one
    /// transform.
    std::shared_ptr<engine::Placement> diorama_root = std::make_shared<engine::Placement>();
    DioramaNodes nodes;
    /// Dusk, night and dawn: the sun, the ambient light, the sky, the darkness and the stars. Made by
    /// `start`.
    std::unique_ptr<DayNightCycle> day_night_cycle;
    FrameSync frame_sync{simulation, nodes};
    LandscapeInstaller installer{*shared_, nodes};
    DioramaUndoManager undo_manager;
    /// The re-mesh task and its follow-up queue (made by the constructor).
    BackgroundMesher background_mesher;
    std::unique_ptr<engine::StaticBody> static_body;
    /// The sculpting tools and their cursor (under `diorama_root`); made by `start`.
    std::unique_ptr<DioramaInteraction> interaction;

    /// Where the diorama root puts the rock by default: the grid centred on the vertical axis with its
    /// floor at height 0.
    [[nodiscard]] static glm::vec3 rock_offset() {
        return {-grid_size * voxel_scale * 0.5f, 0.0f, -grid_size * voxel_scale * 0.5f};
    }

private:
    void _apply_sun_settings();
    /// Cascades of the sun's shadow: one at LOW, else two on a phone or tablet and four elsewhere.
    [[nodiscard]] int _sun_cascades() const;
    /// Puts the epoch's eroded rock on the table if the rock did not change while it eroded.
    void _install_eroded_rock(EpochErosion& eroded, const std::shared_ptr<sim::SurfaceGraph>& source,
                              const std::shared_ptr<const sim::VoxelData>& grid);
    /// The marker node's visibility follows the layers; then the markers are redrawn.
    void _sync_debug_visibility();
    /// The last markers taken from the ticks, those of the layers that are on; cleared when none is shown.
    void _redraw_debug_lines();
    void _report(const ProgressCallback& progress, const char* text, float fraction) const;
    /// Installs a finished re-mesh; the frame update calls it, then starts a queued follow-up.
    void _apply_bg_meshing_result();

    engine::Scheduler& scheduler_;
    engine::WorkerPool& pool_;
    engine::PhysicsWorld& physics_;
    engine::Scene* scene_ = nullptr;
    engine::Task pipeline_;
    sim::WaterDebugLayers debug_layers_{};
    sim::RandomStream landscape_random_{sim::run_seed(), sim::RandomStreamId::Landscape};
    bool started_ = false;
};

}  // namespace verdantia::game
