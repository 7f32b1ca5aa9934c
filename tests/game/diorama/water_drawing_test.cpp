// The water's shaders drawn on a real GL context (SDL's offscreen driver): a stream on the stone and a
// waterfall sheet, looked at the way a player would.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/gl_window.hpp"
#include "engine/render/render_target.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/scene.hpp"
#include "game/diorama/diorama_nodes.hpp"
#include "game/diorama/water_meshes.hpp"
#include "game/gl_test_support.hpp"

namespace verdantia::game {
namespace {

// Width and height are the same, which matches the aspect of 1.0 given to the camera and lets
// pixel_of scale both axes by one number.
constexpr int SIZE = 96;

// Holds a headless window, its renderer and a scene with a sun and a plain background. A test adds
// its meshes, aims the camera and then compares the images that frame() returns.
struct WaterDrawingTest : testing::Test {
    std::unique_ptr<engine::GlWindow> window;
    std::unique_ptr<engine::Renderer> renderer;
    engine::Scene scene;

    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use the
        // renderer without checking it.
        ASSERT_TRUE(test::open_headless_gl(SIZE, SIZE, 512, window, renderer));
        auto env = std::make_shared<engine::Environment>();
        env->background = engine::BackgroundMode::Color;
        env->background_color = glm::vec3(0.2f, 0.25f, 0.3f);
        scene.environment = env;
        auto sun = std::make_shared<engine::DirectionalLight>();
        sun->set_direction(glm::vec3(0.3f, -0.6f, -1.0f));
        scene.add(sun);
        scene.camera.set_perspective(40.0f, 1.0f, 0.1f, 50.0f);
    }
    void TearDown() override {
        // The renderer goes first, while the window it was opened with still exists.
        renderer.reset();
        window.reset();
    }
    engine::Image frame() {
        // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in
        // functions returning void.
        EXPECT_TRUE(renderer->render(scene, scene.camera, engine::RenderTarget::offscreen({SIZE, SIZE})));
        return renderer->read_frame();
    }
    // The pixel (column, row from the top) where a world point shows.
    glm::ivec2 pixel_of(glm::vec3 p) const {
        // Dividing by w takes the clip position to the range -1 to 1, which is then scaled to
        // pixels with y flipped: the centre (0, 0) gives pixel (48, 48) and y = 1 gives row 0. The
        // point must lie in front of the camera and inside the view, as nothing is clamped.
        const glm::vec4 c = scene.camera.projection * scene.camera.view * glm::vec4(p, 1.0f);
        const glm::vec2 ndc = glm::vec2(c) / c.w;
        return {static_cast<int>((ndc.x * 0.5f + 0.5f) * SIZE), static_cast<int>((0.5f - ndc.y * 0.5f) * SIZE)};
    }
};

// Averages over every byte, alpha included, on the scale 0 to 255. Both images must have the same
// size and not be empty, since `b` is read at the indices of `a` and the sum is divided by the
// byte count.
double mean_difference(const engine::Image& a, const engine::Image& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return sum / static_cast<double>(a.rgba.size());
}

// Sums red, green and blue and leaves alpha out, so the range is 0 to 765.
int colour_distance(const uint8_t* p, const uint8_t* q) {
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
}

// A square of stone facing the camera, four vertices: nodes 0 to 3.
TEST_F(WaterDrawingTest, AStreamLiesOnTheStoneWithASheenThatMovesAndDryStoneStaysStill) {
    engine::MeshData d;
    d.positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    d.normals.assign(4, glm::vec3(0, 0, 1));
    d.colors.assign(4, glm::vec4(0, 0, 0, 1));
    d.indices = {0, 1, 2, 0, 2, 3};
    auto mesh = std::make_shared<engine::Mesh>();
    ASSERT_TRUE(mesh->set_data(d));
    DioramaNodes nodes;
    nodes.mesh_instance = std::make_shared<engine::MeshInstance>();
    nodes.mesh_instance->mesh = mesh;
    engine::Image dry(128, 128);
    dry.fill(0, 0, 0, 51);
    // A copy, so the two textures differ only in the red of four texels, one for each node in row
    // 0. Any difference between the wet and the dry picture comes from those.
    engine::Image running = dry;
    for (int t = 0; t < 4; ++t) running.pixel(t, 0)[0] = 255;  // a flow of one spring on every node
    nodes.water_texture_0 = engine::Texture::from_image(dry);
    nodes.water_texture_1 = engine::Texture::from_image(running);
    nodes.apply_materials(nodes.materials);
    engine::Material& rock = *nodes.materials.rock_material;
    scene.add(nodes.mesh_instance);
    scene.camera.look_at(glm::vec3(0.0f, 0.0f, 2.6f), glm::vec3(0.0f));

    // Sets both the texture and the clock before each frame, so a picture does not depend on which
    // one was taken before it.
    const auto show = [&](const std::shared_ptr<engine::Texture>& tex, float time) {
        rock.set_parameter("water_tex_curr", tex);
        rock.set_parameter("water_time", time);
        return frame();
    };
    const engine::Image dry_0 = show(nodes.water_texture_0, 0.0f), dry_1 = show(nodes.water_texture_0, 0.7f);
    const engine::Image wet_0 = show(nodes.water_texture_1, 0.0f), wet_1 = show(nodes.water_texture_1, 0.7f);
    EXPECT_EQ(mean_difference(dry_0, dry_1), 0.0) << "dry stone does not move with the water's clock";
    EXPECT_GT(mean_difference(dry_0, wet_0), 8.0) << "running water shows on the stone";
    EXPECT_GT(mean_difference(wet_0, wet_1), 0.5) << "its sheen moves with the water's clock";
}

// A sheet from a lip at height 1.5 landing 2 units lower, seen from the front.
TEST_F(WaterDrawingTest, AWaterfallSheetShowsFromItsLipToItsLandingAndNoFurther) {
    auto sheet = std::make_shared<engine::InstancedMesh>();
    auto mesh = std::make_shared<engine::Mesh>();
    ASSERT_TRUE(mesh->set_data(build_waterfall_sheet_mesh()));
    sheet->mesh = mesh;
    DioramaNodes nodes;
    nodes.waterfall_mm_instance = sheet;
    nodes.water_texture_0 = engine::Texture::from_image(engine::Image(128, 128));
    nodes.apply_materials(nodes.materials);
    // The mesh hangs from y = 0 to just past -1, so scaling by the drop and moving to the lip puts
    // the landing at 1.5 - 2 = -0.5.
    const float width = 0.8f, drop = 2.0f;
    const glm::vec3 lip(0.0f, 1.5f, 0.0f);
    // Rows of the 3 x 4 transform (axes as columns, the lip as origin), then the colour.
    std::vector<float> one = {width, 0, 0, lip.x, 0, drop, 0, lip.y, 0, 0, 0.4f, lip.z, 0.75f, 0.9f, 1.0f, 0.85f};
    sheet->set_instance_count(1);
    ASSERT_TRUE(sheet->set_buffer(std::move(one)));
    scene.add(sheet);
    // Aimed at the middle of the sheet. With a 40 degree view from 6 units away about 2.18 units
    // show above and below 0.5, so the heights tested, 1.75 down to -1.2, are all in the picture.
    scene.camera.look_at(glm::vec3(0.0f, 0.5f, 6.0f), glm::vec3(0.0f, 0.5f, 0.0f));

    const engine::Image img = frame();
    // The corner lies well outside the sheet, the only mesh in the scene. The pointer looks into
    // `img`, which has to outlive it.
    const uint8_t* background = img.pixel(2, 2);
    const auto water_in_row = [&](float y) {
        const glm::ivec2 px = pixel_of({0.0f, y, 0.0f});
        int most = 0;
        // Takes the strongest of seven pixels, so a single streak of water is enough. The sheet is
        // about 17 pixels wide here, which keeps all seven within it.
        for (int dx = -3; dx <= 3; ++dx) most = std::max(most, colour_distance(img.pixel(px.x + dx, px.y), background));
        return most;
    };
    for (const float y : {1.3f, 0.5f, -0.2f}) EXPECT_GT(water_in_row(y), 30) << "water falls at height " << y;
    for (const float y : {1.75f, -0.75f, -1.2f}) EXPECT_LT(water_in_row(y), 3) << "nothing at height " << y;
}

}  // namespace
}  // namespace verdantia::game
