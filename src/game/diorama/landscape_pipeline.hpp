#pragma once
// The rock's making: the landscape pipeline that carves a new landscape into a fresh grid, meshes it and
// puts it on the table seeded afresh, and the re-meshing of the current grid after a carve, in the
// background (a tool's punch) or on the spot (undo, loading). Every built rock goes on the table
// through the installer. Main thread only; carving and meshing run on worker tasks on private copies.

#include <functional>
#include <memory>
#include <string>

#include "engine/async/scheduler.hpp"
#include "engine/async/task.hpp"
#include "engine/async/worker_pool.hpp"
#include "engine/core/signal.hpp"
#include "game/diorama/background_mesher.hpp"
#include "game/diorama/landscape_installer.hpp"
#include "game/diorama/simulation_loop.hpp"
#include "sim/core/random_stream.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::game {

class LandscapePipeline {
public:
    using ProgressCallback = std::function<void(const std::string& text, float fraction)>;
    /// Carves a landscape into a fresh all-air grid, drawing from the landscape's random stream; runs on
    /// a worker task, one at a time.
    using Carver = std::function<void(sim::VoxelData&, sim::RandomStream&)>;

    /// The grid's edge in voxels, a voxel's edge in rock-local units, and the landscape's radius (22.4).
    static constexpr int GRID_SIZE = 64;
    static constexpr float VOXEL_SCALE = 0.25f;
    static constexpr float LANDSCAPE_RADIUS = GRID_SIZE * 0.35f;

    /// The composite shape of radius 22.4 voxels with a random wobbliness.
    static void carve_composite(sim::VoxelData& grid, sim::RandomStream& random);

    /// `carve` may be empty (the composite shape). The collaborators outlive the pipeline.
    LandscapePipeline(engine::Scheduler& scheduler, engine::WorkerPool& pool, SimulationShared& shared,
                      LandscapeInstaller& installer, Carver carve = {});
    LandscapePipeline(const LandscapePipeline&) = delete;
    LandscapePipeline& operator=(const LandscapePipeline&) = delete;

    /// How the next pipelines carve (empty: the composite shape); a running one keeps its own.
    void set_carver(Carver carve) { carve_ = carve ? std::move(carve) : Carver(carve_composite); }
    /// Phones and tablets: fast meshing (set before the first pipeline).
    void set_mobile(bool mobile);

    /// The pipeline. A second call while one runs waits for it and returns without carving. `progress`
    /// (may be empty) hears "Carving monolithic mountain stone..." at 0.2, "Sculpting weathered rock
    /// faces..." at 0.55, "Seeding botanical moss spores..." at 0.85 and "Harmonizing diorama..." at 1.0.
    /// The new rock starts with no water, moss, springs or pools; `landscape_finished` is announced
    /// before the last report. A landscape without surface keeps the previous rock.
    engine::Task generate_with_loading(ProgressCallback progress = {});
    /// Puts a rock built elsewhere (a resumed garden, its graph already holding its state) on the table
    /// in the pipeline's place: a running re-mesh is dropped, the rock installed with the state it
    /// carries, the camera aimed, and `landscape_finished` announced. False, with nothing changed, while
    /// a pipeline runs or when the build has no surface.
    bool install_resumed(LandscapeBuild& built, std::shared_ptr<const sim::VoxelData> grid);
    /// Starts the pipeline without a callback and keeps its task.
    void start();
    [[nodiscard]] bool is_generating() const { return generating_; }
    /// False until the first pipeline has finished; never falls back.
    [[nodiscard]] bool is_ready() const { return ready_; }

    /// Re-meshes the current grid on a worker task (fast mode skips smoothing); `apply_finished_remesh`
    /// installs the result, carrying the living state over. Ignored while a landscape is generated;
    /// while a re-mesh runs, requests merge into one follow-up with the last fast mode.
    void request_mesh_update(bool fast_mode = true);
    /// Frame update: installs a finished re-mesh, then starts a queued follow-up.
    void apply_finished_remesh();
    /// Re-meshes the current grid on the calling thread and installs it as a re-mesh does (fast mode when
    /// asked or on phones and tablets). A running re-mesh of an older grid is dropped first.
    void update_mesh_now(bool fast_mode = false);
    /// Waits for a running re-mesh on the spot, forgets its result (never applied) and drops the queue.
    void drop_background_meshing() { mesher_._drop_background_meshing(); }
    [[nodiscard]] bool is_meshing_in_background() const { return mesher_.is_running(); }
    /// The re-mesh task and its queue (tests hold a task through its `build`).
    [[nodiscard]] BackgroundMesher& mesher() { return mesher_; }

    /// The pipeline has put its rock on the table (the undo history is cleared on it).
    engine::Signal<> landscape_finished;

private:
    void _report(const ProgressCallback& progress, const char* text, float fraction) const;

    engine::Scheduler& scheduler_;
    engine::WorkerPool& pool_;
    SimulationShared& shared_;
    LandscapeInstaller& installer_;
    Carver carve_;
    BackgroundMesher mesher_;
    sim::RandomStream random_{sim::run_seed(), sim::RandomStreamId::Landscape};
    engine::Task task_;
    bool mobile_ = false;
    bool generating_ = false;
    bool ready_ = false;
};

}  // namespace verdantia::game
