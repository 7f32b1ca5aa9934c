#pragma once
// The Passage of Time: the scene falls into night, the rock weathers by what flowed and grew on it and is
// meshed again, and the day returns. `EpochCycle` owns the sequence, its signals and the interface's
// loader hooks; the worker task's half and the rule that keeps the player's springs on the weathered
// rock are functions of their own.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/async/scheduler.hpp"
#include "engine/async/task.hpp"
#include "engine/async/worker_pool.hpp"
#include "engine/core/signal.hpp"
#include "game/diorama/diorama_history.hpp"
#include "game/diorama/landscape_build.hpp"
#include "game/diorama/landscape_installer.hpp"
#include "game/diorama/landscape_pipeline.hpp"
#include "game/diorama/simulation_loop.hpp"
#include "sim/erosion/erosion_graph_view.hpp"
#include "sim/erosion/erosion_solver.hpp"
#include "sim/terrain/surface_graph.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::game {

/// What the epoch's worker task leaves for the main thread.
struct EpochErosion {
    /// The eroded clone of the grid; installed whole once the task is joined.
    std::shared_ptr<sim::VoxelData> grid;
    /// The solver's writes, one entry per node of the graph the copy was taken from.
    std::vector<float> sand;
    std::vector<float> cracks;
    sim::ErosionResult result;
    /// Mesh, graph and collision shape of the eroded clone (no surface when the erosion left none).
    LandscapeBuild built;
};

/// The worker-task half of an epoch, on private data only: clones `grid`, erodes the clone with the
/// epoch's strength when `graph` is given (its `sand` and `cracks` start from `sand` and `cracks`) and
/// then clears every piece of stone the erosion cut loose from the rest of the rock, and builds mesh, graph
/// and collision shape of the clone (fast mesh on phones and tablets).
[[nodiscard]] EpochErosion erode_and_rebuild(const sim::VoxelData& grid, const sim::ErosionGraphCopy* graph,
                                             std::vector<float> sand, std::vector<float> cracks, float voxel_scale,
                                             bool mobile);

/// How far a spring follows its stone across an epoch, in scene units. One epoch's channels cut up to
/// three voxels (0.75) under a spring, well past the 0.6 of the state transfer; four voxels more leave
/// room for the smoothing of the new mesh without reaching another part of the rock.
inline constexpr float SPRING_REATTACH_REACH = 1.75f;

/// A spring the player placed survives the weathering of the stone under it. For every spring of
/// `old_graph` that the state transfer did not carry to a spring of `new_graph` within the transfer
/// distance, the nearest node of `new_graph` within `reach` becomes a spring. Returns the number of
/// springs so re-attached. Hold the lock that guards both graphs.
int reattach_springs(const sim::SurfaceGraph& old_graph, sim::SurfaceGraph& new_graph,
                     float reach = SPRING_REATTACH_REACH);

/// What the last epoch did.
struct EpochReport {
    bool rock_replaced = false;
    double carved_sediment = 0.0;
    double deposited_sand = 0.0;
    int springs_reattached = 0;
};

class EpochCycle {
public:
    static constexpr double NIGHT_FALL_SECONDS = 1.8;
    static constexpr double MIN_NIGHT_SECONDS = 1.2;
    static constexpr double DAY_RISE_SECONDS = 2.2;

    /// The day-night transition over the given seconds; completes at once without a day-night cycle.
    using Transition = std::function<engine::Task(double seconds)>;

    /// Everything outlives the cycle. `night` and `day` may be empty (no transitions).
    EpochCycle(engine::Scheduler& scheduler, engine::WorkerPool& pool, SimulationShared& shared,
               LandscapeInstaller& installer, LandscapePipeline& landscape, DioramaHistory& history, Transition night,
               Transition day);
    EpochCycle(const EpochCycle&) = delete;
    EpochCycle& operator=(const EpochCycle&) = delete;

    /// The Passage of Time. Refused while a landscape is generated or an epoch runs: `on_done` is then
    /// called at once. Otherwise: an undo snapshot; night falls over 1.8 s (`epoch_night_reached`, the
    /// erosion loader); a background re-mesh is dropped; the rock erodes on a worker task (strength 2.2,
    /// from copies of the graph's arrays taken under `sim_mutex`) and is meshed again; the eroded rock is
    /// installed with the living state, the erosion's sand and cracks and the player's springs carried
    /// over; the night lasts at least 1.2 s; `epoch_day_starting`; the day returns over 2.2 s; the epoch
    /// ends and `on_done` is called. A rock the erosion leaves without surface is not installed (the old
    /// one stays), and the day half still runs.
    engine::Task trigger_long_cycle(std::function<void()> on_done = {});
    [[nodiscard]] bool is_in_progress() const { return in_progress_; }
    [[nodiscard]] const EpochReport& last_epoch() const { return last_; }

    /// Phones and tablets mesh the eroded rock fast.
    void set_mobile(bool mobile) { mobile_ = mobile; }
    /// The interface's erosion loader, shown with its text while the rock erodes; either may be empty.
    void set_erosion_loader(std::function<void(const std::string& text)> show, std::function<void()> hide);

    /// Night has fallen and the erosion starts; the erosion is done and day returns.
    engine::Signal<> epoch_night_reached;
    engine::Signal<> epoch_day_starting;

private:
    /// Puts the eroded rock on the table if the rock did not change while it eroded.
    void _install_eroded_rock(EpochErosion& eroded, const std::shared_ptr<sim::SurfaceGraph>& source,
                              const std::shared_ptr<const sim::VoxelData>& grid);

    engine::Scheduler& scheduler_;
    engine::WorkerPool& pool_;
    SimulationShared& shared_;
    LandscapeInstaller& installer_;
    LandscapePipeline& landscape_;
    DioramaHistory& history_;
    Transition night_;
    Transition day_;
    std::function<void(const std::string&)> show_loader_;
    std::function<void()> hide_loader_;
    EpochReport last_;
    bool in_progress_ = false;
    bool mobile_ = false;
};

}  // namespace verdantia::game
