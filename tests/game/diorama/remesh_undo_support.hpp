#pragma once
// A controller on a small round rock, run frame by frame on the test's thread, with the re-mesh task's
// builds counted and held where a test needs them to be: the fixture of the re-meshing and undo tests.

#include <gtest/gtest.h>

#include <condition_variable>
#include <glm/geometric.hpp>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/platform/platform.hpp"
#include "game/diorama/diorama_controller.hpp"
#include "game/state/state_edit.hpp"
#include "sim/core/random_stream.hpp"

namespace verdantia::game::test {

/// Density `radius − distance` within a ball (solid inside), in voxels.
inline void fill_ball(sim::VoxelData& grid, const glm::vec3& center, float radius) {
    for (int z = 0; z < grid.depth; ++z)
        for (int y = 0; y < grid.height; ++y)
            for (int x = 0; x < grid.width; ++x) {
                const float d = glm::distance(glm::vec3(x, y, z), center);
                grid.set_density(x, y, z, std::clamp(radius - d, -1.0f, 1.0f));
            }
}

/// A clone of `grid` with the ball of `radius` voxels around `center` (voxels) turned to air, as a punch
/// carves it.
inline std::shared_ptr<const sim::VoxelData> punched(const sim::VoxelData& grid, const glm::vec3& center,
                                                     float radius) {
    std::shared_ptr<sim::VoxelData> out = grid.clone();
    for (int z = 0; z < grid.depth; ++z)
        for (int y = 0; y < grid.height; ++y)
            for (int x = 0; x < grid.width; ++x)
                if (glm::distance(glm::vec3(x, y, z), center) <= radius) out->set_density(x, y, z, -1.0f);
    return out;
}

/// Counts the re-mesh builds, remembers their fast modes, and holds build k (1-based) until `allow(k)`.
struct HeldBuilds {
    std::mutex m;
    std::condition_variable cv;
    int started = 0;
    int allowed = 1 << 30;
    std::vector<bool> fast_modes;
    std::vector<std::shared_ptr<sim::SurfaceGraph>> graphs;

    void allow(int k) {
        std::lock_guard lock(m);
        allowed = k;
        cv.notify_all();
    }
    bool wait_started(int k) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return started >= k; });
    }
    int count() {
        std::lock_guard lock(m);
        return started;
    }
};

struct RemeshFixture : testing::Test {
    engine::Scheduler scheduler;
    engine::WorkerPool pool;
    engine::PhysicsWorld physics;
    std::unique_ptr<DioramaController> diorama;
    std::shared_ptr<HeldBuilds> builds = std::make_shared<HeldBuilds>();

    static constexpr float ROCK_RADIUS = 12.0f;  // voxels, centred in the grid
    static constexpr double FRAME = 1.0 / 60.0;

    void SetUp() override {
        engine::set_platform(engine::make_platform(engine::DeviceKind::Desktop, testing::TempDir() + "/verdantia_rm"));
        sim::set_run_seed(5);
        make_controller();
    }
    /// A new controller (not started) on the round rock, its re-mesh builds counted by `builds`.
    void make_controller() {
        diorama = std::make_unique<DioramaController>(DioramaServices{
            .scheduler = scheduler,
            .pool = pool,
            .physics = physics,
            .carve_landscape = [](sim::VoxelData& grid,
                                  sim::RandomStream&) { fill_ball(grid, glm::vec3(32.0f, 20.0f, 32.0f), ROCK_RADIUS); },
        });
        BackgroundMesher::Build inner = diorama->landscape().mesher().build;
        diorama->landscape().mesher().build = [inner, held = builds](const sim::VoxelData& grid, bool fast,
                                                                     bool mobile) {
            int k = 0;
            {
                std::unique_lock lock(held->m);
                k = ++held->started;
                held->fast_modes.push_back(fast);
                held->cv.notify_all();
                held->cv.wait(lock, [&] { return held->allowed >= k; });
            }
            LandscapeBuild built = inner(grid, fast, mobile);
            std::lock_guard lock(held->m);
            held->graphs.push_back(built.graph);
            return built;
        };
    }
    void TearDown() override {
        builds->allow(1 << 30);
        scheduler.clear();
        diorama.reset();
    }

    /// One frame of the scene: the scheduler's sequences, then the controller's frame update.
    void frame() {
        scheduler.run_frame(FRAME);
        diorama->frame_update(FRAME);
    }
    /// Frames until `done`; worker tasks that are not held finish between frames. Gives up after a minute
    /// rather than after a number of frames: under the thread sanitizer a re-mesh or an erosion takes
    /// many more frames than in the release build.
    template <typename Pred>
    bool run_until(Pred done) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            frame();
        }
        return done();
    }
    /// Started, the first rock standing, time paused (no ticks unless a test asks for them).
    void start_ready() {
        diorama->start();
        diorama->set_simulation_speed(0.0);
        ASSERT_TRUE(run_until([&] { return diorama->landscape().is_ready() && scheduler.waiting_count() == 0; }));
    }
    /// Installs `grid` as the current grid, as a carving tool does.
    void install_grid(std::shared_ptr<const sim::VoxelData> grid) {
        diorama->shared().edit(EditKind::Grid).install_grid(std::move(grid));
    }
    /// Punches a hollow of `radius` voxels into the top of the rock and installs the carved grid.
    glm::vec3 punch_top(float radius = 4.0f) {
        const glm::vec3 top(32.0f, 20.0f + ROCK_RADIUS, 32.0f);
        install_grid(punched(*diorama->get_voxel_data(), top, radius));
        return top * DioramaController::voxel_scale;
    }
    std::shared_ptr<sim::SurfaceGraph> graph() {
        std::lock_guard lock(diorama->shared().sim_mutex);
        return diorama->get_surface_graph();
    }
};

}  // namespace verdantia::game::test
