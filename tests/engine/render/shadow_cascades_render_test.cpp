// The sun's cascaded shadow as drawn: the light's cascade count is the number of maps, and the shadow
// reaches its distance from the point the camera is framed on, so a camera zoomed out beyond the
// shadow distance still sees the rock's shadow. A map whose box and casters are those of the frame
// before is kept, not drawn again.

#include <gtest/gtest.h>

#include <functional>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/environment.hpp"
#include "engine/render/instanced_mesh.hpp"
#include "engine/render/material.hpp"
#include "engine/render/scene.hpp"
#include "render_test_support.hpp"

namespace verdantia::engine::test {
namespace {

// Draws small scenes lit by one sun and judges the cascaded shadow in two ways: by the brightness
// of chosen pixels and by the renderer's counters. World points are projected to pixels with the
// same camera that draws the frame, so a shadowed and an open spot can be compared. The counters
// keep adding up from frame to frame, so a test copies them before a render and looks at the
// difference afterwards. The frame drawn before matters too, since its shadow maps may be kept.
constexpr int SIZE = 128;
// With a radius of 1, the sphere centred here just touches the ground at y = 0.
const glm::vec3 CENTER(0.0f, 1.0f, 0.0f);

class ShadowCascadesRenderTest : public RenderFixture {};

TEST_F(ShadowCascadesRenderTest, ReachTheShadowDistanceFromTheFocusPoint) {
    Scene scene;
    auto sphere_mesh = std::make_shared<Mesh>();
    ASSERT_TRUE(sphere_mesh->set_data(make_sphere(1.0f, 32, 24)));
    auto sphere = scene.add(std::make_shared<MeshInstance>());
    sphere->mesh = sphere_mesh;
    sphere->transform = glm::translate(glm::mat4(1.0f), CENTER);
    auto plane = std::make_shared<Mesh>();
    ASSERT_TRUE(plane->set_data(make_plane(60.0f)));
    auto ground = scene.add(std::make_shared<MeshInstance>());
    ground->mesh = plane;
    auto sun = scene.add(std::make_shared<DirectionalLight>());
    sun->set_rotation_euler(-0.7f, -1.5707963f);  // toward +x and down
    sun->shadow_enabled = true;
    sun->shadow_max_distance = 15.0f;
    sun->shadow_blur = 2.0f;
    scene.environment = std::make_shared<Environment>();

    // Zoomed out: 20 units from the sphere, beyond the 15-unit shadow distance.
    const glm::vec3 eye = CENTER + 20.0f * glm::normalize(glm::vec3(0.0f, 1.4f, 5.5f));
    scene.camera.set_perspective(25.0f, 1.0f, 0.1f, 100.0f);
    scene.camera.look_at(eye, CENTER);
    const glm::vec3 dir = sun->direction();
    // Follows the light from the sphere's centre to the ground: with t = -1 / dir.y the height is
    // 1 + dir.y * t = 0. The added offset has no y part, so the point stays on the ground.
    const glm::vec3 shadow_point = CENTER + dir * (-CENTER.y / dir.y) + glm::vec3(0.6f, 0.0f, 0.4f);
    const glm::vec2 in_shadow = project_to_pixel(scene.camera, shadow_point, SIZE, SIZE);
    // The light travels toward +x, so a ground point at x = -2 lies on the side away from the
    // shadow.
    const glm::vec2 open = project_to_pixel(scene.camera, glm::vec3(-2.0f, 0.0f, 1.6f), SIZE, SIZE);

    struct Case {
        float focus;
        int cascades;
        bool shadowed;
    };
    // A focus of 20 is the eye's distance to the sphere, which puts the sphere in the middle of
    // the shadowed range for 4, 2 or 1 cascades. With focus 0 the 15 units count from the eye and
    // end before the sphere.
    for (const Case c : {Case{20.0f, 4, true}, Case{20.0f, 2, true}, Case{20.0f, 1, true}, Case{0.0f, 4, false}}) {
        scene.camera.focus_distance = c.focus;
        sun->shadow_cascades = c.cascades;
        const Image frame = render(scene, SIZE, SIZE);
        save_if_requested(frame, "cascades_" + std::to_string(c.cascades) + "_focus_" + std::to_string(int(c.focus)));
        EXPECT_EQ(renderer->last_shadow_cascades().count, c.cascades);
        const float shade = mean_luma(frame, int(in_shadow.x), int(in_shadow.y), 1);
        const float lit = mean_luma(frame, int(open.x), int(open.y), 1);
        if (c.shadowed) {
            // Both spots lie on the same plane in the same frame, so the test needs only their
            // difference and not an absolute brightness.
            EXPECT_LT(shade, lit - 25.0f) << c.cascades << " cascades";
        } else {
            EXPECT_NEAR(shade, lit, 8.0f) << "measured from the eye, the shadow has faded out at 20 units";
        }
    }
}

TEST_F(ShadowCascadesRenderTest, CascadesWithNothingInTheirSliceDrawNothing) {
    // Two spheres, one near the eye and one far: of four cascades over [0.1, 40], the ones between
    // them see no object and draw no caster.
    Scene scene;
    auto mesh = std::make_shared<Mesh>();
    ASSERT_TRUE(mesh->set_data(make_sphere(0.5f, 16, 12)));
    // With a radius of 0.5 and the eye at the origin, the spheres fill the depths 1.5 to 2.5 and
    // 35.5 to 36.5.
    for (float z : {-2.0f, -36.0f}) {
        auto node = scene.add(std::make_shared<MeshInstance>());
        node->mesh = mesh;
        node->transform = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, z));
    }
    auto sun = scene.add(std::make_shared<DirectionalLight>());
    // The direction has no z part, and the camera looks along -z, so neither shadow slides in
    // depth toward the slices between the spheres.
    sun->set_direction(glm::vec3(0.3f, -1.0f, 0.0f));
    sun->shadow_enabled = true;
    sun->shadow_max_distance = 20.0f;
    sun->shadow_cascades = 4;
    scene.environment = std::make_shared<Environment>();
    scene.camera.set_perspective(40.0f, 1.0f, 0.1f, 100.0f);
    scene.camera.look_at(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    // Focus 20 with shadow distance 20 gives 0 to 40, whose start is then held at the near plane,
    // 0.1.
    scene.camera.focus_distance = 20.0f;

    // This must be a copy: a reference could follow the counters and make each difference below
    // zero.
    const RenderStats before = renderer->stats();
    (void)render(scene, SIZE, SIZE);
    const ShadowCascades& c = renderer->last_shadow_cascades();
    ASSERT_EQ(c.count, 4);
    int occupied = 0;
    for (int i = 0; i < 4; ++i) {
        // Two ranges overlap when each starts before the other ends; here the slice is tested
        // against the near sphere's depths.
        const bool near_one = c.split[i] <= 2.5f && c.split[i + 1] >= 1.5f;
        const bool far_one = c.split[i] <= 36.5f && c.split[i + 1] >= 35.5f;
        // The bool adds 0 or 1, so a slice that holds both spheres still counts once.
        occupied += near_one || far_one;
    }
    // If every slice held a sphere, the expected number of skipped cascades would be 0 and the
    // test would prove nothing.
    ASSERT_LT(occupied, 4) << "the fixture needs an empty cascade";
    // For example, with each sphere in one slice of its own, two cascades are skipped and two draw
    // calls are made.
    EXPECT_EQ(renderer->stats().shadow_cascades_skipped - before.shadow_cascades_skipped, uint64_t(4 - occupied));
    // In an occupied cascade only the sphere whose bounds reach its box is drawn.
    EXPECT_EQ(renderer->stats().shadow_draw_calls - before.shadow_draw_calls, uint64_t(occupied));
}

TEST_F(ShadowCascadesRenderTest, MapsAreDrawnAgainOnlyWhenTheirBoxOrCastersChange) {
    Scene scene;
    auto sphere_mesh = std::make_shared<Mesh>();
    ASSERT_TRUE(sphere_mesh->set_data(make_sphere(1.0f, 24, 16)));
    auto sphere = scene.add(std::make_shared<MeshInstance>());
    sphere->mesh = sphere_mesh;
    sphere->transform = glm::translate(glm::mat4(1.0f), CENTER);
    auto cube_mesh = std::make_shared<Mesh>();
    ASSERT_TRUE(cube_mesh->set_data(make_cube(0.4f)));
    auto cubes = scene.add(std::make_shared<InstancedMesh>());
    cubes->mesh = cube_mesh;
    cubes->set_instance_count(1);
    cubes->set_instance(0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-2.5f, 0.2f, 0.0f}, glm::vec4(1.0f));
    auto plane = std::make_shared<Mesh>();
    ASSERT_TRUE(plane->set_data(make_plane(30.0f)));
    auto ground = scene.add(std::make_shared<MeshInstance>());
    ground->mesh = plane;
    auto sun = scene.add(std::make_shared<DirectionalLight>());
    sun->set_rotation_euler(-0.7f, -1.5707963f);
    sun->shadow_enabled = true;
    sun->shadow_cascades = 4;
    scene.environment = std::make_shared<Environment>();
    scene.camera.set_perspective(40.0f, 1.0f, 0.1f, 100.0f);
    scene.camera.look_at(CENTER + glm::vec3(0.0f, 5.0f, 9.0f), CENTER);
    // The same offset as the eye's, so the focus lies on CENTER, about 10.3 units away.
    scene.camera.focus_distance = glm::length(glm::vec3(0.0f, 5.0f, 9.0f));

    // This first frame fills the maps that the following frames may keep.
    const Image first = render(scene, SIZE, SIZE);
    const int cascades = renderer->last_shadow_cascades().count;
    ASSERT_EQ(cascades, 4);
    // The same frame again: every map stands, and the picture is the same to the bit.
    RenderStats before = renderer->stats();
    const Image again = render(scene, SIZE, SIZE);
    EXPECT_EQ(renderer->stats().shadow_draw_calls, before.shadow_draw_calls);
    EXPECT_EQ(renderer->stats().shadow_cascades_reused - before.shadow_cascades_reused, uint64_t(cascades));
    EXPECT_EQ(again.rgba, first.rgba);
    // A sun that drifts by a hair keeps casting along the direction the maps were drawn with.
    const glm::quat sun_start = sun->rotation;
    // 0.0015 radians is about 0.09 degrees. The later case that turns the sun by 0.02 radians,
    // over 1 degree, must redraw, so the tolerance has to lie between the two.
    sun->set_rotation_euler(-0.7f, -1.5707963f + 0.0015f);
    before = renderer->stats();
    (void)render(scene, SIZE, SIZE);
    EXPECT_EQ(renderer->stats().shadow_draw_calls, before.shadow_draw_calls);
    // Put back before the direction is read below, so that the shadow point matches the frame in
    // `first`.
    sun->rotation = sun_start;

    const glm::vec3 dir = sun->direction();
    const glm::vec3 shadow_point = CENTER + dir * (-CENTER.y / dir.y);
    const glm::vec2 pixel = project_to_pixel(scene.camera, shadow_point, SIZE, SIZE);
    const float shaded = mean_luma(first, int(pixel.x), int(pixel.y), 1);

    struct Case {
        const char* change;
        std::function<void()> apply;
        bool shadow_leaves_the_point;
    };
    // The cases run in this order on one scene and none is undone, so each is compared with the
    // frame left by the one before. The mesh case keeps the same Mesh object and replaces only its
    // contents, so comparing pointers would miss it.
    const Case cases[] = {
        {"the caster moves", [&] { sphere->transform = glm::translate(glm::mat4(1.0f), CENTER + glm::vec3(0, 0, -6)); },
         true},
        {"the caster's mesh changes", [&] { (void)sphere_mesh->set_data(make_sphere(1.3f, 24, 16)); }, false},
        {"an instance moves",
         [&] {
             // The instance count stays 1 and only the position differs, so a change in the
             // instance data itself has to be noticed.
             cubes->set_instance(0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-2.0f, 0.2f, 0.5f}, glm::vec4(1.0f));
         },
         false},
        {"a caster stops casting", [&] { cubes->cast_shadow = false; }, false},
        {"the sun turns", [&] { sun->set_rotation_euler(-0.72f, -1.5707963f); }, false},
        {"the camera moves", [&] { scene.camera.look_at(CENTER + glm::vec3(1.0f, 5.0f, 9.0f), CENTER); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        before = renderer->stats();
        const Image changed = render(scene, SIZE, SIZE);
        EXPECT_GT(renderer->stats().shadow_draw_calls, before.shadow_draw_calls);
        // Fewer than all rather than none, because a change may touch only some of the cascades.
        EXPECT_LT(renderer->stats().shadow_cascades_reused - before.shadow_cascades_reused, uint64_t(cascades));
        if (c.shadow_leaves_the_point) {
            // The pixel was projected with the starting camera and sun. That holds for the first
            // case, but a case placed after the sun or camera changes would need a new pixel.
            EXPECT_GT(mean_luma(changed, int(pixel.x), int(pixel.y), 1), shaded + 25.0f);
        }
    }
}

}  // namespace
}  // namespace verdantia::engine::test
