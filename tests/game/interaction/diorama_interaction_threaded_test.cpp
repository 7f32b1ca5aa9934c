// The tools on a running diorama: punches and sprays from the main thread while the simulation thread
// runs ticks that read the grid and the graph.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/platform/platform.hpp"
#include "game/diorama/diorama_controller.hpp"
#include "sim/core/random_stream.hpp"
#include "wait_until.hpp"

namespace verdantia::game {
namespace {

using engine::InputEvent;
using engine::MouseButton;

constexpr glm::ivec2 VIEWPORT{120, 120};

struct ToolsOnTheDioramaThreaded : testing::Test {
    engine::Scheduler scheduler;
    engine::WorkerPool pool;
    engine::PhysicsWorld physics;
    OrbitCamera camera;
    std::unique_ptr<DioramaController> diorama;
    int64_t now = 100000;

    void SetUp() override {
        engine::set_platform(
            engine::make_platform(engine::DeviceKind::Desktop, testing::TempDir() + "/verdantia_tools"));
        sim::set_run_seed(1);
        diorama = std::make_unique<DioramaController>(
            DioramaServices{.scheduler = scheduler, .pool = pool, .physics = physics, .camera = &camera});
        diorama->start();
        ASSERT_TRUE(diorama->tools());
        diorama->tools()->clock = [this] { return now; };
        ASSERT_TRUE(test_support::step_until([&] { frame(); }, [&] { return diorama->landscape().is_ready(); }));
    }
    void TearDown() override {
        scheduler.clear();
        diorama.reset();
    }
    // One frame of 0.18 s: it asks for one tick.
    void frame() {
        pool.wait_until_all_completed();
        scheduler.run_frame(SimulationLoop::TICK_RATE);
        diorama->frame_update(SimulationLoop::TICK_RATE);
    }
    bool tap(glm::vec2 at) {
        const bool used = diorama->handle_tool_input(InputEvent::mouse_button(MouseButton::Left, true, at), VIEWPORT);
        diorama->handle_tool_input(InputEvent::mouse_button(MouseButton::Left, false, at), VIEWPORT);
        return used;
    }
    static int solid_voxels(const sim::VoxelData& g) {
        return static_cast<int>(std::count_if(g.data.begin(), g.data.end(), [](float d) { return d > 0.0f; }));
    }
};

TEST_F(ToolsOnTheDioramaThreaded, PunchesInstallCarvedCopiesWhileTicksReadTheGrid) {
    diorama->set_simulation_speed(5.0);
    diorama->toggle_tool(Tool::Punch, true);
    EXPECT_TRUE(camera.is_painting);
    const int64_t ticks_before = diorama->simulation().ticks_completed;
    int punched = 0;
    // Taps spread over the rock in the middle of the view, each on stone no earlier punch emptied.
    for (int k = 0; k < 6; ++k) {
        const std::shared_ptr<const sim::VoxelData> old_grid = diorama->get_voxel_data();
        const std::vector<float> old_density = old_grid->data;
        const int old_solid = solid_voxels(*old_grid);
        now += DioramaInteraction::DEBOUNCE_MSEC;
        const glm::vec2 at(50.0f + 10.0f * static_cast<float>(k % 3), 50.0f + 15.0f * static_cast<float>(k / 3));
        ASSERT_TRUE(tap(at)) << k;
        const std::shared_ptr<const sim::VoxelData> grid = diorama->get_voxel_data();
        // Every tap recorded its snapshot (as does every spray stroke below), the history keeping five.
        EXPECT_EQ(diorama->history().undo_manager().get_history_size(),
                  std::min(2 * k + 1, DioramaUndoManager::MAX_UNDO_STEPS));
        if (grid != old_grid) {
            ++punched;
            EXPECT_LT(solid_voxels(*grid), old_solid);
            EXPECT_LE(old_solid - solid_voxels(*grid), 257);
            EXPECT_TRUE(diorama->landscape().is_meshing_in_background());
        }
        // The grid the ticks may still hold never changed.
        EXPECT_EQ(old_grid->data, old_density);
        // A spray stroke over the same spot while ticks run.
        diorama->toggle_tool(Tool::Spray, true);
        diorama->handle_tool_input(InputEvent::mouse_button(MouseButton::Left, true, at), VIEWPORT);
        diorama->handle_tool_input(InputEvent::mouse_motion(at + glm::vec2(4.0f, 0.0f), {4.0f, 0.0f}), VIEWPORT);
        diorama->handle_tool_input(InputEvent::mouse_button(MouseButton::Left, false, at), VIEWPORT);
        diorama->toggle_tool(Tool::Punch, true);
        for (int f = 0; f < 3; ++f) frame();
    }
    EXPECT_GE(punched, 5);
    // The last re-mesh went on the table: the rock's graph is the one of the newest grid.
    EXPECT_TRUE(test_support::step_until([&] { frame(); }, [&] { return !diorama->landscape().is_meshing_in_background(); }));
    EXPECT_TRUE(test_support::wait_until([&] { return diorama->simulation().ticks_completed > ticks_before; }));
    // The installed grid is the one the next tick reads.
    std::lock_guard lock(diorama->shared().sim_mutex);
    EXPECT_EQ(diorama->simulation().shared().inputs.grid, diorama->get_voxel_data());
}

}  // namespace
}  // namespace verdantia::game
