// Re-meshing and undo against a running simulation thread.

#include <gtest/gtest.h>

#include <algorithm>

#include "remesh_undo_support.hpp"
#include "tick_test_support.hpp"

namespace verdantia::game {
namespace {

// Adds a way to stop one tick halfway, so that a test can act at a known point of it. This needs
// paused time, as start_ready leaves it, so that the requested tick is the only one.
struct RemeshUndoThreaded : test::RemeshFixture {
    // One tick requested, and held at the gate between its copy and its write-back.
    void hold_one_tick(test::Gate& gate) {
        diorama->simulation().set_tick_work(
            [&gate](const sim::SurfaceGraph&, int, const sim::TickInputs&, sim::SurfaceState state) {
                // The state was passed by value, so edits made to the graph during this wait don't
                // reach it. The 7s written afterwards show in the graph only if the write-back
                // takes place.
                gate.arrive_and_wait();
                std::fill(state.moss.begin(), state.moss.end(), 7.0f);
                sim::TickResult r;
                r.state = std::move(state);
                return r;
            });
        {
            std::lock_guard lock(diorama->shared().sim_mutex);
            // Raised under the mutex and followed by the wake-up, so that a sleeping simulation
            // thread finds the request when it checks.
            ++diorama->simulation().shared().sim_ticks_requested;
        }
        diorama->simulation().shared().sim_wake.notify_all();
        // Returns once the tick has its copy and stands at the gate. The caller must release the
        // gate, and keep it alive as long as the tick work refers to it.
        gate.wait_entered();
    }
    std::vector<float> moss() {
        // Returns a copy taken under the lock, which can be compared later without holding it.
        std::lock_guard lock(diorama->shared().sim_mutex);
        return diorama->get_surface_graph()->moss;
    }
};

TEST_F(RemeshUndoThreaded, ATickThatCopiedBeforeAnUndoDropsItsResults) {
    // The round without an undo is the control: it proves that the held tick would otherwise have
    // written its 7s.
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "undo while the tick computes" : "no undo");
        make_controller();
        start_ready();
        {
            std::lock_guard lock(diorama->shared().sim_mutex);
            diorama->get_surface_graph()->moss[0] = 42.0f;
        }
        diorama->history().record_undo_snapshot();
        const std::vector<float> recorded = moss();
        {
            std::lock_guard lock(diorama->shared().sim_mutex);
            // Changed after the snapshot, so three outcomes can be told apart at node 0: 42 is the
            // undo, 99 no change, 7 the tick.
            diorama->get_surface_graph()->moss[0] = 99.0f;
        }
        test::Gate gate;
        const int64_t completed = diorama->simulation().ticks_completed;
        const int64_t dropped = diorama->simulation().ticks_dropped;
        hold_one_tick(gate);
        const UndoOutcome outcome = undo ? diorama->undo_last_action() : UndoOutcome::NothingToUndo;
        gate.release();
        // A dropped tick counts as completed too, so this wait ends in both rounds.
        ASSERT_TRUE(test::eventually([&] { return diorama->simulation().ticks_completed > completed; }));
        if (undo) {
            EXPECT_EQ(outcome, UndoOutcome::Done);
            EXPECT_EQ(moss(), recorded);
            EXPECT_EQ(diorama->simulation().ticks_dropped, dropped + 1);
        } else {
            EXPECT_EQ(moss(), std::vector<float>(recorded.size(), 7.0f));
            EXPECT_EQ(diorama->simulation().ticks_dropped, dropped);
        }
        // Same order as in TearDown. The controller goes while the gate still exists, because its
        // tick work holds a reference to it.
        scheduler.clear();
        diorama.reset();
    }
}

TEST_F(RemeshUndoThreaded, RemeshesAndUndosWhileTicksRun) {
    start_ready();
    {
        // A spring on the top, so that the ticks have water to run.
        std::lock_guard lock(diorama->shared().sim_mutex);
        sim::SurfaceGraph& g = *diorama->get_surface_graph();
        const auto top = std::max_element(g.positions.begin(), g.positions.end(),
                                          [](const glm::vec3& a, const glm::vec3& b) { return a.y < b.y; });
        g.is_spring[static_cast<size_t>(top - g.positions.begin())] = 1;
    }
    diorama->set_simulation_speed(5.0);
    // The graph and the mesh must be swapped together: a vertex for each node, and both node
    // counts of the graph in agreement.
    const auto consistent = [&] {
        std::lock_guard lock(diorama->shared().sim_mutex);
        const auto& g = diorama->get_surface_graph();
        return g && static_cast<size_t>(g->get_node_count()) == diorama->nodes().mesh_instance->mesh->vertex_count() &&
               g->get_safe_node_count() == g->get_node_count();
    };
    // Kept to check at the end that the undos bring back this very mesh object, not an equal one
    // built anew.
    const auto mesh = diorama->nodes().mesh_instance->mesh;
    const int64_t ticks = diorama->simulation().ticks_completed;
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        diorama->history().record_undo_snapshot();
        // Punches at x = 32, 29 and 26, all at height 32. At x = 26 the round rock's surface lies
        // near 30.4, still within the 3 voxels carved.
        const glm::vec3 top(32.0f - 3.0f * static_cast<float>(step), 20.0f + ROCK_RADIUS, 32.0f);
        install_grid(test::punched(*diorama->get_voxel_data(), top, 3.0f));
        // Installing the grid and rebuilding the surface are separate steps; the frames that
        // follow carry the background build to its end.
        diorama->landscape().request_mesh_update();
        ASSERT_TRUE(run_until([&] { return !diorama->landscape().is_meshing_in_background(); }));
        EXPECT_TRUE(consistent());
        // Gives ticks time to write to the new graph before the next snapshot.
        for (int i = 0; i < 10; ++i) frame();
    }
    for (int step = 0; step < 3; ++step) {
        ASSERT_EQ(diorama->undo_last_action(), UndoOutcome::Done);
        // Checked straight after the undo, with no frame between: graph and mesh have to match at
        // once, without waiting for a re-mesh.
        EXPECT_TRUE(consistent());
        for (int i = 0; i < 10; ++i) frame();
    }
    EXPECT_EQ(diorama->nodes().mesh_instance->mesh, mesh);
    // Ticks go on writing to the restored graph.
    const int64_t written = diorama->simulation().ticks_completed - diorama->simulation().ticks_dropped;
    // Completed minus dropped is the number of ticks written back. It has to grow by at least two,
    // so ticks that are merely dropped don't satisfy it.
    ASSERT_TRUE(run_until(
        [&] { return diorama->simulation().ticks_completed - diorama->simulation().ticks_dropped > written + 1; }));
    EXPECT_GT(diorama->simulation().ticks_completed, ticks);
    EXPECT_TRUE(consistent());
}

TEST_F(RemeshUndoThreaded, UndosOfSowingWhileTicksRunTakeTheSowingBack) {
    start_ready();
    diorama->set_simulation_speed(5.0);
    const auto sheet_nodes = [&] {
        std::lock_guard lock(diorama->shared().sim_mutex);
        const auto& types = diorama->get_surface_graph()->moss_type;
        return std::count(types.begin(), types.end(), sim::MOSS_SHEET);
    };
    // Sowing takes a position in scaled units, so the voxel position (32, 32, 32) is multiplied by
    // the voxel scale.
    const glm::vec3 top = glm::vec3(32.0f, 20.0f + ROCK_RADIUS, 32.0f) * DioramaController::voxel_scale;
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        diorama->history().record_undo_snapshot();
        ASSERT_GT(diorama->seed_moss_near(sim::MOSS_SHEET, top, 1.0f), 0);
        EXPECT_GT(sheet_nodes(), 0);
        for (int i = 0; i < 8; ++i) frame();
        // The same rock: the restored graph has the current one's nodes, whose geometry ticks are reading.
        ASSERT_EQ(diorama->undo_last_action(), UndoOutcome::Done);
        // Must be zero even if a tick had copied the sown state before the undo: writing that copy
        // back would return the sheet moss.
        EXPECT_EQ(sheet_nodes(), 0);
        for (int i = 0; i < 8; ++i) frame();
    }
}

}  // namespace
}  // namespace verdantia::game
