#include "game/diorama/epoch_cycle.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/core/log.hpp"
#include "game/state/state_edit.hpp"
#include "sim/erosion/loose_stone.hpp"

namespace verdantia::game {

EpochErosion erode_and_rebuild(const sim::VoxelData& grid, const sim::ErosionGraphCopy* graph, std::vector<float> sand,
                               std::vector<float> cracks, float voxel_scale, bool mobile) {
    EpochErosion out;
    out.grid = grid.clone();
    out.sand = std::move(sand);
    out.cracks = std::move(cracks);
    if (graph && graph->count > 0) {
        out.result = sim::ErosionSolver().simulate_epoch(out.grid.get(), graph->view(), out.sand, out.cracks,
                                                         voxel_scale, sim::ErosionSolver::EPOCH_CARVE_STRENGTH);
        // A knob whose neck a stream cut through would hang in the air: what the water cut loose from the
        // rock is carried off, so the rock stays one piece as it was carved.
        sim::clear_loose_stone(*out.grid);
    }
    out.built = build_landscape(*out.grid, voxel_scale, /*fast_mode=*/mobile, mobile);
    return out;
}

int reattach_springs(const sim::SurfaceGraph& old_graph, sim::SurfaceGraph& new_graph, float reach) {
    const int old_count = old_graph.get_safe_node_count();
    const int new_count = new_graph.get_safe_node_count();
    if (old_count == 0 || new_count == 0) return 0;
    int reattached = 0;
    std::vector<int32_t> near;
    for (int i = 0; i < old_count; ++i) {
        if (old_graph.is_spring[i] == 0) continue;
        const glm::vec3& where = old_graph.positions[i];
        new_graph.find_nodes_in_radius(where, sim::SurfaceGraph::DEFAULT_TRANSFER_DIST, near);
        const bool carried = std::any_of(near.begin(), near.end(),
                                         [&](int32_t j) { return j < new_count && new_graph.is_spring[j] != 0; });
        if (carried) continue;
        const int32_t nearest = new_graph.find_closest_node(where, reach);
        if (nearest < 0 || nearest >= new_count) continue;
        new_graph.is_spring[nearest] = 1;
        ++reattached;
    }
    return reattached;
}

EpochCycle::EpochCycle(engine::Scheduler& scheduler, engine::WorkerPool& pool, SimulationShared& shared,
                       LandscapeInstaller& installer, LandscapePipeline& landscape, DioramaHistory& history,
                       Transition night, Transition day)
    : scheduler_(scheduler),
      pool_(pool),
      shared_(shared),
      installer_(installer),
      landscape_(landscape),
      history_(history),
      night_(std::move(night)),
      day_(std::move(day)) {}

void EpochCycle::set_erosion_loader(std::function<void(const std::string&)> show, std::function<void()> hide) {
    show_loader_ = std::move(show);
    hide_loader_ = std::move(hide);
}

engine::Task EpochCycle::trigger_long_cycle(std::function<void()> on_done) {
    if (landscape_.is_generating() || in_progress_) {
        if (on_done) on_done();
        co_return;
    }
    in_progress_ = true;
    history_.record_undo_snapshot();

    if (night_) co_await night_(NIGHT_FALL_SECONDS);
    epoch_night_reached.emit();
    if (show_loader_) show_loader_("Erroding...");
    const double night_fell = scheduler_.now();

    // A re-mesh of the rock before the epoch is superseded by the eroded rock: its result is never
    // applied, and its follow-up is dropped.
    landscape_.drop_background_meshing();

    // The grid is never changed once installed, so the task may clone it outside the lock; the graph's
    // arrays are replaced by every tick's write-back, so the task erodes with copies taken here.
    std::shared_ptr<const sim::VoxelData> grid;
    std::shared_ptr<sim::SurfaceGraph> source;
    std::shared_ptr<const sim::ErosionGraphCopy> copy;
    std::vector<float> sand, cracks;
    {
        std::lock_guard lock(shared_.sim_mutex);
        grid = shared_.inputs.grid;
        source = shared_.surface_graph;
        if (source && source->get_safe_node_count() > 0) {
            copy = std::make_shared<const sim::ErosionGraphCopy>(sim::ErosionGraphCopy::of(*source));
            sand = source->sand;
            cracks = source->cracks;
        }
    }

    last_ = {};
    if (grid) {
        auto eroded = std::make_shared<EpochErosion>();
        const engine::TaskId task = pool_.add_task(
            [grid, copy, eroded, sand = std::move(sand), cracks = std::move(cracks), mobile = mobile_]() mutable {
                *eroded = erode_and_rebuild(*grid, copy.get(), std::move(sand), std::move(cracks),
                                            LandscapePipeline::VOXEL_SCALE, mobile);
            });
        co_await scheduler_.task_done(pool_, task);
        last_.carved_sediment = eroded->result.carved_sediment;
        last_.deposited_sand = eroded->result.deposited_sand;
        _install_eroded_rock(*eroded, source, grid);
    }

    co_await scheduler_.seconds(MIN_NIGHT_SECONDS - (scheduler_.now() - night_fell));
    epoch_day_starting.emit();
    if (hide_loader_) hide_loader_();
    if (day_) co_await day_(DAY_RISE_SECONDS);

    in_progress_ = false;
    engine::log_info("[Diorama] the Passage of Time is over: carved {:.1f}, sand {:.1f}{}", last_.carved_sediment,
                     last_.deposited_sand, last_.rock_replaced ? "" : "; the rock stayed as it was");
    if (on_done) on_done();
}

void EpochCycle::_install_eroded_rock(EpochErosion& eroded, const std::shared_ptr<sim::SurfaceGraph>& source,
                                      const std::shared_ptr<const sim::VoxelData>& grid) {
    if (!eroded.built.has_surface()) {
        engine::log_warning("[Diorama] the eroded rock has no surface; the rock stays as it was");
        return;
    }
    std::vector<float> old_sand, old_cracks;
    {
        StateEdit edit = shared_.edit(EditKind::Rock);
        // Erosion of a rock that was replaced meanwhile (a new landscape, a load) would bring the old one back.
        if (edit.graph_ptr() != source || edit.grid() != grid) {
            engine::log_warning("[Diorama] the rock changed during the epoch; its erosion is dropped");
            return;
        }
        // The solver's sand and cracks reach the graph the new one takes its state from. Ticks never write
        // these two arrays, so nothing overwrites them before the transfer below.
        if (source) {
            old_sand = source->sand;
            old_cracks = source->cracks;
            std::copy_n(eroded.sand.begin(), std::min(eroded.sand.size(), source->sand.size()), source->sand.begin());
            std::copy_n(eroded.cracks.begin(), std::min(eroded.cracks.size(), source->cracks.size()),
                        source->cracks.begin());
        }
    }
    if (!installer_.install(eroded.built, eroded.grid, LandscapeInstaller::StateFrom::OldGraph)) {
        StateEdit edit = shared_.edit(EditKind::Rock);
        if (source) {
            source->sand = std::move(old_sand);
            source->cracks = std::move(old_cracks);
        }
        return;
    }
    last_.rock_replaced = true;
    if (!source) return;
    // A tick that copied the springs before they were re-attached drops its results.
    StateEdit edit = shared_.edit(EditKind::Springs);
    sim::SurfaceGraph* current = edit.graph();
    last_.springs_reattached = current ? reattach_springs(*source, *current) : 0;
    if (last_.springs_reattached == 0) edit.leave_unchanged();
}

}  // namespace verdantia::game
