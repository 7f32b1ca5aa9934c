// Retained objects reach the GPU only when they change, and instanced meshes draw one copy per
// instance of their 16-float buffer.

#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/material.hpp"
#include "engine/render/scene.hpp"
#include "engine/render/texture.hpp"
#include "render_test_support.hpp"

namespace verdantia::engine::test {
namespace {

constexpr int SIZE = 64;

// A camera straight above the origin looking down, so world x runs right and world z down the
// picture; a plain black background, no lights: unlit shaders show through clearly.
Scene top_down_scene() {
    Scene scene;
    auto env = std::make_shared<Environment>();
    env->background = BackgroundMode::Color;
    env->background_color = glm::vec3(0.0f);
    env->ambient_color = glm::vec3(1.0f);
    env->ambient_energy = 1.0f;
    env->tone_mapping = ToneMapping::Linear;
    scene.environment = env;
    scene.camera.projection = glm::ortho(-4.0f, 4.0f, -4.0f, 4.0f, 0.1f, 20.0f);
    scene.camera.look_at(glm::vec3(0.0f, 10.0f, 0.0f), glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    return scene;
}

class RendererUploadTest : public RenderFixture {};

TEST_F(RendererUploadTest, UnchangedObjectsAreNotUploadedAgainAndChangedOnesAre) {
    Scene scene = top_down_scene();
    auto mesh = std::make_shared<Mesh>();
    ASSERT_TRUE(mesh->set_data(make_cube(1.0f)));
    auto node = scene.add(std::make_shared<MeshInstance>());
    node->mesh = mesh;
    auto texture = Texture::from_image(Image(4, 4));
    auto material = std::make_shared<Material>("rock");
    material->set_parameter("water_tex_curr", texture);
    node->material_override = material;
    auto cubes = scene.add(std::make_shared<InstancedMesh>());
    cubes->mesh = mesh;
    ASSERT_TRUE(cubes->set_instances(std::vector<float>(16, 0.0f)));
    auto lines = scene.add(std::make_shared<LineMesh>());
    lines->add_line(glm::vec3(0.0f), glm::vec3(1.0f), glm::vec4(1.0f));

    struct Counts {
        uint64_t mesh, instance, texture, line;
    };
    auto counts = [&] {
        const RenderStats& s = renderer->stats();
        return Counts{s.mesh_uploads, s.instance_uploads, s.texture_uploads, s.line_uploads};
    };
    auto frame_delta = [&] {
        const Counts before = counts();
        EXPECT_TRUE(renderer->render(scene, scene.camera, RenderTarget::offscreen({SIZE, SIZE})));
        const Counts after = counts();
        return Counts{after.mesh - before.mesh, after.instance - before.instance, after.texture - before.texture,
                      after.line - before.line};
    };

    Counts d = frame_delta();
    EXPECT_EQ(d.mesh, 1u) << "one mesh shared by two nodes goes up once";
    EXPECT_EQ(d.instance, 1u);
    EXPECT_EQ(d.texture, 1u);
    EXPECT_EQ(d.line, 1u);

    d = frame_delta();
    EXPECT_EQ(d.mesh + d.instance + d.texture + d.line, 0u) << "nothing changed, nothing sent";

    struct Change {
        const char* name;
        std::function<void()> apply;
        Counts expected;
    };
    const Change changes[] = {
        {"new mesh arrays", [&] { ASSERT_TRUE(mesh->set_data(make_cube(2.0f))); }, {1, 0, 0, 0}},
        {"new instance buffer", [&] { ASSERT_TRUE(cubes->set_instances(std::vector<float>(32, 0.0f))); }, {0, 1, 0, 0}},
        {"texture pixels", [&] { ASSERT_TRUE(texture->update(Image(4, 4))); }, {0, 0, 1, 0}},
        {"another line", [&] { lines->add_line(glm::vec3(0.0f), glm::vec3(-1.0f), glm::vec4(1.0f)); }, {0, 0, 0, 1}},
        {"moving a node uploads nothing", [&] { node->transform = glm::mat4(2.0f); }, {0, 0, 0, 0}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.apply();
        d = frame_delta();
        EXPECT_EQ(d.mesh, c.expected.mesh);
        EXPECT_EQ(d.instance, c.expected.instance);
        EXPECT_EQ(d.texture, c.expected.texture);
        EXPECT_EQ(d.line, c.expected.line);
    }

    // A hidden node's changes wait until it is shown again.
    cubes->visible = false;
    ASSERT_TRUE(cubes->set_instances(std::vector<float>(48, 0.0f)));
    EXPECT_EQ(frame_delta().instance, 0u);
    cubes->visible = true;
    EXPECT_EQ(frame_delta().instance, 1u);
}

TEST_F(RendererUploadTest, InstancesAreDrawnWhereTheirOriginsPlaceThem) {
    Scene scene = top_down_scene();
    auto cube = std::make_shared<Mesh>();
    ASSERT_TRUE(cube->set_data(make_cube(1.0f)));
    auto material = std::make_shared<Material>("basic");
    auto node = scene.add(std::make_shared<InstancedMesh>());
    node->mesh = cube;
    node->material_override = material;

    // Three instances in the documented layout: rows of [X Y Z O], then RGBA. The second is
    // squashed to half width along x and the third turned 90 degrees about y.
    struct Instance {
        glm::vec3 x, y, z, origin;
        glm::vec4 color;
    };
    const Instance placed[3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-2.5f, 0, 0}, {1, 0, 0, 1}},
        {{0.5f, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2.5f, 0, 0}, {0, 1, 0, 1}},
        {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -2.5f}, {0, 0, 1, 1}},
    };
    std::vector<float> buffer;
    for (const Instance& i : placed) {
        buffer.insert(buffer.end(), {i.x.x, i.y.x, i.z.x, i.origin.x, i.x.y, i.y.y, i.z.y, i.origin.y, i.x.z, i.y.z,
                                     i.z.z, i.origin.z, i.color.r, i.color.g, i.color.b, i.color.a});
    }
    ASSERT_TRUE(node->set_instances(buffer));
    const uint64_t drawn = renderer->stats().instances_drawn;
    const Image frame = render(scene, SIZE, SIZE);
    save_if_requested(frame, "instances");
    EXPECT_EQ(renderer->stats().instances_drawn - drawn, 3u);

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const glm::vec2 at = project_to_pixel(scene.camera, placed[i].origin + glm::vec3(0, 0.5f, 0), SIZE, SIZE);
        const glm::vec3 c = mean_rgb(frame, int(at.x), int(at.y), 1);
        const glm::vec3 expected = glm::vec3(placed[i].color) * 255.0f;
        // The instance's own colour dominates its pixels, lit by the ambient light.
        const int channel = i;
        EXPECT_GT(c[channel], 60.0f);
        for (int k = 0; k < 3; ++k) {
            if (k != channel) {
                EXPECT_LT(c[k], 8.0f) << "expected hue " << expected[channel];
            }
        }
    }
    // Row 0 is the top of the picture: the third instance (at -z, "up" on screen) lies in the top half.
    EXPECT_LT(project_to_pixel(scene.camera, placed[2].origin, SIZE, SIZE).y, SIZE / 2.0f);
    // The squashed cube is half as wide: 1 world unit at 8 px per unit gives 4 px instead of 8.
    const glm::vec2 second = project_to_pixel(scene.camera, placed[1].origin, SIZE, SIZE);
    EXPECT_LT(mean_rgb(frame, int(second.x) + 3, int(second.y), 0).g, 8.0f);
    EXPECT_GT(mean_rgb(frame, int(second.x) + 1, int(second.y), 0).g, 60.0f);
    // Between the instances only the background.
    EXPECT_LT(glm::length(mean_rgb(frame, SIZE / 2, SIZE / 2, 2)), 3.0f);

    // Lowering the count draws only the first instances.
    node->set_instance_count(1);
    const Image one = render(scene, SIZE, SIZE);
    const glm::vec2 gone = project_to_pixel(scene.camera, placed[1].origin, SIZE, SIZE);
    EXPECT_LT(glm::length(mean_rgb(one, int(gone.x), int(gone.y), 1)), 3.0f);
}

TEST_F(RendererUploadTest, UnsetParametersFallBackToTheShaderDefaultPerMaterial) {
    Scene scene = top_down_scene();
    auto cube = std::make_shared<Mesh>();
    ASSERT_TRUE(cube->set_data(make_cube(2.0f)));
    auto red = std::make_shared<Material>("basic");
    red->set_parameter("albedo", glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    auto plain = std::make_shared<Material>("basic");  // albedo left at the shader's white
    const float xs[2] = {-2.0f, 2.0f};
    const std::shared_ptr<Material> materials[2] = {red, plain};
    for (int i = 0; i < 2; ++i) {
        auto node = scene.add(std::make_shared<MeshInstance>());
        node->mesh = cube;
        node->material_override = materials[i];
        node->transform = glm::translate(glm::mat4(1.0f), glm::vec3(xs[i], 0.0f, 0.0f));
    }
    const Image frame = render(scene, SIZE, SIZE);
    const glm::vec2 a = project_to_pixel(scene.camera, glm::vec3(xs[0], 1.0f, 0.0f), SIZE, SIZE);
    const glm::vec2 b = project_to_pixel(scene.camera, glm::vec3(xs[1], 1.0f, 0.0f), SIZE, SIZE);
    const glm::vec3 ca = mean_rgb(frame, int(a.x), int(a.y), 2);
    const glm::vec3 cb = mean_rgb(frame, int(b.x), int(b.y), 2);
    EXPECT_GT(ca.r, 60.0f);
    EXPECT_LT(ca.g, 5.0f);
    EXPECT_NEAR(cb.r, cb.g, 3.0f) << "the second material is not tinted by the first one's albedo";
    EXPECT_GT(cb.g, 60.0f);
}

TEST_F(RendererUploadTest, LinesWithoutDepthTestShowThroughMeshes) {
    Scene scene = top_down_scene();
    auto cube = std::make_shared<Mesh>();
    ASSERT_TRUE(cube->set_data(make_cube(4.0f)));
    auto node = scene.add(std::make_shared<MeshInstance>());
    node->mesh = cube;
    auto lines = scene.add(std::make_shared<LineMesh>());
    // Buried inside the cube, along world x through the middle of the picture.
    lines->add_line(glm::vec3(-3.0f, 0.0f, 0.0f), glm::vec3(3.0f, 0.0f, 0.0f), glm::vec4(0.0f, 1.0f, 1.0f, 1.0f));

    const int mid = SIZE / 2;
    Image frame = render(scene, SIZE, SIZE);
    const glm::vec3 hidden = mean_rgb(frame, mid, mid, 0);
    EXPECT_NEAR(hidden.r, hidden.g, 3.0f) << "the depth-tested line stays inside the cube";

    lines->depth_test = false;
    frame = render(scene, SIZE, SIZE);
    // The line lies on a pixel boundary or a pixel row; look at the two rows round it.
    const glm::vec3 row_a = mean_rgb(frame, mid, mid, 0);
    const glm::vec3 row_b = mean_rgb(frame, mid, mid - 1, 0);
    const glm::vec3 shown = row_a.g - row_a.r > row_b.g - row_b.r ? row_a : row_b;
    EXPECT_GT(shown.g, 240.0f);
    EXPECT_LT(shown.r, 10.0f);

    lines->visible = false;
    frame = render(scene, SIZE, SIZE);
    EXPECT_NEAR(mean_rgb(frame, mid, mid, 0).r, hidden.r, 3.0f);
}

}  // namespace
}  // namespace verdantia::engine::test

namespace verdantia::engine::test {
namespace {

// A square facing the camera whose corners turn clockwise as seen: culled as a back face unless the
// mesh says it winds clockwise.
TEST_F(RendererUploadTest, MeshWindingDecidesWhichSideIsCulled) {
    Scene scene = top_down_scene();
    MeshData quad;
    quad.positions = {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}};  // clockwise seen from above
    quad.indices = {0, 1, 2, 0, 2, 3};
    auto mesh = std::make_shared<Mesh>();
    ASSERT_TRUE(mesh->set_data(quad));
    auto node = scene.add(std::make_shared<MeshInstance>());
    node->mesh = mesh;
    EXPECT_LT(mean_luma(render(scene, SIZE, SIZE), SIZE / 2, SIZE / 2, 1), 3.0f);
    quad.winding = Winding::Clockwise;
    ASSERT_TRUE(mesh->set_data(quad));
    EXPECT_GT(mean_luma(render(scene, SIZE, SIZE), SIZE / 2, SIZE / 2, 1), 40.0f);
    auto two_sided = std::make_shared<Material>("basic");
    two_sided->cull = CullMode::Disabled;
    node->material_override = two_sided;
    quad.winding = Winding::CounterClockwise;
    ASSERT_TRUE(mesh->set_data(quad));
    EXPECT_GT(mean_luma(render(scene, SIZE, SIZE), SIZE / 2, SIZE / 2, 1), 40.0f);
}

}  // namespace
}  // namespace verdantia::engine::test
