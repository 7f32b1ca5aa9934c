// The bench's stones and moss as data: the design's figures, the meshes' faces, the tufts on the stone
// and the instance layout.

#include "game/bench/bench_specimens.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <numbers>

namespace verdantia::game::bench {
namespace {

// Generates the three stones and their moss and tests them against recomputed geometry instead of
// stored results. scatter_moss_samples gives tufts at analytic heights, seat_samples_on_meshes
// then moves them onto the meshes in place, and build_species_buffer packs one species into floats
// for instancing. The array returned here has to follow the order of the Rock values, because the
// seating test uses a sample's rock number to index both these meshes and ROCK_CENTERS. The two
// distance helpers serve that test alone.
std::array<engine::MeshData, ROCK_COUNT> all_meshes() {
    return {build_flat_slab(), build_rounded_boulder(), build_crevice_ledge()};
}

// Distance from p to the triangle (a, b, c), by the nearest point on it (Ericson, Real-Time Collision
// Detection, 5.1.5), written out independently of the seating's vertical search.
double distance_to_triangle(glm::dvec3 p, glm::dvec3 a, glm::dvec3 b, glm::dvec3 c) {
    // Every case below is decided from the projections of p, taken from each corner in turn, onto
    // the two edges that leave a. Corners are tried before the edges they bound, and the interior
    // comes last.
    const glm::dvec3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return glm::length(p - a);
    const glm::dvec3 bp = p - b;
    const double d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return glm::length(p - b);
    // vc, vb and va are the unnormalised weights of corners c, b and a. One that is zero or less
    // puts p on or beyond the opposite edge.
    const double vc = d1 * d4 - d3 * d2;
    // With a = (0, 0, 0), b = (4, 0, 0), c = (0, 4, 0) and p = (1, -3, 0), d1 is 4, d3 is -12 and
    // vc is -192. The fraction 4 / 16 puts the nearest point at (1, 0, 0), a distance of 3.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return glm::length(p - (a + ab * (d1 / (d1 - d3))));
    const glm::dvec3 cp = p - c;
    const double d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return glm::length(p - c);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return glm::length(p - (a + ac * (d2 / (d2 - d6))));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return glm::length(p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
    // Dividing by the sum makes the three weights add up to 1. The weight of a needs no term of
    // its own, since the point is built outward from a.
    const double denom = 1.0 / (va + vb + vc);
    return glm::length(p - (a + ab * (vb * denom) + ac * (vc * denom)));
}

// Tries every triangle, reading three consecutive positions for each because the meshes carry no
// shared corners. A mesh without triangles returns 1e9, which fails the seating limit instead of
// passing unnoticed.
double distance_to_mesh(glm::dvec3 p, const engine::MeshData& m) {
    double best = 1e9;
    for (size_t t = 0; t + 2 < m.positions.size(); t += 3)
        best = std::min(best, distance_to_triangle(p, m.positions[t], m.positions[t + 1], m.positions[t + 2]));
    return best;
}

TEST(BenchSpecimens, ScatterGivesTheDesignsCountsPerRockAndSpecies) {
    const std::vector<MossSample> samples = scatter_moss_samples();
    EXPECT_EQ(samples.size(), 606u);
    int per[ROCK_COUNT][3] = {};
    for (const MossSample& s : samples) {
        // The slots follow the order of split_by_species: shade, sun, then anything else as
        // sphagnum.
        const int slot = s.species == TYPE_SHADE ? 0 : s.species == TYPE_SUN ? 1 : 2;
        ++per[static_cast<int>(s.rock)][slot];
    }
    // Rows add up to 168, 219 and 219, and columns to 180, 246 and 180; both make 606. A changed
    // count has to be carried into the totals above and below.
    const int expected[ROCK_COUNT][3] = {{46, 74, 48}, {67, 86, 66}, {67, 86, 66}};
    for (int r = 0; r < ROCK_COUNT; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(per[r][k], expected[r][k]) << "rock " << r << " species slot " << k;
    const auto split = split_by_species(samples);
    EXPECT_EQ(split[0].size(), 180u);
    EXPECT_EQ(split[1].size(), 246u);
    EXPECT_EQ(split[2].size(), 180u);
}

TEST(BenchSpecimens, ScatterAndMeshesAreTheSameOnEveryRun) {
    const auto a = scatter_moss_samples(), b = scatter_moss_samples();
    ASSERT_EQ(a.size(), b.size());
    // Comparing bytes catches even a last-bit difference in a double. The sizes are asserted first
    // because memcmp reads the same length from both arrays.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(MossSample)), 0);
    for (int r = 0; r < ROCK_COUNT; ++r) {
        const engine::MeshData m1 = build_rock(static_cast<Rock>(r)), m2 = build_rock(static_cast<Rock>(r));
        ASSERT_EQ(m1.positions.size(), m2.positions.size());
        EXPECT_EQ(std::memcmp(m1.positions.data(), m2.positions.data(), m1.positions.size() * sizeof(glm::vec3)), 0);
    }
}

TEST(BenchSpecimens, MeshesHaveTheDesignsTrianglesAndFaceOut) {
    const auto meshes = all_meshes();
    const size_t triangles[ROCK_COUNT] = {962, 2232, 1346};
    for (int r = 0; r < ROCK_COUNT; ++r) {
        SCOPED_TRACE(r);
        const engine::MeshData& m = meshes[r];
        EXPECT_EQ(m.positions.size(), triangles[r] * 3);
        EXPECT_EQ(m.normals.size(), m.positions.size());
        EXPECT_EQ(m.uvs.size(), m.positions.size());
        EXPECT_EQ(m.winding, engine::Winding::Clockwise);
        // Clockwise seen from outside: the corners' turning points against the corners' normals.
        int facing_in = 0, counted = 0;
        for (size_t t = 0; t < m.positions.size(); t += 3) {
            const glm::dvec3 a(m.positions[t]), b(m.positions[t + 1]), c(m.positions[t + 2]);
            // For a clockwise face this product points into the stone. With the normal at +z and
            // corners (0, 0), (0, 1), (1, 0) it is (0, 0, -1), so its dot product with the normals
            // must be negative.
            const glm::dvec3 turn = glm::cross(b - a, c - a);
            if (glm::length(turn) < 1e-9) continue;  // the boulder's flattened base has slivers
            ++counted;
            const glm::dvec3 n = glm::dvec3(m.normals[t]) + glm::dvec3(m.normals[t + 1]) + glm::dvec3(m.normals[t + 2]);
            if (glm::dot(turn, n) >= 0.0) ++facing_in;
        }
        // Keeps the sliver skip from hollowing out the test: of the slab's 962 triangles, more
        // than 865 must really be checked.
        EXPECT_GT(counted, static_cast<int>(triangles[r]) * 9 / 10);
        EXPECT_EQ(facing_in, 0);
    }
}

TEST(BenchSpecimens, BoulderPoleLooksUpAndItsBaseLiesOnTheGround) {
    const engine::MeshData m = build_rounded_boulder();
    float lowest = 1e9f, highest = -1e9f;
    bool pole_seen = false;
    for (size_t i = 0; i < m.positions.size(); ++i) {
        lowest = std::min(lowest, m.positions[i].y);
        highest = std::max(highest, m.positions[i].y);
        // The height limit keeps a point at the middle of the base from passing as the pole.
        // Corners are not shared, so the pole turns up once per triangle touching it and each copy
        // must carry the same normal.
        if (std::abs(m.positions[i].x) < 1e-6f && std::abs(m.positions[i].z) < 1e-6f && m.positions[i].y > 2.0f) {
            pole_seen = true;
            EXPECT_EQ(m.normals[i], glm::vec3(0, 1, 0));
        }
    }
    EXPECT_TRUE(pole_seen);
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_NEAR(highest, 1.45 + 1.2325, 1e-5);
}

TEST(BenchSpecimens, SeatedTuftsLieOnTheirOwnRocksMesh) {
    const auto meshes = all_meshes();
    std::vector<MossSample> samples = scatter_moss_samples();
    // Seating overwrites the samples, so the analytic positions are copied first.
    const std::vector<MossSample> analytic = samples;
    seat_samples_on_meshes(samples, meshes);
    ASSERT_EQ(samples.size(), analytic.size());
    double worst_before = 0.0, worst_after = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const int r = static_cast<int>(samples[i].rock);
        // Samples are placed in the bench's space and each mesh around its own origin, so the
        // rock's centre is subtracted before measuring.
        const glm::dvec3 centre = ROCK_CENTERS[r];
        worst_before = std::max(worst_before, distance_to_mesh(analytic[i].position - centre, meshes[r]));
        const double d = distance_to_mesh(samples[i].position - centre, meshes[r]);
        worst_after = std::max(worst_after, d);
        EXPECT_LE(d, 0.005) << "tuft " << i;
        // Seating may change the height only; x and z must come back bit for bit.
        EXPECT_EQ(samples[i].position.x, analytic[i].position.x);
        EXPECT_EQ(samples[i].position.z, analytic[i].position.z);
    }
    // The analytic heights leave tufts floating or buried by a visible amount.
    EXPECT_GT(worst_before, 0.03);
}

TEST(BenchSpecimens, InstanceLayoutOfWorkedSamples) {
    struct Case {
        const char* name;
        glm::dvec3 normal;
        double angle;
        int species;
        glm::vec3 right, up, forward;  // unit columns before scaling
    };
    const double s = std::sqrt(0.5);
    const Case cases[] = {
        // Up is +y: (0, 1, 0) x up vanishes, so right falls back to (1, 0, 0) x up = +z; forward = right x up.
        {"flat, the (1, 0, 0) fallback", {0, 1, 0}, 0.0, TYPE_SHADE, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {"flat, a quarter turn", {0, 1, 0}, std::numbers::pi / 2, TYPE_SUN, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        // Tilted toward +x: right = y x up = (0, 0, -s) normalised to -z; forward = -z x up.
        {"tilted", {1, 1, 0}, 0.0, TYPE_SPHAGNUM, {0, 0, -1}, {float(s), float(s), 0}, {float(s), float(-s), 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MossSample m;
        m.position = {1.0, 2.0, 3.0};
        // The tilted case passes (1, 1, 0), whose length is not 1, so the builder has to normalise
        // it to reach the expected up of (s, s, 0).
        m.normal = c.normal;
        m.angle = c.angle;
        m.scale = 1.2;
        m.species = c.species;
        const std::vector<float> buf = build_species_buffer({m}, c.species);
        ASSERT_EQ(buf.size(), 16u);
        const glm::dvec3 k = species_scale(c.species, 1.2);
        // The first twelve floats are three rows of four, so a column is read with a stride of 4.
        // Column 3, at indices 3, 7 and 11, is the origin, and the colour follows from index 12.
        const auto column = [&buf](int j) { return glm::vec3(buf[j], buf[4 + j], buf[8 + j]); };
        const glm::vec3 cols[3] = {c.right * float(k.x), c.up * float(k.y), c.forward * float(k.z)};
        for (int j = 0; j < 3; ++j)
            for (int e = 0; e < 3; ++e) EXPECT_NEAR(column(j)[e], cols[j][e], 1e-5) << "column " << j;
        // The tuft sinks along its own up direction, not straight down, and by a depth that its
        // scale does not change.
        const glm::vec3 origin = glm::vec3(m.position) - c.up * float(TUFT_SINK);
        for (int e = 0; e < 3; ++e) EXPECT_NEAR(column(3)[e], origin[e], 1e-6);
        const glm::vec4 colour = species_color(c.species);
        for (int e = 0; e < 4; ++e) EXPECT_EQ(buf[12 + e], colour[e]);
    }
    // Species alters the height alone: at scale 2.0 a y of 2.1 is a factor of 1.05, and 1.9 a
    // factor of 0.95.
    EXPECT_EQ(species_scale(TYPE_SHADE, 2.0), glm::dvec3(2.0, 2.1, 2.0));
    EXPECT_EQ(species_scale(TYPE_SUN, 2.0), glm::dvec3(2.0, 1.9, 2.0));
    EXPECT_EQ(species_scale(TYPE_SPHAGNUM, 2.0), glm::dvec3(2.0, 2.1, 2.0));
}

}  // namespace
}  // namespace verdantia::game::bench
