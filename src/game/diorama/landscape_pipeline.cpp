#include "game/diorama/landscape_pipeline.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "game/diorama/landscape_build.hpp"
#include "game/state/state_edit.hpp"

namespace verdantia::game {

void LandscapePipeline::carve_composite(sim::VoxelData& grid, sim::RandomStream& random) {
    grid.generate_composite_shape(random, LANDSCAPE_RADIUS);
}

LandscapePipeline::LandscapePipeline(engine::Scheduler& scheduler, engine::WorkerPool& pool, SimulationShared& shared,
                                     LandscapeInstaller& installer, Carver carve)
    : scheduler_(scheduler),
      pool_(pool),
      shared_(shared),
      installer_(installer),
      carve_(carve ? std::move(carve) : Carver(carve_composite)),
      mesher_(pool, [](const sim::VoxelData& grid, bool fast_mode, bool mobile) {
          return build_landscape(grid, VOXEL_SCALE, fast_mode, mobile);
      }) {}

void LandscapePipeline::set_mobile(bool mobile) {
    mobile_ = mobile;
    mesher_.mobile = mobile;
}

void LandscapePipeline::_report(const ProgressCallback& progress, const char* text, float fraction) const {
    engine::log_info("[Diorama] {} ({:.0f}%)", text, fraction * 100.0f);
    if (progress) progress(text, fraction);
}

void LandscapePipeline::start() {
    task_ = generate_with_loading();
}

engine::Task LandscapePipeline::generate_with_loading(ProgressCallback progress) {
    if (generating_) {
        while (generating_) co_await scheduler_.next_frame();
        co_return;
    }
    generating_ = true;
    // A re-mesh of the old rock is waited for and forgotten, and its follow-up dropped, before the grid
    // is replaced; requests made from now on are ignored until the new rock stands.
    if (const engine::TaskId remesh = mesher_.forget(); remesh >= 0) co_await scheduler_.task_done(pool_, remesh);

    _report(progress, "Carving monolithic mountain stone...", 0.2f);
    co_await scheduler_.next_frame();
    co_await scheduler_.next_frame();

    // Carve into a fresh grid, so that the simulation thread never reads a grid being carved; the new
    // grid is installed whole once it is done. One pipeline runs at a time, so the landscape's random
    // stream has one user.
    auto carved = std::make_shared<sim::VoxelData>(GRID_SIZE, GRID_SIZE, GRID_SIZE);
    const engine::TaskId carve =
        pool_.add_task([carved, carver = carve_, random = &random_] { carver(*carved, *random); });
    co_await scheduler_.task_done(pool_, carve);
    std::shared_ptr<const sim::VoxelData> grid = carved;
    shared_.edit(EditKind::Grid).install_grid(grid);

    _report(progress, "Sculpting weathered rock faces...", 0.55f);
    co_await scheduler_.next_frame();

    auto built = std::make_shared<LandscapeBuild>();
    const engine::TaskId mesh_task = pool_.add_task([grid, built, mobile = mobile_] {
        *built = build_landscape(*grid, VOXEL_SCALE, /*fast_mode=*/mobile, mobile);
    });
    co_await scheduler_.task_done(pool_, mesh_task);

    if (!installer_.install(*built, grid))
        engine::log_warning("[Diorama] the new landscape has no surface; the previous rock stays");

    _report(progress, "Seeding botanical moss spores...", 0.85f);
    co_await scheduler_.next_frame();

    {
        // The seeded state replaces the old one: a tick that copied before it drops its results.
        StateEdit edit = shared_.edit(EditKind::Rock);
        sim::SurfaceGraph* graph = edit.graph();
        if (graph && graph->get_safe_node_count() > 0) {
            const int n = graph->get_safe_node_count();
            std::fill_n(graph->water.begin(), n, 0.0f);
            std::fill_n(graph->moss.begin(), n, 0.0f);
            std::fill_n(graph->is_spring.begin(), n, 0);
            std::fill_n(graph->is_pool.begin(), n, 0);
        } else {
            edit.leave_unchanged();
        }
    }

    installer_.aim_camera();

    ready_ = true;
    generating_ = false;
    landscape_finished.emit();

    _report(progress, "Harmonizing diorama...", 1.0f);
    co_await scheduler_.seconds(0.2);
}

bool LandscapePipeline::install_resumed(LandscapeBuild& built, std::shared_ptr<const sim::VoxelData> grid) {
    if (generating_ || !built.has_surface()) return false;
    drop_background_meshing();
    if (!installer_.install(built, std::move(grid))) return false;
    installer_.aim_camera();
    ready_ = true;
    landscape_finished.emit();
    return true;
}

void LandscapePipeline::request_mesh_update(bool fast_mode) {
    if (generating_) return;
    if (mesher_.is_running()) {
        mesher_.queue(fast_mode);
        return;
    }
    std::shared_ptr<const sim::VoxelData> grid;
    {
        std::lock_guard lock(shared_.sim_mutex);
        grid = shared_.inputs.grid;
    }
    if (!grid) return;
    // The task meshes its own clone: edits from now on queue a follow-up instead of reaching it.
    mesher_._start_bg_meshing(grid->clone(), fast_mode);
}

void LandscapePipeline::apply_finished_remesh() {
    std::optional<LandscapeBuild> built = mesher_.take_finished();
    if (!built) return;
    std::shared_ptr<const sim::VoxelData> grid;
    {
        std::lock_guard lock(shared_.sim_mutex);
        grid = shared_.inputs.grid;
    }
    // The re-mesh belongs to the grid that is current now (a later edit has queued a follow-up).
    if (!installer_.install(*built, grid, LandscapeInstaller::StateFrom::OldGraph))
        engine::log_info("[Diorama] the re-meshed rock has no surface; the previous rock stays");
    if (const std::optional<bool> fast_mode = mesher_.take_queued()) request_mesh_update(*fast_mode);
}

void LandscapePipeline::update_mesh_now(bool fast_mode) {
    // A re-mesh still running meshes an older grid than the current one: it must never land after this.
    drop_background_meshing();
    std::shared_ptr<const sim::VoxelData> grid;
    {
        std::lock_guard lock(shared_.sim_mutex);
        grid = shared_.inputs.grid;
    }
    if (!grid) return;
    LandscapeBuild built = build_landscape(*grid, VOXEL_SCALE, fast_mode || mobile_, mobile_);
    installer_.install(built, grid, LandscapeInstaller::StateFrom::OldGraph);
}

}  // namespace verdantia::game
