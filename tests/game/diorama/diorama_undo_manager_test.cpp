/*
 * Exercises undo and redo of rock edits at two levels: DioramaUndoManager alone with small grids,
 * and a whole diorama through RemeshFixture. The manager holds two capped stacks of snapshots, one
 * to undo and one to redo, and signals on every change tested here whether a step is available. In
 * the diorama tests a snapshot is recorded before the edit, then undo_last_action() and
 * redo_last_undo() move the state between the stacks together with the mesh and collision shape
 * that belong to it. The later tests hold a background mesh build with builds->allow(0) to fix
 * what is running when the undo arrives.
 */
#include "game/diorama/diorama_undo_manager.hpp"

#include <gtest/gtest.h>

#include "remesh_undo_support.hpp"
#include "sim/tick/state_hash.hpp"
#include "tick_test_support.hpp"

namespace verdantia::game {
namespace {

using test::RemeshFixture;

TEST(DioramaUndoManager, KeepsTheFiveNewestCopiesAndAnnouncesAvailability) {
    DioramaUndoManager undo;
    std::vector<bool> announced;
    engine::Connection c = undo.undo_availability_changed.connect([&](bool can) { announced.push_back(can); });
    undo.record_snapshot(nullptr, nullptr, nullptr, nullptr, nullptr);  // without a grid: nothing
    EXPECT_FALSE(undo.can_undo());
    EXPECT_TRUE(announced.empty());

    sim::VoxelData grid(4, 4, 4);
    std::shared_ptr<sim::SurfaceGraph> graph = test::triangle_graph();
    std::mutex lock;
    for (int k = 1; k <= 7; ++k) {
        grid.set_density(0, 0, 0, static_cast<float>(k));
        graph->moss[0] = static_cast<float>(k);
        // Odd steps carry a graph and even ones none, so the pops below also show that a grid
        // stays paired with the graph of its own step.
        undo.record_snapshot(&grid, k % 2 ? graph.get() : nullptr, nullptr, nullptr, &lock);
    }
    EXPECT_EQ(undo.get_history_size(), DioramaUndoManager::MAX_UNDO_STEPS);
    // Steps 6 and 7 push out the oldest copies, yet they still announce: the signal fires per
    // record, not only when availability changes.
    EXPECT_EQ(announced, std::vector<bool>(7, true));
    // Later changes to the grid and graph do not reach the copies.
    grid.set_density(0, 0, 0, 99.0f);
    graph->moss[0] = 99.0f;
    announced.clear();
    // Newest first: 7, 6, 5, 4, 3. Copies 1 and 2 fell out at the cap of five.
    for (int k = 7; k >= 3; --k) {
        SCOPED_TRACE(k);
        std::optional<DioramaUndoManager::Snapshot> s = undo.pop_snapshot();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->voxels->get_density(0, 0, 0), static_cast<float>(k));
        ASSERT_EQ(static_cast<bool>(s->graph), k % 2 == 1);
        if (s->graph) {
            EXPECT_EQ(s->graph->moss[0], static_cast<float>(k));
        }
    }
    // The value is what remains after the pop: popping 7, 6, 5 and 4 leaves something, popping 3
    // leaves nothing.
    EXPECT_EQ(announced, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_FALSE(undo.pop_snapshot());

    undo.record_snapshot(&grid, nullptr, nullptr, nullptr, nullptr);
    undo.clear();
    EXPECT_FALSE(undo.can_undo());
    // The record just before announced true, so a false at the back can only come from clear().
    EXPECT_FALSE(announced.back());
}

// The moss on one node tells the actions apart.
void act(DioramaController& d, int node, float moss) {
    // The simulation thread shares this graph, so moss is read and written under sim_mutex.
    // Neither helper records a snapshot; a test that wants to undo the change records one first.
    std::lock_guard lock(d.shared().sim_mutex);
    d.get_surface_graph()->moss[node] = moss;
}

float moss_at(DioramaController& d, int node) {
    std::lock_guard lock(d.shared().sim_mutex);
    return d.get_surface_graph()->moss[node];
}

// Snapshot k is taken before action k and so holds moss 10 * (k - 1). The sixth record drops the
// first, which held the starting state, so the undos give 50, 40, 30, 20, 10 and can go no
// further.
TEST_F(RemeshFixture, SixActionsThenFiveUndosRestoreTheStateBeforeTheSecond) {
    start_ready();
    std::vector<bool> announced;
    engine::Connection c = diorama->history().undo_manager().undo_availability_changed.connect(
        [&](bool can) { announced.push_back(can); });
    for (int k = 1; k <= 6; ++k) {
        diorama->history().record_undo_snapshot();
        act(*diorama, 0, 10.0f * k);
    }
    EXPECT_EQ(diorama->history().undo_manager().get_history_size(), 5);
    for (int k = 5; k >= 1; --k) {
        ASSERT_EQ(diorama->undo_last_action(), UndoOutcome::Done);
        EXPECT_EQ(moss_at(*diorama, 0), 10.0f * k);
    }
    EXPECT_FALSE(announced.back());
    EXPECT_EQ(diorama->undo_last_action(), UndoOutcome::NothingToUndo);
    // An undo with nothing left must not touch the rock: the moss stays at the value of the fifth
    // undo.
    EXPECT_EQ(moss_at(*diorama, 0), 10.0f);
}

TEST_F(RemeshFixture, UndoAfterAPunchRestoresRockVoxelsAndMossWithoutRemeshing) {
    start_ready();
    const std::shared_ptr<sim::SurfaceGraph> before = graph();
    {
        std::lock_guard lock(diorama->shared().sim_mutex);
        // Steps of three alternate between odd and even indices, so both moss types get painted:
        // node 0 pincushion, node 3 sphagnum, node 6 pincushion.
        for (int i = 0; i < before->get_safe_node_count(); i += 3) {
            before->moss[i] = 80.0f;
            before->moss_type[i] = i % 2 ? sim::MOSS_SPHAGNUM : sim::MOSS_PINCUSHION;
        }
    }
    // A copy by value, since the live graph behind the pointer may still change.
    const sim::SurfaceGraph expected = *before;
    const std::shared_ptr<const sim::VoxelData> grid = diorama->get_voxel_data();
    // Mesh and shape are compared by identity further down: the very same objects must come back,
    // which a rebuilt but equal mesh would not satisfy.
    const auto mesh = diorama->nodes().mesh_instance->mesh;
    const auto shape = diorama->rock_body()->shape();
    // Nothing has drawn the moss yet: time is paused.
    EXPECT_EQ(diorama->nodes().moss_mm_pincushion->instance_count(), 0);

    diorama->history().record_undo_snapshot();
    punch_top();
    diorama->landscape().request_mesh_update();
    ASSERT_TRUE(run_until([&] { return !diorama->landscape().is_meshing_in_background(); }));
    // Guards the check after the undo: had the punch's mesh never been installed, finding the old
    // mesh there would prove nothing.
    ASSERT_NE(diorama->nodes().mesh_instance->mesh, mesh);
    diorama->nodes().show_water_state(std::vector<uint8_t>(128 * 128 * 4, 90));

    ASSERT_EQ(diorama->undo_last_action(), UndoOutcome::Done);
    EXPECT_EQ(builds->count(), 1);  // the punch's re-mesh only
    EXPECT_FALSE(diorama->landscape().is_meshing_in_background());
    EXPECT_EQ(diorama->nodes().mesh_instance->mesh, mesh);
    EXPECT_EQ(diorama->rock_body()->shape(), shape);
    const std::shared_ptr<const sim::VoxelData> restored = diorama->get_voxel_data();
    EXPECT_EQ(restored->data, grid->data);
    EXPECT_EQ(restored->material_type, grid->material_type);
    EXPECT_EQ(restored->cracks, grid->cracks);
    {
        std::lock_guard lock(diorama->shared().sim_mutex);
        // Fetched anew, because the undo may have put another graph object in place of the one
        // held in before.
        const sim::SurfaceGraph& g = *diorama->get_surface_graph();
        EXPECT_EQ(g.positions, expected.positions);
        EXPECT_EQ(g.moss, expected.moss);
        EXPECT_EQ(g.moss_type, expected.moss_type);
    }
    // The moss shows at once, from the restored graph, before any tick.
    EXPECT_GT(diorama->nodes().moss_mm_pincushion->instance_count(), 0);
    EXPECT_GT(diorama->nodes().moss_mm_sphagnum->instance_count(), 0);
    // No node was painted with sheet moss, so this count stays at zero while the other two rise.
    EXPECT_EQ(diorama->nodes().moss_mm_sheet->instance_count(), 0);
    EXPECT_EQ(diorama->nodes().water_ping_pong, 0);
    EXPECT_EQ(diorama->nodes().water_interp, 1.0);
}

TEST(DioramaUndoManager, RedoKeepsTheStepsUndoneNewestLastUntilANewActionClearsThem) {
    DioramaUndoManager undo;
    std::vector<bool> announced;
    engine::Connection c = undo.redo_availability_changed.connect([&](bool can) { announced.push_back(can); });
    sim::VoxelData grid(2, 2, 2);
    // Every call overwrites the same voxel of one grid, so the density k identifies a snapshot
    // only because take_snapshot() copies the grid. Dereferencing the result is fine here as the
    // grid is never null; the next check shows that a null grid yields nothing.
    const auto snapshot_of = [&](float k) {
        grid.set_density(0, 0, 0, k);
        return *DioramaUndoManager::take_snapshot(&grid, nullptr, nullptr, nullptr, nullptr);
    };
    EXPECT_FALSE(DioramaUndoManager::take_snapshot(nullptr, nullptr, nullptr, nullptr, nullptr));
    for (int k = 1; k <= 7; ++k) undo.keep_for_redo(snapshot_of(static_cast<float>(k)));
    EXPECT_EQ(undo.get_redo_size(), DioramaUndoManager::MAX_UNDO_STEPS);
    EXPECT_EQ(undo.get_history_size(), 0);
    EXPECT_EQ(announced, std::vector<bool>(7, true));
    announced.clear();
    // The cap leaves 3 to 7. This pop takes 7 and the next one 6, so 3, 4 and 5 remain and both
    // pops announce true.
    ASSERT_TRUE(undo.pop_redo());
    std::optional<DioramaUndoManager::Snapshot> s = undo.pop_redo();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->voxels->get_density(0, 0, 0), 6.0f);
    EXPECT_EQ(announced, (std::vector<bool>{true, true}));

    // A redo's own step goes on the history and keeps the rest to redo; a new action clears them.
    undo.keep_for_undo(snapshot_of(20.0f));
    EXPECT_EQ(undo.get_redo_size(), 3);
    EXPECT_TRUE(undo.can_undo());
    undo.record_snapshot(&grid, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(undo.can_redo());
    EXPECT_FALSE(undo.pop_redo());
    // The step kept with density 20 and the one just recorded; clearing the redo steps leaves the
    // undo history alone.
    EXPECT_EQ(undo.get_history_size(), 2);
    EXPECT_EQ(announced.back(), false);
    undo.keep_for_redo(snapshot_of(30.0f));
    undo.clear();
    EXPECT_FALSE(undo.can_redo());
    EXPECT_FALSE(announced.back());
}

TEST_F(RemeshFixture, RedoAfterUndoingAPunchBringsBackTheCarvedRockAndItsMeshWithoutRemeshing) {
    start_ready();
    diorama->history().record_undo_snapshot();
    punch_top();
    diorama->landscape().request_mesh_update();
    ASSERT_TRUE(run_until([&] { return !diorama->landscape().is_meshing_in_background(); }));
    // Set after the snapshot and after the new mesh is in, so redo can only bring 33 back if the
    // undo saved the state it was leaving.
    act(*diorama, 0, 33.0f);
    const std::shared_ptr<const sim::VoxelData> carved = diorama->get_voxel_data();
    const auto mesh = diorama->nodes().mesh_instance->mesh;
    const auto shape = diorama->rock_body()->shape();
    // The lambda limits the lock to the hashing, so it is released before the undo starts. The
    // hash covers grid and graph together, beyond the fields compared one by one below.
    const uint64_t state = [&] {
        std::lock_guard lock(diorama->shared().sim_mutex);
        return sim::hash_state(carved.get(), *diorama->get_surface_graph());
    }();

    ASSERT_EQ(diorama->undo_last_action(), UndoOutcome::Done);
    EXPECT_NE(diorama->get_voxel_data()->data, carved->data);
    EXPECT_TRUE(diorama->history().undo_manager().can_redo());
    ASSERT_EQ(diorama->redo_last_undo(), UndoOutcome::Done);
    EXPECT_EQ(builds->count(), 1);  // the punch's re-mesh only
    EXPECT_EQ(diorama->nodes().mesh_instance->mesh, mesh);
    EXPECT_EQ(diorama->rock_body()->shape(), shape);
    const std::shared_ptr<const sim::VoxelData> restored = diorama->get_voxel_data();
    EXPECT_EQ(restored->data, carved->data);
    EXPECT_EQ(restored->cracks, carved->cracks);
    EXPECT_EQ(moss_at(*diorama, 0), 33.0f);
    {
        std::lock_guard lock(diorama->shared().sim_mutex);
        EXPECT_EQ(sim::hash_state(restored.get(), *diorama->get_surface_graph()), state);
    }
    // The redo used up the only step, and it went back onto the undo history, as the next line
    // shows.
    EXPECT_EQ(diorama->redo_last_undo(), UndoOutcome::NothingToUndo);
    EXPECT_EQ(diorama->undo_last_action(), UndoOutcome::Done) << "the redone step can be undone again";
}

TEST_F(RemeshFixture, AnUndoDuringARunningRemeshKeepsNoStaleMeshForRedo) {
    start_ready();
    diorama->history().record_undo_snapshot();
    // Builds must be blocked before the request, and wait_started() then confirms that one is
    // truly in progress when the undo comes.
    builds->allow(0);
    punch_top();
    // Taken after the punch but before any build finished, so this is still the mesh of the
    // uncarved rock, while the grid is already carved.
    const auto old_mesh = diorama->nodes().mesh_instance->mesh;
    diorama->landscape().request_mesh_update();
    ASSERT_TRUE(builds->wait_started(1));
    // The undo waits on this thread for the held build, so the release has to come from another
    // one. The large allowance also lets the redo's own build through.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        builds->allow(1 << 30);
    });
    const std::shared_ptr<const sim::VoxelData> carved = diorama->get_voxel_data();
    ASSERT_EQ(diorama->undo_last_action(), UndoOutcome::Done);
    release.join();
    // The rock on the table when the undo came was the uncarved one: redo meshes the carved grid anew.
    ASSERT_EQ(diorama->redo_last_undo(), UndoOutcome::Done);
    EXPECT_EQ(diorama->get_voxel_data()->data, carved->data);
    // No frame runs after the redo, so the new mesh must be in place by the time redo_last_undo()
    // returns.
    EXPECT_NE(diorama->nodes().mesh_instance->mesh, old_mesh);
}

TEST_F(RemeshFixture, UndoWaitsForARunningRemeshAndNeverAppliesIt) {
    start_ready();
    const auto mesh = diorama->nodes().mesh_instance->mesh;
    diorama->history().record_undo_snapshot();
    builds->allow(0);
    punch_top();
    diorama->landscape().request_mesh_update();
    ASSERT_TRUE(builds->wait_started(1));
    diorama->landscape().request_mesh_update();  // a follow-up, dropped with it
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        builds->allow(1 << 30);
    });
    EXPECT_EQ(diorama->undo_last_action(), UndoOutcome::Done);
    release.join();
    // Gives a late install or the queued follow-up ten frames to show itself before the checks.
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(builds->count(), 1);
    EXPECT_EQ(diorama->nodes().mesh_instance->mesh, mesh);
    // The graph made by the held build must not be the current one, even though that build ran to
    // its end.
    EXPECT_NE(graph(), builds->graphs.at(0));
}

TEST_F(RemeshFixture, UndoIsRefusedWhileALandscapeIsGeneratedOrAnEpochRuns) {
    start_ready();
    EXPECT_EQ(diorama->undo_last_action(), UndoOutcome::NothingToUndo);
    diorama->history().record_undo_snapshot();
    act(*diorama, 0, 55.0f);

    // The epoch records its snapshot and counts as running before this call returns; no frame is
    // needed for the refusal below. With the one recorded above, the history holds two.
    engine::Task epoch = diorama->trigger_long_cycle();
    EXPECT_EQ(diorama->undo_last_action(), UndoOutcome::RefusedDuringEpoch);
    EXPECT_EQ(moss_at(*diorama, 0), 55.0f);
    EXPECT_EQ(diorama->history().undo_manager().get_history_size(), 2);  // the epoch's own snapshot
    ASSERT_TRUE(run_until([&] { return epoch.done(); }));
    ASSERT_EQ(diorama->undo_last_action(), UndoOutcome::Done);  // back before the epoch

    std::vector<bool> announced;
    engine::Connection c = diorama->history().undo_manager().undo_availability_changed.connect(
        [&](bool can) { announced.push_back(can); });
    diorama->_on_reset_requested();
    EXPECT_EQ(diorama->undo_last_action(), UndoOutcome::RefusedWhileGenerating);
    // The undo of the epoch left the step recorded before the moss edit. A refused undo does not
    // consume it, and the reset has not cleared it yet.
    EXPECT_EQ(diorama->history().undo_manager().get_history_size(), 1);
    ASSERT_TRUE(run_until([&] { return !diorama->landscape().is_generating(); }));
    // A new landscape leaves nothing to undo and the undo button disabled.
    EXPECT_FALSE(diorama->history().undo_manager().can_undo());
    // Exactly one announcement since connecting: the refused undo sent none, and clearing the
    // history for the new landscape sent a single false.
    EXPECT_EQ(announced, std::vector<bool>{false});
}

}  // namespace
}  // namespace verdantia::game
