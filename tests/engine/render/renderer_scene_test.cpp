// The renderer drawing a small diorama: a rock-shaded sphere on a ground plane under a sky, lit by
// a shadow-casting sun. The checks look at the picture the way a person would: the sphere is where
// the camera looks, lit on the sun's side and dark on the other, its shadow darker than open
// ground, and the sky above it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/material.hpp"
#include "engine/render/scene.hpp"
#include "engine/render/texture.hpp"
#include "render_test_support.hpp"

namespace verdantia::engine::test {
namespace {

constexpr int SIZE = 160;
const glm::vec3 SPHERE_CENTER(0.0f, 1.0f, 0.0f);

struct Diorama {
    Scene scene;
    std::shared_ptr<Mesh> sphere_mesh = std::make_shared<Mesh>();
    std::shared_ptr<MeshInstance> sphere = std::make_shared<MeshInstance>();
    std::shared_ptr<MeshInstance> ground = std::make_shared<MeshInstance>();
    std::shared_ptr<DirectionalLight> sun = std::make_shared<DirectionalLight>();
    std::shared_ptr<Material> rock = std::make_shared<Material>("rock");

    Diorama() {
        EXPECT_TRUE(sphere_mesh->set_data(make_sphere(1.0f, 48, 32, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f))));
        sphere->mesh = sphere_mesh;
        sphere->material_override = rock;
        sphere->transform = glm::translate(glm::mat4(1.0f), SPHERE_CENTER);
        auto plane = std::make_shared<Mesh>();
        EXPECT_TRUE(plane->set_data(make_plane(60.0f)));
        ground->mesh = plane;
        ground->material_override = std::make_shared<Material>("ground");
        scene.add(sphere);
        scene.add(ground);

        // Travels toward +x and down: lights the sphere's left side, throws its shadow to the right.
        sun->set_rotation_euler(-0.7f, -1.5707963f);
        sun->color = glm::vec3(1.0f, 0.97f, 0.92f);
        sun->energy = 1.1f;
        sun->shadow_enabled = true;
        sun->shadow_max_distance = 15.0f;
        sun->shadow_blur = 2.0f;
        scene.add(sun);

        auto env = std::make_shared<Environment>();
        env->sky_top_color = glm::vec3(0.36f, 0.52f, 0.78f);
        env->sky_horizon_color = glm::vec3(0.80f, 0.85f, 0.90f);
        env->ground_horizon_color = glm::vec3(0.80f, 0.85f, 0.90f);
        env->ground_bottom_color = glm::vec3(0.55f, 0.52f, 0.48f);
        env->ambient_color = glm::vec3(0.85f, 0.88f, 0.92f);
        env->ambient_energy = 0.55f;
        scene.environment = env;

        scene.camera.set_perspective(40.0f, 1.0f, 0.1f, 100.0f);
        scene.camera.look_at(glm::vec3(0.0f, 2.4f, 6.5f), SPHERE_CENTER);
    }
};

class RendererSceneTest : public RenderFixture {};

TEST_F(RendererSceneTest, LitSphereSitsWhereTheCameraLooksAndCastsItsShadow) {
    Diorama d;
    const Image frame = render(d.scene, SIZE, SIZE);
    save_if_requested(frame, "lit_sphere");
    const Camera& cam = d.scene.camera;
    const glm::vec2 centre = project_to_pixel(cam, SPHERE_CENTER, SIZE, SIZE);
    EXPECT_NEAR(centre.x, SIZE / 2.0f, 1.0f);
    EXPECT_NEAR(centre.y, SIZE / 2.0f, 1.0f);

    // The sphere covers the middle, and is neither the sky there nor flat.
    const glm::vec3 sky_top = mean_rgb(frame, SIZE / 2, 2, 2);
    const glm::vec3 middle = mean_rgb(frame, SIZE / 2, SIZE / 2, 2);
    EXPECT_GT(glm::length(middle - sky_top), 40.0f);
    EXPECT_GT(sky_top.b, sky_top.r + 20.0f) << "the sky above the sphere is blue";

    // Sun side against far side: the light travels toward +x, so the left of the sphere is lit.
    const glm::vec2 left = project_to_pixel(cam, SPHERE_CENTER + glm::vec3(-0.75f, 0.2f, 0.5f), SIZE, SIZE);
    const glm::vec2 right = project_to_pixel(cam, SPHERE_CENTER + glm::vec3(0.75f, 0.2f, 0.5f), SIZE, SIZE);
    const float lit = mean_luma(frame, int(left.x), int(left.y), 2);
    const float unlit = mean_luma(frame, int(right.x), int(right.y), 2);
    EXPECT_GT(lit, unlit + 40.0f);
    EXPECT_GT(unlit, 8.0f) << "ambient light keeps the far side from black";

    // Varied shading across the sphere: stone texture and light, not one flat colour.
    float lo = 255.0f, hi = 0.0f;
    for (int y = SIZE / 2 - 20; y <= SIZE / 2 + 20; y += 4) {
        for (int x = SIZE / 2 - 20; x <= SIZE / 2 + 20; x += 4) {
            const float l = mean_luma(frame, x, y, 0);
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
    }
    EXPECT_GT(hi - lo, 30.0f);

    // The shadow: a ground point inside it against open ground on the sun's side.
    const glm::vec3 dir = d.sun->direction();
    const glm::vec3 shadow_centre = SPHERE_CENTER + dir * (-SPHERE_CENTER.y / dir.y);
    const glm::vec2 in_shadow = project_to_pixel(cam, shadow_centre + glm::vec3(0.6f, 0.0f, 0.4f), SIZE, SIZE);
    const glm::vec2 open = project_to_pixel(cam, glm::vec3(-1.6f, 0.0f, 1.6f), SIZE, SIZE);
    const float shadowed = mean_luma(frame, int(in_shadow.x), int(in_shadow.y), 2);
    const float sunlit = mean_luma(frame, int(open.x), int(open.y), 2);
    EXPECT_LT(shadowed, sunlit - 30.0f);

    // With shadows off the same ground point is lit like open ground.
    d.sun->shadow_enabled = false;
    const Image no_shadow = render(d.scene, SIZE, SIZE);
    EXPECT_NEAR(mean_luma(no_shadow, int(in_shadow.x), int(in_shadow.y), 2), sunlit, 12.0f);
    EXPECT_FALSE(renderer->last_shadow_frustum().valid);
}

// The shadow falls in the sun's light however the scene's list of lights starts: a hidden light ahead
// of the sun, shadowed or not, is neither drawn nor counted when the shadowed light is picked.
TEST_F(RendererSceneTest, HiddenLightsAheadOfTheSunChangeNothing) {
    Diorama d;
    const Image sun_only = render(d.scene, SIZE, SIZE);
    for (const bool hidden_casts : {false, true}) {
        SCOPED_TRACE(hidden_casts ? "hidden light casts shadows" : "hidden light casts none");
        Diorama lit;
        auto hidden = std::make_shared<DirectionalLight>();
        hidden->set_rotation_euler(-0.7f, 1.5707963f);  // would light the sphere's other side
        hidden->shadow_enabled = hidden_casts;
        hidden->visible = false;
        lit.scene.remove(lit.sun);
        lit.scene.add(hidden);
        lit.scene.add(lit.sun);
        const Image frame = render(lit.scene, SIZE, SIZE);
        EXPECT_TRUE(frame.rgba == sun_only.rgba);
        EXPECT_TRUE(renderer->last_shadow_frustum().valid);
    }
}

}  // namespace
}  // namespace verdantia::engine::test

namespace verdantia::engine::test {
namespace {

// The rock's vertex colour is data: red blends to sand, green draws cracks. Three spheres side by
// side, plain, sandy and cracked, under the same light.
TEST_F(RendererSceneTest, RockMaterialChannelsShowSandAndCracks) {
    Diorama d;
    d.scene.remove(d.sphere);
    const glm::vec4 channels[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    const float xs[3] = {-2.2f, 0.0f, 2.2f};
    for (int i = 0; i < 3; ++i) {
        auto mesh = std::make_shared<Mesh>();
        ASSERT_TRUE(mesh->set_data(make_sphere(1.0f, 48, 32, channels[i])));
        auto node = std::make_shared<MeshInstance>();
        node->mesh = mesh;
        node->material_override = d.rock;
        node->transform = glm::translate(glm::mat4(1.0f), glm::vec3(xs[i], 1.0f, 0.0f));
        d.scene.add(node);
    }
    d.sun->set_rotation_euler(-0.9f, 0.3f);  // from the front, high: every sphere lit the same way
    d.scene.camera.look_at(glm::vec3(0.0f, 2.5f, 7.5f), glm::vec3(0.0f, 1.0f, 0.0f));
    const Image frame = render(d.scene, SIZE, SIZE);
    save_if_requested(frame, "rock_channels");

    glm::vec3 mean[3];
    for (int i = 0; i < 3; ++i) {
        const glm::vec2 c = project_to_pixel(d.scene.camera, glm::vec3(xs[i], 1.2f, 0.9f), SIZE, SIZE);
        mean[i] = mean_rgb(frame, int(c.x), int(c.y), 6);
    }
    auto luma = [](glm::vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; };
    SCOPED_TRACE(testing::Message() << "rock " << luma(mean[0]) << " sand " << luma(mean[1]) << " cracks "
                                    << luma(mean[2]));
    EXPECT_GT(luma(mean[1]), luma(mean[0]) + 15.0f) << "sand is paler than rock";
    EXPECT_GT(mean[1].r - mean[1].b, mean[0].r - mean[0].b + 12.0f) << "sand is warmer (ochre) than grey rock";
    EXPECT_LT(luma(mean[2]), luma(mean[0]) - 6.0f) << "cracked stone is darker";
}

// A vertex finds its water state by its index: texel (i % 128, i / 128). A mesh of two quads, one
// made of vertices 0..3 and one of vertices 130..133 (texel row 1), gets water only in row 1.
TEST_F(RendererSceneTest, RockReadsWaterTexelByVertexIndexAndDarkensWhenWet) {
    Scene scene;
    MeshData data;
    data.positions.assign(134, glm::vec3(0.0f));
    data.normals.assign(134, glm::vec3(0.0f, 0.0f, 1.0f));
    data.colors.assign(134, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    const glm::vec3 corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    for (int k = 0; k < 4; ++k) {
        data.positions[k] = corners[k] + glm::vec3(-1.2f, 0.0f, 0.0f);
        data.positions[130 + k] = corners[k] + glm::vec3(1.2f, 0.0f, 0.0f);
    }
    data.indices = {0, 1, 2, 0, 2, 3, 130, 131, 132, 130, 132, 133};
    auto mesh = std::make_shared<Mesh>();
    ASSERT_TRUE(mesh->set_data(data));

    Image dry(128, 128);
    dry.fill(0, 0, 0, 51);  // (0, 0, 0, 0.2): no water anywhere
    auto tex = Texture::from_image(dry);
    ASSERT_NE(tex, nullptr);
    auto rock = std::make_shared<Material>("rock");
    rock->set_parameter("water_tex_prev", tex);
    rock->set_parameter("water_tex_curr", tex);
    rock->set_parameter("water_interp", 1.0f);
    auto node = std::make_shared<MeshInstance>();
    node->mesh = mesh;
    node->material_override = rock;
    scene.add(node);
    auto sun = std::make_shared<DirectionalLight>();
    sun->set_direction(glm::vec3(0.2f, -0.3f, -1.0f));
    scene.add(sun);
    auto env = std::make_shared<Environment>();
    env->background = BackgroundMode::Color;
    scene.environment = env;
    scene.camera.set_perspective(40.0f, 1.0f, 0.1f, 50.0f);
    scene.camera.look_at(glm::vec3(0.0f, 0.0f, 7.0f), glm::vec3(0.0f));

    constexpr int W = 96;
    const glm::vec2 left = project_to_pixel(scene.camera, glm::vec3(-1.2f, 0.0f, 0.0f), W, W);
    const glm::vec2 right = project_to_pixel(scene.camera, glm::vec3(1.2f, 0.0f, 0.0f), W, W);
    const Image before = render(scene, W, W);
    const float left_dry = mean_luma(before, int(left.x), int(left.y), 5);
    const float right_dry = mean_luma(before, int(right.x), int(right.y), 5);

    Image wet = dry;
    for (int x = 0; x < 128; ++x) {
        uint8_t* px = wet.pixel(x, 1);
        px[1] = 255;  // moisture
    }
    const uint64_t uploads = renderer->stats().texture_uploads;
    ASSERT_TRUE(tex->update(wet));
    const Image after = render(scene, W, W);
    save_if_requested(after, "rock_water_row");
    EXPECT_EQ(renderer->stats().texture_uploads, uploads + 1);
    EXPECT_NEAR(mean_luma(after, int(left.x), int(left.y), 5), left_dry, 3.0f) << "row 0 stays dry";
    EXPECT_LT(mean_luma(after, int(right.x), int(right.y), 5), right_dry * 0.8f) << "row 1 is soaked";

    // Blending: at interp 0 the previous (dry) texture shows again.
    auto dry_tex = Texture::from_image(dry);
    rock->set_parameter("water_tex_prev", dry_tex);
    rock->set_parameter("water_interp", 0.0f);
    const Image blended = render(scene, W, W);
    EXPECT_NEAR(mean_luma(blended, int(right.x), int(right.y), 5), right_dry, 3.0f);
}

// The sky shows its colours as picked: straight up the top colour, at eye level the horizon.
TEST_F(RendererSceneTest, SkyShowsTopAndHorizonColours) {
    Scene scene;
    auto env = std::make_shared<Environment>();
    env->sky_top_color = glm::vec3(0.20f, 0.40f, 0.70f);
    env->sky_horizon_color = glm::vec3(0.90f, 0.70f, 0.50f);
    env->ground_horizon_color = glm::vec3(0.90f, 0.70f, 0.50f);
    env->tone_mapping = ToneMapping::Linear;
    scene.environment = env;
    scene.camera.set_perspective(30.0f, 1.0f, 0.1f, 10.0f);

    scene.camera.look_at(glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    const Image up = render(scene, 32, 32);
    const glm::vec3 top = mean_rgb(up, 16, 16, 1) / 255.0f;
    EXPECT_NEAR(top.r, 0.20f, 0.015f);
    EXPECT_NEAR(top.g, 0.40f, 0.015f);
    EXPECT_NEAR(top.b, 0.70f, 0.015f);

    scene.camera.look_at(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    const Image level = render(scene, 32, 32);
    const glm::vec3 horizon = mean_rgb(level, 16, 15, 0) / 255.0f;  // just above the horizon
    EXPECT_NEAR(horizon.r, 0.90f, 0.02f);
    EXPECT_NEAR(horizon.g, 0.70f, 0.02f);
    EXPECT_NEAR(horizon.b, 0.50f, 0.02f);
}

}  // namespace
}  // namespace verdantia::engine::test

namespace verdantia::engine::test {
namespace {

// The diorama's daylight: a pale sky, strong ambient light and a soft-shadowed sun. The frame must
// neither wash out nor sink: stone in the mid tones with visible light and shade, sky below white.
TEST_F(RendererSceneTest, DaylightDioramaIsNeitherWashedOutNorTooDark) {
    Scene scene;
    auto rock_mesh = std::make_shared<Mesh>();
    ASSERT_TRUE(rock_mesh->set_data(make_boulder(5.0f, 96, 64)));
    auto rock = scene.add(std::make_shared<MeshInstance>());
    rock->mesh = rock_mesh;
    rock->material_override = std::make_shared<Material>("rock");
    rock->transform = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 3.4f, 0.0f));
    auto plane = std::make_shared<Mesh>();
    ASSERT_TRUE(plane->set_data(make_plane(80.0f)));
    auto ground = scene.add(std::make_shared<MeshInstance>());
    ground->mesh = plane;
    ground->material_override = std::make_shared<Material>("ground");

    auto sun = scene.add(std::make_shared<DirectionalLight>());
    sun->set_rotation_euler(-0.95f, -0.9f);  // from the upper left, behind the rock
    sun->color = glm::vec3(1.0f, 0.98f, 0.95f);
    sun->shadow_enabled = true;
    sun->shadow_cascades = 4;
    sun->shadow_max_distance = 30.0f;
    sun->shadow_blur = 4.5f;
    sun->angular_size_degrees = 2.5f;
    sun->shadow_bias = 0.003f;
    sun->shadow_normal_bias = 0.8f;
    auto env = std::make_shared<Environment>();
    env->sky_top_color = glm::vec3(0.91f, 0.93f, 0.96f);
    env->sky_horizon_color = glm::vec3(0.96f, 0.97f, 0.98f);
    env->ground_bottom_color = glm::vec3(0.89f, 0.9f, 0.92f);
    env->ground_horizon_color = glm::vec3(0.96f, 0.97f, 0.98f);
    env->ambient_color = glm::vec3(0.85f, 0.88f, 0.92f);
    env->ambient_energy = 0.9f;
    scene.environment = env;

    const glm::vec3 target(0.0f, 4.0f, 0.0f);
    const float elevation = 0.4f, azimuth = 0.65f, distance = 17.0f;
    const glm::vec3 eye = target + distance * glm::vec3(std::sin(azimuth) * std::cos(elevation), std::sin(elevation),
                                                        std::cos(azimuth) * std::cos(elevation));
    scene.camera.set_perspective(40.0f, 1.0f, 0.1f, 200.0f);
    scene.camera.look_at(eye, target);
    const int size = std::getenv("VERDANTIA_SAVE_TEST_IMAGES") ? 640 : SIZE;
    const Image frame = render(scene, size, size);
    save_if_requested(frame, "daylight_diorama");

    float sum = 0.0f, lo = 255.0f, hi = 0.0f;
    int n = 0;
    for (int y = size * 3 / 8; y < size * 5 / 8; y += size / 32) {
        for (int x = size * 3 / 8; x < size * 5 / 8; x += size / 32) {
            const float l = mean_luma(frame, x, y, 1);
            sum += l;
            lo = std::min(lo, l);
            hi = std::max(hi, l);
            ++n;
        }
    }
    const float mean = sum / static_cast<float>(n);
    EXPECT_GT(mean, 70.0f) << "stone too dark";
    EXPECT_LT(mean, 200.0f) << "stone washed out";
    EXPECT_GT(hi - lo, 35.0f) << "no light and shade on the stone";
    const glm::vec3 sky = mean_rgb(frame, size / 2, 1, 1);
    EXPECT_LT(std::max({sky.r, sky.g, sky.b}), 252.0f) << "the pale sky keeps its tint";
    EXPECT_GT(sky.b, sky.r) << "and its cool cast";
}

}  // namespace
}  // namespace verdantia::engine::test

namespace verdantia::engine::test {
namespace {

TEST_F(RendererSceneTest, DarknessDefaultsToDaylightAndDarkensTheRockAtNight) {
    Diorama d;
    const glm::vec2 at = project_to_pixel(d.scene.camera, SPHERE_CENTER + glm::vec3(-0.5f, 0.3f, 0.8f), SIZE, SIZE);
    const float unset = mean_luma(render(d.scene, SIZE, SIZE), int(at.x), int(at.y), 3);
    d.rock->set_parameter("darkness", 0.0f);
    EXPECT_NEAR(mean_luma(render(d.scene, SIZE, SIZE), int(at.x), int(at.y), 3), unset, 1.0f);
    d.rock->set_parameter("darkness", 1.0f);
    EXPECT_LT(mean_luma(render(d.scene, SIZE, SIZE), int(at.x), int(at.y), 3), unset * 0.4f);
}

TEST_F(RendererSceneTest, SunDiscShowsWhereTheLightComesFrom) {
    Diorama d;
    d.scene.remove(d.sphere);
    d.scene.remove(d.ground);
    d.sun->set_rotation_euler(-0.3f, 0.0f);  // low in the sky, shining toward -z
    d.sun->angular_size_degrees = 4.0f;
    d.scene.camera.look_at(glm::vec3(0.0f), -d.sun->direction());
    const Image toward = render(d.scene, 64, 64);
    const glm::vec3 disc = mean_rgb(toward, 32, 32, 1);
    const glm::vec3 beside = mean_rgb(toward, 4, 32, 1);
    EXPECT_GT(std::min({disc.r, disc.g, disc.b}), 245.0f);
    EXPECT_LT(beside.r, disc.r - 15.0f);
    d.scene.environment->sun_disc = false;
    EXPECT_LT(mean_rgb(render(d.scene, 64, 64), 32, 32, 1).r, disc.r - 15.0f);
}

TEST_F(RendererSceneTest, MultisampledFrameMatchesTheSingleSampledOne) {
    Diorama d;
    const Image single = render(d.scene, SIZE, SIZE);
    RendererSettings settings;
    settings.msaa_samples = 4;
    settings.shadow_map_size = 1024;
    auto msaa = Renderer::create(settings);
    ASSERT_NE(msaa, nullptr);
    ASSERT_TRUE(msaa->render(d.scene, d.scene.camera, RenderTarget::offscreen({SIZE, SIZE})));
    const Image multi = msaa->read_frame();
    ASSERT_EQ(multi.width, SIZE);
    if (msaa->msaa_samples() == 0) GTEST_SKIP() << "the driver offers no multisampling";
    // Away from edges both agree; along the sphere's outline the multisampled one is smoother.
    for (glm::ivec2 p : {glm::ivec2(SIZE / 2, SIZE / 2), glm::ivec2(SIZE / 2, 6), glm::ivec2(20, SIZE - 20)}) {
        EXPECT_NEAR(mean_luma(multi, p.x, p.y, 2), mean_luma(single, p.x, p.y, 2), 4.0f) << p.x << "," << p.y;
    }
}

// The post stage's edge filter smooths the stair-steps of outlines in its one pass and leaves flat
// areas exactly as drawn; switched off again, the frame is the plain one. Multisampling can be switched
// at run time too.
TEST_F(RendererSceneTest, TheEdgeFilterSmoothsOutlinesOnlyAndCanBeSwitchedAtRunTime) {
    Diorama d;
    const Image plain = render(d.scene, SIZE, SIZE);
    renderer->set_antialiasing(0, true);
    EXPECT_TRUE(renderer->edge_filter());
    const Image filtered = render(d.scene, SIZE, SIZE);
    save_if_requested(filtered, "edge_filter");
    int changed = 0, flat_changed = 0;
    for (int y = 1; y < SIZE - 1; ++y)
        for (int x = 1; x < SIZE - 1; ++x) {
            const float before = mean_luma(plain, x, y, 0), after = mean_luma(filtered, x, y, 0);
            // A pixel whose 3 x 3 block is flat in the plain frame is no edge.
            float lo = 255.0f, hi = 0.0f;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    lo = std::min(lo, mean_luma(plain, x + dx, y + dy, 0));
                    hi = std::max(hi, mean_luma(plain, x + dx, y + dy, 0));
                }
            if (std::abs(after - before) > 6.0f) ++changed;
            if (hi - lo < 3.0f && std::abs(after - before) > 1.0f) ++flat_changed;
        }
    EXPECT_GT(changed, 40) << "the sphere's outline and the shadow's edge are smoothed";
    EXPECT_EQ(flat_changed, 0);
    renderer->set_antialiasing(0, false);
    const Image again = render(d.scene, SIZE, SIZE);
    EXPECT_EQ(again.rgba, plain.rgba);
    renderer->set_antialiasing(4, false);
    const Image multi = render(d.scene, SIZE, SIZE);
    EXPECT_TRUE(renderer->msaa_samples() == 4 || renderer->msaa_samples() == 0) << renderer->msaa_samples();
    EXPECT_NEAR(mean_luma(multi, SIZE / 2, SIZE / 2, 2), mean_luma(plain, SIZE / 2, SIZE / 2, 2), 4.0f);
}

// Under a render scale the scene is drawn into a smaller buffer and stretched over the whole frame.
TEST_F(RendererSceneTest, ARenderScaleDrawsFewerPixelsStretchedOverTheFrame) {
    Diorama d;
    const Image full = render(d.scene, SIZE, SIZE);
    for (const float bad : {7.0f, std::numeric_limits<float>::quiet_NaN()}) {
        renderer->set_render_scale(bad);
        EXPECT_EQ(renderer->render_scale(), 1.0f) << bad;
    }
    renderer->set_render_scale(0.1f);
    EXPECT_EQ(renderer->render_scale(), 0.25f);
    renderer->set_render_scale(0.5f);
    const Image half = render(d.scene, SIZE, SIZE);
    ASSERT_EQ(half.width, SIZE);
    ASSERT_EQ(half.height, SIZE);
    save_if_requested(half, "render_scale_half");
    for (glm::ivec2 p : {glm::ivec2(SIZE / 2, SIZE / 2), glm::ivec2(SIZE / 2, 6), glm::ivec2(20, SIZE - 20)})
        EXPECT_NEAR(mean_luma(half, p.x, p.y, 3), mean_luma(full, p.x, p.y, 3), 6.0f) << p.x << "," << p.y;
    EXPECT_NE(half.rgba, full.rgba);
    renderer->set_render_scale(1.0f);
    EXPECT_EQ(render(d.scene, SIZE, SIZE).rgba, full.rgba);
}

}  // namespace
}  // namespace verdantia::engine::test

namespace verdantia::engine::test {
namespace {

// Moonlight comes in only as the day's light goes: with the sun and the ambient at nothing the
// sphere shows by it, brighter on the moon's side; by day the same setting changes nothing.
TEST_F(RendererSceneTest, MoonlightShowsTheSceneOnlyOnceTheDaysLightHasGone) {
    Diorama d;
    const Camera& cam = d.scene.camera;
    Environment& env = *d.scene.environment;
    env.night_light_color = glm::vec3(0.72f, 0.8f, 1.0f);
    env.night_light_direction = glm::vec3(-1.0f, 0.6f, 0.0f);  // from the left

    env.night_light_energy = 0.0f;
    const Image day = render(d.scene, SIZE, SIZE);
    env.night_light_energy = 0.55f;
    const Image day_with_moon = render(d.scene, SIZE, SIZE);
    EXPECT_EQ(day_with_moon.rgba, day.rgba);

    d.sun->energy = 0.0f;
    env.ambient_energy = 0.0f;
    env.sky_top_color = glm::vec3(0.003f, 0.004f, 0.008f);
    env.sky_horizon_color = env.ground_horizon_color = env.ground_bottom_color = glm::vec3(0.0f);
    const glm::vec2 left = project_to_pixel(cam, SPHERE_CENTER + glm::vec3(-0.75f, 0.2f, 0.5f), SIZE, SIZE);
    const glm::vec2 right = project_to_pixel(cam, SPHERE_CENTER + glm::vec3(0.75f, 0.2f, 0.5f), SIZE, SIZE);
    env.night_light_energy = 0.0f;
    const Image black = render(d.scene, SIZE, SIZE);
    EXPECT_LT(mean_luma(black, int(left.x), int(left.y), 2), 4.0f);
    env.night_light_energy = 0.55f;
    const Image night = render(d.scene, SIZE, SIZE);
    save_if_requested(night, "moonlit_sphere");
    const float moon_side = mean_luma(night, int(left.x), int(left.y), 2);
    const float far_side = mean_luma(night, int(right.x), int(right.y), 2);
    EXPECT_GT(moon_side, 30.0f);
    EXPECT_GT(moon_side, far_side + 8.0f);
    EXPECT_GT(far_side, 4.0f) << "the night sky's share reaches the far side";
    const glm::vec3 rgb = mean_rgb(night, int(left.x), int(left.y), 2);
    EXPECT_GT(rgb.b, rgb.r + 5.0f) << "moonlight is cool";
}

}  // namespace
}  // namespace verdantia::engine::test
