// The moss shaders on the real pipeline: a boulder's surface graph with moss of all three species,
// its instance buffers, the species meshes and their materials, rendered headless. Set
// VERDANTIA_SAVE_TEST_IMAGES (a folder, or 1 for /tmp/verdantia_test_images) to keep the frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <string>

#include "engine/image/image.hpp"
#include "engine/render/gl_window.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_target.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/scene.hpp"
#include "engine/render/shader_library.hpp"
#include "game/gl_test_support.hpp"
#include "game/moss/moss_mesh_factory.hpp"
#include "sim/moss/moss_instance_buffers.hpp"
#include "sim/terrain/surface_graph.hpp"

namespace verdantia::game {
namespace {

using engine::Image;

// A UV sphere of `radius` squashed to 0.7 of its height, resting on y = 0, as one indexed mesh.
sim::TriangleMesh boulder_mesh(float radius, int segments, int rings) {
    sim::TriangleMesh m;
    for (int r = 0; r <= rings; ++r) {
        const float phi = static_cast<float>(r) / rings * 3.14159265f;
        for (int s = 0; s <= segments; ++s) {
            const float theta = static_cast<float>(s) / segments * 6.2831853f;
            const glm::vec3 d(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
            m.positions.push_back(glm::vec3(d.x, 0.7f * d.y + 0.7f, d.z) * radius);
            m.normals.push_back(glm::normalize(glm::vec3(d.x * 0.7f, d.y, d.z * 0.7f)));
            m.colors.emplace_back(0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
            m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
        }
    return m;
}

// Moss by facing: sheet moss on the sunny top and upper flanks, pincushion in the shade of the −z side,
// sphagnum low on the +x side; masses vary with a hash of the node.
void grow_moss(sim::SurfaceGraph& g) {
    const int n = g.get_safe_node_count();
    for (int i = 0; i < n; ++i) {
        const glm::vec3 nrm = g.normals[i];
        const float hash = std::fmod(std::abs(std::sin(i * 12.9898f) * 43758.5453f), 1.0f);
        int32_t type = 0;
        if (nrm.y > 0.55f && nrm.x < 0.3f)
            type = sim::MOSS_SHEET;
        else if (nrm.z < -0.2f && nrm.y > -0.5f)
            type = sim::MOSS_PINCUSHION;
        else if (nrm.x > 0.2f && nrm.y > -0.5f)
            type = sim::MOSS_SPHAGNUM;
        if (!type || hash < 0.08f) continue;
        g.moss_type[i] = type;
        g.moss[i] = 60.0f + 195.0f * hash;
    }
    g.moisture.assign(g.get_node_count(), 0.45f);
}

class MossRender : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::open_headless_gl(64, 64, 2048, window, renderer)) << "no GL 3.3 context or renderer";

        ASSERT_TRUE(graph.init_from_mesh(boulder_mesh(1.2f, 64, 32)));
        grow_moss(graph);
        const sim::MossInstanceBuffers b = sim::rebuild_buffers(graph, false);
        ASSERT_GT(b.count_100, 100);
        ASSERT_GT(b.count_150, 100);
        ASSERT_GT(b.count_200, 100);

        auto rock = std::make_shared<engine::MeshInstance>();
        rock->mesh = std::make_shared<engine::Mesh>();
        sim::TriangleMesh tm = boulder_mesh(1.2f, 64, 32);
        engine::MeshData md{tm.positions, tm.normals, tm.colors, {}, tm.indices};
        ASSERT_TRUE(rock->mesh->set_data(std::move(md)));
        rock->material_override = std::make_shared<engine::Material>("Shaders/rock");
        scene.add(rock);

        pincushion_material = material("Shaders/moss_pincushion");
        pincushion =
            add_species(MossMeshFactory::create_pincushion_mesh(MeshQuality::HIGH), pincushion_material, b.buf_100);
        add_species(MossMeshFactory::create_sheet_mesh(MeshQuality::HIGH), material("Shaders/moss_sheet"), b.buf_150);
        add_species(MossMeshFactory::create_sphagnum_mesh(MeshQuality::HIGH), material("Shaders/moss_sphagnum"),
                    b.buf_200);

        auto sun = std::make_shared<engine::DirectionalLight>();
        sun->set_direction({-0.5f, -0.8f, -0.35f});
        sun->energy = 1.2f;
        sun->shadow_enabled = true;
        sun->shadow_max_distance = 20.0f;
        scene.add(sun);
        scene.environment = std::make_shared<engine::Environment>();
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
    }

    static std::shared_ptr<engine::Material> material(const std::string& shader) {
        auto m = std::make_shared<engine::Material>(shader);
        m->cull = engine::CullMode::Disabled;
        return m;
    }
    std::shared_ptr<engine::InstancedMesh> add_species(std::shared_ptr<engine::Mesh> mesh,
                                                       std::shared_ptr<engine::Material> mat, std::vector<float> buf) {
        auto node = std::make_shared<engine::InstancedMesh>();
        node->mesh = std::move(mesh);
        node->material_override = std::move(mat);
        EXPECT_TRUE(node->set_instances(std::move(buf)));
        scene.add(node);
        return node;
    }

    Image render(glm::vec3 eye, glm::vec3 target, float fov, const std::string& name) {
        const int w = 480, h = 360;
        scene.camera.set_perspective(fov, static_cast<float>(w) / h, 0.02f, 60.0f);
        scene.camera.look_at(eye, target);
        EXPECT_TRUE(renderer->render(scene, scene.camera, engine::RenderTarget::offscreen({w, h})));
        Image img = renderer->read_frame();
        if (const char* env = std::getenv("VERDANTIA_SAVE_TEST_IMAGES"); env && *env) {
            const std::filesystem::path dir = std::string(env) == "1" ? "/tmp/verdantia_test_images" : env;
            std::filesystem::create_directories(dir);
            EXPECT_TRUE(engine::save_png(dir / (name + ".png"), img));
        }
        return img;
    }

    // Mean colour over the frame's pixels that are not the sky's (differ from the corner's colour).
    static glm::vec3 mean_colour_of(const Image& img, int x0, int y0, int x1, int y1) {
        glm::dvec3 sum(0.0);
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = img.pixel(x, y);
                sum += glm::dvec3(p[0], p[1], p[2]);
                ++n;
            }
        return glm::vec3(sum / static_cast<double>(n));
    }

    std::unique_ptr<engine::GlWindow> window;
    std::unique_ptr<engine::Renderer> renderer;
    sim::SurfaceGraph graph;
    engine::Scene scene;
    std::shared_ptr<engine::Material> pincushion_material;
    std::shared_ptr<engine::InstancedMesh> pincushion;
};

TEST_F(MossRender, ShadersBuild) {
    engine::ShaderLibrary library(VERDANTIA_SHADER_DIR);
    for (const char* name : {"moss_pincushion", "moss_sheet", "moss_sphagnum", "moss_far", "moss_caster"})
        EXPECT_NE(library.get(name), nullptr) << name;
}

TEST_F(MossRender, SpeciesReadAsGreenMossOnGreyStone) {
    struct View {
        const char* name;
        glm::vec3 eye, target;
        float fov;
    };
    const View views[] = {
        {"moss_whole_boulder", {3.2f, 3.0f, 4.2f}, {0.0f, 0.8f, 0.0f}, 45.0f},
        {"moss_closeup_sheet", {0.35f, 2.6f, 0.9f}, {0.0f, 1.6f, 0.0f}, 40.0f},
        {"moss_closeup_pincushion", {0.2f, 1.3f, -2.3f}, {0.0f, 0.9f, -1.0f}, 40.0f},
        {"moss_closeup_sphagnum", {2.3f, 1.0f, 0.6f}, {1.1f, 0.7f, 0.1f}, 40.0f},
    };
    glm::vec3 middle[4];
    for (int k = 0; k < 4; ++k) {
        const View& v = views[k];
        SCOPED_TRACE(v.name);
        const Image img = render(v.eye, v.target, v.fov, v.name);
        // The middle of every view is mossy: green above red and blue.
        const glm::vec3 c = mean_colour_of(img, 200, 140, 280, 220);
        EXPECT_GT(c.g, c.r);
        EXPECT_GT(c.g, c.b);
        middle[k] = c;
    }
    // The species tell apart by colour: the sheet moss is a yellower green than the pincushion's deep
    // green, the sphagnum paler.
    const glm::vec3 sheet = middle[1], cushion = middle[2], sphagnum = middle[3];
    EXPECT_GT(sheet.r / sheet.g, 1.1f * cushion.r / cushion.g);
    EXPECT_GT(sphagnum.r + sphagnum.g + sphagnum.b, 1.1f * (cushion.r + cushion.g + cushion.b));
}

TEST_F(MossRender, FuzzThinsThePincushionShells) {
    const glm::vec3 eye(0.2f, 1.3f, -2.3f), target(0.0f, 0.9f, -1.0f);
    pincushion_material->set_parameter("enable_fuzz", false);
    const Image skin = render(eye, target, 40.0f, "moss_pincushion_no_fuzz");
    pincushion_material->set_parameter("enable_fuzz", true);
    const Image fuzz = render(eye, target, 40.0f, "moss_pincushion_fuzz");
    int changed = 0;
    for (size_t i = 0; i < skin.rgba.size(); i += 4)
        changed += std::abs(int(skin.rgba[i + 1]) - int(fuzz.rgba[i + 1])) > 6 ? 1 : 0;
    EXPECT_GT(changed, 480 * 360 / 50);
}

// One tuft of each kind on flat grey stone, sunk into it as the instance builder sinks it, seen from
// straight above under a high sun.
class MossTuftRender : public ::testing::Test {
protected:
    static constexpr int SIZE = 240;

    void SetUp() override {
        ASSERT_TRUE(test::open_headless_gl(64, 64, 1024, window, renderer)) << "no GL 3.3 context or renderer";
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
    }

    // The tuft `mesh` with `shader`, of width 1 and height `aspect`, sunk `sink` into a floor (up +y) or
    // a wall (up +z), seen along the stone's normal from 2 units; true where a pixel is moss-green.
    std::vector<bool> moss_pixels(std::shared_ptr<engine::Mesh> mesh, const std::string& shader, float aspect,
                                  float sink, bool wall, const std::string& name) {
        engine::Scene scene;
        auto sun = std::make_shared<engine::DirectionalLight>();
        sun->set_direction({-0.2f, -1.0f, -0.1f});
        scene.add(sun);
        scene.environment = std::make_shared<engine::Environment>();
        const glm::vec3 up = wall ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        const glm::vec3 side = wall ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1);
        const glm::vec3 right = glm::cross(side, up);
        auto stone = std::make_shared<engine::MeshInstance>();
        stone->mesh = std::make_shared<engine::Mesh>();
        const glm::vec3 a = -2.0f * right - 2.0f * side, b = 2.0f * right - 2.0f * side, c = 2.0f * right + 2.0f * side,
                        d = -2.0f * right + 2.0f * side;
        EXPECT_TRUE(stone->mesh->set_data({{a, b, c, d}, {up, up, up, up}, {}, {}, {0, 2, 1, 0, 3, 2}}));
        stone->material_override = std::make_shared<engine::Material>("Shaders/basic");
        stone->material_override->cull = engine::CullMode::Disabled;
        scene.add(stone);
        auto tuft = std::make_shared<engine::InstancedMesh>();
        tuft->mesh = std::move(mesh);
        tuft->material_override = std::make_shared<engine::Material>(shader);
        tuft->material_override->cull = engine::CullMode::Disabled;
        std::vector<float> one(16);
        engine::InstancedMesh::write_instance(one.data(), right, up * aspect, side, -sink * up,
                                              {0.065f, 0.135f, 0.065f, 1.0f});
        EXPECT_TRUE(tuft->set_instances(std::move(one)));
        scene.add(tuft);
        scene.camera.set_perspective(15.0f, 1.0f, 0.05f, 20.0f);
        scene.camera.look_at(2.0f * up, glm::vec3(0.0f), side);
        EXPECT_TRUE(renderer->render(scene, scene.camera, engine::RenderTarget::offscreen({SIZE, SIZE})));
        const Image img = renderer->read_frame();
        if (const char* env = std::getenv("VERDANTIA_SAVE_TEST_IMAGES"); env && *env) {
            const std::filesystem::path dir = std::string(env) == "1" ? "/tmp/verdantia_test_images" : env;
            std::filesystem::create_directories(dir);
            EXPECT_TRUE(engine::save_png(dir / (name + ".png"), img));
        }
        std::vector<bool> moss(SIZE * SIZE);
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) {
                const uint8_t* p = img.pixel(x, y);
                moss[y * SIZE + x] = p[1] > 1.12f * p[0] && p[1] > 1.12f * p[2];
            }
        return moss;
    }

    // Along 180 rays from the frame's middle: the distance of the farthest moss pixel (pixels), its
    // spread from ray to ray (standard deviation over mean), and the share of stone among the pixels
    // between 0.8 and 1 of that distance.
    // And the moss pixels next to a stone pixel, over the circumference of a disc of the moss's area: a
    // little over 1 for a round outline, more the more it breaks up.
    struct Outline {
        double mean_radius = 0.0;
        double raggedness = 0.0;
        double holes = 0.0;
        double fringe = 0.0;
    };
    static Outline outline_of(const std::vector<bool>& moss) {
        Outline o;
        long long inside = 0, stone = 0;
        const int rays = 180;
        double square_sum = 0.0;
        for (int k = 0; k < rays; ++k) {
            const double angle = 6.283185307 * k / rays;
            const double dx = std::cos(angle), dy = std::sin(angle);
            const auto at = [&](double r) {
                const int x = SIZE / 2 + static_cast<int>(std::lround(r * dx)),
                          y = SIZE / 2 + static_cast<int>(std::lround(r * dy));
                return x >= 0 && y >= 0 && x < SIZE && y < SIZE && moss[y * SIZE + x];
            };
            double outer = 0.0;
            for (double r = 0.0; r < SIZE / 2; r += 0.5)
                if (at(r)) outer = r;
            o.mean_radius += outer / rays;
            square_sum += outer * outer / rays;
            for (double r = 0.8 * outer; r <= outer; r += 0.5) {
                ++inside;
                stone += at(r) ? 0 : 1;
            }
        }
        o.holes = inside ? static_cast<double>(stone) / static_cast<double>(inside) : 0.0;
        const double variance = std::max(0.0, square_sum - o.mean_radius * o.mean_radius);
        o.raggedness = o.mean_radius > 0.0 ? std::sqrt(variance) / o.mean_radius : 0.0;
        long long area = 0, rim = 0;
        for (int y = 1; y < SIZE - 1; ++y)
            for (int x = 1; x < SIZE - 1; ++x) {
                if (!moss[y * SIZE + x]) continue;
                ++area;
                rim += !moss[y * SIZE + x - 1] || !moss[y * SIZE + x + 1] || !moss[(y - 1) * SIZE + x] ||
                               !moss[(y + 1) * SIZE + x]
                           ? 1
                           : 0;
            }
        o.fringe = area ? static_cast<double>(rim) / (2.0 * std::sqrt(3.14159265 * static_cast<double>(area))) : 0.0;
        return o;
    }

    std::unique_ptr<engine::GlWindow> window;
    std::unique_ptr<engine::Renderer> renderer;
};

// Seen from above, a tuft's rim breaks up into lobes and single shoots with the stone between them,
// where a closed round outline would stand out as a bead; its middle stays solid.
TEST_F(MossTuftRender, RimsFrayIntoTheStone) {
    // The domes sink as the instance builder sinks a tuft of width 1; the flat sheet moss lies on the
    // stone (sunk as far, its mat would lie under it). The sphagnum's stems and pods cross its rim
    // whether it frays or not, so there the stone between its rim's heads tells.
    struct Kind {
        const char* name;
        std::shared_ptr<engine::Mesh> mesh;
        const char* shader;
        float aspect, sink;
        bool stems;
    };
    const Kind kinds[] = {
        {"pincushion", MossMeshFactory::create_pincushion_mesh(MeshQuality::HIGH), "Shaders/moss_pincushion", 1.15f,
         0.032f, false},
        {"pincushion_mid", MossMeshFactory::create_mid_mesh(sim::MOSS_PINCUSHION), "Shaders/moss_pincushion", 1.15f,
         0.032f, false},
        {"sheet", MossMeshFactory::create_sheet_mesh(MeshQuality::HIGH), "Shaders/moss_sheet", 0.85f, 0.0f, false},
        {"sphagnum", MossMeshFactory::create_sphagnum_mesh(MeshQuality::HIGH), "Shaders/moss_sphagnum", 1.05f, 0.032f,
         true},
        {"far_pincushion", MossMeshFactory::create_far_mesh(sim::MOSS_PINCUSHION), "Shaders/moss_far", 1.15f, 0.032f,
         false},
        {"far_sphagnum", MossMeshFactory::create_far_mesh(sim::MOSS_SPHAGNUM), "Shaders/moss_far", 1.05f, 0.032f,
         false},
        {"far_sheet", MossMeshFactory::create_far_mesh(sim::MOSS_SHEET), "Shaders/moss_far", 0.85f, 0.0f, false},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::vector<bool> moss =
            moss_pixels(k.mesh, k.shader, k.aspect, k.sink, false, std::string("tuft_") + k.name);
        EXPECT_TRUE(moss[(SIZE / 2) * SIZE + SIZE / 2]) << "the tuft's middle";
        const Outline o = outline_of(moss);
        EXPECT_GT(o.mean_radius, 10.0) << "a tuft in view";
        if (k.stems)
            EXPECT_GT(o.holes, 0.06) << "stone between the heads of the rim";
        else
            EXPECT_GT(o.fringe, 1.04) << "an outline broken into lobes and shoots (a round one is 0.9 to 0.97)";
        EXPECT_LT(o.holes, 0.5) << "the rim still moss";
    }
}

// The instance builder makes a tuft on a steep wall smaller; drawn, it widens back over the stone
// (not upward), so that the wall carries a close mat rather than a pattern of separate dots.
TEST_F(MossTuftRender, TuftsOnAWallLieWider) {
    for (const bool far : {false, true}) {
        SCOPED_TRACE(far ? "far" : "near");
        const auto mesh = far ? MossMeshFactory::create_far_mesh(sim::MOSS_PINCUSHION)
                              : MossMeshFactory::create_pincushion_mesh(MeshQuality::HIGH);
        const char* shader = far ? "Shaders/moss_far" : "Shaders/moss_pincushion";
        const double floor_radius = outline_of(moss_pixels(mesh, shader, 1.15f, 0.032f, false, "tuft_on_floor")).mean_radius;
        const double wall_radius = outline_of(moss_pixels(mesh, shader, 1.15f, 0.032f, true, "tuft_on_wall")).mean_radius;
        EXPECT_GT(wall_radius, 1.25 * floor_radius) << "on the floor " << floor_radius << " px, on the wall " << wall_radius;
    }
}

// A moss shadow caster on a lit floor: the floor darkens under it, nothing of the caster shows.
TEST(MossCasterRender, CastersDrawOnlyTheirShadows) {
    std::unique_ptr<engine::GlWindow> window;
    std::unique_ptr<engine::Renderer> renderer;
    ASSERT_TRUE(test::open_headless_gl(64, 64, 1024, window, renderer)) << "no GL 3.3 context or renderer";
    engine::Scene scene;
    auto floor = std::make_shared<engine::MeshInstance>();
    floor->mesh = std::make_shared<engine::Mesh>();
    const glm::vec3 up(0, 1, 0);
    ASSERT_TRUE(floor->mesh->set_data(
        {{{-4, 0, -4}, {4, 0, -4}, {4, 0, 4}, {-4, 0, 4}}, {up, up, up, up}, {}, {}, {0, 2, 1, 0, 3, 2}}));
    scene.add(floor);
    auto caster = std::make_shared<engine::InstancedMesh>();
    caster->mesh = MossMeshFactory::create_caster_mesh(sim::MOSS_PINCUSHION);
    caster->material_override = std::make_shared<engine::Material>("Shaders/moss_caster");
    std::vector<float> one(16);
    engine::InstancedMesh::write_instance(one.data(), {8, 0, 0}, {0, 8, 0}, {0, 0, 8}, {0, 1, 0}, {1, 1, 1, 1});
    ASSERT_TRUE(caster->set_instances(std::move(one)));
    scene.add(caster);
    auto sun = std::make_shared<engine::DirectionalLight>();
    sun->set_direction({-0.1f, -1.0f, -0.05f});
    sun->shadow_enabled = true;
    sun->shadow_max_distance = 20.0f;
    scene.add(sun);
    scene.environment = std::make_shared<engine::Environment>();
    scene.camera.set_perspective(50.0f, 1.0f, 0.05f, 50.0f);
    scene.camera.look_at({0, 3, 5}, {0, 0.5f, 0});
    const auto frame = [&] {
        EXPECT_TRUE(renderer->render(scene, scene.camera, engine::RenderTarget::offscreen({160, 160})));
        return renderer->read_frame();
    };
    caster->visible = false;
    const Image without = frame();
    caster->visible = true;
    const Image with = frame();
    int darker = 0, brighter = 0;
    for (size_t i = 0; i < with.rgba.size(); i += 4) {
        const int d = int(with.rgba[i]) + with.rgba[i + 1] + with.rgba[i + 2] - without.rgba[i] - without.rgba[i + 1] -
                      without.rgba[i + 2];
        darker += d < -30 ? 1 : 0;
        brighter += d > 30 ? 1 : 0;
    }
    EXPECT_GT(darker, 160 * 160 / 50);  // its shadow on the floor
    EXPECT_EQ(brighter, 0);             // and nothing of itself
}

}  // namespace
}  // namespace verdantia::game
