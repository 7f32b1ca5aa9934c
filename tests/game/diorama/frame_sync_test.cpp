/*
 * Plays both sides of the handover between simulation and screen on one thread. A test merges a
 * payload into the shared state under its mutex, as a tick would, then runs one frame's update and
 * checks what reached the scene nodes and the next tick's inputs. No test starts the loop, so the
 * payloads come only from the tests. The later tests pass finished rocks to the installer, which
 * writes to the same shared state and nodes; the nodes must have been created before either path
 * runs.
 */
#include "game/diorama/frame_sync.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "game/state/state_edit.hpp"
#include "engine/physics/physics_world.hpp"
#include "game/diorama/landscape_installer.hpp"
#include "sim/core/random_stream.hpp"

namespace verdantia::game {
namespace {

std::vector<uint8_t> water_bytes(uint8_t value) {
    // Four bytes per texel, the full length an upload expects. Every byte has the same value, so
    // reading rgba[0] alone tells which state an image holds.
    return std::vector<uint8_t>(DioramaNodes::WATER_TEX_SIZE * DioramaNodes::WATER_TEX_SIZE * 4, value);
}

// Counts and buffer lengths are given separately so that a test can make them disagree. A matching
// pair has 16 floats per instance: 2 falls go with 32 floats, 1 splash with 16.
sim::WaterRenderData water_data(int falls, size_t fall_floats, int splashes, size_t splash_floats,
                                std::vector<uint8_t> bytes) {
    sim::WaterRenderData w;
    w.waterfall_count = falls;
    w.waterfall_buffer.assign(fall_floats, 1.0f);
    w.splash_count = splashes;
    w.splash_buffer.assign(splash_floats, 1.0f);
    w.water_bytes = std::move(bytes);
    return w;
}

struct FrameSyncTest : testing::Test {
    // Declaration order matters here: the loop is built from the shared state, and the sync from
    // the loop and the nodes.
    std::shared_ptr<SimulationShared> shared = std::make_shared<SimulationShared>();
    SimulationLoop loop{shared};
    DioramaNodes nodes;
    FrameSync sync{loop, nodes};

    void SetUp() override { nodes.create(std::make_shared<engine::Placement>()); }
    // What a tick publishes at its write-back.
    void publish(sim::TickPayload payload) {
        std::lock_guard lock(shared->sim_mutex);
        // Payloads merge instead of queueing: two calls before a frame leave a single payload, in
        // which the newer water has replaced the older.
        shared->pending_payload.merge_newer(std::move(payload));
    }
};

TEST_F(FrameSyncTest, TwoTicksBetweenFramesShowOnlyTheSecondAndFlipTheTexturesOnce) {
    // No frame runs between the two publishes, so the state with value 10 must never reach a
    // texture.
    for (uint8_t value : {10, 20}) {
        sim::TickPayload p;
        p.water = water_data(2, 32, 1, 16, water_bytes(value));
        publish(std::move(p));
    }
    sync.update(1.0 / 60.0, nullptr, glm::mat3(1.0f), {});
    // One flip from 0 to 1. A flip for each tick would have ended at 0 again, with the 20 in image
    // 0.
    EXPECT_EQ(nodes.water_ping_pong, 1);
    EXPECT_EQ(nodes.water_image_1.rgba[0], 20);
    EXPECT_EQ(nodes.rock_material->get_texture("water_tex_curr"), nodes.water_texture_1);
    EXPECT_EQ(nodes.rock_material->get_texture("water_tex_prev"), nodes.water_texture_0);
    // The flip restarts the blend at 0, fully on the previous texture; it reaches 1 when the
    // current one has taken over.
    EXPECT_NEAR(nodes.water_interp, 0.0, 1e-12);
    EXPECT_EQ(nodes.waterfall_mm_instance->instance_count(), 2);
    EXPECT_EQ(nodes.splash_mm_instance->instance_count(), 1);
    {
        std::lock_guard lock(shared->sim_mutex);
        // The update must take the payload out; otherwise the idle frame below would show it again
        // and flip a second time.
        EXPECT_TRUE(shared->pending_payload.empty());
    }
    // A frame with nothing new changes nothing; the next state flips back.
    sync.update(1.0 / 60.0, nullptr, glm::mat3(1.0f), {});
    EXPECT_EQ(nodes.water_ping_pong, 1);
    sim::TickPayload p;
    p.water = water_data(0, 0, 0, 0, water_bytes(30));
    publish(std::move(p));
    sync.update(1.0 / 60.0, nullptr, glm::mat3(1.0f), {});
    EXPECT_EQ(nodes.water_ping_pong, 0);
    EXPECT_EQ(nodes.water_image_0.rgba[0], 30);
    EXPECT_EQ(nodes.rock_material->get_texture("water_tex_curr"), nodes.water_texture_0);
}

TEST_F(FrameSyncTest, MalformedDataSetsCountsButUploadsNothing) {
    sim::TickPayload p;
    // The first kind is well formed, 3 instances with 48 floats. The second claims 2 instances,
    // which need 32 floats, but brings 20. The third is empty with a count of 0.
    p.moss = sim::MossInstanceBuffers{std::vector<float>(48, 1.0f), std::vector<float>(20, 1.0f), {}, 3, 2, 0};
    p.water = water_data(0, 0, 0, 0, std::vector<uint8_t>(100, 7));
    p.lakes = sim::LakeArrays{};
    p.lakes->lake_count = 1;
    // Two vertices can't span a triangle, although the indices name one by using vertex 0 twice.
    p.lakes->lake_vertices = {{0, 0, 0}, {1, 0, 0}};
    p.lakes->lake_indices = {0, 1, 0};
    publish(std::move(p));
    sync.update(1.0 / 60.0, nullptr, glm::mat3(1.0f), {});
    EXPECT_EQ(nodes.moss_mm_pincushion->instance_count(), 3);
    EXPECT_EQ(nodes.moss_mm_pincushion->buffer()[0], 1.0f);
    // A buffer of the wrong length: the new count, with the old (zero) data.
    EXPECT_EQ(nodes.moss_mm_sheet->instance_count(), 2);
    EXPECT_EQ(nodes.moss_mm_sheet->buffer()[0], 0.0f);
    // Texture bytes of another length are ignored; lakes of fewer than 3 vertices clear the lake mesh.
    EXPECT_EQ(nodes.water_ping_pong, 0);
    // Still 1, because ignored bytes must not start a blend either.
    EXPECT_NEAR(nodes.water_interp, 1.0, 1e-12);
    EXPECT_FALSE(nodes.lake_mesh_instance->mesh);
    // The lake count is taken over even though no mesh was built for it.
    EXPECT_EQ(sync.current_lake_count, 1);
}

TEST_F(FrameSyncTest, PausedTheSunStandsStillButTheBlendFinishesAndTheNextTickGetsItsInputs) {
    auto sun = std::make_shared<engine::DirectionalLight>();
    // Starts a blend, so that the paused frames below have one to finish.
    ASSERT_TRUE(nodes.show_water_state(water_bytes(1)));
    loop.set_simulation_speed(0.0);
    sim::MossConfig config;
    config.preset_strict();
    const glm::quat rotation = sun->rotation;
    // The blend advances with the frame's own time, not with simulation time: 54 frames of 1/60 s
    // complete it at speed 0, while the sun's clock stays at 0.
    for (int i = 0; i < 54; ++i) sync.update(1.0 / 60.0, sun.get(), glm::mat3(1.0f), config);  // 0.9 s
    EXPECT_EQ(sun->rotation, rotation);
    EXPECT_EQ(sync.sun_time, 0.0);
    EXPECT_NEAR(nodes.water_interp, 1.0, 1e-9);
    // The next tick samples the sun as the frame left it (the way towards it), and the moss's tuning.
    std::lock_guard lock(shared->sim_mutex);
    EXPECT_NEAR(glm::distance(shared->inputs.sun_direction, -sun->direction()), 0.0f, 1e-6f);
    EXPECT_EQ(shared->inputs.moss_config, config);
}

// ---- Installing rocks -------------------------------------------------------------------------------

LandscapeBuild built_rock(uint64_t seed) {
    sim::VoxelData grid(64, 64, 64);
    // The stream depends only on the seed and the stream id, so equal seeds give equal rocks. The
    // test of kept state relies on this.
    sim::RandomStream random(seed, sim::RandomStreamId::Landscape);
    grid.generate_composite_shape(random, 22.4f);
    return build_landscape(grid, 0.25f, false, false);
}

TEST_F(FrameSyncTest, TheInstallerPutsTwoRocksInARowOnTheTable) {
    engine::PhysicsWorld physics;
    auto body = physics.create_static_body(1u);
    OrbitCamera camera;
    LandscapeInstaller installer(*shared, nodes);
    // Body, camera and root are optional: the tests below install without them.
    installer.body = body.get();
    installer.camera = &camera;
    installer.root = std::make_shared<engine::Placement>(
        engine::Placement{glm::translate(glm::mat4(1.0f), glm::vec3(-8.0f, 0.0f, -8.0f))});

    glm::vec3 first_aim(0.0f);
    // The first rock goes onto an empty table, the second replaces it; both must leave the same
    // clean start.
    for (uint64_t seed : {3ULL, 11ULL}) {
        SCOPED_TRACE(seed);
        LandscapeBuild built = built_rock(seed);
        ASSERT_TRUE(built.has_surface());
        // A small stand-alone grid is enough, since only the identity of the pointer is checked,
        // not its voxels.
        auto grid = std::make_shared<const sim::VoxelData>(4, 4, 4);
        ASSERT_TRUE(nodes.show_water_state(water_bytes(5)));  // the old rock's water on screen
        uint64_t generation = 0;
        {
            std::lock_guard lock(shared->sim_mutex);
            // Read before the install, which must raise it.
            generation = shared->state_generation;
        }
        ASSERT_TRUE(installer.install(built, grid));
        // Aiming comes after the install because the target is the centre of gravity of the rock
        // just installed.
        installer.aim_camera();
        {
            std::lock_guard lock(shared->sim_mutex);
            EXPECT_EQ(shared->surface_graph, built.graph);
            EXPECT_EQ(shared->inputs.grid, grid);
            EXPECT_GT(shared->state_generation, generation);
        }
        EXPECT_EQ(body->shape(), built.shape);
        ASSERT_TRUE(nodes.mesh_instance->mesh);
        EXPECT_EQ(nodes.mesh_instance->mesh->triangle_count(), built.mesh.triangle_count());
        // Mesh vertices and graph nodes correspond one to one, so per-node state can be shown per
        // vertex.
        EXPECT_EQ(nodes.mesh_instance->mesh->vertex_count(), static_cast<size_t>(built.graph->get_node_count()));
        // The water textures start afresh: both black, texture 0 current, no blend running.
        EXPECT_EQ(nodes.water_ping_pong, 0);
        EXPECT_EQ(nodes.water_interp, 1.0);
        EXPECT_EQ(nodes.water_image_1.rgba[0], 0);
        EXPECT_EQ(nodes.water_image_1.rgba[3], 255);
        EXPECT_EQ(nodes.rock_material->get_texture("water_tex_curr"), nodes.water_texture_0);
        // The camera aims at the new rock's centre of gravity, in the controller's space.
        EXPECT_EQ(camera.target, installer.center_of_gravity());
        EXPECT_LT(camera.target.x, 4.0f);
        if (seed == 3) first_aim = camera.target;
    }
    // Different seeds have different centres, so an equal target would mean the second install
    // left the camera on the first rock.
    EXPECT_NE(camera.target, first_aim);
}

TEST_F(FrameSyncTest, ARebuiltRockCanKeepTheLivingStateOfTheOldOne) {
    LandscapeInstaller installer(*shared, nodes);
    LandscapeBuild first = built_rock(3);
    ASSERT_TRUE(installer.install(first, nullptr));
    {
        std::lock_guard lock(shared->sim_mutex);
        // Marks the installed graph with a value that a newly built one doesn't have.
        std::fill(shared->surface_graph->moss.begin(), shared->surface_graph->moss.end(), 80.0f);
    }
    LandscapeBuild again = built_rock(3);  // the same rock meshed anew
    ASSERT_TRUE(installer.install(again, nullptr, LandscapeInstaller::StateFrom::OldGraph));
    // Never installed: it shows that a build starts with zero moss, so the 80 in the other graph
    // must have come from the old one.
    LandscapeBuild fresh = built_rock(3);
    std::lock_guard lock(shared->sim_mutex);
    // The new graph object replaces the old one; only the living state is carried across.
    EXPECT_EQ(shared->surface_graph, again.graph);
    EXPECT_EQ(again.graph->moss, std::vector<float>(again.graph->moss.size(), 80.0f));
    EXPECT_EQ(fresh.graph->moss, std::vector<float>(fresh.graph->moss.size(), 0.0f));
}

TEST_F(FrameSyncTest, ABuildWithoutSurfaceInstallsNothing) {
    LandscapeInstaller installer(*shared, nodes);
    // A default build has no surface. The install must refuse it before touching anything, leaving
    // both the graph and the mesh unset.
    LandscapeBuild empty;
    EXPECT_FALSE(installer.install(empty, nullptr));
    std::lock_guard lock(shared->sim_mutex);
    EXPECT_FALSE(shared->surface_graph);
    EXPECT_FALSE(nodes.mesh_instance->mesh);
}

}  // namespace
}  // namespace verdantia::game
