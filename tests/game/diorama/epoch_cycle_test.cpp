#include "game/diorama/epoch_cycle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <mutex>
#include <string>
#include <vector>

#include "engine/platform/platform.hpp"
#include "game/diorama/diorama_controller.hpp"
#include "game/state/state_edit.hpp"
#include "controller_harness.hpp"
#include "remesh_undo_support.hpp"
#include "sim/core/random_stream.hpp"
#include "tick_test_support.hpp"

namespace verdantia::game {
namespace {

// A controller on the test's thread; frames advance the scheduler's clock by 1/60 s and, when `with_ticks`,
// also run the controller's frame update (which requests ticks from the simulation thread).
struct EpochFixture : test::ControllerHarness {
    EpochFixture() : ControllerHarness("verdantia_epoch") {}

    void start_and_wait_ready() {
        diorama->start();
        ASSERT_TRUE(
            run_until([&] { return diorama->landscape().is_ready() && !diorama->landscape().is_generating(); }));
    }
    std::shared_ptr<sim::SurfaceGraph> graph() {
        std::lock_guard lock(diorama->shared().sim_mutex);
        return diorama->get_surface_graph();
    }
};

// The whole sequence on the scheduler's clock: its order, its durations, the loader, the refusal of a
// second press, and the eroded rock on the table afterwards.
TEST_F(EpochFixture, OnePassageOfTimeRunsItsStepsInOrderAndRefusesASecondPress) {
    start_and_wait_ready();
    const auto old_grid = diorama->get_voxel_data();
    const auto old_graph = graph();
    const auto old_mesh = diorama->nodes().mesh_instance->mesh;

    std::vector<std::pair<std::string, double>> events;
    const auto note = [&](std::string what) { events.emplace_back(std::move(what), scheduler.now()); };
    engine::Connection night = diorama->epoch().epoch_night_reached.connect([&] {
        note("night");
        EXPECT_EQ(sun->energy, 0.0f);  // night has fully fallen
    });
    engine::Connection day = diorama->epoch().epoch_day_starting.connect([&] { note("day"); });
    diorama->epoch().set_erosion_loader([&](const std::string& text) { note("loader " + text); },
                                        [&] { note("loader hidden"); });

    const double start = scheduler.now();
    int first_done = 0, second_done = 0;
    engine::Task first = diorama->trigger_long_cycle([&] { ++first_done; });
    EXPECT_TRUE(diorama->epoch().is_in_progress());
    engine::Task second = diorama->trigger_long_cycle([&] { ++second_done; });
    EXPECT_EQ(second_done, 1) << "the second press is answered at once";
    EXPECT_TRUE(second.done());

    ASSERT_TRUE(run_until([&] { return first.done(); }));
    EXPECT_EQ(first_done, 1);
    EXPECT_EQ(second_done, 1);
    EXPECT_FALSE(diorama->epoch().is_in_progress());
    EXPECT_FALSE(diorama->day_night()->is_transitioning());
    EXPECT_EQ(sun->energy, diorama->day_night()->daylight().sun_energy);

    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].first, "night");
    EXPECT_EQ(events[1].first, "loader Erroding...");
    EXPECT_EQ(events[2].first, "day");
    EXPECT_EQ(events[3].first, "loader hidden");
    EXPECT_GE(events[0].second - start, EpochCycle::NIGHT_FALL_SECONDS - 1e-9);
    EXPECT_LT(events[0].second - start, EpochCycle::NIGHT_FALL_SECONDS + 2 * FRAME);
    // Erosion and meshing were joined within a frame or two: the night is held to its shortest length.
    EXPECT_GE(events[2].second - events[0].second, EpochCycle::MIN_NIGHT_SECONDS - 1e-9);
    EXPECT_LT(events[2].second - events[0].second, EpochCycle::MIN_NIGHT_SECONDS + 3 * FRAME);
    EXPECT_GE(scheduler.now() - events[2].second, EpochCycle::DAY_RISE_SECONDS - 1e-9);

    // The eroded clone is the new grid, its rock the new mesh, graph and shape.
    ASSERT_TRUE(diorama->epoch().last_epoch().rock_replaced);
    EXPECT_GT(diorama->epoch().last_epoch().carved_sediment, 0.0);
    const auto new_grid = diorama->get_voxel_data();
    EXPECT_NE(new_grid, old_grid);
    EXPECT_NE(graph(), old_graph);
    EXPECT_NE(diorama->nodes().mesh_instance->mesh, old_mesh);
    EXPECT_EQ(diorama->rock_body()->shape()->triangle_count(), diorama->nodes().mesh_instance->mesh->triangle_count());
    size_t lowered = 0;
    for (size_t i = 0; i < new_grid->data.size(); ++i) {
        ASSERT_LE(new_grid->data[i], old_grid->data[i]);
        lowered += new_grid->data[i] < old_grid->data[i];
    }
    EXPECT_GT(lowered, 100u);
    // Once it is over, another epoch may start.
    int third_done = 0;
    engine::Task third = diorama->trigger_long_cycle([&] { ++third_done; });
    EXPECT_TRUE(diorama->epoch().is_in_progress());
    ASSERT_TRUE(run_until([&] { return third.done(); }));
    EXPECT_EQ(third_done, 1);
}

// The cycle as a part of its own, on the parts it works with and without any day-night transition.
TEST(EpochCycleAlone, WithoutTransitionsOnlyTheShortestNightPasses) {
    engine::Scheduler scheduler;
    engine::WorkerPool pool;
    SimulationShared shared;
    DioramaNodes nodes;
    nodes.create(std::make_shared<engine::Placement>());
    LandscapeInstaller installer(shared, nodes);
    LandscapePipeline landscape(scheduler, pool, shared, installer);
    DioramaHistory history(shared, nodes, landscape, testing::TempDir() + "/verdantia_epoch_alone");
    EpochCycle cycle(scheduler, pool, shared, installer, landscape, history, {}, {});
    const auto run_until = [&](auto done) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done() && std::chrono::steady_clock::now() < give_up) {
            pool.wait_until_all_completed();
            scheduler.run_frame(test::ControllerHarness::FRAME);
        }
        return done();
    };
    landscape.start();
    ASSERT_TRUE(run_until([&] { return landscape.is_ready() && scheduler.waiting_count() == 0; }));

    double night = -1.0, day = -1.0;
    engine::Connection n = cycle.epoch_night_reached.connect([&] { night = scheduler.now(); });
    engine::Connection d = cycle.epoch_day_starting.connect([&] { day = scheduler.now(); });
    const double start = scheduler.now();
    bool done = false;
    engine::Task epoch = cycle.trigger_long_cycle([&] { done = true; });
    EXPECT_TRUE(cycle.is_in_progress());
    EXPECT_EQ(history.undo_manager().get_history_size(), 1);
    EXPECT_EQ(night, start) << "no dusk to wait for";
    ASSERT_TRUE(run_until([&] { return done; }));
    EXPECT_FALSE(cycle.is_in_progress());
    EXPECT_GE(day - night, EpochCycle::MIN_NIGHT_SECONDS - 1e-9);
    EXPECT_LT(scheduler.now() - start, EpochCycle::MIN_NIGHT_SECONDS + 3 * test::ControllerHarness::FRAME);
    EXPECT_TRUE(cycle.last_epoch().rock_replaced);
}

TEST_F(EpochFixture, RefusedWhileALandscapeIsGenerated) {
    diorama->start();
    frame();  // the first landscape's pipeline begins
    ASSERT_TRUE(diorama->landscape().is_generating());
    int done = 0;
    engine::Task epoch = diorama->trigger_long_cycle([&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(epoch.done());
    EXPECT_FALSE(diorama->epoch().is_in_progress());
}

// The erosion's sand and cracks reach the new graph by the state transfer, and so does the moss; the
// player's spring stays on its stream's stone epoch after epoch, even once the channel under it has cut
// deeper than the transfer reaches.
TEST_F(EpochFixture, SandCracksMossAndSpringsCarryOverToTheErodedRock) {
    start_and_wait_ready();
    diorama->set_simulation_speed(0.0);
    glm::vec3 spring_at{0.0f};
    // A strong stream round each spring (the ticks are paused and would compute it).
    const auto stream_from_springs = [&](sim::SurfaceGraph& g) {
        g.flow_rate.assign(static_cast<size_t>(g.get_safe_node_count()), 0.0f);
        for (int i = 0; i < g.get_safe_node_count(); ++i)
            if (g.is_spring[i])
                for (int32_t j : g.find_nodes_in_radius(g.positions[i], 1.0f)) g.flow_rate[j] = 1.0f;
    };
    {
        std::lock_guard lock(diorama->shared().sim_mutex);
        sim::SurfaceGraph& g = *diorama->get_surface_graph();
        const int n = g.get_safe_node_count();
        int top = 0, low = 0;
        for (int i = 0; i < n; ++i) {
            if (g.positions[i].y > g.positions[top].y) top = i;
            if (g.positions[i].y < g.positions[low].y) low = i;
        }
        g.is_spring[top] = 1;
        spring_at = g.positions[top];
        stream_from_springs(g);
        // A pool at the foot of the rock, thick moss all over.
        for (int32_t i : g.find_nodes_in_radius(g.positions[low], 1.5f)) g.is_pool[i] = 1;
        for (int i = 0; i < n; i += 7) {
            g.moss[i] = 120.0f;
            g.moss_type[i] = sim::MOSS_SHEET;
        }
    }
    int reattached = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        engine::Task epoch = diorama->trigger_long_cycle();
        ASSERT_TRUE(run_until([&] { return epoch.done(); }));
        ASSERT_TRUE(diorama->epoch().last_epoch().rock_replaced);
        reattached += diorama->epoch().last_epoch().springs_reattached;

        std::lock_guard lock(diorama->shared().sim_mutex);
        sim::SurfaceGraph& g = *diorama->get_surface_graph();
        const int n = g.get_safe_node_count();
        if (round == 0) {
            EXPECT_GT(diorama->epoch().last_epoch().deposited_sand, 0.0);
            int sandy = 0, cracked = 0, mossy = 0;
            for (int i = 0; i < n; ++i) {
                sandy += g.sand[i] > 0.0f;
                cracked += g.cracks[i] > 0.0f;
                mossy += g.moss[i] == 120.0f && g.moss_type[i] == sim::MOSS_SHEET;
            }
            EXPECT_GT(sandy, 0);
            EXPECT_GT(cracked, n / 10);
            EXPECT_GT(mossy, n / 20);
        }
        std::vector<int> springs;
        for (int i = 0; i < n; ++i)
            if (g.is_spring[i]) springs.push_back(i);
        ASSERT_FALSE(springs.empty()) << "the player's spring is still on the rock";
        glm::vec3 nearest = g.positions[springs[0]];
        for (int i : springs) {
            EXPECT_LT(glm::distance(g.positions[i], spring_at), SPRING_REATTACH_REACH);
            if (glm::distance(g.positions[i], spring_at) < glm::distance(nearest, spring_at)) nearest = g.positions[i];
        }
        spring_at = nearest;
        stream_from_springs(g);
    }
    EXPECT_GT(reattached, 0) << "the channel never cut past the transfer's reach: the case is not exercised";
}

// A build of the sculpted rock from a few voxels: flow and moss on every node erode it to nothing.
TEST_F(EpochFixture, AnErodedRockWithoutSurfaceLeavesTheOldRockAndTheDayStillReturns) {
    remake([](sim::VoxelData& grid, sim::RandomStream&) {
        for (int z = 31; z <= 33; ++z)
            for (int y = 4; y <= 6; ++y)
                for (int x = 31; x <= 33; ++x) grid.set_density(x, y, z, 0.3f);
    });
    start_and_wait_ready();
    diorama->set_simulation_speed(0.0);
    const auto old_graph = graph();
    const auto old_grid = diorama->get_voxel_data();
    const auto old_mesh = diorama->nodes().mesh_instance->mesh;
    ASSERT_TRUE(old_mesh);
    {
        std::lock_guard lock(diorama->shared().sim_mutex);
        const size_t n = static_cast<size_t>(old_graph->get_safe_node_count());
        old_graph->flow_rate.assign(n, 1.0f);
        std::fill_n(old_graph->moss.begin(), n, 170.0f);
        old_graph->cracks[0] = 0.5f;
    }
    bool day = false, done = false;
    engine::Connection d = diorama->epoch().epoch_day_starting.connect([&] { day = true; });
    engine::Task epoch = diorama->trigger_long_cycle([&] { done = true; });
    ASSERT_TRUE(run_until([&] { return done; }));
    EXPECT_TRUE(day);
    EXPECT_FALSE(diorama->epoch().is_in_progress());
    EXPECT_FALSE(diorama->epoch().last_epoch().rock_replaced);
    EXPECT_GT(diorama->epoch().last_epoch().carved_sediment, 0.0);
    EXPECT_EQ(graph(), old_graph);
    EXPECT_EQ(diorama->get_voxel_data(), old_grid);
    EXPECT_EQ(diorama->nodes().mesh_instance->mesh, old_mesh);
    std::lock_guard lock(diorama->shared().sim_mutex);
    EXPECT_EQ(old_graph->cracks[0], 0.5f) << "the old rock keeps its own weathering";
}

// A rock replaced while the erosion ran (a load, a new landscape) stays: the erosion of the rock before
// it would bring that one back.
TEST_F(EpochFixture, ARockReplacedDuringTheErosionIsNotOverwritten) {
    start_and_wait_ready();
    bool night = false;
    engine::Connection n = diorama->epoch().epoch_night_reached.connect([&] { night = true; });
    engine::Task epoch = diorama->trigger_long_cycle();
    ASSERT_TRUE(run_until([&] { return night; }));
    // The erosion task was started in the frame that brought the night; it has not been joined yet.
    auto replacement = test::triangle_graph();
    diorama->simulation().shared().edit(EditKind::Rock).replace_graph(replacement);
    ASSERT_TRUE(run_until([&] { return epoch.done(); }));
    EXPECT_FALSE(diorama->epoch().last_epoch().rock_replaced);
    EXPECT_EQ(graph(), replacement);
}

// The epoch is one undo step: undo is refused while it runs and brings the rock from before it back after.
TEST_F(EpochFixture, TheRockBeforeTheEpochIsOneUndoAway) {
    start_and_wait_ready();
    const auto before = diorama->get_voxel_data();
    const auto mesh_before = diorama->nodes().mesh_instance->mesh;
    const size_t history = diorama->history().undo_manager().get_history_size();
    engine::Task epoch = diorama->trigger_long_cycle();
    EXPECT_EQ(diorama->history().undo_manager().get_history_size(), history + 1);
    EXPECT_EQ(diorama->undo_last_action(), UndoOutcome::RefusedDuringEpoch);
    ASSERT_TRUE(run_until([&] { return epoch.done(); }));
    ASSERT_TRUE(diorama->epoch().last_epoch().rock_replaced);
    EXPECT_EQ(diorama->undo_last_action(), UndoOutcome::Done);
    EXPECT_EQ(diorama->get_voxel_data()->data, before->data);
    EXPECT_EQ(diorama->nodes().mesh_instance->mesh, mesh_before);
}

// A re-mesh still running when night falls belongs to the rock before the epoch: once the epoch drops it,
// the frame update never installs it, and no follow-up of it starts.
struct EpochRemesh : test::RemeshFixture {};

TEST_F(EpochRemesh, AReMeshRunningAtNightfallIsNeverInstalled) {
    start_ready();
    builds->allow(0);  // the re-mesh is held until night has fallen
    punch_top();
    diorama->landscape().request_mesh_update();
    diorama->landscape().request_mesh_update();  // a follow-up queued behind it
    ASSERT_TRUE(builds->wait_started(1));
    engine::Connection night = diorama->epoch().epoch_night_reached.connect([&] {
        EXPECT_TRUE(diorama->landscape().is_meshing_in_background());
        builds->allow(1 << 30);
    });
    bool done = false;
    engine::Task epoch = diorama->trigger_long_cycle([&] { done = true; });
    int remesh_current = 0;
    ASSERT_TRUE(run_until([&] {
        std::lock_guard lock(builds->m);
        remesh_current += !builds->graphs.empty() && builds->graphs[0] == diorama->get_surface_graph();
        return done;
    }));
    EXPECT_EQ(remesh_current, 0) << "the dropped re-mesh was installed";
    EXPECT_EQ(builds->count(), 1) << "its follow-up ran";
    EXPECT_FALSE(diorama->landscape().is_meshing_in_background());
    EXPECT_TRUE(diorama->epoch().last_epoch().rock_replaced);
}

// A stream through the neck of a knob on top of the rock cuts it loose: the loose stone is carried off
// instead of hanging in the air, and the rest of the rock stays.
TEST(EpochErosion, StoneTheStreamCutLooseIsCarriedOff) {
    sim::VoxelData grid(64, 64, 64);
    const auto fill = [&](glm::ivec3 lo, glm::ivec3 hi, float density) {
        for (int z = lo.z; z <= hi.z; ++z)
            for (int y = lo.y; y <= hi.y; ++y)
                for (int x = lo.x; x <= hi.x; ++x) grid.set_density(x, y, z, density);
    };
    fill({20, 20, 20}, {44, 36, 44}, 1.0f);  // the rock, round the grid's centre
    fill({32, 37, 32}, {32, 38, 32}, 0.5f);  // a thin neck
    fill({31, 39, 31}, {33, 41, 33}, 0.9f);  // the knob on it
    sim::ErosionGraphCopy stream;            // one node on the neck with a strong stream
    stream.count = 1;
    stream.positions = {glm::vec3(32.0f, 38.0f, 32.0f) * 0.25f};
    stream.normals = {{1.0f, 0.0f, 0.0f}};
    stream.flow_rate = {1.0f};
    const auto knob_solid = [](const sim::VoxelData& g) {
        int solid = 0;
        for (int z = 31; z <= 33; ++z)
            for (int y = 39; y <= 41; ++y)
                for (int x = 31; x <= 33; ++x) solid += g.get_density(x, y, z) > 0.0f;
        return solid;
    };
    // The solver alone cuts the neck and leaves the knob as it was.
    std::unique_ptr<sim::VoxelData> solver_only = grid.clone();
    std::vector<float> sand, cracks;
    (void)sim::ErosionSolver().simulate_epoch(solver_only.get(), stream.view(), sand, cracks, 0.25f,
                                              sim::ErosionSolver::EPOCH_CARVE_STRENGTH);
    ASSERT_LE(solver_only->get_density(32, 37, 32), 0.0f);
    ASSERT_LE(solver_only->get_density(32, 38, 32), 0.0f);
    ASSERT_EQ(knob_solid(*solver_only), 27);

    const EpochErosion eroded = erode_and_rebuild(grid, &stream, {}, {}, 0.25f, false);
    EXPECT_EQ(knob_solid(*eroded.grid), 0);
    EXPECT_GT(eroded.grid->get_density(32, 30, 32), 0.0f);
    ASSERT_TRUE(eroded.built.has_surface());
    float top = -1.0f;
    for (const glm::vec3& p : eroded.built.mesh.positions) top = std::max(top, p.y);
    EXPECT_LT(top, 9.5f) << "the mesh still reaches into the knob";
    EXPECT_GT(top, 8.5f);
    // Without a graph nothing erodes: the grid is meshed as it is, knob and all.
    const EpochErosion untouched = erode_and_rebuild(grid, nullptr, {}, {}, 0.25f, false);
    EXPECT_EQ(untouched.grid->data, grid.data);
}

sim::SurfaceGraph patch_at(glm::vec3 offset) {
    sim::TriangleMesh mesh;
    for (const glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(0.3f, 0, 0), glm::vec3(0, 0, 0.3f)}) {
        mesh.positions.push_back(p + offset);
        mesh.normals.emplace_back(0, 1, 0);
        mesh.colors.emplace_back(0, 0, 0, 1);
    }
    mesh.indices = {0, 2, 1};
    sim::SurfaceGraph g;
    g.init_from_mesh(mesh);
    return g;
}

TEST(EpochSprings, ASpringTheTransferLostReattachesToTheNearestNodeWithinReach) {
    struct Case {
        const char* name;
        float drop;       // how far the new surface lies below the old spring
        bool carried;     // the transfer already put a spring on the new patch
        int reattached;   // springs re-attached
        int spring_node;  // the new node that carries a spring (-1: none)
    };
    constexpr Case kCases[] = {
        {"the channel cut a voxel: the transfer carried it", 0.25f, true, 0, 0},
        {"cut deeper than the transfer reaches", 1.0f, false, 1, 0},
        {"the stone is gone beyond reach", 2.0f, false, 0, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::SurfaceGraph old_graph = patch_at({4.0f, 5.0f, 4.0f});
        old_graph.is_spring[0] = 1;
        sim::SurfaceGraph new_graph = patch_at({4.0f, 5.0f - c.drop, 4.0f});
        new_graph.transfer_from_old_graph(&old_graph);
        EXPECT_EQ(new_graph.is_spring[0] != 0, c.carried);
        EXPECT_EQ(reattach_springs(old_graph, new_graph), c.reattached);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(new_graph.is_spring[i] != 0, i == c.spring_node) << i;
    }
}

TEST_F(EpochFixture, FastForwardQueuesFiftyTicksAndTheVrFloorComesIntoRockSpace) {
    diorama->set_vr_floor_world_y(0.5f);
    const auto floor = [&] {
        std::lock_guard lock(diorama->shared().sim_mutex);
        return diorama->simulation().shared().inputs.floor_level_local_y;
    };
    EXPECT_LT(floor(), -900.0f) << "no rock yet: ignored";
    diorama->start();
    diorama->set_simulation_speed(0.0);
    // Held in lock-step until the frame ends, so the simulation thread cannot take any before they are
    // counted (it would burn them at once while the rock is still being carved).
    diorama->simulation().set_lockstep(true);
    diorama->_fast_forward();
    diorama->_fast_forward();
    EXPECT_EQ(diorama->simulation().tick_count().coming, 50) << "a second press sets 50 again, it adds nothing";
    diorama->simulation().set_lockstep(false);

    struct Case {
        const char* name;
        glm::mat4 placement;  // the controller's own placement; the rock's offset inside it comes after
        float world_y;
        float local_y;
    };
    const glm::mat4 rock = glm::translate(glm::mat4(1.0f), DioramaController::rock_offset());
    const glm::mat4 tabletop = glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, 0.9f, -0.4f)) *
                               glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0, 1, 0)) *
                               glm::scale(glm::mat4(1.0f), glm::vec3(0.05f));
    const glm::mat4 lifted_rock = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 2.0f, 0.0f));
    const glm::mat4 flat = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 1.0f));
    const Case cases[] = {
        {"standing on the floor", glm::mat4(1.0f), -0.5f, -0.5f},
        {"tabletop model", tabletop, 0.0f, (0.0f - 0.9f) / 0.05f},
        {"rock raised inside the controller", lifted_rock, 1.0f, 1.0f - 2.0f},
        {"a flattened controller counts as scale 1", flat, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        diorama->root()->transform = c.placement * rock;
        diorama->set_vr_floor_world_y(c.world_y);
        EXPECT_NEAR(floor(), c.local_y, 1e-4f);
    }
}

// The epoch's worker task erodes while the simulation thread keeps ticking and writing its results
// back into the very graph the erosion reads its flow, moss and water from.
struct EpochThreaded : EpochFixture {};

TEST_F(EpochThreaded, TheErosionTaskRunsWhileTicksWriteBack) {
    start_and_wait_ready();
    {
        std::lock_guard lock(diorama->shared().sim_mutex);
        sim::SurfaceGraph& g = *diorama->get_surface_graph();
        int top = 0;
        for (int i = 0; i < g.get_safe_node_count(); ++i)
            if (g.positions[i].y > g.positions[top].y) top = i;
        g.is_spring[top] = 1;
    }
    with_ticks = true;
    diorama->set_simulation_speed(5.0);
    int64_t ticks_at_night = -1, ticks_at_day = -1;
    engine::Connection n =
        diorama->epoch().epoch_night_reached.connect([&] { ticks_at_night = diorama->simulation().ticks_completed; });
    engine::Connection d =
        diorama->epoch().epoch_day_starting.connect([&] { ticks_at_day = diorama->simulation().ticks_completed; });
    engine::Task epoch = diorama->trigger_long_cycle();
    ASSERT_TRUE(run_until([&] { return ticks_at_night >= 0; }));
    // While the task erodes and meshes, let ticks complete and write back.
    const int64_t target = diorama->simulation().ticks_completed + 3;
    EXPECT_TRUE(test::eventually([&] { return diorama->simulation().ticks_completed >= target; }));
    ASSERT_TRUE(run_until([&] { return epoch.done(); }));
    EXPECT_TRUE(diorama->epoch().last_epoch().rock_replaced);
    EXPECT_GE(ticks_at_day, ticks_at_night + 3);
    // Ticks go on on the eroded rock.
    const int64_t after = diorama->simulation().ticks_completed;
    EXPECT_TRUE(test::eventually([&] {
        frame();
        return diorama->simulation().ticks_completed > after + 2;
    }));
    std::lock_guard lock(diorama->shared().sim_mutex);
    const sim::SurfaceGraph& g = *diorama->get_surface_graph();
    EXPECT_GT(std::count(g.is_spring.begin(), g.is_spring.end(), 1), 0);
}

}  // namespace
}  // namespace verdantia::game
