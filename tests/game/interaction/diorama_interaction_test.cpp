/*
 * Feeds mouse, touch and key events to the diorama's tools and checks what they do to the surface
 * graph, the voxel grid, the cursor and the camera. A world point is projected to a pixel, and the
 * tools cast a ray back through it onto a collision body built from the same triangles as the
 * graph, so a click aimed at a node must reach that node. Callbacks are logged in order, which
 * shows when a snapshot, an installed grid or a re-mesh is asked for. Punches are also carved
 * directly, without rays. The clock is a plain number that tests advance by hand, so debounces
 * need no waiting.
 */
#include "game/interaction/diorama_interaction.hpp"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "game/state/state_edit.hpp"
#include "sim/moss/moss_instance_buffers.hpp"

namespace verdantia::game {
namespace {

using engine::InputEvent;
using engine::MouseButton;

// Square on purpose: pixel_of takes the projection at aspect ratio 1.
constexpr glm::ivec2 VIEWPORT{200, 200};
// 17 nodes leave 16 gaps of 0.5, so the plateau spans 8 units and node 8 of a row lies exactly in
// the middle, at 4.0.
constexpr int SIDE = 17;         // nodes a side of the plateau
constexpr float SPACING = 0.5f;  // between neighbouring nodes
constexpr float PLATEAU_Y = 2.0f;

// A flat square plateau of 17 × 17 nodes, 0.5 apart, at height 2 (rock-local space = world here), as
// graph and as collision body, and a camera looking down at its middle from high up.
struct Rig {
    // Milliseconds, declared ahead of the tools so that it has its value before their clock could
    // be asked.
    int64_t now = 10000;
    // The clock reads `now` through a captured `this`, so a Rig must stay where it was built and
    // not be copied or moved.
    DioramaInteraction tools{[this] { return now; }};
    engine::PhysicsWorld physics;
    // Declared after the world, and therefore destroyed before it.
    std::unique_ptr<engine::StaticBody> body;
    std::shared_ptr<sim::SurfaceGraph> graph = std::make_shared<sim::SurfaceGraph>();
    SimulationShared shared;
    OrbitCamera camera;
    // One placement shared by the cursor and the mesh target. A test that writes through this
    // pointer moves both at once.
    std::shared_ptr<engine::Placement> root = std::make_shared<engine::Placement>();
    std::vector<std::string> calls;  // "before", "install", "carved" in the order they came

    Rig() {
        sim::TriangleMesh mesh;
        // Rows run along x inside the loop over z, so the vertex number equals node(i, j). The
        // tests index the graph's arrays by that same number.
        for (int j = 0; j < SIDE; ++j)
            for (int i = 0; i < SIDE; ++i) {
                mesh.positions.emplace_back(i * SPACING, PLATEAU_Y, j * SPACING);
                mesh.normals.emplace_back(0.0f, 1.0f, 0.0f);
                mesh.colors.emplace_back(0.0f, 0.0f, 0.0f, 1.0f);
            }
        for (int j = 0; j + 1 < SIDE; ++j)
            for (int i = 0; i + 1 < SIDE; ++i) {
                // Both triangles of a cell wind so that their normals point up, as the mesh
                // normals do. They share the diagonal from b to c, which joins those two nodes as
                // well.
                const uint32_t a = node(i, j), b = node(i + 1, j), c = node(i, j + 1), d = node(i + 1, j + 1);
                mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
            }
        EXPECT_TRUE(graph->init_from_mesh(mesh));
        // The rays of context() are cast with the mask 1u, the same number as here; change both
        // together.
        body = physics.create_static_body(1u);
        body->set_shape(engine::CollisionShape::make_triangle_mesh(mesh.positions, mesh.indices));
        camera.target = {4.0f, PLATEAU_Y, 4.0f};
        camera._rot_x = 1.2f;
        // The angle and target were set as bare fields, so the transform has to be renewed before
        // pixel_of or a ray uses the camera.
        camera._update_transform();
        tools.setup_cursor(root);
    }
    static uint32_t node(int i, int j) { return static_cast<uint32_t>(i + SIDE * j); }
    static int node_at(const glm::vec3& p) {
        // Rounds to the nearest column and row and ignores the height. The point (4, 2, 4) gives 8
        // + 17 * 8 = 144. It expects plateau coordinates, so a moved root must be undone first.
        return static_cast<int>(std::lround(p.x / SPACING) + SIDE * std::lround(p.z / SPACING));
    }

    /// What the tools work on, as plain fields the tests may change.
    struct Context : ToolContext {
        const OrbitCamera* camera_ = nullptr;
        // Null means that no rays can be cast, which is how a test takes the physics away.
        const engine::PhysicsWorld* physics = nullptr;
        uint32_t collision_mask = 0xffffffffu;
        std::shared_ptr<sim::SurfaceGraph> graph_;
        std::shared_ptr<const sim::VoxelData> grid_;
        MeshTarget target;
        SimulationShared* lock = nullptr;
        bool refused = false;
        // The three callbacks may stay empty; the overrides below skip an unset one.
        std::function<void()> before;
        std::function<void(std::shared_ptr<const sim::VoxelData>)> install;
        std::function<void()> carved;

        const OrbitCamera* camera() const override { return camera_; }
        bool can_cast_rays() const override { return physics != nullptr; }
        engine::RayHit cast_ray(const glm::vec3& from, const glm::vec3& to) const override {
            return physics->ray_cast(from, to, collision_mask);
        }
        MeshTarget mesh_target() const override { return target; }
        float voxel_scale() const override { return 0.25f; }
        SimulationShared* shared() override { return lock; }
        std::shared_ptr<sim::SurfaceGraph> graph() const override { return graph_; }
        std::shared_ptr<const sim::VoxelData> grid() const override { return grid_; }
        bool edits_refused() const override { return refused; }
        void before_action() override {
            if (before) before();
        }
        void install_grid(std::shared_ptr<const sim::VoxelData> g) override {
            if (install) install(std::move(g));
        }
        void on_mesh_carved() override {
            if (carved) carved();
        }
    };

    // Built anew on each call, so a test can alter one field of its copy without touching later
    // events. The callbacks hold the rig's address, and the grid stays null unless a test supplies
    // one.
    Context context() {
        Context c;
        c.camera_ = &camera;
        c.physics = &physics;
        c.collision_mask = 1u;
        c.graph_ = graph;
        // The pointer type is spelled out because a MeshTarget can also hold a plain offset or
        // nothing at all.
        c.target = std::shared_ptr<const engine::Placement>(root);
        c.lock = &shared;
        c.before = [this] { calls.push_back("before"); };
        c.carved = [this] { calls.push_back("carved"); };
        // Logs the call and lets the grid go; a test that wants the carved grid sets its own
        // function.
        c.install = [this](std::shared_ptr<const sim::VoxelData>) { calls.push_back("install"); };
        return c;
    }
    // The pointer position (window pixels, continuous) that shows the world point.
    glm::vec2 pixel_of(const glm::vec3& world) const {
        // Divides by w to get normalised device coordinates, then maps -1..1 to 0..200. Device y
        // points up and window y down, hence the minus: device (0, 0) is pixel (100, 100), and
        // device y = 1 is the top row. The point must lie in front of the camera.
        const glm::vec4 clip = camera.projection_matrix(1.0f) * camera.view_matrix() * glm::vec4(world, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return {(ndc.x * 0.5f + 0.5f) * VIEWPORT.x, (0.5f - ndc.y * 0.5f) * VIEWPORT.y};
    }
    // What must last from one event to the next lives in the tools and the rig, as the context is
    // thrown away after each one.
    bool send(const InputEvent& e) {
        Context c = context();
        return tools.handle_input(e, VIEWPORT, c);
    }
    // Answers whether the press was used. The release is sent too, so that no held button or
    // stroke leaks into the next event; the clock does not move in between.
    bool click(const glm::vec3& world) {
        const bool used = send(InputEvent::mouse_button(MouseButton::Left, true, pixel_of(world)));
        send(InputEvent::mouse_button(MouseButton::Left, false, pixel_of(world)));
        return used;
    }
    // Each "before" is one snapshot request, so this count tells how many undoable actions were
    // begun.
    int snapshots() const { return static_cast<int>(std::count(calls.begin(), calls.end(), "before")); }
    // Column 3 of the matrix is its translation, given in the space of the cursor's parent.
    glm::vec3 cursor_position() const { return glm::vec3(tools.spray_cursor->transform[3]); }
};

const glm::vec3 MIDDLE{4.0f, PLATEAU_Y, 4.0f};
// Three nodes along x from the middle, at node 147, far enough that one dab of spray at the middle
// leaves it dry.
const glm::vec3 BESIDE{5.5f, PLATEAU_Y, 4.0f};
const glm::vec2 SKY{100.0f, 0.0f};  // the top of the view looks past the plateau

TEST(DioramaInteraction, SettersKeepOneToolColourTheCursorAndFreezeTheCamera) {
    Rig rig;
    DioramaInteraction& t = rig.tools;
    ASSERT_TRUE(t.spray_cursor);
    EXPECT_FALSE(t.spray_cursor->visible);
    EXPECT_EQ(t.spray_cursor->placement, rig.root);
    EXPECT_FLOAT_EQ(t.spray_cursor->mesh->bounds().max.y, DioramaInteraction::CURSOR_RADIUS);
    // Bound once, before the first tool is chosen. The colour checks below therefore also require
    // that the setters write into this material and do not swap in another.
    const auto& material = *t.spray_cursor->material_override;
    EXPECT_EQ(material.blend, engine::BlendMode::Alpha);

    struct Case {
        const char* name;
        std::function<void(DioramaInteraction&, OrbitCamera*)> set;
        bool water, seed, spring, punch;
        glm::vec4 color;
    };
    // Spring and punch use the same cursor colour as water, and the unknown seed code 7 gets the
    // colour of code 100.
    const Case cases[] = {
        {"water",
         [](auto& i, auto* c) { i.set_water_mode(true, c); },
         true,
         false,
         false,
         false,
         {0.0f, 0.5f, 1.0f, 0.5f}},
        {"seed pincushion",
         [](auto& i, auto* c) { i.set_seed_mode(true, 100, c); },
         false,
         true,
         false,
         false,
         {0.18f, 0.62f, 0.22f, 0.55f}},
        {"seed sheet",
         [](auto& i, auto* c) { i.set_seed_mode(true, 150, c); },
         false,
         true,
         false,
         false,
         {0.48f, 0.68f, 0.2f, 0.55f}},
        {"seed sphagnum",
         [](auto& i, auto* c) { i.set_seed_mode(true, 200, c); },
         false,
         true,
         false,
         false,
         {0.12f, 0.52f, 0.35f, 0.55f}},
        {"seed unknown code",
         [](auto& i, auto* c) { i.set_seed_mode(true, 7, c); },
         false,
         true,
         false,
         false,
         {0.18f, 0.62f, 0.22f, 0.55f}},
        {"spring",
         [](auto& i, auto* c) { i.set_spring_mode(true, c); },
         false,
         false,
         true,
         false,
         {0.0f, 0.5f, 1.0f, 0.5f}},
        {"punch",
         [](auto& i, auto* c) { i.set_punch_mode(true, c); },
         false,
         false,
         false,
         true,
         {0.0f, 0.5f, 1.0f, 0.5f}},
    };
    // From every other tool, each setter leaves only its own flag up.
    for (const Case& from : cases)
        for (const Case& c : cases) {
            // Runs all 7 * 7 pairs, including a tool to itself: setting an active tool again must
            // leave it on, not toggle it.
            SCOPED_TRACE(std::string(from.name) + " to " + c.name);
            from.set(t, &rig.camera);
            c.set(t, &rig.camera);
            EXPECT_EQ((t.tool() == Tool::Spray), c.water);
            EXPECT_EQ((t.tool() == Tool::Seed), c.seed);
            EXPECT_EQ((t.tool() == Tool::Spring), c.spring);
            EXPECT_EQ((t.tool() == Tool::Punch), c.punch);
            EXPECT_EQ(material.get_vec4("albedo"), c.color);
            EXPECT_TRUE(rig.camera.is_painting);
        }

    // Switching the seeding off keeps the species; with no tool left the camera moves and the cursor hides.
    t.set_seed_mode(true, 150, &rig.camera);
    // Raised by hand, since no ray has hit anything yet and an already hidden cursor could not
    // show that it gets hidden.
    t.spray_cursor->visible = true;
    t.set_seed_mode(false, 200, &rig.camera);
    // The species given along with the switch-off is taken over too, so 200 replaces the 150
    // chosen before.
    EXPECT_EQ(t.selected_seed_type, 200);
    EXPECT_FALSE(rig.camera.is_painting);
    EXPECT_FALSE(t.spray_cursor->visible);
    EXPECT_EQ(material.get_vec4("albedo"), DioramaInteraction::CURSOR_COLOR_TOOL);
    // Switching off one tool while another is active leaves that one.
    t.set_punch_mode(true, &rig.camera);
    t.set_water_mode(false, &rig.camera);
    EXPECT_TRUE((t.tool() == Tool::Punch));
    EXPECT_TRUE(rig.camera.is_painting);
    // Without a camera (the headset) the setters still switch the tools.
    t.set_spring_mode(true, nullptr);
    EXPECT_TRUE((t.tool() == Tool::Spring));
}

TEST(DioramaInteraction, SelectingAToolStopsACameraDragAndTheWheel) {
    Rig rig;
    OrbitCamera& cam = rig.camera;
    cam.handle_input(InputEvent::mouse_button(MouseButton::Left, true, {50, 50}));
    cam.handle_input(InputEvent::mouse_motion({60, 50}, {10, 0}));
    // The first drag must have moved the angle away from its starting 0.65; otherwise the check
    // that it stands still later would prove nothing.
    const float turned = cam._rot_y;
    EXPECT_NE(turned, 0.65f);
    // Chosen in the middle of the drag, with no release sent. The tool has to end the drag itself,
    // or the next motion would go on turning the camera.
    rig.tools.set_water_mode(true, &cam);
    cam.handle_input(InputEvent::mouse_motion({90, 50}, {30, 0}));
    EXPECT_EQ(cam._rot_y, turned);
    EXPECT_FALSE(cam._is_dragging);
    const float zoom = cam._zoom_level;
    cam.handle_input(InputEvent::mouse_button(MouseButton::WheelUp, true, {50, 50}));
    EXPECT_EQ(cam._zoom_level, zoom);

    rig.tools.set_water_mode(false, &cam);
    cam.handle_input(InputEvent::mouse_button(MouseButton::WheelUp, true, {50, 50}));
    // Wheel up lowers the zoom level, so a smaller number shows that the wheel works again.
    EXPECT_LT(cam._zoom_level, zoom);
}

TEST(DioramaInteraction, ATouchAndItsEmulatedMousePressPlaceOneSpring) {
    Rig rig;
    rig.tools.set_spring_mode(true, &rig.camera);
    const int n = Rig::node_at(MIDDLE);
    const glm::vec2 at = rig.pixel_of(MIDDLE);
    EXPECT_TRUE(rig.send(InputEvent::touch(0, true, at)));
    // The emulated press comes 20 ms after the touch at the same spot. It must be turned away as
    // unused, as must both releases, leaving one toggle and one snapshot.
    rig.now += 20;
    EXPECT_FALSE(rig.send(InputEvent::mouse_button(MouseButton::Left, true, at)));
    EXPECT_FALSE(rig.send(InputEvent::touch(0, false, at)));
    EXPECT_FALSE(rig.send(InputEvent::mouse_button(MouseButton::Left, false, at)));
    EXPECT_EQ(rig.graph->is_spring[n], 1);
    EXPECT_EQ(rig.snapshots(), 1);

    // A second tap on the spot later on removes it; a desktop click long after any touch acts normally.
    rig.now += 400;
    rig.send(InputEvent::touch(0, true, at));
    rig.send(InputEvent::touch(0, false, at));
    EXPECT_EQ(rig.graph->is_spring[n], 0);
    rig.now += 1000;
    EXPECT_TRUE(rig.click(MIDDLE));
    EXPECT_EQ(rig.graph->is_spring[n], 1);
    // One snapshot each for placing, removing and placing again, so a removal can be undone as
    // well.
    EXPECT_EQ(rig.snapshots(), 3);
}

TEST(DioramaInteraction, SpringTapsOnOneNodeWithin300MsToggleOnce) {
    struct Case {
        const char* name;
        glm::vec3 second;
        int64_t after_ms;
        // Both spring values are read after the second click. In the rows with the same node they
        // are the same entry, hence always equal.
        int first_spring, second_spring, snapshots;
    };
    // The limit itself is free: at exactly 300 ms the second click toggles again and takes the
    // spring away. Another node does not have to wait at all.
    const Case cases[] = {
        {"same node within 300 ms", MIDDLE, 100, 1, 1, 1},
        {"same node at 300 ms", MIDDLE, 300, 0, 0, 2},
        {"different nodes within 300 ms", BESIDE, 100, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.tools.set_spring_mode(true, &rig.camera);
        EXPECT_TRUE(rig.click(MIDDLE));
        rig.now += c.after_ms;
        // A click that is dropped as a repeat still counts as used.
        EXPECT_TRUE(rig.click(c.second));
        EXPECT_EQ(rig.graph->is_spring[Rig::node_at(MIDDLE)], c.first_spring);
        EXPECT_EQ(rig.graph->is_spring[Rig::node_at(c.second)], c.second_spring);
        EXPECT_EQ(rig.snapshots(), c.snapshots);
    }
}

TEST(DioramaInteraction, ANewSpringFloodsItsNeighboursAndRemovingItLeavesTheWater) {
    Rig rig;
    sim::SurfaceGraph& g = *rig.graph;
    // A level other than 0 and 255 makes both a missing flood and one that spreads too far
    // visible.
    std::fill(g.water.begin(), g.water.end(), 10.0f);
    const int n = Rig::node_at(MIDDLE);
    const uint64_t generation = rig.shared.state_generation;
    // With no mesh target the world point is taken as local, so this call skips camera and ray.
    rig.tools.place_spring(MIDDLE, &g, std::monostate{}, rig.shared);
    EXPECT_EQ(g.is_spring[n], 1);
    EXPECT_GT(rig.shared.state_generation, generation);
    std::vector<bool> flooded(g.water.size(), false);
    flooded[n] = true;
    // Expected to be flooded are the node and its direct neighbours, one edge away and no farther.
    for (const int32_t j : g.edges[n]) flooded[j] = true;
    EXPECT_GE(g.edges[n].size(), 4u);
    for (size_t i = 0; i < g.water.size(); ++i) ASSERT_EQ(g.water[i], flooded[i] ? 255.0f : 10.0f) << i;

    // A level that no tool writes, so that a single node touched by the removal would show.
    std::fill(g.water.begin(), g.water.end(), 7.0f);
    rig.now += 300;
    rig.tools.place_spring(MIDDLE, &g, std::monostate{}, rig.shared);
    EXPECT_EQ(g.is_spring[n], 0);
    for (const float w : g.water) ASSERT_EQ(w, 7.0f);

    // Nothing within reach: no toggle, and the debounce is not touched.
    rig.now += 300;
    // The old node is still the nearest one, but 1.5 units above it is out of reach. Had the tool
    // ignored the distance, the spring would be back.
    rig.tools.place_spring(MIDDLE + glm::vec3(0.0f, 1.5f, 0.0f), &g, std::monostate{}, rig.shared);
    EXPECT_EQ(g.is_spring[n], 0);
    EXPECT_EQ(rig.tools._last_spring_node, n);
}

TEST(DioramaInteraction, SeedingGivesBareStone40ThenAdds15AlongTheStroke) {
    Rig rig;
    sim::SurfaceGraph& g = *rig.graph;
    rig.tools.set_seed_mode(true, 150, &rig.camera);
    const int near = Rig::node_at(MIDDLE);
    // The neighbour starts near the top to try the limit: 250 + 15 = 265 has to end at 255. The
    // loop below skips it, since it was not bare.
    g.moss[near + 1] = 250.0f;
    const glm::vec2 at = rig.pixel_of(MIDDLE);
    EXPECT_TRUE(rig.send(InputEvent::mouse_button(MouseButton::Left, true, at)));
    // The brush works around the point the ray struck, which may miss MIDDLE by a hair, so
    // distances are measured from there. Nodes exactly at the radius count as within.
    const glm::vec3 hit = rig.cursor_position();
    EXPECT_TRUE(rig.tools.spray_cursor->visible);
    EXPECT_LT(glm::distance(hit, MIDDLE), 0.01f);
    int sown = 0;
    for (size_t i = 0; i < g.moss.size(); ++i) {
        const bool within = glm::distance(g.positions[i], hit) <= DioramaInteraction::SEED_RADIUS;
        sown += within;
        if (static_cast<int>(i) == near + 1) continue;
        ASSERT_EQ(g.moss[i], within ? 40.0f : 0.0f) << i;
        ASSERT_EQ(g.moss_type[i], within ? 150 : 0) << i;
    }
    // Guards the loop above, which would also pass for a brush that reached no node.
    EXPECT_GE(sown, 4);
    EXPECT_EQ(g.moss[near + 1], 255.0f);

    // A motion of zero length is still a step of the stroke: 40 + 15 = 55. It belongs to the
    // running stroke and so asks for no second snapshot.
    EXPECT_TRUE(rig.send(InputEvent::mouse_motion(at, {0, 0})));
    EXPECT_EQ(g.moss[near], 55.0f);
    EXPECT_EQ(rig.snapshots(), 1);
    // The flags are bits, so other redraws may be pending beside the moss.
    EXPECT_TRUE(rig.shared.pending_redraw & REDRAW_MOSS);
    EXPECT_FALSE(rig.send(InputEvent::mouse_button(MouseButton::Left, false, at)));
    EXPECT_FALSE(rig.tools.spray_cursor->visible);
    EXPECT_FALSE(rig.tools._is_brush_stroke_active);
    // A motion without the button held is no stroke.
    EXPECT_FALSE(rig.send(InputEvent::mouse_motion(at, {0, 0})));
    EXPECT_EQ(g.moss[near], 55.0f);
}

TEST(DioramaInteraction, SprayWetsWithinReachUpToTheLimits) {
    Rig rig;
    sim::SurfaceGraph& g = *rig.graph;
    const int n = g.get_safe_node_count();
    // Sized to the safe node count by hand, since the spray skips a moisture array of another
    // length, as the end of this test shows.
    g.moisture.assign(n, 0.5f);
    rig.tools.spray_water(MIDDLE, &g, std::monostate{}, rig.shared);
    for (int i = 0; i < n; ++i) {
        const bool within = glm::distance(g.positions[i], MIDDLE) <= DioramaInteraction::SPRAY_RADIUS;
        ASSERT_EQ(g.water[i], within ? 140.0f : 0.0f) << i;
        ASSERT_EQ(g.moisture[i], within ? 1.0f : 0.5f) << i;
    }
    rig.tools.spray_water(MIDDLE, &g, std::monostate{}, rig.shared);
    // Two dabs would make 280, so the water stops at 255.
    EXPECT_EQ(g.water[Rig::node_at(MIDDLE)], 255.0f);

    // A moisture array that does not match the safe count is left alone; a missing graph does nothing.
    g.moisture.assign(n - 1, 0.25f);
    rig.tools.spray_water(MIDDLE, &g, std::monostate{}, rig.shared);
    EXPECT_EQ(g.moisture[Rig::node_at(MIDDLE)], 0.25f);
    rig.tools.spray_water(MIDDLE, nullptr, std::monostate{}, rig.shared);
}

TEST(DioramaInteraction, AStrokeFromTheSkyStartsWithItsSnapshotAtTheFirstHit) {
    Rig rig;
    sim::SurfaceGraph& g = *rig.graph;
    rig.tools.set_water_mode(true, &rig.camera);
    EXPECT_FALSE(rig.send(InputEvent::mouse_button(MouseButton::Left, true, SKY)));
    // Five pixels down the ray still passes over the plateau, so the stroke has not begun and
    // nothing can be undone.
    EXPECT_FALSE(rig.send(InputEvent::mouse_motion(SKY + glm::vec2(0, 5), {0, 5})));
    EXPECT_EQ(rig.snapshots(), 0);
    EXPECT_FALSE(rig.tools._is_brush_stroke_active);
    EXPECT_FALSE(rig.tools.spray_cursor->visible);

    // No second press is sent: the tools remember that the button went down over the sky and begin
    // the stroke on this first hit.
    EXPECT_TRUE(rig.send(InputEvent::mouse_motion(rig.pixel_of(MIDDLE), {0, 50})));
    EXPECT_EQ(rig.snapshots(), 1);
    EXPECT_TRUE(rig.tools.spray_cursor->visible);
    EXPECT_EQ(g.water[Rig::node_at(MIDDLE)], 140.0f);
    EXPECT_TRUE(rig.send(InputEvent::mouse_motion(rig.pixel_of(BESIDE), {10, 0})));
    EXPECT_EQ(rig.snapshots(), 1);
    // Exactly one dab: the spray at the middle, 1.5 units away, did not wet this node.
    EXPECT_EQ(g.water[Rig::node_at(BESIDE)], 140.0f);
    // Leaving the rock hides the cursor; the stroke goes on when the pointer comes back.
    EXPECT_FALSE(rig.send(InputEvent::mouse_motion(SKY, {0, -50})));
    EXPECT_FALSE(rig.tools.spray_cursor->visible);
    EXPECT_TRUE(rig.send(InputEvent::mouse_motion(rig.pixel_of(MIDDLE), {0, 50})));
    EXPECT_EQ(rig.snapshots(), 1);
    rig.send(InputEvent::mouse_button(MouseButton::Left, false, rig.pixel_of(MIDDLE)));
    // A touch stroke: the press starts it, drags continue it.
    EXPECT_TRUE(rig.send(InputEvent::touch(0, true, rig.pixel_of(MIDDLE))));
    EXPECT_TRUE(rig.send(InputEvent::touch_drag(0, rig.pixel_of(BESIDE), {10, 0})));
    // The touch is a stroke of its own and adds the second snapshot; its drag adds none.
    EXPECT_EQ(rig.snapshots(), 2);
}

TEST(DioramaInteraction, TheToolsIgnoreInputWithoutAToolCameraOrPhysics) {
    Rig rig;
    EXPECT_FALSE(rig.click(MIDDLE));  // no tool
    rig.tools.set_spring_mode(true, &rig.camera);
    // Spring mode is on from here, so a refusal can come just from the missing camera, and after
    // that from the missing physics.
    Rig::Context c = rig.context();
    c.camera_ = nullptr;
    EXPECT_FALSE(
        rig.tools.handle_input(InputEvent::mouse_button(MouseButton::Left, true, rig.pixel_of(MIDDLE)), VIEWPORT, c));
    c = rig.context();
    c.physics = nullptr;
    EXPECT_FALSE(
        rig.tools.handle_input(InputEvent::mouse_button(MouseButton::Left, true, rig.pixel_of(MIDDLE)), VIEWPORT, c));
    EXPECT_EQ(rig.snapshots(), 0);
    // In spring mode a drag only moves the cursor.
    rig.send(InputEvent::mouse_button(MouseButton::Left, true, SKY));
    EXPECT_TRUE(rig.send(InputEvent::mouse_motion(rig.pixel_of(MIDDLE), {0, 50})));
    EXPECT_TRUE(rig.tools.spray_cursor->visible);
    EXPECT_EQ(rig.graph->is_spring[Rig::node_at(MIDDLE)], 0);
    EXPECT_EQ(rig.snapshots(), 0);
}

TEST(DioramaInteraction, TheRayAndTheOperationsWorkInTheTargetsLocalSpace) {
    // The plateau as a tabletop model: turned, scaled down and moved.
    Rig rig;
    *rig.root = engine::Placement{glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0.9f, -0.4f)) *
                                  glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0, 1, 0)) *
                                  glm::scale(glm::mat4(1.0f), glm::vec3(0.05f))};
    // The camera has to follow the model; pixel_of would otherwise aim far from the middle of the
    // view.
    rig.camera.target = rig.root->to_world(MIDDLE);
    rig.camera._zoom_level = 5.0f;
    rig.camera._update_transform();
    rig.tools.set_spring_mode(true, &rig.camera);
    EXPECT_TRUE(rig.click(rig.root->to_world(MIDDLE)));
    EXPECT_EQ(rig.graph->is_spring[Rig::node_at(MIDDLE)], 1);
    // The cursor sits at the hit in its parent's space, which is the rock's.
    EXPECT_LT(glm::distance(rig.cursor_position(), MIDDLE), 0.05f);

    // A target that is a plain offset is subtracted on the way in and added on the way out, and no
    // target leaves the point as it is.
    EXPECT_EQ(to_target_local(glm::vec3(1, 2, 3), glm::vec3(5, 5, 5)), glm::vec3(4, 3, 2));
    EXPECT_EQ(to_target_world(glm::vec3(1, 2, 3), glm::vec3(4, 3, 2)), glm::vec3(5, 5, 5));
    EXPECT_EQ(to_target_local(std::monostate{}, glm::vec3(5, 5, 5)), glm::vec3(5, 5, 5));
}

// Punch fixtures: a solid 24-voxel grid with marked side channels, carved through `carve`.
struct PunchRig {
    int64_t now = 10000;
    // Holds the rig's address for its clock, so a PunchRig must not be copied or moved either.
    DioramaInteraction tools{[this] { return now; }};
    std::shared_ptr<sim::VoxelData> grid = std::make_shared<sim::VoxelData>(24, 24, 24);
    // Stays null until a carve really changes something, and then holds the new grid, while `grid`
    // remains the untouched original.
    std::shared_ptr<const sim::VoxelData> installed;
    std::vector<std::string> calls;

    explicit PunchRig(float density = 1.0f) {
        std::fill(grid->data.begin(), grid->data.end(), density);
        // The side channels repeat with periods 2, 251 and 7, so a channel that is lost, shifted
        // or mixed up with another in the copy does not compare equal.
        for (size_t i = 0; i < grid->voxel_count(); ++i) {
            grid->material_type[i] = static_cast<uint8_t>(i % 2);
            grid->cracks[i] = static_cast<uint8_t>(i % 251);
            grid->humidity[i] = static_cast<uint8_t>(i % 7);
        }
    }
    // Punches at voxel coordinates `voxel` (a world point of voxel × 0.25 with no mesh target).
    void carve(const glm::vec3& voxel) {
        // The scale of 0.25 turns the world point back into `voxel`, so tests can speak in voxels.
        // Arguments run in the order install, carved, before, which is not the order in which they
        // are called.
        tools.carve_punch(
            voxel * 0.25f, grid, std::monostate{}, 0.25f,
            [this](std::shared_ptr<const sim::VoxelData> g) {
                calls.push_back("install");
                installed = std::move(g);
            },
            [this] { calls.push_back("carved"); }, [this] { calls.push_back("before"); });
    }
    // Compares with the original grid, so it needs a carve that installed one and a source that
    // was never written.
    int emptied() const {
        int count = 0;
        for (size_t i = 0; i < installed->voxel_count(); ++i) count += installed->data[i] != grid->data[i];
        return count;
    }
};

TEST(DioramaInteraction, APunchCarvesABallIntoACopyAndAsksForARemesh) {
    struct Case {
        const char* name;
        glm::vec3 voxel;
        int emptied;
    };
    // A ball of radius 4 holds 257 whole points. At the corner one octant is left: 1 for the
    // centre, 3 * 4 on the axes, 3 * 8 in the planes between them and 17 inside, which makes 54.
    // At -0.4 the centre rounds to 0 and the count is the same.
    const Case cases[] = {
        {"inside the grid", {12, 12, 12}, 257},
        {"at the grid's corner", {0, 0, 0}, 54},
        {"off the grid's corner by a half", {-0.4f, -0.4f, -0.4f}, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PunchRig rig;
        rig.carve(c.voxel);
        // The order matters: the snapshot has to see the old stone, and the re-mesh the new grid.
        EXPECT_EQ(rig.calls, (std::vector<std::string>{"before", "install", "carved"}));
        ASSERT_TRUE(rig.installed);
        EXPECT_EQ(rig.emptied(), c.emptied);
        const glm::ivec3 centre = glm::ivec3(glm::round(c.voxel));
        for (int z = 0; z < 24; ++z)
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x) {
                    const glm::ivec3 d = glm::ivec3(x, y, z) - centre;
                    // The border belongs to the ball: a voxel at distance 4 has 16 and is emptied.
                    const bool inside = d.x * d.x + d.y * d.y + d.z * d.z <= 16;
                    ASSERT_EQ(rig.installed->get_density(x, y, z), inside ? -1.0f : 1.0f) << x << " " << y << " " << z;
                }
        // Only the density channel of the copy changed; the installed grid was never written.
        EXPECT_EQ(rig.installed->material_type, rig.grid->material_type);
        EXPECT_EQ(rig.installed->cracks, rig.grid->cracks);
        EXPECT_EQ(rig.installed->humidity, rig.grid->humidity);
        EXPECT_TRUE(std::all_of(rig.grid->data.begin(), rig.grid->data.end(), [](float v) { return v == 1.0f; }));
    }
}

TEST(DioramaInteraction, APunchRoundsItsCentreHalfAwayFromZero) {
    struct Case {
        const char* name;
        glm::vec3 voxel;
        glm::ivec3 emptied, kept;
    };
    // The chosen voxels tell the roundings apart. 10.5 becomes 11 and clears x from 7 to 15; as 10
    // it would clear 6 to 14. -0.5 becomes -1 and reaches up to 3; as 0 it would reach 4.
    const Case cases[] = {
        {"up at +10.5", {10.5f, 12, 12}, {15, 12, 12}, {6, 12, 12}},
        {"down at -0.5", {-0.5f, 12, 12}, {3, 12, 12}, {4, 12, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PunchRig rig;
        rig.carve(c.voxel);
        ASSERT_TRUE(rig.installed);
        EXPECT_EQ(rig.installed->get_density(c.emptied.x, c.emptied.y, c.emptied.z), -1.0f);
        EXPECT_EQ(rig.installed->get_density(c.kept.x, c.kept.y, c.kept.z), 1.0f);
    }
}

TEST(DioramaInteraction, APunchIn300MsAfterAnotherOrInOpenAirChangesNothing) {
    {
        SCOPED_TRACE("a second punch within 300 ms, elsewhere");
        PunchRig rig;
        rig.carve({6, 6, 6});
        // One millisecond short of the limit. Unlike a spring, a punch has to wait even when it is
        // aimed elsewhere.
        rig.now += 299;
        rig.calls.clear();
        rig.carve({18, 18, 18});
        EXPECT_TRUE(rig.calls.empty());
        // Now 300 ms after the first punch. The dropped one did not start the wait again, or this
        // one would be dropped too.
        rig.now += 1;
        rig.carve({18, 18, 18});
        EXPECT_EQ(rig.calls, (std::vector<std::string>{"before", "install", "carved"}));
    }
    // Air, or stone already emptier than a punch leaves it: the snapshot is taken, no re-mesh asked.
    for (const float density : {-1.0f, -2.0f}) {
        SCOPED_TRACE(density);
        PunchRig rig(density);
        rig.carve({12, 12, 12});
        EXPECT_EQ(rig.calls, (std::vector<std::string>{"before"}));
        EXPECT_FALSE(rig.installed);
    }
    {
        SCOPED_TRACE("far outside any grid, or not a number");
        PunchRig rig;
        rig.carve({1.0e9f, 0, 0});
        // Waits out the debounce so that the second punch is turned away for its coordinates and
        // not for its timing; that is why two "before" entries are expected.
        rig.now += 300;
        rig.carve({std::nanf(""), 0, 0});
        EXPECT_EQ(rig.calls, (std::vector<std::string>{"before", "before"}));
    }
}

TEST(DioramaInteraction, ThePunchToolCarvesOnlyOnATap) {
    Rig rig;
    // 40 voxels of 0.25 cover 10 units, enough for the whole plateau of 8.
    auto grid = std::make_shared<sim::VoxelData>(40, 40, 40);
    std::fill(grid->data.begin(), grid->data.end(), 1.0f);
    rig.tools.set_punch_mode(true, &rig.camera);
    Rig::Context c = rig.context();
    c.grid_ = grid;
    std::shared_ptr<const sim::VoxelData> installed;
    // Replaces the logging version, so "install" is absent from the call list checked at the end.
    c.install = [&](std::shared_ptr<const sim::VoxelData> g) { installed = std::move(g); };
    rig.tools.handle_input(InputEvent::mouse_button(MouseButton::Left, true, SKY), VIEWPORT, c);
    // The drag is used, because the cursor moves along, but the held button alone carves nothing.
    EXPECT_TRUE(rig.tools.handle_input(InputEvent::mouse_motion(rig.pixel_of(MIDDLE), {0, 50}), VIEWPORT, c));
    EXPECT_FALSE(installed);
    rig.tools.handle_input(InputEvent::mouse_button(MouseButton::Left, false, rig.pixel_of(MIDDLE)), VIEWPORT, c);
    EXPECT_TRUE(
        rig.tools.handle_input(InputEvent::mouse_button(MouseButton::Left, true, rig.pixel_of(MIDDLE)), VIEWPORT, c));
    ASSERT_TRUE(installed);
    // The ball is centred on the voxel under the hit: (4, 2, 4) / 0.25.
    EXPECT_EQ(installed->get_density(16, 8, 16), -1.0f);
    // Four voxels above the centre is the last one in the ball, and the fifth stays solid. The
    // small error of the ray hit vanishes when the centre is rounded.
    EXPECT_EQ(installed->get_density(16, 12, 16), -1.0f);
    EXPECT_EQ(installed->get_density(16, 13, 16), 1.0f);
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"before", "carved"}));
}

// While the rock refuses edits (the Passage of Time), every tool rests: a tap or a stroke changes nothing,
// records no snapshot, shows the cursor in the resting colour and says so once.
TEST(DioramaInteraction, EveryToolRestsWhileTheRockRefusesEdits) {
    struct Case {
        const char* name;
        void (*select)(DioramaInteraction&, OrbitCamera*);
    };
    const Case cases[] = {
        {"spray", [](DioramaInteraction& t, OrbitCamera* c) { t.set_water_mode(true, c); }},
        {"seed", [](DioramaInteraction& t, OrbitCamera* c) { t.set_seed_mode(true, 150, c); }},
        {"spring", [](DioramaInteraction& t, OrbitCamera* c) { t.set_spring_mode(true, c); }},
        {"punch", [](DioramaInteraction& t, OrbitCamera* c) { t.set_punch_mode(true, c); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.select(rig.tools, &rig.camera);
        const glm::vec4 colour = rig.tools.cursor_color();
        // A full copy, as the rig's graph is changed in place and would otherwise be compared with
        // itself.
        const sim::SurfaceGraph before = *rig.graph;
        Rig::Context taken = rig.context();
        // The hit falls on voxel (16, 8, 16), outside these 8 voxels a side. The punch later on
        // thus ends after its snapshot, and one snapshot is the right count for each of the four
        // tools.
        taken.grid_ = std::make_shared<const sim::VoxelData>(8, 8, 8);  // the punch's stone
        Rig::Context refused = taken;
        refused.refused = true;
        const glm::vec2 at = rig.pixel_of(MIDDLE);
        testing::internal::CaptureStdout();
        // A refused press is still reported as used, and so is the motion after it, although
        // nothing on the rock changes.
        EXPECT_TRUE(rig.tools.handle_input(InputEvent::mouse_button(MouseButton::Left, true, at), VIEWPORT, refused));
        EXPECT_TRUE(
            rig.tools.handle_input(InputEvent::mouse_motion(at + glm::vec2(3.0f, 0.0f), {3, 0}), VIEWPORT, refused));
        EXPECT_TRUE(rig.tools.spray_cursor->visible);
        EXPECT_EQ(rig.tools.cursor_color(), DioramaInteraction::CURSOR_COLOR_RESTING);
        rig.tools.handle_input(InputEvent::mouse_button(MouseButton::Left, false, at), VIEWPORT, refused);
        const std::string out = testing::internal::GetCapturedStdout();
        // Press and motion together print one line, so a long stroke does not fill the log.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_NE(out.find("rests during the Passage of Time"), std::string::npos) << out;
        EXPECT_TRUE(rig.calls.empty());
        EXPECT_EQ(rig.graph->water, before.water);
        EXPECT_EQ(rig.graph->moss, before.moss);
        EXPECT_EQ(rig.graph->is_spring, before.is_spring);
        // An unchanged generation shows that not even a write of equal values was announced.
        EXPECT_EQ(rig.shared.state_generation, 0u);
        // Once the rock takes edits again the tool works in its own colour.
        rig.now += DioramaInteraction::DEBOUNCE_MSEC;
        rig.tools.handle_input(InputEvent::mouse_button(MouseButton::Left, true, at), VIEWPORT, taken);
        EXPECT_EQ(rig.tools.cursor_color(), colour);
        EXPECT_EQ(rig.snapshots(), 1);
    }
}

TEST(DioramaInteraction, ToolKeysSelectTheToolsAndCycleTheSpecies) {
    Rig rig;
    DioramaInteraction& t = rig.tools;
    // Answers whether the key was taken, so that a caller can pass on the ones that were not.
    const auto press = [&](int32_t key) { return t.handle_tool_key(InputEvent::key_event(key, true), &rig.camera); };
    EXPECT_FALSE(press(SDLK_ESCAPE));  // nothing to put away
    EXPECT_TRUE(press(SDLK_2));
    EXPECT_TRUE((t.tool() == Tool::Seed));
    EXPECT_TRUE(rig.camera.is_painting);
    // The species go round from 100 to 150 to 200 and back to 100, and the seeding tool stays in
    // hand. Two more presses after this one close the circle.
    EXPECT_TRUE(press(SDLK_s));
    EXPECT_EQ(t.selected_seed_type, 150);
    EXPECT_TRUE((t.tool() == Tool::Seed));
    press(SDLK_s);
    press(SDLK_s);
    EXPECT_EQ(t.selected_seed_type, 100);
    EXPECT_TRUE(press(SDLK_4));
    EXPECT_TRUE((t.tool() == Tool::Punch));
    EXPECT_FALSE((t.tool() == Tool::Seed));
    EXPECT_TRUE(press(SDLK_ESCAPE));
    // Escape is taken only while a tool is out, and putting it away hands the pointer back to the
    // camera.
    EXPECT_FALSE(t.is_any_tool_active());
    EXPECT_FALSE(rig.camera.is_painting);
    press(SDLK_1);
    EXPECT_TRUE((t.tool() == Tool::Spray));
    press(SDLK_3);
    EXPECT_TRUE((t.tool() == Tool::Spring));
    // Key 0 puts the tool away like Escape.
    press(SDLK_0);
    EXPECT_FALSE(t.is_any_tool_active());
    // Releases, repeats and other keys are left to others.
    EXPECT_FALSE(t.handle_tool_key(InputEvent::key_event(SDLK_1, false), &rig.camera));
    InputEvent repeat = InputEvent::key_event(SDLK_1, true);
    // A held key sends presses marked as repeats. They are turned away, or holding S would run
    // through the species.
    repeat.repeat = true;
    EXPECT_FALSE(t.handle_tool_key(repeat, &rig.camera));
    EXPECT_FALSE(press(SDLK_SPACE));
    EXPECT_FALSE(t.is_any_tool_active());
}

}  // namespace
}  // namespace verdantia::game
