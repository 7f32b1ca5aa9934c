#include "game/diorama/epoch_cycle.hpp"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/core/log.hpp"
#include "engine/platform/platform.hpp"
#include "game/diorama/diorama_controller.hpp"
#include "game/diorama/state_edit.hpp"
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

engine::Task DioramaController::trigger_long_cycle(std::function<void()> on_done) {
    if (is_generating_landscape || is_epoch_in_progress) {
        if (on_done) on_done();
        co_return;
    }
    is_epoch_in_progress = true;
    record_undo_snapshot();

    co_await transition_to_night(EPOCH_NIGHT_FALL_SECONDS);
    epoch_night_reached.emit();
    if (show_erosion_loader) show_erosion_loader("Erroding...");
    const double night_fell = scheduler_.now();

    // A re-mesh of the rock before the epoch is superseded by the eroded rock: its result is never
    // applied, and its follow-up is dropped.
    _drop_background_meshing();

    // The grid is never changed once installed, so the task may clone it outside the lock; the graph's
    // arrays are replaced by every tick's write-back, so the task erodes with copies taken here.
    std::shared_ptr<const sim::VoxelData> grid;
    std::shared_ptr<sim::SurfaceGraph> source;
    std::shared_ptr<const sim::ErosionGraphCopy> copy;
    std::vector<float> sand, cracks;
    {
        std::lock_guard lock(sim_mutex);
        grid = shared_->inputs.grid;
        source = shared_->surface_graph;
        if (source && source->get_safe_node_count() > 0) {
            copy = std::make_shared<const sim::ErosionGraphCopy>(sim::ErosionGraphCopy::of(*source));
            sand = source->sand;
            cracks = source->cracks;
        }
    }

    last_epoch = {};
    if (grid) {
        auto eroded = std::make_shared<EpochErosion>();
        const bool mobile = engine::platform().is_phone_or_tablet();
        const engine::TaskId task =
            pool_.add_task([grid, copy, eroded, sand = std::move(sand), cracks = std::move(cracks), mobile]() mutable {
                *eroded = erode_and_rebuild(*grid, copy.get(), std::move(sand), std::move(cracks), voxel_scale, mobile);
            });
        co_await scheduler_.task_done(pool_, task);
        last_epoch.carved_sediment = eroded->result.carved_sediment;
        last_epoch.deposited_sand = eroded->result.deposited_sand;
        _install_eroded_rock(*eroded, source, grid);
    }

    co_await scheduler_.seconds(EPOCH_MIN_NIGHT_SECONDS - (scheduler_.now() - night_fell));
    epoch_day_starting.emit();
    if (hide_erosion_loader) hide_erosion_loader();
    co_await transition_to_day(EPOCH_DAY_RISE_SECONDS);

    is_epoch_in_progress = false;
    engine::log_info("[Diorama] the Passage of Time is over: carved {:.1f}, sand {:.1f}{}", last_epoch.carved_sediment,
                     last_epoch.deposited_sand, last_epoch.rock_replaced ? "" : "; the rock stayed as it was");
    if (on_done) on_done();
}

void DioramaController::_install_eroded_rock(EpochErosion& eroded, const std::shared_ptr<sim::SurfaceGraph>& source,
                                             const std::shared_ptr<const sim::VoxelData>& grid) {
    if (!eroded.built.has_surface()) {
        engine::log_warning("[Diorama] the eroded rock has no surface; the rock stays as it was");
        return;
    }
    std::vector<float> old_sand, old_cracks;
    {
        StateEdit edit = shared_->edit(EditKind::Rock);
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
    if (!installer.install(eroded.built, eroded.grid, LandscapeInstaller::StateFrom::OldGraph)) {
        StateEdit edit = shared_->edit(EditKind::Rock);
        if (source) {
            source->sand = std::move(old_sand);
            source->cracks = std::move(old_cracks);
        }
        return;
    }
    last_epoch.rock_replaced = true;
    if (!source) return;
    // A tick that copied the springs before they were re-attached drops its results.
    StateEdit edit = shared_->edit(EditKind::Springs);
    sim::SurfaceGraph* current = edit.graph();
    last_epoch.springs_reattached = current ? reattach_springs(*source, *current) : 0;
    if (last_epoch.springs_reattached == 0) edit.leave_unchanged();
}

void DioramaController::_fast_forward() {
    std::lock_guard lock(sim_mutex);
    shared_->fast_forward_ticks_remaining = FAST_FORWARD_TICKS;
}

void DioramaController::set_vr_floor_world_y(float world_y) {
    if (!started_ || !nodes.mesh_instance || !std::isfinite(world_y)) return;
    const glm::mat4& m = diorama_root->transform;
    float vertical_scale = glm::length(glm::vec3(m[1]));
    if (vertical_scale == 0.0f) vertical_scale = 1.0f;
    // The root carries both the controller's placement and the rock's offset inside it, so the two
    // heights are the root's translation seen through its vertical scale.
    const float local_y = (world_y - m[3].y) / vertical_scale;
    std::lock_guard lock(sim_mutex);
    shared_->inputs.floor_level_local_y = local_y;
}

}  // namespace verdantia::game
