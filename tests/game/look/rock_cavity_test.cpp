#include "game/look/rock_cavity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/geometric.hpp>

namespace verdantia::game {
namespace {

// A square sheet of 61 x 61 vertices 0.2 apart, centred on the origin, lifted to height h(x, z), with
// normals from the height's slope. Its middle lies far from the rim, where the averaging is one-sided.
struct Sheet {
    static constexpr int N = 61;
    static constexpr float STEP = 0.2f;
    std::vector<glm::vec3> positions, normals;
    std::vector<uint32_t> indices;

    explicit Sheet(const std::function<float(float, float)>& h) {
        for (int j = 0; j < N; ++j) {
            for (int i = 0; i < N; ++i) {
                const float x = (i - N / 2) * STEP, z = (j - N / 2) * STEP;
                positions.push_back({x, h(x, z), z});
                const float e = 1e-3f;
                const float dx = (h(x + e, z) - h(x - e, z)) / (2 * e), dz = (h(x, z + e) - h(x, z - e)) / (2 * e);
                normals.push_back(glm::normalize(glm::vec3(-dx, 1.0f, -dz)));
            }
        }
        for (int j = 0; j + 1 < N; ++j) {
            for (int i = 0; i + 1 < N; ++i) {
                const uint32_t a = j * N + i, b = a + 1, c = a + N, d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        }
    }
    // The vertex nearest to (x, z).
    [[nodiscard]] static size_t at(float x, float z) {
        return static_cast<size_t>(std::lround(z / STEP) + N / 2) * N +
               static_cast<size_t>(std::lround(x / STEP) + N / 2);
    }
    [[nodiscard]] RockCavity cavity() const { return rock_cavity(positions, normals, indices); }
};

TEST(RockCavity, HollowsAndCreasesAreOccludedAndRidgesAreEdges) {
    const Sheet flat([](float, float) { return 0.0f; });
    const RockCavity plain = flat.cavity();
    const float plain_occlusion = plain.occlusion[Sheet::at(0, 0)];
    EXPECT_NEAR(plain.edge[Sheet::at(0, 0)], 0.0f, 1e-4f);

    // A bowl 0.8 deep and about 1.5 across: its floor is deep in a hollow, the flat far from it is not.
    const Sheet bowl([](float x, float z) { return -0.8f * std::exp(-(x * x + z * z) / 1.1f); });
    const RockCavity b = bowl.cavity();
    EXPECT_GT(b.occlusion[Sheet::at(0, 0)], plain_occlusion + 0.25f);
    EXPECT_NEAR(b.occlusion[Sheet::at(4.0f, 4.0f)], plain_occlusion, 0.05f);

    // A sharp ridge (a roof) and a sharp crease (a gutter) running along z.
    const Sheet ridge([](float x, float) { return -0.6f * std::abs(x); });
    const Sheet crease([](float x, float) { return 0.6f * std::abs(x); });
    const RockCavity r = ridge.cavity(), c = crease.cavity();
    EXPECT_GT(r.edge[Sheet::at(0, 0)], 0.5f);
    EXPECT_LT(r.edge[Sheet::at(2.0f, 0)], 0.1f);  // the flank, away from the crest
    EXPECT_LE(r.occlusion[Sheet::at(0, 0)], plain_occlusion);
    EXPECT_GT(c.occlusion[Sheet::at(0, 0)], plain_occlusion + 0.25f);
    EXPECT_NEAR(c.edge[Sheet::at(0, 0)], 0.0f, 1e-4f);
    for (const RockCavity* k : {&b, &r, &c}) {
        for (size_t i = 0; i < k->occlusion.size(); ++i) {
            ASSERT_GE(k->occlusion[i], 0.0f);
            ASSERT_LE(k->occlusion[i], 1.0f);
            ASSERT_GE(k->edge[i], 0.0f);
            ASSERT_LE(k->edge[i], 1.0f);
        }
    }
}

TEST(RockCavity, MalformedMeshesGivePlainStoneWithoutReadingOutOfRange) {
    const Sheet bowl([](float x, float z) { return -0.8f * std::exp(-(x * x + z * z) / 1.1f); });
    std::vector<glm::vec3> short_normals(bowl.normals.begin(), bowl.normals.end() - 1);
    const RockCavity mismatched = rock_cavity(bowl.positions, short_normals, bowl.indices);
    ASSERT_EQ(mismatched.occlusion.size(), bowl.positions.size());
    for (size_t i = 0; i < mismatched.occlusion.size(); ++i) {
        ASSERT_EQ(mismatched.occlusion[i], 0.0f);
        ASSERT_EQ(mismatched.edge[i], 0.0f);
    }

    // Triangles pointing past the vertices are skipped; an unused vertex stays plain.
    std::vector<glm::vec3> positions = bowl.positions, normals = bowl.normals;
    positions.push_back({50, 50, 50});
    normals.push_back({0, 1, 0});
    std::vector<uint32_t> indices = bowl.indices;
    indices.insert(indices.end(), {0u, 1u, 999999u, 7u});  // a bad triangle and a stray index
    const RockCavity skipped = rock_cavity(positions, normals, indices);
    const RockCavity clean = bowl.cavity();
    EXPECT_EQ(skipped.occlusion.back(), 0.0f);
    EXPECT_EQ(std::vector<float>(skipped.occlusion.begin(), skipped.occlusion.end() - 1), clean.occlusion);

    EXPECT_TRUE(rock_cavity({}, {}, {}).occlusion.empty());
}

}  // namespace
}  // namespace verdantia::game
