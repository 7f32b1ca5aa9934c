#include "sim/moss/moss_ecology.hpp"

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <numeric>
#include <random>
#include <vector>

#include "sim/core/random_stream.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim {
namespace {

// ---- Fixtures ---------------------------------------------------------------------------------------

// A w × d sheet of nodes 0.3 apart on the xz plane, four-connected, all with the same normal, crevice
// and water results. Mass 0, no species, no sunlight to start with.
struct Patch {
    int w = 0, d = 0;
    std::vector<glm::vec3> positions, normals;
    std::vector<float> crevice, water, flow, moisture, air;
    std::vector<uint8_t> deep;
    NeighbourLists edges;
    MossState state;
    MossConfig config;
    glm::vec3 sun{0.0f, 1.0f, 0.0f};
    const VoxelData* grid = nullptr;

    [[nodiscard]] int count() const { return w * d; }
    [[nodiscard]] int at(int x, int z) const { return x + w * z; }

    [[nodiscard]] MossTickInput input() const {
        MossTickInput in;
        in.count = count();
        in.positions = positions;
        in.normals = normals;
        in.edges = &edges;
        in.crevice = crevice;
        in.water = water;
        in.flow_rate = flow;
        in.moisture = moisture;
        in.air_humidity = air;
        in.is_submerged_deep = deep;
        in.sun_direction = sun;
        in.config = config;
        in.voxel_data = grid;
        return in;
    }
};

Patch make_patch(int w, int d, glm::vec3 normal, float crevice, float moisture, float air) {
    Patch p;
    p.w = w;
    p.d = d;
    const int n = w * d;
    for (int z = 0; z < d; ++z)
        for (int x = 0; x < w; ++x) p.positions.emplace_back(x * 0.3f, 0.0f, z * 0.3f);
    p.normals.assign(n, glm::normalize(normal));
    p.crevice.assign(n, crevice);
    p.water.assign(n, moisture * 120.0f);
    p.flow.assign(n, 0.0f);
    p.moisture.assign(n, moisture);
    p.air.assign(n, air);
    p.deep.assign(n, 0);
    p.edges.offsets.push_back(0);
    for (int z = 0; z < d; ++z)
        for (int x = 0; x < w; ++x) {
            if (x > 0) p.edges.ids.push_back(p.at(x - 1, z));
            if (x + 1 < w) p.edges.ids.push_back(p.at(x + 1, z));
            if (z > 0) p.edges.ids.push_back(p.at(x, z - 1));
            if (z + 1 < d) p.edges.ids.push_back(p.at(x, z + 1));
            p.edges.offsets.push_back(static_cast<uint32_t>(p.edges.ids.size()));
        }
    p.state.moss.assign(n, 0.0f);
    p.state.moss_type.assign(n, 0);
    p.state.sunlight.assign(n, 0.0f);
    return p;
}

void run(MossEcology& eco, Patch& p, int ticks) {
    for (int t = 0; t < ticks; ++t) {
        MossTickResult r = eco.tick(p.input(), std::move(p.state));
        ASSERT_TRUE(r.ran);
        p.state = std::move(r.state);
    }
}

int count_species(const Patch& p, int32_t species, float min_mass = 3.0f) {
    int n = 0;
    for (int i = 0; i < p.count(); ++i) n += (p.state.moss_type[i] == species && p.state.moss[i] > min_mass) ? 1 : 0;
    return n;
}

MossEcology ecology(uint64_t seed = 99) {
    return MossEcology(RandomStream(seed));
}

const glm::vec3 FACING_SIDEWAYS{1.0f, 0.0f, 0.0f};  // sunlight 0 under a sun overhead
const glm::vec3 FACING_UP{0.0f, 1.0f, 0.0f};

// ---- Suitability ------------------------------------------------------------------------------------

TEST(MossSuitability, GatesAndBlendsPerSpecies) {
    struct Case {
        const char* name;
        int32_t species;
        float s, m, f, c;
        bool deep;
        float ny, h, expected;
    };
    const Case cases[] = {
        {"deep drowns everything", MOSS_SPHAGNUM, 0.0f, 1.0f, 0.0f, 0.5f, true, 0.0f, 0.9f, -1.0f},
        {"scouring stream", MOSS_PINCUSHION, 0.0f, 0.5f, 0.3f, 0.5f, false, 0.0f, 0.5f, -0.8f},
        {"bone dry", MOSS_SHEET, 0.3f, 0.1f, 0.0f, 0.2f, false, 0.2f, 0.5f, -0.7f},
        {"sheet on flat top", MOSS_SHEET, 0.3f, 0.4f, 0.0f, 0.2f, false, 0.8f, 0.5f, -0.4f},
        {"sheet in deep shade", MOSS_SHEET, 0.05f, 0.4f, 0.0f, 0.2f, false, 0.2f, 0.5f, 0.1f},
        // cliff 1, sunny 1, moist 0.55
        {"sheet on a sunny cliff", MOSS_SHEET, 0.38f, 0.4f, 0.0f, 0.2f, false, 0.2f, 0.5f, 0.91f},
        {"sphagnum too dry in dry air", MOSS_SPHAGNUM, 0.0f, 0.25f, 0.0f, 0.2f, false, 0.5f, 0.4f, -0.8f},
        // wet 0.9333 × 0.75 + mist 0.15
        {"sphagnum in spray", MOSS_SPHAGNUM, 0.5f, 0.7f, 0.0f, 0.2f, false, 0.5f, 0.7f, 0.85f},
        // wet 0.4 × 0.75 + mist 0.05 - 0.35 × 0.4
        {"sphagnum penalised by sun", MOSS_SPHAGNUM, 0.4f, 0.46f, 0.0f, 0.2f, false, 0.5f, 0.5f, 0.21f},
        {"pincushion in the sun", MOSS_PINCUSHION, 0.3f, 0.5f, 0.0f, 0.5f, false, 0.0f, 0.5f, -0.8f},
        {"pincushion by a trickle", MOSS_PINCUSHION, 0.0f, 0.5f, 0.13f, 0.5f, false, 0.0f, 0.5f, -0.8f},
        // shade 0.5, crev 0.5, moist 0.5
        {"pincushion half of everything", MOSS_PINCUSHION, 0.11f, 0.335f, 0.0f, 0.175f, false, 0.0f, 0.5f, 0.5f},
        {"unknown code lives as pincushion", 0, 0.11f, 0.335f, 0.0f, 0.175f, false, 0.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(MossEcology::_get_species_suitability(c.species, c.s, c.m, c.f, c.c, c.deep, c.ny, c.h), c.expected,
                    1e-5f);
    }
}

// ---- Life cycle on hand-built patches -----------------------------------------------------------------

TEST(MossEcology, ShadedWetHollowGrowsPincushion) {
    Patch p = make_patch(6, 6, FACING_SIDEWAYS, 0.4f, 0.5f, 0.4f);
    MossEcology eco = ecology();
    run(eco, p, 1500);
    EXPECT_GT(count_species(p, MOSS_PINCUSHION, 50.0f), 20);
    EXPECT_EQ(count_species(p, MOSS_SHEET, 0.0f) + count_species(p, MOSS_SPHAGNUM, 0.0f), 0);
}

TEST(MossEcology, SunnyDryRidgeStaysBareAndLosesSeededMoss) {
    Patch p = make_patch(5, 5, FACING_UP, 0.05f, 0.04f, 0.3f);
    p.state.sunlight.assign(p.count(), 0.9f);
    p.state.moss[p.at(2, 2)] = 60.0f;
    p.state.moss_type[p.at(2, 2)] = MOSS_SHEET;
    MossEcology eco = ecology();
    float previous = 60.0f;
    for (int t = 0; t < 25; ++t) {
        run(eco, p, 1);
        EXPECT_LT(p.state.moss[p.at(2, 2)], previous);
        previous = p.state.moss[p.at(2, 2)];
    }
    // It shrinks to a remnant of at most 1.0, which neither grows nor dies; nothing germinates.
    run(eco, p, 1000);
    EXPECT_LE(p.state.moss[p.at(2, 2)], 1.0f);
    p.state.moss[p.at(2, 2)] = 0.0f;
    EXPECT_EQ(std::accumulate(p.state.moss.begin(), p.state.moss.end(), 0.0f), 0.0f);
}

TEST(MossEcology, SunnyDampCliffGrowsSheet) {
    // Normal y 0.2 under a sun overhead: sunlight about 0.19, a damp cliff.
    Patch p = make_patch(6, 6, {0.98f, 0.2f, 0.0f}, 0.05f, 0.4f, 0.3f);
    MossEcology eco = ecology();
    run(eco, p, 1500);
    EXPECT_NEAR(p.state.sunlight[0], 0.2f / glm::length(glm::vec2(0.98f, 0.2f)) * 0.97f, 1e-5f);
    EXPECT_GT(count_species(p, MOSS_SHEET, 50.0f), 20);
    EXPECT_EQ(count_species(p, MOSS_PINCUSHION, 0.0f) + count_species(p, MOSS_SPHAGNUM, 0.0f), 0);
}

TEST(MossEcology, PoolEdgeGrowsSphagnumAndThePoolBedStaysBare) {
    // Rows z 0..2 lie under a deep pool; the spray-soaked rows beside it are its margin.
    Patch p = make_patch(6, 6, FACING_UP, 0.25f, 0.7f, 0.7f);
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 6; ++x) {
            p.deep[p.at(x, z)] = 1;
            p.moisture[p.at(x, z)] = 1.0f;
        }
    p.state.moss[p.at(0, 0)] = 255.0f;  // moss drowned by a rising pool
    p.state.moss_type[p.at(0, 0)] = MOSS_PINCUSHION;
    MossEcology eco = ecology();
    run(eco, p, 1500);
    EXPECT_GT(count_species(p, MOSS_SPHAGNUM, 50.0f), 12);
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(p.state.moss[p.at(x, z)], 0.0f) << x << "," << z;
}

TEST(MossEcology, LossesPerTick) {
    struct Case {
        const char* name;
        bool deep;
        float flow, moisture;
        float dieback_mult, loss;
    };
    const Case cases[] = {
        {"under a deep pool", true, 0.0f, 1.0f, 1.0f, 1.2f},
        {"under a deep pool, strict", true, 0.0f, 1.0f, 1.2f, 1.44f},
        {"scoured by a stream", false, 0.5f, 0.6f, 1.0f, 0.45f},
        {"scoured, responsive", false, 0.5f, 0.6f, 0.7f, 0.315f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Patch p = make_patch(1, 1, FACING_SIDEWAYS, 0.4f, c.moisture, 0.4f);
        p.deep[0] = c.deep ? 1 : 0;
        p.flow[0] = c.flow;
        p.config.dieback_rate_mult = c.dieback_mult;
        p.state.moss[0] = 255.0f;
        p.state.moss_type[0] = MOSS_PINCUSHION;
        MossEcology eco = ecology();
        run(eco, p, 1);
        EXPECT_NEAR(p.state.moss[0], 255.0f - c.loss, 1e-4f);
    }
    // A full cushion on a lake bed is gone after 213 ticks, not before.
    Patch p = make_patch(1, 1, FACING_SIDEWAYS, 0.4f, 1.0f, 0.4f);
    p.deep[0] = 1;
    p.state.moss[0] = 255.0f;
    MossEcology eco = ecology();
    run(eco, p, 212);
    EXPECT_GT(p.state.moss[0], 0.0f);
    run(eco, p, 1);
    EXPECT_EQ(p.state.moss[0], 0.0f);
}

TEST(MossEcology, TickBuffersHideOnlyDeepMoss) {
    // Two established cushions: node 0 under a deep pool, node 1 under a shallow one (not deep).
    Patch p = make_patch(2, 1, FACING_SIDEWAYS, 0.4f, 0.5f, 0.4f);
    p.deep[0] = 1;
    p.state.moss = {200.0f, 200.0f};
    p.state.moss_type = {MOSS_SPHAGNUM, MOSS_SPHAGNUM};
    MossEcology eco = ecology();
    const MossTickResult r = eco.tick(p.input(), p.state);
    ASSERT_TRUE(r.ran);
    EXPECT_GT(r.state.moss[0], 3.0f);
    EXPECT_EQ(r.buffers.count_200, 3);  // node 1's main, satellite and accent tufts
    EXPECT_EQ(r.buffers.buf_200.size(), 3u * MOSS_FLOATS_PER_INSTANCE);
    EXPECT_EQ(r.buffers.count_100 + r.buffers.count_150, 0);
}

TEST(MossEcology, DiebackNeverAddsMass) {
    // Moisture 0.13 is below 0.7 × min_germ_moist, so a shaded hollow node (pincushion suitability 0.8)
    // dies back by the last rule, 0.03 + (0.15 − 0.8) × 0.08, which alone would be a gain of 0.022.
    EXPECT_NEAR(MossEcology::_get_species_suitability(MOSS_PINCUSHION, 0.0f, 0.13f, 0.0f, 0.4f, false, 0.0f, 0.4f),
                0.8f, 1e-6f);
    EXPECT_EQ(MossEcology::_dieback_loss(false, 0.13f, 0.0f, 0.8f), 0.0f);
    EXPECT_NEAR(MossEcology::_dieback_loss(false, 0.13f, 0.0f, 0.1f), 0.034f, 1e-6f);
    for (const float start : {100.0f, 254.99f, 255.0f}) {
        SCOPED_TRACE(start);
        Patch p = make_patch(1, 1, FACING_SIDEWAYS, 0.4f, 0.13f, 0.4f);
        p.state.moss[0] = start;
        p.state.moss_type[0] = MOSS_PINCUSHION;
        MossEcology eco = ecology();
        for (int t = 0; t < 300; ++t) {
            run(eco, p, 1);
            ASSERT_LE(p.state.moss[0], start);
            ASSERT_LE(p.state.moss[0], 255.0f);
        }
    }
}

TEST(MossEcology, GerminationRatesOfTheBalancedValues) {
    // 20,000 unconnected bare nodes for one tick: spray margins at 0.021, open damp stone at 0.007.
    struct Case {
        const char* name;
        float moisture, air, expected_rate;
        int32_t species;
    };
    const Case cases[] = {
        {"spray margin", 0.6f, 0.7f, 0.021f, MOSS_SPHAGNUM},
        {"open damp", 0.3f, 0.3f, 0.007f, MOSS_PINCUSHION},  // flat top: not a cliff
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Patch p = make_patch(200, 100, FACING_UP, 0.1f, c.moisture, c.air);
        p.edges.ids.clear();
        std::fill(p.edges.offsets.begin(), p.edges.offsets.end(), 0u);
        p.state.sunlight.assign(p.count(), 0.5f);
        MossEcology eco = ecology();
        run(eco, p, 1);
        const double expected = c.expected_rate * p.count();
        const double sigma = std::sqrt(expected);
        const int germinated = count_species(p, c.species, 0.0f);
        EXPECT_NEAR(germinated, expected, 5.0 * sigma);
        EXPECT_EQ(germinated, static_cast<int>(std::count_if(p.state.moss.begin(), p.state.moss.end(),
                                                             [](float m) { return m > 0.0f; })));
    }
}

TEST(MossEcology, WithoutPermissiveNichesGerminationNeedsANoisePatch) {
    Patch p = make_patch(60, 60, FACING_SIDEWAYS, 0.4f, 0.5f, 0.4f);  // a deep crevice shade everywhere
    for (int i = 0; i < p.count(); ++i) p.positions[i] *= 10.0f;      // spread over many noise patches
    p.config.preset_strict();
    p.config.spore_rate_mult = 150.0f;  // probability 0.3 per tick
    MossEcology eco = ecology();
    run(eco, p, 2);
    int in_patch = 0, outside = 0;
    for (int i = 0; i < p.count(); ++i) {
        const bool patch = eco.growth_noise.sample(p.positions[i] * 0.8f) > 0.05f;
        (patch ? in_patch : outside) += 1;
        if (!patch) {
            EXPECT_EQ(p.state.moss[i], 0.0f);
        }
    }
    ASSERT_GT(in_patch, 100);
    ASSERT_GT(outside, 100);
    EXPECT_GT(count_species(p, MOSS_PINCUSHION, 0.0f), in_patch / 4);
}

TEST(MossEcology, SpreadsOnOneTickInFourByIndex) {
    // Node 0 is an established pincushion; node 1 beside it is bare and suitable. With a spreading
    // probability above 1 the only gate left is (tick + index) % 4.
    Patch p = make_patch(2, 1, FACING_SIDEWAYS, 0.4f, 0.5f, 0.4f);
    p.config.spore_rate_mult = 0.0f;
    p.config.spread_rate_mult = 1000.0f;
    p.state.moss[0] = 200.0f;
    p.state.moss_type[0] = MOSS_PINCUSHION;
    MossEcology eco = ecology();
    run(eco, p, 3);
    EXPECT_EQ(p.state.moss[1], 0.0f);
    run(eco, p, 1);  // tick 4
    EXPECT_EQ(p.state.moss_type[1], MOSS_PINCUSHION);
    EXPECT_FLOAT_EQ(p.state.moss[1], 7.0f);  // max(0, 4) + 3
    // Ticks 5 to 7: node 1 only grows by its suitability (0.994); tick 8 brings the next +3.
    const float suit =
        MossEcology::_get_species_suitability(MOSS_PINCUSHION, 0.0f, 0.5f, 0.0f, 0.4f, false, 0.0f, 0.4f);
    run(eco, p, 3);
    EXPECT_NEAR(p.state.moss[1], 7.0f + 3.0f * suit, 1e-4f);
    run(eco, p, 1);
    EXPECT_NEAR(p.state.moss[1], 7.0f + 3.0f + 4.0f * suit, 1e-4f);
}

TEST(MossEcology, DisplacingAnIncumbentTakesAClearMargin) {
    // The incumbent is sheet moss in the dark (suitability 0.1); a pincushion next door spreads with
    // suitability 0.45 + 0.2 × moist. It must beat 0.1 + 0.25 + mass / 255 × 0.6.
    struct Case {
        const char* name;
        float incumbent_mass, moisture;
        bool displaced;
    };
    const Case cases[] = {
        {"0.55 against an established 100 (0.585)", 100.0f, 0.335f, false},
        {"0.65 against an established 100 (0.585)", 100.0f, 0.6f, true},
        {"0.55 against a seedling of 8, no contest", 8.0f, 0.335f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Patch p = make_patch(2, 1, FACING_SIDEWAYS, 0.0f, 0.5f, 0.4f);
        p.crevice[0] = 0.4f;
        p.moisture[1] = c.moisture;
        p.config.spore_rate_mult = 0.0f;
        p.config.spread_rate_mult = 1000.0f;
        p.state.moss = {200.0f, c.incumbent_mass};
        p.state.moss_type = {MOSS_PINCUSHION, MOSS_SHEET};
        MossEcology eco = ecology();
        run(eco, p, 4);
        EXPECT_EQ(p.state.moss_type[1], c.displaced ? MOSS_PINCUSHION : MOSS_SHEET);
    }
}

TEST(MossEcology, RockShadowsTheSun) {
    // A 20 × 40 × 20 grid with a roof of rock at height y; the node sits at voxel (10, 5, 10) facing up.
    const glm::vec3 pos(2.5f, 1.25f, 2.5f), up(0.0f, 1.0f, 0.0f);
    struct Case {
        const char* name;
        int roof_y;
        bool occluded;
    };
    const Case cases[] = {
        {"roof above the first sample", 8, true},
        {"roof at the last sample", 32, true},  // 6.5 + 26 = 32.5 rounds to 33, the slab is two thick
        {"roof beyond the march", 35, false},
        {"open sky", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoxelData grid(20, 40, 20);
        for (int z = 0; z < 20 && c.roof_y >= 0; ++z)
            for (int x = 0; x < 20; ++x) {
                grid.set_density(x, c.roof_y, z, 1.0f);
                grid.set_density(x, c.roof_y + 1, z, 1.0f);
            }
        EXPECT_EQ(MossEcology::_is_sun_occluded(&grid, 0.25f, pos, up, up), c.occluded);
        EXPECT_FALSE(MossEcology::_is_sun_occluded(nullptr, 0.25f, pos, up, up));

        // Through the tick: the third tick refreshes the sunlight, which the roof turns to 0.
        Patch p = make_patch(1, 1, FACING_UP, 0.1f, 0.0f, 0.3f);
        p.positions[0] = pos;
        p.grid = &grid;
        p.state.sunlight[0] = 0.5f;
        MossEcology eco = ecology();
        run(eco, p, 2);
        EXPECT_EQ(p.state.sunlight[0], 0.5f);
        run(eco, p, 1);
        EXPECT_FLOAT_EQ(p.state.sunlight[0], c.occluded ? 0.0f : 0.94f);
    }
}

TEST(MossEcology, TheTicksSunlightIsTheMarchOfEachNodeOverARock) {
    // Nodes all over the grid of a carved rock, some inside it, some in its hollows and some above its
    // top, with normals every way; suns high, low, level and below the horizon.
    RandomStream landscape(5, RandomStreamId::Landscape);
    VoxelData grid(64, 64, 64);
    grid.generate_composite_shape(landscape, 64 * 0.35f);
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const glm::vec3 suns[] = {glm::normalize(glm::vec3(0.4f, 0.8f, 0.3f)), glm::normalize(glm::vec3(-0.9f, 0.2f, 0.1f)),
                              glm::vec3(0.0f, 1.0f, 0.0f), glm::normalize(glm::vec3(0.6f, 0.0f, -0.8f)),
                              glm::normalize(glm::vec3(0.3f, -0.4f, 0.5f))};
    for (const glm::vec3& sun : suns) {
        SCOPED_TRACE(sun.y);
        Patch p = make_patch(60, 60, FACING_UP, 0.0f, 0.0f, 0.3f);
        for (int i = 0; i < p.count(); ++i) {
            p.positions[i] = glm::vec3(8.0f + 8.5f * unit(random), 8.0f + 8.5f * unit(random), 8.0f + 8.5f * unit(random));
            p.normals[i] = glm::normalize(glm::vec3(unit(random), unit(random), unit(random)) + 0.3f * sun);
            p.crevice[i] = 0.5f + 0.5f * unit(random);
        }
        p.grid = &grid;
        p.sun = sun;
        MossEcology eco = ecology();
        run(eco, p, 3);  // the third tick refreshes the sunlight
        int lit = 0, shaded = 0;
        for (int i = 0; i < p.count(); ++i) {
            const float d = glm::dot(p.normals[i], sun);
            if (!(d > 0.05f)) continue;
            const bool occluded = MossEcology::_is_sun_occluded(&grid, 0.25f, p.positions[i], p.normals[i], sun);
            ASSERT_EQ(p.state.sunlight[i], occluded ? 0.0f : d * (1.0f - 0.6f * p.crevice[i])) << "node " << i;
            ++(occluded ? shaded : lit);
        }
        EXPECT_GT(lit, 100);
        EXPECT_GT(shaded, 100);
    }
}

TEST(MossEcology, RefusesArraysShorterThanTheCount) {
    Patch p = make_patch(3, 3, FACING_UP, 0.1f, 0.5f, 0.3f);
    MossEcology eco = ecology();
    MossTickInput in = p.input();
    in.count = 10;
    MossTickResult r = eco.tick(in, p.state);
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(eco.tick_counter, 0);
    EXPECT_EQ(r.state.moss.size(), 9u);
    p.state.sunlight.pop_back();
    r = eco.tick(p.input(), p.state);
    EXPECT_FALSE(r.ran);
}

TEST(MossEcology, FallsBackToWaterValuesForMissingArrays) {
    // No moisture, flow or humidity arrays: water 60 gives moisture 0.5 and flow 0.235 at the node
    // itself, which is above the pincushion's trickle limit, so an established cushion dies back.
    Patch p = make_patch(1, 1, FACING_SIDEWAYS, 0.4f, 0.5f, 0.4f);
    p.water[0] = 60.0f;
    p.moisture.clear();
    p.flow.clear();
    p.air.clear();
    p.state.moss[0] = 100.0f;
    p.state.moss_type[0] = MOSS_PINCUSHION;
    MossEcology eco = ecology();
    run(eco, p, 1);
    EXPECT_LT(p.state.moss[0], 100.0f);
    // Water 6: moisture 0.05, flow 0.0235: now it is only too dry, losing 0.06 a tick.
    p.water[0] = 6.0f;
    p.state.moss[0] = 100.0f;
    run(eco, p, 1);
    EXPECT_NEAR(p.state.moss[0], 99.94f, 1e-4f);
}

TEST(MossEcology, WithoutAirHumidityTheOpenAirDecides) {
    // Sphagnum on stone too dry for it (moisture 0.2) lives on misty air alone: it holds its mass in open
    // air of 0.9 and dies back in open air of 0.2, whatever a node's own air would have said.
    for (const float open_air : {0.9f, 0.2f}) {
        SCOPED_TRACE(open_air);
        Patch p = make_patch(1, 1, FACING_SIDEWAYS, 0.1f, 0.2f, 0.0f);
        p.air.clear();
        p.state.moss[0] = 100.0f;
        p.state.moss_type[0] = MOSS_SPHAGNUM;
        MossEcology eco = ecology();
        MossTickInput in = p.input();
        in.fallback_air_humidity = open_air;
        MossTickResult r = eco.tick(in, std::move(p.state));
        ASSERT_TRUE(r.ran);
        if (open_air > 0.5f)
            EXPECT_GE(r.state.moss[0], 100.0f);
        else
            EXPECT_LT(r.state.moss[0], 100.0f);
    }
}

// ---- Determinism -------------------------------------------------------------------------------------

TEST(MossEcologyThreaded, SameResultAtEveryThreadCount) {
    const auto simulate = [](int threads) {
        tbb::task_arena arena(threads);
        Patch p = make_patch(40, 40, {0.6f, 0.7f, 0.2f}, 0.3f, 0.45f, 0.55f);
        for (int i = 0; i < p.count(); ++i) {
            p.moisture[i] = 0.15f + 0.6f * static_cast<float>((i * 37) % 101) / 100.0f;
            p.crevice[i] = static_cast<float>((i * 13) % 11) / 10.0f;
        }
        p.config.preset_responsive();
        MossEcology eco = ecology(7);
        MossInstanceBuffers last;
        arena.execute([&] {
            for (int t = 0; t < 120; ++t) {
                MossTickResult r = eco.tick(p.input(), std::move(p.state));
                p.state = std::move(r.state);
                last = std::move(r.buffers);
            }
        });
        return std::make_pair(p.state, last);
    };
    const auto [one_state, one_buffers] = simulate(1);
    EXPECT_GT(std::count_if(one_state.moss.begin(), one_state.moss.end(), [](float m) { return m > 3.0f; }), 100);
    for (const int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        const auto [state, buffers] = simulate(threads);
        EXPECT_EQ(state.moss, one_state.moss);
        EXPECT_EQ(state.moss_type, one_state.moss_type);
        EXPECT_EQ(state.sunlight, one_state.sunlight);
        EXPECT_EQ(buffers.buf_100, one_buffers.buf_100);
        EXPECT_EQ(buffers.buf_150, one_buffers.buf_150);
        EXPECT_EQ(buffers.buf_200, one_buffers.buf_200);
    }
}

}  // namespace
}  // namespace verdantia::sim
