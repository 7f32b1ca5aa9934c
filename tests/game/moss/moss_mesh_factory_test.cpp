#include "game/moss/moss_mesh_factory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <glm/geometric.hpp>

#include "engine/render/texture.hpp"

namespace verdantia::game {
namespace {

using Builder = MossMeshData (*)(MeshQuality, bool);

struct Species {
    const char* name;
    Builder build;
    size_t low, mid, high, auto_mobile;
    float radius, top, bottom;  // bounds of the geometry: |x|, |z| ≤ radius; −bottom ≤ y ≤ top
};
const Species SPECIES[] = {
    {"pincushion", &MossMeshFactory::build_pincushion, 100, 392, 2640, 288, 0.125f * 1.025f + 0.022f, 0.085f + 0.022f,
     0.08f},
    {"sheet", &MossMeshFactory::build_sheet, 96, 252, 792, 140, 0.165f * 1.16f, 0.038f, 0.045f},
    {"sphagnum", &MossMeshFactory::build_sphagnum, 128, 264, 700, 264, 0.105f * 1.04f, 0.062f * 0.78f + 0.132f + 0.02f,
     0.065f},
};

TEST(MossMeshFactory, TriangleCountsRiseWithQuality) {
    for (const Species& s : SPECIES) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.build(MeshQuality::LOW, false).triangle_count(), s.low);
        EXPECT_EQ(s.build(MeshQuality::MID, false).triangle_count(), s.mid);
        EXPECT_EQ(s.build(MeshQuality::HIGH, false).triangle_count(), s.high);
        EXPECT_EQ(s.build(MeshQuality::AUTO, false).triangle_count(), s.high);
        EXPECT_EQ(s.build(MeshQuality::AUTO, true).triangle_count(), s.auto_mobile);
        EXPECT_EQ(s.build(MESH_QUALITY_MOBILE, true).triangle_count(), s.low);
        EXPECT_EQ(s.build(MESH_QUALITY_DESKTOP, true).triangle_count(), s.high);
    }
}

TEST(MossMeshFactory, MeshesAreWellFormed) {
    for (const Species& s : SPECIES) {
        for (const MeshQuality q : {MeshQuality::LOW, MeshQuality::MID, MeshQuality::HIGH, MeshQuality::AUTO}) {
            for (const bool mobile : {false, true}) {
                SCOPED_TRACE(testing::Message() << s.name << " quality " << int(q) << " mobile " << mobile);
                const MossMeshData m = s.build(q, mobile);
                const size_t n = m.mesh.positions.size();
                ASSERT_EQ(n % 3, 0u);
                ASSERT_EQ(m.mesh.normals.size(), n);
                ASSERT_EQ(m.mesh.uvs.size(), n);
                ASSERT_EQ(m.tangents.size(), n);
                ASSERT_EQ(m.uv2.size(), std::string(s.name) == "sheet" ? 0u : n);
                EXPECT_TRUE(m.mesh.indices.empty());
                for (size_t i = 0; i < n; ++i) {
                    const glm::vec3 p = m.mesh.positions[i];
                    ASSERT_NEAR(glm::length(m.mesh.normals[i]), 1.0f, 1e-5f);
                    ASSERT_NEAR(glm::length(glm::vec3(m.tangents[i])), 1.0f, 1e-4f);
                    ASSERT_NEAR(glm::dot(glm::vec3(m.tangents[i]), m.mesh.normals[i]), 0.0f, 1e-4f);
                    ASSERT_LE(std::abs(p.x), s.radius);
                    ASSERT_LE(std::abs(p.z), s.radius);
                    ASSERT_LE(p.y, s.top);
                    ASSERT_GE(p.y, -s.bottom - 1e-6f);
                }
                // Seen from outside every dome triangle turns clockwise (its counter-clockwise normal points
                // against its corners' normals); the sphagnum's stems and pods turn the other way, so the
                // moss materials draw both faces.
                int clockwise = 0, counter_clockwise = 0, parts = 0;
                for (size_t i = 0; i < n; i += 3) {
                    const glm::vec3& a = m.mesh.positions[i];
                    const glm::vec3 ccw = glm::cross(m.mesh.positions[i + 1] - a, m.mesh.positions[i + 2] - a);
                    const glm::vec3 normal = m.mesh.normals[i] + m.mesh.normals[i + 1] + m.mesh.normals[i + 2];
                    const bool part = std::string(s.name) == "sphagnum" && m.uv2[i].x != 0.0f;
                    parts += part ? 1 : 0;
                    const bool cw = glm::dot(ccw, normal) < 0.0f;
                    (cw != part ? clockwise : counter_clockwise) += 1;
                }
                EXPECT_EQ(m.mesh.winding, engine::Winding::Clockwise);
                EXPECT_EQ(counter_clockwise, 0);
                EXPECT_EQ(parts > 0, std::string(s.name) == "sphagnum");
                EXPECT_NE(MossMeshFactory::to_mesh(m), nullptr);
            }
        }
    }
}

TEST(MossMeshFactory, DomePolesPointStraightUpAndDown) {
    for (const Species& s : SPECIES) {
        SCOPED_TRACE(s.name);
        const MossMeshData m = s.build(MeshQuality::MID, false);
        float top = -1.0f, bottom = 1.0f;
        glm::vec3 top_normal(0.0f), bottom_normal(0.0f);
        // The dome comes first; its highest and lowest vertices are the poles.
        for (size_t i = 0; i < m.mesh.positions.size(); ++i) {
            if (!m.uv2.empty() && m.uv2[i].x != 0.0f) continue;  // sphagnum stems and pods, pincushion outer shell
            const float y = m.mesh.positions[i].y;
            if (y > top) top = y, top_normal = m.mesh.normals[i];
            if (y < bottom) bottom = y, bottom_normal = m.mesh.normals[i];
        }
        EXPECT_EQ(top_normal, glm::vec3(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(bottom_normal, glm::vec3(0.0f, -1.0f, 0.0f));
    }
}

TEST(MossMeshFactory, PincushionFuzzPushesTheOuterShell) {
    const MossMeshData low = MossMeshFactory::build_pincushion(MeshQuality::LOW, false);
    for (size_t i = 0; i < low.uv2.size(); ++i) {
        ASSERT_EQ(low.uv2[i].x, 0.0f);                              // one shell
        ASSERT_NEAR(low.mesh.positions[i].y, low.uv2[i].y, 1e-7f);  // unpushed
    }
    const MossMeshData high = MossMeshFactory::build_pincushion(MeshQuality::HIGH, false);
    const size_t shell = high.mesh.positions.size() / 5;
    int checked = 0;
    for (size_t i = 0; i < shell; ++i) {
        const size_t outer = 4 * shell + i;
        ASSERT_EQ(high.uv2[outer].x, 1.0f);
        const glm::vec3 push = high.mesh.positions[outer] - high.mesh.positions[i];
        if (high.uv2[i].y > 0.05725f) {
            EXPECT_NEAR(glm::dot(push, high.mesh.normals[i]), 0.019f, 1e-6f);
            EXPECT_NEAR(glm::length(push), 0.019f, 1e-6f);
            ++checked;
        } else if (high.uv2[i].y < -0.015f) {
            EXPECT_LT(glm::length(push), 1e-7f);  // the lower half stays in place
        }
    }
    EXPECT_GT(checked, 100);
}

TEST(MossMeshFactory, TangentsFollowTheFirstCoordinateSet) {
    // The sheet's coordinates are its x and z: on its flat top, u runs along +x and v along +z.
    const MossMeshData m = MossMeshFactory::build_sheet(MeshQuality::HIGH, false);
    int checked = 0;
    for (size_t i = 0; i < m.mesh.positions.size(); ++i) {
        if (m.mesh.normals[i].y < 0.95f) continue;
        const glm::vec3 t(m.tangents[i]);
        EXPECT_GT(t.x, 0.9f) << i;
        const glm::vec3 bitangent = glm::cross(m.mesh.normals[i], t) * m.tangents[i].w;
        EXPECT_GT(bitangent.z, 0.9f) << i;
        ++checked;
    }
    EXPECT_GE(checked, 36);  // the top cap
}

TEST(MossMeshFactory, SphagnumPartsAreLabelled) {
    // Dome 0, stem 1, pod 2 in the second coordinate set's first component: MID has three stems of three
    // segments (24 triangles each) and three pods of four segments (24 each) after a 120-triangle dome.
    const MossMeshData m = MossMeshFactory::build_sphagnum(MeshQuality::MID, false);
    int parts[3] = {0, 0, 0};
    for (const glm::vec2& t : m.uv2) parts[static_cast<int>(t.x)] += 1;
    EXPECT_EQ(parts[0], 120 * 3);
    EXPECT_EQ(parts[1], 72 * 3);
    EXPECT_EQ(parts[2], 72 * 3);
}

TEST(MossMeshFactory, NoiseTextureTiles) {
    const engine::Image img = MossMeshFactory::generate_moss_noise_image();
    ASSERT_EQ(img.width, 256);
    ASSERT_EQ(img.height, 256);
    // Across a wrapped edge the channels change no more than between any two interior neighbours:
    // the cellular red by at most 255 / 12 per texel, the wave green by at most about 9.5.
    const auto step = [&](int x0, int y0, int x1, int y1, int c) {
        return std::abs(int(img.pixel(x0, y0)[c]) - int(img.pixel(x1, y1)[c]));
    };
    int red_jumps = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_LE(step(0, i, 255, i, 0), 22) << i;
        EXPECT_LE(step(i, 0, i, 255, 0), 22) << i;
        EXPECT_LE(step(0, i, 255, i, 1), 10) << i;
        EXPECT_LE(step(i, 0, i, 255, 1), 10) << i;
        red_jumps += step(i, 100, (i + 1) % 256, 100, 0) > 0 ? 1 : 0;
    }
    EXPECT_GT(red_jumps, 128);  // the red channel is not flat
    EXPECT_DOUBLE_EQ(MossMeshFactory::_hash_2d(0, 0), 0.0);
    const double h = MossMeshFactory::_hash_2d(3, 7);
    EXPECT_GE(h, 0.0);
    EXPECT_LT(h, 1.0);

    const auto texture = MossMeshFactory::generate_moss_noise_texture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->wrap, engine::TextureWrap::Repeat);
    EXPECT_EQ(texture->filter, engine::TextureFilter::LinearMipmap);
    EXPECT_EQ(texture->image().rgba, img.rgba);
}

TEST(MossMeshFactory, FarStandInsAreTheUpperDomeOfEachSpecies) {
    struct Case {
        int species;
        float r, ht;
    };
    for (const Case& c : {Case{100, 0.125f, 0.085f}, Case{150, 0.165f, 0.038f}, Case{200, 0.105f, 0.062f}}) {
        const MossMeshData far = MossMeshFactory::build_far(c.species);
        ASSERT_EQ(far.triangle_count(), static_cast<size_t>(MossMeshFactory::FAR_TRIANGLES)) << c.species;
        float top = 0.0f, widest = 0.0f;
        for (size_t i = 0; i < far.mesh.positions.size(); ++i) {
            const glm::vec3 p = far.mesh.positions[i];
            EXPECT_GE(p.y, -1e-6f);
            EXPECT_NEAR(glm::length(far.mesh.normals[i]), 1.0f, 1e-5f);
            EXPECT_GT(far.mesh.normals[i].y, -1e-6f);  // it faces up and out
            top = std::max(top, p.y);
            widest = std::max(widest, std::hypot(p.x, p.z));
        }
        // Wider and lower than the dome, the sheet moss's mat still the flattest.
        EXPECT_NEAR(top, c.ht * MossMeshFactory::far_flatten(c.species), 1e-6f);
        EXPECT_LT(top, c.ht);
        EXPECT_NEAR(widest, c.r * MossMeshFactory::FAR_SPREAD, c.r * 0.17f);  // the rim keeps the dome's ripple
        EXPECT_LT(top / widest, 0.35f);
        // The render mesh shares corners: the pole and the rim.
        const auto mesh = MossMeshFactory::create_far_mesh(c.species);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->triangle_count(), static_cast<size_t>(MossMeshFactory::FAR_TRIANGLES));
        EXPECT_EQ(mesh->vertex_count(), static_cast<size_t>(MossMeshFactory::FAR_SEGMENTS + 1));
    }
}

TEST(MossMeshFactory, MiddleMeshesAreTheUpperLowMeshesWithSharedCorners) {
    for (const Species& s : SPECIES) {
        SCOPED_TRACE(s.name);
        const MossMeshData low = s.build(MeshQuality::LOW, MossMeshFactory::is_mobile_platform());
        const int code = std::string(s.name) == "sheet" ? 150 : std::string(s.name) == "sphagnum" ? 200 : 100;
        const auto mid = MossMeshFactory::create_mid_mesh(code);
        ASSERT_TRUE(mid);
        const engine::MeshData& d = mid->data();
        // Triangle for triangle the LOW mesh's that reach above the origin: the same corners, normals,
        // coordinates and second set; the dome's lower half is gone, stems and pods stay.
        std::vector<size_t> kept;
        for (size_t i = 0; i + 2 < low.mesh.positions.size(); i += 3)
            if (MossMeshFactory::reaches_above_origin(low.mesh.positions[i], low.mesh.positions[i + 1],
                                                      low.mesh.positions[i + 2]))
                for (size_t k = i; k < i + 3; ++k) kept.push_back(k);
        EXPECT_LT(kept.size(), low.mesh.positions.size());
        ASSERT_EQ(d.indices.size(), kept.size());
        EXPECT_LT(d.positions.size(), kept.size() / 2);
        for (size_t i = 0; i < d.indices.size(); ++i) {
            const uint32_t k = d.indices[i];
            const size_t from = kept[i];
            ASSERT_LT(k, d.positions.size());
            ASSERT_LT(glm::distance(d.positions[k], low.mesh.positions[from]), 1e-5f) << i;
            ASSERT_LT(glm::distance(d.normals[k], low.mesh.normals[from]), 1e-4f) << i;
            ASSERT_LT(glm::distance(d.uvs[k], low.mesh.uvs[from]), 1e-5f) << i;
            if (!low.uv2.empty()) {
                ASSERT_LT(glm::distance(glm::vec2(d.colors[k]), low.uv2[from]), 1e-5f) << i;
            }
        }
    }
    // A triangle touching the origin's plane from below stays; one wholly below goes.
    EXPECT_TRUE(MossMeshFactory::reaches_above_origin({0, -0.1f, 0}, {1, -0.1f, 0}, {0, 0.0f, 1}));
    EXPECT_FALSE(MossMeshFactory::reaches_above_origin({0, -0.1f, 0}, {1, -0.1f, 0}, {0, -0.01f, 1}));
}

}  // namespace
}  // namespace verdantia::game
