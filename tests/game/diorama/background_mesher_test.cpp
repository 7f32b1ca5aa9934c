#include "game/diorama/background_mesher.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "remesh_undo_support.hpp"
#include "sim/moss/moss_instance_buffers.hpp"

namespace verdantia::game {
namespace {

using test::RemeshFixture;

// The old node nearest `p` strictly within `reach`, by looking at every node; -1 when none is.
int nearest_within(const sim::SurfaceGraph& g, const glm::vec3& p, float reach) {
    int best = -1;
    float best_d2 = reach * reach;
    for (int i = 0; i < g.get_safe_node_count(); ++i) {
        const glm::vec3 d = g.positions[i] - p;
        const float d2 = glm::dot(d, d);
        if (d2 < best_d2) {
            best_d2 = d2;
            best = i;
        }
    }
    return best;
}

TEST_F(RemeshFixture, APunchedRockIsRemeshedKeepingItsLifeWhileTheHollowStartsBare) {
    start_ready();
    const std::shared_ptr<sim::SurfaceGraph> old_graph = graph();
    const auto old_mesh = diorama->nodes().mesh_instance->mesh;
    {
        std::lock_guard lock(diorama->shared().sim_mutex);
        for (int i = 0; i < old_graph->get_safe_node_count(); ++i) {
            old_graph->moss[i] = 100.0f + static_cast<float>(i % 7);
            old_graph->moss_type[i] = sim::MOSS_SHEET;
            old_graph->water[i] = 40.0f;
        }
    }
    // A water state on screen, which the new rock must not show.
    diorama->nodes().show_water_state(std::vector<uint8_t>(128 * 128 * 4, 200));
    const glm::vec3 hollow = punch_top();
    diorama->landscape().request_mesh_update();
    EXPECT_TRUE(diorama->landscape().is_meshing_in_background());
    // The frame that finds the task done installs the result.
    ASSERT_TRUE(run_until([&] { return !diorama->landscape().is_meshing_in_background(); }));
    EXPECT_EQ(builds->fast_modes, std::vector<bool>{true});

    const std::shared_ptr<sim::SurfaceGraph> g = graph();
    ASSERT_NE(g, old_graph);
    ASSERT_NE(diorama->nodes().mesh_instance->mesh, old_mesh);
    EXPECT_EQ(static_cast<size_t>(g->get_node_count()), diorama->nodes().mesh_instance->mesh->vertex_count());
    EXPECT_EQ(diorama->rock_body()->shape()->triangle_count(), diorama->nodes().mesh_instance->mesh->triangle_count());
    int carried = 0, bare = 0;
    std::lock_guard lock(diorama->shared().sim_mutex);
    for (int i = 0; i < g->get_safe_node_count(); ++i) {
        const int from = nearest_within(*old_graph, g->positions[i], 0.6f);
        SCOPED_TRACE(i);
        if (from >= 0) {
            ASSERT_EQ(g->moss[i], old_graph->moss[from]);
            ASSERT_EQ(g->moss_type[i], sim::MOSS_SHEET);
            ASSERT_EQ(g->water[i], 40.0f);
            ++carried;
        } else {
            ASSERT_EQ(g->moss[i], 0.0f);
            ASSERT_EQ(g->moss_type[i], 0);
            ASSERT_EQ(g->water[i], 0.0f);
            // Only the carved hollow lies that far from the old surface.
            ASSERT_LT(glm::distance(g->positions[i], hollow), 4.0f * DioramaController::voxel_scale + 0.3f);
            ++bare;
        }
    }
    EXPECT_GT(bare, 10);
    EXPECT_GT(carried, 10 * bare);
    // The carried-over moss is on screen at once, not only after the next tick.
    EXPECT_GT(diorama->nodes().moss_mm_sheet->instance_count(), 0);
    EXPECT_EQ(diorama->nodes().moss_mm_sheet->instance_count(), sim::rebuild_buffers(*g, false).count_150);

    // The water textures start black until the next tick publishes water.
    for (const engine::Image* image : {&diorama->nodes().water_image_0, &diorama->nodes().water_image_1})
        for (size_t k = 0; k < image->rgba.size(); k += 4)
            ASSERT_EQ(
                (std::array<uint8_t, 4>{image->rgba[k], image->rgba[k + 1], image->rgba[k + 2], image->rgba[k + 3]}),
                (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(diorama->nodes().water_ping_pong, 0);
    EXPECT_EQ(diorama->nodes().water_interp, 1.0);
    EXPECT_EQ(diorama->nodes().rock_material->get_texture("water_tex_curr"), diorama->nodes().water_texture_0);
}

TEST_F(RemeshFixture, RequestsDuringARemeshMakeOneFollowUpWithTheLastFastMode) {
    start_ready();
    builds->allow(0);  // every build waits until allowed
    diorama->landscape().request_mesh_update();
    ASSERT_TRUE(builds->wait_started(1));
    punch_top(2.0f);
    diorama->landscape().request_mesh_update(true);
    punch_top(3.0f);
    diorama->landscape().request_mesh_update(true);
    punch_top(4.0f);
    diorama->landscape().request_mesh_update(false);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(builds->count(), 1);
    EXPECT_TRUE(diorama->landscape().mesher().is_queued());

    builds->allow(1);
    ASSERT_TRUE(run_until([&] { return builds->count() == 2; }));
    builds->allow(2);
    ASSERT_TRUE(run_until([&] { return !diorama->landscape().is_meshing_in_background(); }));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(builds->count(), 2);
    EXPECT_EQ(builds->fast_modes, (std::vector<bool>{true, false}));
    // The follow-up meshed the grid of the last punch, and its graph is the one installed.
    EXPECT_EQ(graph(), builds->graphs.back());
    const std::shared_ptr<const sim::VoxelData> grid = diorama->get_voxel_data();
    EXPECT_LT(grid->get_density(32, 29, 32), 0.0f);  // within the 4-voxel punch
}

TEST_F(RemeshFixture, ARemeshWithoutSurfaceLeavesTheOldRock) {
    start_ready();
    const std::shared_ptr<sim::SurfaceGraph> before = graph();
    const auto mesh = diorama->nodes().mesh_instance->mesh;
    const auto shape = diorama->rock_body()->shape();
    install_grid(std::make_shared<const sim::VoxelData>(64, 64, 64));  // all air
    diorama->landscape().request_mesh_update();
    ASSERT_TRUE(run_until([&] { return !diorama->landscape().is_meshing_in_background(); }));
    EXPECT_EQ(builds->count(), 1);
    EXPECT_EQ(graph(), before);
    EXPECT_EQ(diorama->nodes().mesh_instance->mesh, mesh);
    EXPECT_EQ(diorama->rock_body()->shape(), shape);
}

TEST_F(RemeshFixture, ANewLandscapeIgnoresRequestsAndDropsARunningRemesh) {
    start_ready();
    builds->allow(0);
    punch_top();
    diorama->landscape().request_mesh_update();
    ASSERT_TRUE(builds->wait_started(1));
    diorama->landscape().request_mesh_update(false);  // queued behind the running one

    diorama->_on_reset_requested();
    ASSERT_TRUE(diorama->landscape().is_generating());
    EXPECT_FALSE(diorama->landscape().is_meshing_in_background());
    diorama->landscape().request_mesh_update();  // ignored while the landscape is generated
    for (int i = 0; i < 3; ++i) frame();
    builds->allow(1 << 30);
    ASSERT_TRUE(run_until([&] { return !diorama->landscape().is_generating() && scheduler.waiting_count() == 0; }));
    for (int i = 0; i < 10; ++i) frame();

    // The running re-mesh was waited for, never applied, and neither its follow-up nor the request made
    // during generation ever ran.
    EXPECT_EQ(builds->count(), 1);
    EXPECT_FALSE(diorama->landscape().is_meshing_in_background());
    ASSERT_EQ(builds->graphs.size(), 1u);
    EXPECT_NE(graph(), builds->graphs[0]);
    // The new rock is whole again: the punch is gone.
    EXPECT_GT(diorama->get_voxel_data()->get_density(32, 30, 32), 0.0f);
}

TEST_F(RemeshFixture, MeshingOnTheSpotInstallsAtOnceAndForgetsAnOlderBackgroundRemesh) {
    start_ready();
    builds->allow(0);
    diorama->landscape().request_mesh_update();  // of the unpunched grid
    ASSERT_TRUE(builds->wait_started(1));
    punch_top();
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        builds->allow(1);
    });
    diorama->landscape().update_mesh_now();  // waits for the running task, then meshes the punched grid itself
    release.join();
    const std::shared_ptr<sim::SurfaceGraph> installed = graph();
    EXPECT_NE(installed, builds->graphs.at(0));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(graph(), installed);
    EXPECT_EQ(builds->count(), 1);
    // The hollow has a floor of new nodes below the old top.
    std::lock_guard lock(diorama->shared().sim_mutex);
    const int deep = nearest_within(*installed, glm::vec3(8.0f, 7.0f, 8.0f), 0.5f);
    EXPECT_GE(deep, 0);
}

}  // namespace
}  // namespace verdantia::game
