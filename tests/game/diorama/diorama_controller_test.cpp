#include "game/diorama/diorama_controller.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <mutex>
#include <thread>

#include "engine/platform/platform.hpp"
#include "game/state/state_edit.hpp"
#include "sim/core/random_stream.hpp"
#include "sim/moss/moss_instance_buffers.hpp"
#include "sim/tick/state_hash.hpp"
#include "controller_harness.hpp"
#include "tick_test_support.hpp"
#include "wait_until.hpp"

namespace verdantia::game {
namespace {

struct ControllerFixture : test::ControllerHarness {
    ControllerFixture() : ControllerHarness("verdantia_ctl") {}
};

TEST_F(ControllerFixture, StartupCarvesShowsAndSeedsTheFirstLandscape) {
    diorama->start();
    EXPECT_FALSE(diorama->landscape().is_ready());
    EXPECT_FALSE(diorama->nodes().mesh_instance->mesh);
    // Before any landscape the centre of gravity is the middle of the grid.
    EXPECT_EQ(diorama->calculate_center_of_gravity(), glm::vec3(0.0f, 8.0f, 0.0f));

    ASSERT_TRUE(run_until([&] { return diorama->landscape().is_ready(); }));
    EXPECT_FALSE(diorama->landscape().is_generating());
    ASSERT_TRUE(diorama->nodes().mesh_instance->mesh);
    EXPECT_GT(diorama->nodes().mesh_instance->mesh->triangle_count(), 1000u);
    ASSERT_TRUE(diorama->rock_body()->shape());
    EXPECT_EQ(diorama->rock_body()->shape()->triangle_count(), diorama->nodes().mesh_instance->mesh->triangle_count());

    std::lock_guard lock(diorama->shared().sim_mutex);
    auto graph = diorama->get_surface_graph();
    ASSERT_TRUE(graph);
    // Node i is vertex i of the rock mesh.
    EXPECT_EQ(graph->get_node_count(), static_cast<int>(diorama->nodes().mesh_instance->mesh->vertex_count()));
    const int n = graph->get_safe_node_count();
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(graph->water[i], 0.0f);
        ASSERT_EQ(graph->moss[i], 0.0f);
        ASSERT_EQ(graph->is_spring[i], 0);
        ASSERT_EQ(graph->is_pool[i], 0);
    }
    EXPECT_TRUE(diorama->simulation().shared().pending_redraw & REDRAW_MOSS);
}

TEST_F(ControllerFixture, TheCameraAimsAtTheCentreOfGravityAndRaysHitTheRock) {
    diorama->start();
    ASSERT_TRUE(run_until([&] { return diorama->landscape().is_ready(); }));
    const glm::vec3 cog = diorama->calculate_center_of_gravity();
    EXPECT_EQ(camera.target, cog);
    // An independent mean of the node positions, blended with the bounding-box centre.
    glm::dvec3 sum(0.0);
    {
        std::lock_guard lock(diorama->shared().sim_mutex);
        for (const glm::vec3& p : diorama->get_surface_graph()->positions) sum += glm::dvec3(p);
        sum /= static_cast<double>(diorama->get_surface_graph()->positions.size());
    }
    const glm::vec3 expected = 0.7f * glm::vec3(sum) + 0.3f * diorama->nodes().mesh_instance->mesh->bounds().center() +
                               DioramaController::rock_offset();
    EXPECT_NEAR(glm::distance(cog, expected), 0.0f, 1e-3f);
    EXPECT_GT(cog.y, 2.0f);

    // Ray casts work in rock-local space through the diorama's placement, also once it is scaled and
    // turned as the headset's tabletop model is.
    const auto hits_the_rock = [&](const glm::vec3& world_target) {
        const engine::Placement& root = *diorama->root();
        const engine::Ray local = root.to_local(engine::Ray{world_target + glm::vec3(0, 30, 0), glm::vec3(0, -1, 0)});
        const glm::vec3 end = root.to_local(world_target - glm::vec3(0, 30, 0));
        return physics.ray_cast(local.origin, end, DioramaController::ROCK_COLLISION_LAYER).hit;
    };
    EXPECT_TRUE(hits_the_rock(cog));
    EXPECT_FALSE(hits_the_rock(cog + glm::vec3(20.0f, 0.0f, 0.0f)));
    diorama->root()->transform = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0.9f, -0.4f)) *
                                 glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0, 1, 0)) *
                                 glm::scale(glm::mat4(1.0f), glm::vec3(0.05f));
    const glm::vec3 tabletop_cog = diorama->calculate_center_of_gravity();
    EXPECT_NEAR(glm::distance(tabletop_cog, glm::vec3(1.0f, 0.9f, -0.4f)), 0.0f, 16.0f * 0.05f);
    EXPECT_TRUE(hits_the_rock(tabletop_cog));
    EXPECT_FALSE(hits_the_rock(tabletop_cog + glm::vec3(1.0f, 0.0f, 0.0f)));
}

TEST_F(ControllerFixture, ASpringsWaterRunsThroughTheTickOntoTheScreen) {
    diorama->start();
    ASSERT_TRUE(run_until([&] { return diorama->landscape().is_ready(); }));
    {
        // A spring on the highest node.
        std::lock_guard lock(diorama->shared().sim_mutex);
        sim::SurfaceGraph& g = *diorama->get_surface_graph();
        int top = 0;
        for (int i = 0; i < g.get_safe_node_count(); ++i)
            if (g.positions[i].y > g.positions[top].y) top = i;
        g.is_spring[top] = 1;
    }
    const int64_t before = diorama->simulation().ticks_completed;
    int flips = 0;
    ASSERT_TRUE(test_support::step_until(
        [&] {
            const int shown = diorama->nodes().water_ping_pong;
            diorama->frame_update(SimulationLoop::TICK_RATE);  // one tick requested a frame
            flips += diorama->nodes().water_ping_pong != shown;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&] { return diorama->simulation().ticks_completed >= before + 4; }));
    const int shown = diorama->nodes().water_ping_pong;
    diorama->frame_update(0.0);
    flips += diorama->nodes().water_ping_pong != shown;
    EXPECT_GE(flips, 1);
    // The newest water state is on the newer texture of the pair and the rock blends towards it.
    EXPECT_EQ(diorama->nodes().rock_material->get_texture("water_tex_curr"), diorama->nodes().water_ping_pong == 1
                                                                                 ? diorama->nodes().water_texture_1
                                                                                 : diorama->nodes().water_texture_0);
    std::lock_guard lock(diorama->shared().sim_mutex);
    const auto& g = *diorama->get_surface_graph();
    EXPECT_GT(std::count_if(g.flow_rate.begin(), g.flow_rate.end(), [](float f) { return f > 0.0f; }), 5);
}

TEST_F(ControllerFixture, TwoPipelineCallsCloseTogetherCarveOnce) {
    int carves = 0;
    remake([&carves](sim::VoxelData& grid, sim::RandomStream& random) {
        ++carves;  // joined before the main thread reads it
        grid.generate_composite_shape(random, LandscapePipeline::LANDSCAPE_RADIUS);
    });
    diorama->start();
    scheduler.run_frame(1.0 / 60.0);  // the startup call begins
    ASSERT_TRUE(diorama->landscape().is_generating());
    engine::Task second = diorama->generate_new_landscape_with_loading();
    ASSERT_TRUE(run_until([&] { return second.done(); }));
    EXPECT_TRUE(diorama->landscape().is_ready());
    EXPECT_FALSE(diorama->landscape().is_generating());
    ASSERT_TRUE(run_until([&] { return scheduler.waiting_count() == 0; }));
    EXPECT_EQ(carves, 1);
}

TEST_F(ControllerFixture, ALandscapeWithoutSurfaceKeepsThePreviousRockAndStillFinishes) {
    diorama->start();
    ASSERT_TRUE(run_until([&] { return diorama->landscape().is_ready(); }));
    const auto rock = diorama->nodes().mesh_instance->mesh;
    std::shared_ptr<sim::SurfaceGraph> graph;
    {
        std::lock_guard lock(diorama->shared().sim_mutex);
        graph = diorama->get_surface_graph();
        graph->moss[0] = 50.0f;
    }
    diorama->landscape().set_carver([](sim::VoxelData&, sim::RandomStream&) {});  // leaves the fresh grid all air

    std::vector<std::pair<std::string, float>> reported;
    engine::Task t = diorama->generate_new_landscape_with_loading(
        [&](const std::string& text, float fraction) { reported.emplace_back(text, fraction); });
    ASSERT_TRUE(run_until([&] { return t.done(); }));
    EXPECT_EQ(diorama->nodes().mesh_instance->mesh, rock);
    std::lock_guard lock(diorama->shared().sim_mutex);
    EXPECT_EQ(diorama->get_surface_graph(), graph);
    EXPECT_EQ(graph->moss[0], 0.0f);  // the ecosystem is seeded afresh all the same
    const std::vector<std::pair<std::string, float>> expected = {
        {"Carving monolithic mountain stone...", 0.2f},
        {"Sculpting weathered rock faces...", 0.55f},
        {"Seeding botanical moss spores...", 0.85f},
        {"Harmonizing diorama...", 1.0f},
    };
    EXPECT_EQ(reported, expected);
}

TEST_F(ControllerFixture, FidelityLowTurnsOffMossShadowsAndSplashesAndDrawsOneCascade) {
    diorama->start();
    EXPECT_EQ(sun->shadow_cascades, 4);
    std::vector<int> announced;
    engine::Connection c = diorama->visual_fidelity_changed.connect([&](int level) { announced.push_back(level); });
    diorama->set_visual_fidelity(0);
    for (const auto& moss :
         {diorama->nodes().moss_mm_pincushion, diorama->nodes().moss_mm_sheet, diorama->nodes().moss_mm_sphagnum})
        EXPECT_FALSE(moss->cast_shadow);
    EXPECT_FALSE(diorama->nodes().splash_mm_instance->visible);
    EXPECT_EQ(sun->shadow_cascades, 1);
    diorama->set_visual_fidelity(2);
    for (const auto& moss :
         {diorama->nodes().moss_mm_pincushion, diorama->nodes().moss_mm_sheet, diorama->nodes().moss_mm_sphagnum})
        EXPECT_TRUE(moss->cast_shadow);
    EXPECT_TRUE(diorama->nodes().splash_mm_instance->visible);
    EXPECT_EQ(sun->shadow_cascades, 4);
    EXPECT_EQ(diorama->visual_fidelity(), VisualFidelity::HIGH);
    EXPECT_EQ(announced, (std::vector<int>{0, 2}));
    // The interface tells the controller twice of one press: the level in force, applied again, rebuilds
    // no moss mesh and announces nothing.
    const std::shared_ptr<engine::Mesh> mesh = diorama->nodes().moss_mm_pincushion->mesh;
    diorama->set_visual_fidelity(2);
    EXPECT_EQ(diorama->nodes().moss_mm_pincushion->mesh, mesh);
    EXPECT_EQ(announced, (std::vector<int>{0, 2}));
}

// The developer panel's render switches act on the nodes themselves: hidden moss and a rock without its
// shadow stay so through a new rock and a fidelity change, and the moss's levels of detail follow.
TEST_F(ControllerFixture, HiddenMossAndTheRocksShadowSwitchedOffSurviveANewRockAndAFidelityChange) {
    diorama->start();
    ASSERT_TRUE(run_until([&] { return diorama->landscape().is_ready(); }));
    DioramaNodes& n = diorama->nodes();
    for (const auto& moss : {n.moss_mm_pincushion, n.moss_mm_sheet, n.moss_mm_sphagnum}) moss->visible = false;
    n.mesh_instance->cast_shadow = false;
    const std::shared_ptr<engine::Mesh> first_rock = n.mesh_instance->mesh;
    engine::Task again = diorama->generate_new_landscape_with_loading();
    ASSERT_TRUE(run_until([&] { return again.done(); }));
    ASSERT_NE(n.mesh_instance->mesh, first_rock);
    diorama->set_visual_fidelity(0);
    diorama->set_visual_fidelity(2);
    diorama->frame_update(FRAME);
    EXPECT_FALSE(n.mesh_instance->cast_shadow);
    for (const auto& moss : {n.moss_mm_pincushion, n.moss_mm_sheet, n.moss_mm_sphagnum, n.moss_mid_pincushion,
                             n.moss_far_sheet, n.moss_caster_sphagnum})
        EXPECT_FALSE(moss->visible);
}

TEST_F(ControllerFixture, RenderNodesExistFromStartupInTheRocksSpace) {
    diorama->start();
    EXPECT_EQ(diorama->visual_fidelity(), VisualFidelity::MID);
    EXPECT_EQ(diorama->nodes().waterfall_mm_instance->mesh->triangle_count(), 192u);
    EXPECT_EQ(diorama->nodes().splash_mm_instance->mesh->triangle_count(), 2u);
    EXPECT_FALSE(diorama->nodes().waterfall_mm_instance->cast_shadow);
    EXPECT_FALSE(diorama->nodes().splash_mm_instance->cast_shadow);
    EXPECT_FALSE(diorama->nodes().lake_mesh_instance->cast_shadow);
    EXPECT_FALSE(diorama->nodes().water_debug_im->visible);
    // Every node hangs under the diorama's one placement, which puts the grid's floor centre at the origin.
    const DioramaNodes& n = diorama->nodes();
    for (const auto& placement :
         {n.mesh_instance->placement, n.moss_mm_pincushion->placement, n.moss_mm_sheet->placement,
          n.moss_mm_sphagnum->placement, n.waterfall_mm_instance->placement, n.splash_mm_instance->placement,
          n.lake_mesh_instance->placement, n.water_debug_im->placement})
        EXPECT_EQ(placement, diorama->root());
    EXPECT_EQ(glm::vec3(n.moss_mm_sheet->world_transform()[3]), glm::vec3(-8.0f, 0.0f, -8.0f));
    // Water textures start as transparent black at alpha 0.2, and the rock shows texture 0.
    ASSERT_EQ(diorama->nodes().water_texture_0->width(), 128);
    const uint8_t* texel = diorama->nodes().water_texture_1->image().pixel(127, 127);
    EXPECT_EQ(texel[3], 51);
    EXPECT_EQ(diorama->nodes().rock_material->get_texture("water_tex_curr"), diorama->nodes().water_texture_0);
    EXPECT_FLOAT_EQ(diorama->nodes().rock_material->get_float("water_interp"), 1.0f);
}

TEST(DioramaSunSettings, PhonesGetTwoCascadesAndShorterShadows) {
    struct Case {
        engine::DeviceKind device;
        int cascades;
        float distance;
        float blur;
    };
    const Case cases[] = {{engine::DeviceKind::Desktop, 4, 15.0f, 4.5f}, {engine::DeviceKind::Phone, 2, 12.0f, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.device));
        engine::set_platform(engine::make_platform(c.device, testing::TempDir() + "/verdantia_sun"));
        engine::Scheduler scheduler;
        engine::WorkerPool pool;
        engine::PhysicsWorld physics;
        bool portrait = false;
        {
            auto sun = std::make_shared<engine::DirectionalLight>();
            DioramaController d(DioramaServices{.scheduler = scheduler,
                                                .pool = pool,
                                                .physics = physics,
                                                .sun_light = sun,
                                                .request_portrait_orientation = [&] { portrait = true; },
                                                .carve_landscape = [](sim::VoxelData&, sim::RandomStream&) {}});
            d.start();
            EXPECT_EQ(sun->shadow_cascades, c.cascades);
            EXPECT_FLOAT_EQ(sun->shadow_max_distance, c.distance);
            EXPECT_FLOAT_EQ(sun->shadow_blur, c.blur);
            EXPECT_FLOAT_EQ(sun->angular_size_degrees, 2.5f);
            EXPECT_FLOAT_EQ(sun->shadow_bias, 0.003f);
            EXPECT_FLOAT_EQ(sun->shadow_normal_bias, 0.8f);
            scheduler.clear();
        }
        EXPECT_EQ(portrait, c.device == engine::DeviceKind::Phone);
    }
    engine::set_platform(engine::make_platform(engine::DeviceKind::Desktop, testing::TempDir() + "/verdantia_sun"));
}

TEST_F(ControllerFixture, TheSunDriftsOnlyWhileTimeRuns) {
    remake([](sim::VoxelData&, sim::RandomStream&) {});  // no carving
    diorama->start();
    diorama->frame_update(1.0);
    const glm::quat first = sun->rotation;
    EXPECT_NEAR(diorama->frame_sync().sun_time, 0.04, 1e-9);
    diorama->set_simulation_speed(0.0);
    diorama->frame_update(1.0);
    EXPECT_EQ(sun->rotation, first);
    EXPECT_NEAR(diorama->frame_sync().water_anim_time, 1.0, 1e-9);
    diorama->set_simulation_speed(5.0);
    diorama->frame_update(1.0);
    EXPECT_NEAR(diorama->frame_sync().sun_time, 0.24, 1e-9);
    EXPECT_NE(sun->rotation, first);
    EXPECT_FLOAT_EQ(diorama->nodes().rock_material->get_float("water_time"), 6.0f);
}

// Publishes debug markers as a tick would: the next frame takes them.
void publish_markers(DioramaController& d, std::vector<glm::vec3> positions, std::vector<glm::vec3> vectors,
                     std::vector<int32_t> types) {
    sim::WaterDebugVectors debug;
    debug.debug_flow_positions = std::move(positions);
    debug.debug_flow_vectors = std::move(vectors);
    debug.debug_flow_types = std::move(types);
    std::lock_guard lock(d.shared().sim_mutex);
    d.simulation().shared().pending_payload.debug = std::move(debug);
}

std::vector<glm::vec4> distinct_colours(const engine::LineMesh& im) {
    std::vector<glm::vec4> out;
    for (const glm::vec4& c : im.colors())
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    return out;
}

TEST_F(ControllerFixture, DebugLayersShowTheirMarkersInTheirColoursAndHideWhenAllAreOff) {
    using V = sim::WaterDebugVectors;
    remake([](sim::VoxelData&, sim::RandomStream&) {});  // no carving
    diorama->start();
    diorama->set_simulation_speed(0.0);
    const engine::LineMesh& im = *diorama->nodes().water_debug_im;
    EXPECT_FALSE(im.depth_test);  // markers show through the rock
    publish_markers(*diorama, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{0.5f, -1, 0}, {0, 0.15f, 0}, {0, 0.3f, 0}},
                    {V::TYPE_STREAM, V::TYPE_POOL, V::TYPE_MIST});
    diorama->frame_update(0.0);
    EXPECT_FALSE(im.visible);
    EXPECT_EQ(im.segment_count(), 0u);

    diorama->debug_layers().set_debug_layer(sim::WaterDebugVectors::TYPE_STREAM, true);
    EXPECT_TRUE(im.visible);
    EXPECT_TRUE(diorama->frame_sync().show_water_vectors);
    EXPECT_EQ(im.segment_count(), 2u);  // the line and its crossbar
    EXPECT_EQ(distinct_colours(im), std::vector<glm::vec4>{V::COLOR_STREAM});

    diorama->debug_layers().set_debug_layer(7, true);  // no such layer
    diorama->debug_layers().set_debug_layer(-1, true);
    EXPECT_EQ(im.segment_count(), 2u);

    diorama->debug_layers().set_debug_pools_wf(true);
    EXPECT_TRUE(diorama->debug_layers().layers()[V::TYPE_WATERFALL]);
    EXPECT_EQ(im.segment_count(), 3u);
    EXPECT_EQ(distinct_colours(im), (std::vector<glm::vec4>{V::COLOR_STREAM, V::COLOR_POOL}));

    // New markers while shown are drawn in the next frame; without new ones the lines stay.
    publish_markers(*diorama, {{0, 2, 0}}, {{0, 0.15f, 0}}, {V::TYPE_POOL});
    diorama->frame_update(0.0);
    EXPECT_EQ(im.segment_count(), 1u);
    diorama->frame_update(0.0);
    EXPECT_EQ(im.segment_count(), 1u);

    // The interface's switch hides and shows all markers and leaves the layers as they are.
    diorama->debug_layers()._on_water_vectors_toggled(false);
    EXPECT_FALSE(im.visible);
    EXPECT_EQ(im.segment_count(), 0u);
    EXPECT_TRUE(diorama->debug_layers().layers()[V::TYPE_POOL]);
    diorama->debug_layers()._on_water_vectors_toggled(true);
    EXPECT_TRUE(im.visible);
    EXPECT_EQ(im.segment_count(), 1u);

    diorama->debug_layers().set_debug_layer(sim::WaterDebugVectors::TYPE_STREAM, false);
    diorama->debug_layers().set_debug_pools_wf(false);
    EXPECT_FALSE(im.visible);
    EXPECT_FALSE(diorama->frame_sync().show_water_vectors);
    EXPECT_EQ(im.segment_count(), 0u);
    // Hidden markers are not redrawn when new ones arrive.
    publish_markers(*diorama, {{0, 2, 0}}, {{0, 0.15f, 0}}, {V::TYPE_POOL});
    diorama->frame_update(0.0);
    EXPECT_EQ(im.segment_count(), 0u);
}

TEST_F(ControllerFixture, RainRaisesEveryNodesWaterBy70UpTo255) {
    diorama->trigger_rain();  // no graph yet: nothing to do
    diorama->start();
    ASSERT_TRUE(run_until([&] { return diorama->landscape().is_ready(); }));
    std::vector<float> before;
    {
        std::lock_guard lock(diorama->shared().sim_mutex);
        sim::SurfaceGraph& g = *diorama->get_surface_graph();
        g.water[0] = 200.0f;
        g.water[1] = 185.0f;
        g.water[2] = 12.5f;
        before = g.water;
    }
    diorama->trigger_rain();
    std::lock_guard lock(diorama->shared().sim_mutex);
    const sim::SurfaceGraph& g = *diorama->get_surface_graph();
    const int n = g.get_safe_node_count();
    ASSERT_GT(n, 3);
    EXPECT_EQ(g.water[0], 255.0f);
    EXPECT_EQ(g.water[1], 255.0f);
    EXPECT_EQ(g.water[2], 82.5f);
    for (int i = 3; i < n; ++i) ASSERT_EQ(g.water[i], std::min(before[i] + 70.0f, 255.0f)) << "node " << i;
}

struct ControllerThreaded : ControllerFixture {
    static constexpr glm::ivec2 VIEWPORT{120, 120};
    static constexpr glm::vec2 MIDDLE{60.0f, 60.0f};
    int64_t now = 100000;

    void start_ready_and_paused() {
        diorama->start();
        ASSERT_TRUE(run_until([&] { return diorama->landscape().is_ready(); }));
        diorama->set_simulation_speed(0.0);
        ASSERT_TRUE(test::eventually([&] { return diorama->simulation().ticks_still_coming() == 0; }));
        diorama->tools()->clock = [this] { return now; };
    }
    bool tap(glm::vec2 at) {
        now += DioramaInteraction::DEBOUNCE_MSEC;
        const bool used =
            diorama->handle_tool_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, true, at), VIEWPORT);
        diorama->handle_tool_input(engine::InputEvent::mouse_button(engine::MouseButton::Left, false, at), VIEWPORT);
        return used;
    }
    uint64_t state_hash() {
        std::lock_guard lock(diorama->shared().sim_mutex);
        return sim::hash_state(diorama->get_voxel_data().get(), *diorama->get_surface_graph());
    }
    glm::vec3 node_position(int k) {
        std::lock_guard lock(diorama->shared().sim_mutex);
        const sim::SurfaceGraph& g = *diorama->get_surface_graph();
        return g.positions[static_cast<size_t>(k % g.get_safe_node_count())];
    }
};

// Every edit from outside a tick, made while a tick computes on the state it copied before: the tick drops
// its write-back, so the edit stays as it was made.
TEST_F(ControllerThreaded, AnEditDuringARunningTickIsNeverOverwrittenByIt) {
    start_ready_and_paused();
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"rain", [&] { diorama->trigger_rain(); }},
        {"sowing moss", [&] { ASSERT_GT(diorama->seed_moss_near(150, node_position(7), 1.0f), 0); }},
        {"seeding damp stone",
         [&] {
             {
                 std::lock_guard lock(diorama->shared().sim_mutex);
                 sim::SurfaceGraph& g = *diorama->get_surface_graph();
                 g.moisture.assign(g.get_safe_node_count(), 0.0f);
                 for (int i = 0; i < 5; ++i) g.moisture[static_cast<size_t>(i * 97)] = 0.3f;
             }
             ASSERT_GT(diorama->seed_all_damp_surfaces(), 0);
         }},
        {"a spring by command", [&] { ASSERT_TRUE(diorama->place_spring_near(node_position(1001), 1.0f)); }},
        {"the spray",
         [&] {
             diorama->toggle_tool(Tool::Spray, true);
             ASSERT_TRUE(tap(MIDDLE));
         }},
        {"the seeding tool",
         [&] {
             diorama->toggle_tool(Tool::Seed, true, 200);
             ASSERT_TRUE(tap(MIDDLE + glm::vec2(4.0f, 0.0f)));
         }},
        {"the spring tool",
         [&] {
             diorama->toggle_tool(Tool::Spring, true);
             ASSERT_TRUE(tap(MIDDLE + glm::vec2(-4.0f, 2.0f)));
         }},
        {"the punch",
         [&] {
             diorama->toggle_tool(Tool::Punch, true);
             ASSERT_TRUE(tap(MIDDLE));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Gate gate;
        diorama->simulation().set_tick_work(
            [&gate](const sim::SurfaceGraph&, int, const sim::TickInputs&, sim::SurfaceState state) {
                gate.arrive_and_wait();
                sim::TickResult result;
                result.state = std::move(state);  // the arrays as they were before the edit
                return result;
            });
        const int64_t ticks = diorama->simulation().ticks_completed;
        const int64_t dropped = diorama->simulation().ticks_dropped;
        const uint64_t before = state_hash();
        diorama->simulation().fast_forward(1);
        gate.wait_entered();
        c.edit();
        const uint64_t edited = state_hash();
        EXPECT_NE(edited, before) << "the edit changed nothing";
        gate.release();
        ASSERT_TRUE(test::eventually([&] { return diorama->simulation().ticks_completed == ticks + 1; }));
        EXPECT_EQ(diorama->simulation().ticks_dropped, dropped + 1);
        EXPECT_EQ(state_hash(), edited);
        diorama->toggle_tool(Tool::Spray, false);
    }
}

// Moss sown while time stands still shows in the next frame, and the telemetry counts it at once.
TEST_F(ControllerThreaded, MossSownAtSpeedZeroIsDrawnInTheNextFrame) {
    start_ready_and_paused();
    const auto drawn_from_graph = [&] {
        std::lock_guard lock(diorama->shared().sim_mutex);
        return sim::rebuild_buffers(*diorama->get_surface_graph(), false).total_count();
    };
    struct Case {
        const char* name;
        std::function<void()> sow;
        bool telemetry_first;  // read the telemetry before any frame
    };
    const Case cases[] = {
        {"the moss command", [&] { ASSERT_GT(diorama->seed_moss_near(150, node_position(11), 1.5f), 0); }, true},
        {"the seeding tool",
         [&] {
             diorama->toggle_tool(Tool::Seed, true, 100);
             ASSERT_TRUE(tap(MIDDLE));
         },
         false},
        {"seeding damp stone",
         [&] {
             {
                 std::lock_guard lock(diorama->shared().sim_mutex);
                 sim::SurfaceGraph& g = *diorama->get_surface_graph();
                 g.moisture.assign(g.get_safe_node_count(), 0.0f);
                 for (int i = 0; i < 8; ++i) g.moisture[static_cast<size_t>(i * 131 + 5)] = 0.5f;
             }
             ASSERT_GT(diorama->seed_all_damp_surfaces(), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int shown = diorama->nodes().moss_instance_count();
        c.sow();
        const int expected = drawn_from_graph();
        ASSERT_GT(expected, shown);
        if (c.telemetry_first) {
            EXPECT_NE(diorama->telemetry_line().find(fmt::format("| Moss: {} |", expected)), std::string::npos)
                << diorama->telemetry_line();
        }
        diorama->frame_update(1.0 / 60.0);
        EXPECT_EQ(diorama->nodes().moss_instance_count(), expected);
        EXPECT_NE(diorama->telemetry_line().find(fmt::format("| Moss: {} |", expected)), std::string::npos);
    }
}

TEST_F(ControllerFixture, SowingAndSeedingDampSurfacesEditTheGraphAndOutdateATickInFlight) {
    EXPECT_EQ(diorama->seed_all_damp_surfaces(), 0);  // no graph yet
    EXPECT_EQ(diorama->seed_moss_near(100, {0, 0, 0}, 0.5f), 0);
    diorama->start();
    ASSERT_TRUE(run_until([&] { return diorama->landscape().is_ready(); }));
    diorama->set_simulation_speed(0.0);
    SimulationShared& shared = diorama->simulation().shared();
    std::shared_ptr<sim::SurfaceGraph> graph;
    glm::vec3 at;
    std::vector<int32_t> around, damp;
    {
        std::lock_guard lock(diorama->shared().sim_mutex);
        graph = diorama->get_surface_graph();
        at = graph->positions[graph->get_safe_node_count() / 2];
        around = graph->find_nodes_in_radius(at, 0.5f);
    }
    EXPECT_EQ(diorama->seed_all_damp_surfaces(), 0);  // a fresh rock is dry

    uint64_t generation = shared.state_generation;
    // A point a little off the surface sows around the nearest node: 40 at once, then 15 more.
    ASSERT_EQ(diorama->seed_moss_near(200, at + glm::vec3(0.0f, 0.01f, 0.0f), 0.5f), static_cast<int>(around.size()));
    EXPECT_EQ(diorama->seed_moss_near(200, at, 0.5f), static_cast<int>(around.size()));
    {
        std::lock_guard lock(diorama->shared().sim_mutex);
        EXPECT_GT(shared.state_generation, generation);
        EXPECT_TRUE(shared.pending_redraw & REDRAW_MOSS);
        for (int32_t i : around) {
            EXPECT_FLOAT_EQ(graph->moss[i], 55.0f);
            EXPECT_EQ(graph->moss_type[i], 200);
        }
        // Damp stone for the seeding: three bare nodes outside the sown patch.
        graph->moisture.assign(graph->get_safe_node_count(), 0.0f);
        for (int i = 0; damp.size() < 3; ++i)
            if (std::find(around.begin(), around.end(), i) == around.end()) damp.push_back(i);
        for (int32_t i : damp) graph->moisture[i] = 0.3f;
    }
    for (const auto& [species, radius] :
         {std::pair{7, 0.5f}, std::pair{150, -1.0f}, std::pair{150, std::nanf("")}})  // refused
        EXPECT_EQ(diorama->seed_moss_near(species, at, radius), 0);
    generation = shared.state_generation;
    EXPECT_EQ(diorama->seed_all_damp_surfaces(), 3);
    std::lock_guard lock(diorama->shared().sim_mutex);
    EXPECT_GT(shared.state_generation, generation);
    for (int32_t i : damp) EXPECT_FLOAT_EQ(graph->moss[i], 30.0f);
}

}  // namespace
}  // namespace verdantia::game
