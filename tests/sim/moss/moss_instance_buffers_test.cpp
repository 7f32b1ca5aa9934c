/*
 * Builds moss instance buffers from small hand-made node sets and compares the floats with values
 * worked out in the tests. An instance takes 16 floats: three transform rows of four, then a
 * colour. Several tests fill the node arrays through buffer_of and read tufts back with tuft,
 * which turns the rows into axis vectors. Sizes are mostly compared as ratios for the same node
 * index, because the index seeds a tuft's random size and the ratio cancels it. The last two tests
 * cover the sorting of nodes into species lists and the building of three buffers from a whole
 * graph.
 */
#include "sim/moss/moss_instance_buffers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>
#include <random>
#include <vector>

#include "sim/terrain/surface_graph.hpp"

namespace verdantia::sim {
namespace {

// The axes keep their scale: the lengths of x and z give a tuft's width and the length of y its
// height.
struct Tuft {
    glm::vec3 x, y, z, origin;
    glm::vec4 color;
};
Tuft tuft(const std::vector<float>& buf, int index) {
    // Rows are stored, so an axis is a column read with stride 4: x is floats 0, 4 and 8, the
    // origin 3, 7 and 11. Nothing here checks the range, so index must stay below buf.size() / 16.
    const float* f = buf.data() + index * 16;
    return {
        {f[0], f[4], f[8]}, {f[1], f[5], f[9]}, {f[2], f[6], f[10]}, {f[3], f[7], f[11]}, {f[12], f[13], f[14], f[15]}};
}

double fract(double x) {
    return x - std::floor(x);
}

// One species' buffer for nodes at the origin side by side, each with the given mass and hydration.
std::vector<float> buffer_of(std::vector<float> masses, float hydration, bool mobile, int32_t species = MOSS_SHEET,
                             glm::vec3 normal = {0.0f, 1.0f, 0.0f}) {
    const size_t n = masses.size();
    std::vector<glm::vec3> positions(n), normals(n, normal);
    std::vector<int32_t> indices(n);
    for (size_t i = 0; i < n; ++i) {
        // Node 0 lands exactly on the world origin, so the origin of its tufts can be read
        // directly as their offset from the node.
        positions[i] = glm::vec3(static_cast<float>(i), 0.0f, 0.0f);
        indices[i] = static_cast<int32_t>(i);
    }
    const std::vector<float> water(n, hydration);
    return _build_moss_instance_buffer(indices, species, positions, normals, masses, water, mobile);
}

TEST(MossInstanceBuffers, LayoutIsTransformRowsThenColour) {
    // Room for two instances, prefilled with −1: writing instance 1 must fill floats 16 to 31 and
    // leave the first 16 alone.
    std::vector<float> buf(32, -1.0f);
    _write_instance_explicit(buf, 1, {10, 11, 12}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0.1f, 0.2f, 0.3f, 0.4f});
    const float expected[16] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12, 0.1f, 0.2f, 0.3f, 0.4f};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(buf[k], -1.0f) << k;
        EXPECT_EQ(buf[16 + k], expected[k]) << k;
    }
}

TEST(MossInstanceBuffers, SmallTuftReadBackFloatByFloat) {
    // Node 5, mass 4, normal up, fully wet pincushion: its one main tuft, computed independently.
    std::vector<glm::vec3> positions(6, glm::vec3(0.0f)), normals(6, glm::vec3(0.0f, 1.0f, 0.0f));
    positions[5] = {1.0f, 2.0f, 3.0f};
    // Moisture 0.7 lies above the 0.625 at which a tuft counts as fully wet, so hydration is 1
    // here.
    std::vector<float> masses(6, 0.0f), moisture(6, 0.7f);
    masses[5] = 4.0f;
    const int32_t node = 5;
    const std::vector<float> buf =
        _build_moss_instance_buffer({&node, 1}, MOSS_PINCUSHION, positions, normals, masses, moisture, false);
    ASSERT_EQ(buf.size(), 16u);

    // The hashes are seeded by node index 5, not by position. They need double precision: the
    // factor 43758 turns a float rounding error of about 6e-8 in the sine into about 0.003 in the
    // result, far beyond the 2e-6 tolerance below.
    const double r1 = fract(std::sin(12.9898 * 5) * 43758.5453), r2 = fract(std::sin(78.233 * 5) * 43758.5453);
    const double r3 = fract(std::sin(37.719 * 5) * 28913.2847), r4 = fract(std::sin(91.137 * 5) * 31415.9265);
    const double t = 1.0 / 130.0;
    // Mass 4 is barely visible moss. The smoothstep of t = 0.0077 is about 0.00018, so the first
    // factor is about 0.0602 and the random factor of 0.85 to 1.15 puts base between 0.051 and
    // 0.069.
    const double base = (0.06 + 0.99 * t * t * (3 - 2 * t)) * (0.85 + 0.3 * r4);  // hydration 1: full size
    const double a = r1 * 2 * std::numbers::pi;
    // right (0, 0, 1), forward (−1, 0, 0): R = (−sin a, 0, cos a), F = (−cos a, 0, −sin a).
    const double jx = -(r3 - 0.5) * 0.12, jz = (r2 - 0.5) * 0.12;
    // Even a speck sinks by the minimum: 0.032 × 0.25 = 0.008, which puts the origin's y at 1.992.
    const double k = 0.25;  // base clamped to 0.25..1
    const double expected[16] = {
        -std::sin(a) * base,
        0,
        -std::cos(a) * base,
        1.0 + jx,  // row x
        0,
        base * 1.15,
        0,
        2.0 - 0.032 * k,  // row y
        std::cos(a) * base,
        0,
        -std::sin(a) * base,
        3.0 + jz,  // row z
        0.065,
        0.135,
        0.065,
        1.0,  // wet colour
    };
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(buf[i], expected[i], 2e-6) << "float " << i;
    EXPECT_NEAR(base, 0.06 * (0.85 + 0.3 * r4), 0.001);  // a speck of about 0.06 × (0.85 + 0.3 r4)
}

TEST(MossInstanceBuffers, TuftsPerNodeByMassAndPlatform) {
    // Without the mobile limit the four masses give 1, 2, 3 and 3 tufts, 9 in all.
    // moss_instance_count has to agree with the buffer's size in instances, so both are checked
    // against the same totals.
    const std::vector<float> masses = {10.0f, 60.0f, 150.0f, 200.0f};
    EXPECT_EQ(buffer_of(masses, 0.5f, false).size(), 9u * 16u);
    EXPECT_EQ(buffer_of(masses, 0.5f, true).size(), 6u * 16u);
    EXPECT_TRUE(buffer_of({}, 0.5f, false).empty());
    const std::vector<int32_t> all = {0, 1, 2, 3};
    EXPECT_EQ(moss_instance_count(all, masses, false), 9);
    EXPECT_EQ(moss_instance_count(all, masses, true), 6);
}

TEST(MossInstanceBuffers, SatelliteStartsAtFivePercent) {
    const std::vector<float> buf = buffer_of({51.0f}, 0.5f, false);
    ASSERT_EQ(buf.size(), 32u);
    // Node 0 hashes to sin(0) = 0, so the expected ratio is 0.68 × 0.05 = 0.034. Mass 51 is just
    // enough for a second tuft, which follows the main one in the buffer.
    const double r3 = fract(std::sin(37.719 * 0) * 28913.2847);
    const float ratio = glm::length(tuft(buf, 1).x) / glm::length(tuft(buf, 0).x);
    EXPECT_NEAR(ratio, (0.68 + 0.18 * r3) * 0.05, 1e-5);
}

TEST(MossInstanceBuffers, HydrationSetsColourAndSize) {
    const MossTuftStyle& style = moss_tuft_style(MOSS_SPHAGNUM);
    // The reference is the same node with the same mass at full hydration, so the ratios below
    // show hydration alone: the size runs from 0.82 to 1, and half hydration gives 0.82 + 0.18 / 2
    // = 0.91.
    const float wet_width = glm::length(tuft(buffer_of({100.0f}, 0.625f, false, MOSS_SPHAGNUM), 0).x);
    struct Case {
        const char* name;
        float hydration;
        glm::vec4 color;
        float size;
    };
    const Case cases[] = {
        {"dry", 0.0f, style.dry_color, 0.82f},
        {"half", 0.3125f, (style.dry_color + style.wet_color) * 0.5f, 0.91f},
        {"wet from 0.625 on", 0.625f, style.wet_color, 1.0f},
        {"soaked", 3.0f, style.wet_color, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tuft t = tuft(buffer_of({100.0f}, c.hydration, false, MOSS_SPHAGNUM), 0);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(t.color[k], c.color[k], 1e-6f);
        EXPECT_NEAR(glm::length(t.x) / wet_width, c.size, 1e-5f);
        EXPECT_NEAR(glm::length(t.y) / glm::length(t.x), style.height_aspect, 1e-5f);
    }
}

TEST(MossInstanceBuffers, EveryTuftStandsOnItsNormal) {
    std::mt19937 rng(5);
    std::normal_distribution<float> g;
    for (int trial = 0; trial < 50; ++trial) {
        glm::vec3 n(g(rng), g(rng), g(rng));
        // Straight down is forced because random normals practically never hit it, and a tangent
        // basis built by crossing with world up would collapse there.
        if (trial == 0) n = {0.0f, -1.0f, 0.0f};
        if (trial == 1) n = {0.0f, 0.0f, 0.0f};  // degenerate: stands straight up
        const std::vector<float> buf = buffer_of({200.0f}, 0.4f, false, MOSS_PINCUSHION, n);
        ASSERT_EQ(buf.size(), 48u);
        const glm::vec3 up = glm::dot(n, n) > 0.001f ? glm::normalize(n) : glm::vec3(0, 1, 0);
        for (int i = 0; i < 3; ++i) {
            const Tuft t = tuft(buf, i);
            EXPECT_NEAR(glm::dot(glm::normalize(t.y), up), 1.0f, 1e-5f);
            EXPECT_NEAR(glm::dot(t.x, t.y), 0.0f, 1e-5f);
            EXPECT_NEAR(glm::dot(t.x, t.z), 0.0f, 1e-5f);
            EXPECT_NEAR(glm::length(t.x), glm::length(t.z), 1e-5f);
            // Sunk a little into the rock, within a tuft's reach of its node.
            EXPECT_LT(glm::dot(t.origin, up), 0.0f);
            EXPECT_LT(glm::length(t.origin), 0.2f);
        }
    }
}

TEST(MossInstanceBuffers, TuftsOnSteepWallsStaySmallerAndTheirSideTuftsSmallerStill) {
    // A node of mass 200 has a main, a satellite and an accent tuft wherever it lies; on a wall they
    // are smaller than on level stone (by 0.4 on a vertical wall, and the side tufts by 0.55 more).
    const std::vector<float> level = buffer_of({200.0f}, 0.5f, false, MOSS_PINCUSHION);
    struct Case {
        const char* name;
        glm::vec3 normal;
        float main, side;  // sizes against level stone's
    };
    const Case cases[] = {
        {"floor", {0.0f, 1.0f, 0.0f}, 1.0f, 1.0f},
        {"ceiling", {0.0f, -1.0f, 0.0f}, 1.0f, 1.0f},
        {"gentle slope", {0.6f, 0.8f, 0.0f}, 1.0f, 1.0f},
        {"vertical wall", {0.0f, 0.0f, 1.0f}, 0.6f, 0.6f * 0.45f},
        {"overhanging wall", {0.0f, -0.2f, -1.0f}, 0.6f, 0.6f * 0.45f},
    };
    float steep_main = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> buf = buffer_of({200.0f}, 0.5f, false, MOSS_PINCUSHION, c.normal);
        ASSERT_EQ(buf.size(), level.size());
        // Both buffers hold node 0 with equal mass and moisture, so dividing the widths leaves
        // just the effect of the slope.
        const auto width = [](const std::vector<float>& b, int i) { return glm::length(tuft(b, i).x); };
        EXPECT_NEAR(width(buf, 0) / width(level, 0), c.main, 1e-4f);
        EXPECT_NEAR(width(buf, 1) / width(level, 1), c.side, 1e-4f);
        EXPECT_NEAR(width(buf, 2) / width(level, 2), c.side, 1e-4f);
        steep_main = std::min(steep_main, width(buf, 0) / width(level, 0));
    }
    // Between level and vertical the size falls smoothly: a 60° wall lies between the two.
    const std::vector<float> sixty = buffer_of({200.0f}, 0.5f, false, MOSS_PINCUSHION, {0.866f, 0.5f, 0.0f});
    // steep_main ends the loop at about 0.6, so the 60° wall has to fall between about 0.65 and
    // 0.95. A hard switch from full to reduced size at some angle would fail one of the two
    // bounds.
    const float ratio = glm::length(tuft(sixty, 0).x) / glm::length(tuft(level, 0).x);
    EXPECT_GT(ratio, steep_main + 0.05f);
    EXPECT_LT(ratio, 0.95f);
}

TEST(MossInstanceBuffers, ListsHideSmallDeepAndPoolMoss) {
    // Masses and codes of eight nodes; node 6 lies under a pool.
    const std::vector<float> moss = {3.0f, 3.5f, 50.0f, 80.0f, 120.0f, 10.0f, 200.0f, 9.0f};
    const std::vector<int32_t> type = {100, 0, 150, 200, 123, 100, 200, 150};
    const std::vector<int32_t> pool = {0, 0, 0, 0, 0, 0, 1, 0};
    // Mass 3.0 is hidden and 3.5 is shown, so the limit itself is excluded. Codes 0 and 123 match
    // no species and land among the pincushions; node 6 is heavy enough but lies under the pool.
    const MossInstanceLists lists = make_moss_instance_lists<int32_t>(8, moss, type, pool);
    EXPECT_EQ(lists.pincushion, (std::vector<int32_t>{1, 4, 5}));
    EXPECT_EQ(lists.sheet, (std::vector<int32_t>{2, 7}));
    EXPECT_EQ(lists.sphagnum, (std::vector<int32_t>{3}));
    const std::vector<int32_t> short_flags = {1};  // fewer flags than nodes hide nothing
    EXPECT_EQ(make_moss_instance_lists<int32_t>(8, moss, type, short_flags).sphagnum, (std::vector<int32_t>{3, 6}));
}

TEST(MossInstanceBuffers, RebuildFromGraph) {
    SurfaceGraph graph;
    TriangleMesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    mesh.normals.assign(4, glm::vec3(0, 1, 0));
    mesh.colors.assign(4, glm::vec4(0, 0, 0, 1));
    mesh.indices = {0, 2, 1, 1, 2, 3};
    ASSERT_TRUE(graph.init_from_mesh(mesh));
    // A freshly built graph carries no moss, so there is nothing to draw until the arrays are
    // filled in below.
    EXPECT_EQ(rebuild_buffers(graph, false).total_count(), 0);

    graph.moss = {60.0f, 10.0f, 10.0f, 10.0f};
    // Node 0 with mass 60 gives two sheet tufts, so the counts are tufts and not nodes. Node 3 has
    // the same species as node 1 but is under a pool and drops out, leaving one sphagnum tuft.
    graph.moss_type = {150, 200, 100, 200};
    graph.is_pool = {0, 0, 0, 1};
    graph.water = {0.0f, 255.0f, 0.0f, 0.0f};
    graph.moisture.clear();  // hydration then comes from the water values
    const MossInstanceBuffers b = rebuild_buffers(graph, false);
    EXPECT_EQ(b.count_150, 2);
    EXPECT_EQ(b.count_200, 1);
    EXPECT_EQ(b.count_100, 1);
    EXPECT_EQ(b.buf_150.size(), 2u * 16u);
    EXPECT_EQ(b.buf_200.size(), 16u);
    EXPECT_EQ(b.buf_100.size(), 16u);
    // Water 255 means fully wet and 0 means dry. At both ends the blend must return the style's
    // colour exactly, hence the comparison without a tolerance.
    EXPECT_EQ(tuft(b.buf_200, 0).color, moss_tuft_style(MOSS_SPHAGNUM).wet_color);
    EXPECT_EQ(tuft(b.buf_100, 0).color, moss_tuft_style(MOSS_PINCUSHION).dry_color);
    EXPECT_EQ(rebuild_buffers(SurfaceGraph{}, false).total_count(), 0);
}

}  // namespace
}  // namespace verdantia::sim
