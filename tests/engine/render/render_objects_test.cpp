// The retained render objects on their own, with no GL context: game logic inspects them this way.

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>

#include "engine/render/directional_light.hpp"
#include "engine/render/instanced_mesh.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/scene.hpp"
#include "engine/render/texture.hpp"

namespace verdantia::engine {
namespace {

// The smallest valid indexed mesh, with no normals, colours or UVs. The mesh test spoils copies of
// it one way at a time, so a refusal can have only one cause.
MeshData triangle() {
    MeshData d;
    d.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    d.indices = {0, 1, 2};
    return d;
}

TEST(MeshTest, InconsistentArraysAreRefusedAndThePreviousDataKept) {
    Mesh mesh;
    ASSERT_TRUE(mesh.set_data(triangle()));
    const uint64_t version = mesh.version();
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*spoil)(MeshData&);
    };
    const Case cases[] = {
        {"normals shorter than positions",
         [](MeshData& d) {
             d.normals = {{0, 0, 1}};
         }},
        {"colours longer than positions", [](MeshData& d) { d.colors.assign(4, glm::vec4(1)); }},
        {"UVs of another length", [](MeshData& d) { d.uvs.assign(2, glm::vec2(0)); }},
        {"index past the last vertex",
         [](MeshData& d) {
             d.indices = {0, 1, 3};
         }},
        {"indices not whole triangles",
         [](MeshData& d) {
             d.indices = {0, 1, 2, 0};
         }},
        {"unindexed positions not whole triangles",
         [](MeshData& d) {
             d.indices.clear();
             d.positions.push_back({1, 1, 0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshData d = triangle();
        c.spoil(d);
        EXPECT_FALSE(mesh.set_data(d));
        // A refused call must leave no trace: the version, the indices and the triangle count all
        // stay as the first valid data set them.
        EXPECT_EQ(mesh.version(), version);
        EXPECT_EQ(mesh.data().indices, triangle().indices);
        EXPECT_EQ(mesh.triangle_count(), 1u);
    }
    MeshData unindexed = triangle();
    // Without indices the positions are taken three at a time, so the same three vertices still
    // make one triangle.
    unindexed.indices.clear();
    EXPECT_TRUE(mesh.set_data(unindexed));
    EXPECT_FALSE(mesh.indexed());
    EXPECT_EQ(mesh.triangle_count(), 1u);
    EXPECT_GT(mesh.version(), version);
    // The maximum is taken per axis: x comes from (1, 0, 0) and y from (0, 1, 0), so the corner
    // (1, 1, 0) is no vertex of the mesh.
    EXPECT_EQ(mesh.bounds().max, glm::vec3(1, 1, 0));
    mesh.clear();
    EXPECT_TRUE(mesh.empty());
    EXPECT_FALSE(mesh.bounds().valid);
}

TEST(InstancedMeshTest, BufferFollowsTheSixteenFloatLayout) {
    InstancedMesh m;
    m.set_instance_count(2);
    ASSERT_EQ(m.buffer().size(), 32u);
    ASSERT_TRUE(m.set_instance(1, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {0.1f, 0.2f, 0.3f, 0.4f}));
    // Instance 1 starts after the 16 floats of instance 0.
    const float* f = m.buffer().data() + 16;
    // Rows of the matrix whose columns are X, Y, Z, O; then the colour.
    const float expected[16] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12, 0.1f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(f[i], expected[i]) << "float " << i;
    // The origin is the last column, so it is gathered from floats 3, 7 and 11 of the instance and
    // not from three neighbours.
    EXPECT_EQ(m.instance_origin(1), glm::vec3(10, 11, 12));
    EXPECT_EQ(m.instance_color(1), glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
    // With two instances the valid indices are 0 and 1.
    EXPECT_FALSE(m.set_instance(2, {}, {}, {}, {}, {}));
}

TEST(InstancedMeshTest, CountAndBufferStayConsistent) {
    InstancedMesh m;
    // This call sets the count from the data: 48 floats / 16 = 3 instances.
    ASSERT_TRUE(m.set_instances(std::vector<float>(48, 1.0f)));
    EXPECT_EQ(m.instance_count(), 3);
    uint64_t version = m.version();

    EXPECT_FALSE(m.set_instances(std::vector<float>(47, 0.0f))) << "not whole instances";
    // These 32 floats are whole instances, but set_buffer, unlike set_instances, does not change
    // the count and refuses data that disagrees with it.
    EXPECT_FALSE(m.set_buffer(std::vector<float>(32, 0.0f))) << "buffer for 2 while the count is 3";
    EXPECT_EQ(m.instance_count(), 3);
    EXPECT_EQ(m.buffer(), std::vector<float>(48, 1.0f));
    EXPECT_EQ(m.version(), version);

    // A new count keeps the first instances and zeroes the added ones (a zero transform draws nothing).
    m.set_instance_count(4);
    EXPECT_GT(m.version(), version);
    ASSERT_EQ(m.buffer().size(), 64u);
    // Float 47 is the last of the three old instances, and float 48 the first of the added one.
    EXPECT_FLOAT_EQ(m.buffer()[47], 1.0f);
    EXPECT_FLOAT_EQ(m.buffer()[48], 0.0f);
    version = m.version();
    m.set_instance_count(4);
    EXPECT_EQ(m.version(), version) << "the same count changes nothing";
    // A negative count is treated as zero and empties the buffer.
    m.set_instance_count(-5);
    EXPECT_EQ(m.instance_count(), 0);
    EXPECT_TRUE(m.buffer().empty());
}

TEST(DirectionalLightTest, PitchAndYawAimTheLight) {
    DirectionalLight light;
    // An unrotated light shines along negative z.
    EXPECT_NEAR(glm::length(light.direction() - glm::vec3(0, 0, -1)), 0.0f, 1e-6f);
    // A negative pitch points the light downward; the yaw then turns it about the vertical.
    light.set_rotation_euler(-0.95f, 0.0f);
    EXPECT_NEAR(light.direction().y, std::sin(-0.95f), 1e-5f);
    EXPECT_NEAR(light.direction().z, -std::cos(-0.95f), 1e-5f);
    light.set_rotation_euler(-0.5f, 1.5707963f);
    // A quarter turn of yaw carries negative z to negative x. The horizontal part, cos(0.5), moves
    // to that axis, while the downward part, sin(0.5), is unchanged by the yaw.
    EXPECT_NEAR(light.direction().x, -std::cos(0.5f), 1e-5f);
    EXPECT_NEAR(light.direction().y, -std::sin(0.5f), 1e-5f);

    // The straight-down direction is the special case here: it is parallel to the vertical, so a
    // sideways axis cannot be found by crossing it with an up vector.
    for (glm::vec3 dir : {glm::vec3(1, -1, 0.5f), glm::vec3(0, -1, 0), glm::vec3(-0.3f, 0.2f, 0.9f)}) {
        light.set_direction(dir);
        EXPECT_NEAR(glm::length(light.direction() - glm::normalize(dir)), 0.0f, 1e-5f);
    }
    const glm::quat before = light.rotation;
    // A zero vector has no length to divide by, so normalizing it would put NaN into the rotation.
    light.set_direction(glm::vec3(0.0f));
    EXPECT_EQ(light.rotation, before) << "a zero direction leaves the light as it was";
}

TEST(MaterialTest, ParametersReadBackByNameAndKind) {
    Material m("Shaders/rock");
    // The folder part of the name is dropped.
    EXPECT_EQ(m.shader(), "rock");
    m.set_parameter("water_interp", 1);
    m.set_parameter("enable_fuzz", true);
    m.set_parameter("albedo", glm::vec3(0.5f, 0.25f, 1.0f));
    auto tex = std::make_shared<Texture>();
    m.set_parameter("water_tex_curr", tex);
    EXPECT_FLOAT_EQ(m.get_float("water_interp"), 1.0f) << "an int reads as a float";
    EXPECT_TRUE(m.get_bool("enable_fuzz"));
    // A three-part value read as four parts gets 1 as its last.
    EXPECT_EQ(m.get_vec4("albedo"), glm::vec4(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_EQ(m.get_texture("water_tex_curr"), tex);
    // A name that was never set yields the caller's default, and so does a value of the wrong kind
    // on the next line.
    EXPECT_FLOAT_EQ(m.get_float("darkness", -1.0f), -1.0f);
    EXPECT_FLOAT_EQ(m.get_float("enable_fuzz", -1.0f), -1.0f) << "a flag is no number";
    EXPECT_EQ(m.get_texture("albedo"), nullptr);
    EXPECT_TRUE(m.clear_parameter("enable_fuzz"));
    // The result says whether something was removed, so clearing the same name twice fails the
    // second time.
    EXPECT_FALSE(m.clear_parameter("enable_fuzz"));
    EXPECT_FALSE(m.has_parameter("enable_fuzz"));
}

TEST(TextureTest, UpdatesMustMatchTheirPixelCount) {
    EXPECT_EQ(Texture::from_image(Image()), nullptr);
    Image water(128, 128);
    water.fill(0, 0, 0, 51);
    auto tex = Texture::from_image(water);
    ASSERT_NE(tex, nullptr);
    const uint64_t version = tex->version();
    Image broken(4, 4);
    // A 4 x 4 image needs 4 * 4 * 4 = 64 bytes, so 10 no longer match its stated size.
    broken.rgba.resize(10);
    EXPECT_FALSE(tex->update(broken));
    // Exactly the size of the texture: 128 * 128 pixels * 4 bytes = 65,536. The first call below
    // passes one byte less and must be refused.
    std::vector<uint8_t> bytes(65536, 7);
    EXPECT_FALSE(tex->update_bytes(bytes.data(), bytes.size() - 1));
    EXPECT_EQ(tex->version(), version);
    // The alpha of 51 from the first fill is still there, so neither refused update wrote pixels.
    EXPECT_EQ(tex->image().pixel(5, 5)[3], 51);
    EXPECT_TRUE(tex->update_bytes(bytes.data(), bytes.size()));
    EXPECT_EQ(tex->image().pixel(127, 127)[0], 7);
    EXPECT_GT(tex->version(), version);
}

TEST(SceneTest, NodesAreKeptOnceAndRemovedByIdentity) {
    Scene scene;
    auto a = std::make_shared<MeshInstance>();
    auto b = std::make_shared<MeshInstance>();
    EXPECT_EQ(scene.add(a), a);
    scene.add(a);
    scene.add(b);
    // A null node is handed back as null and not stored, which is why the size below is 2 after
    // four calls to add.
    EXPECT_EQ(scene.add(std::shared_ptr<MeshInstance>()), nullptr);
    EXPECT_EQ(scene.mesh_instances().size(), 2u);
    EXPECT_TRUE(scene.remove(a));
    // The node is already gone, so removing it again reports false and leaves the other one in
    // place.
    EXPECT_FALSE(scene.remove(a));
    ASSERT_EQ(scene.mesh_instances().size(), 1u);
    EXPECT_EQ(scene.mesh_instances()[0], b);
}

}  // namespace
}  // namespace verdantia::engine
