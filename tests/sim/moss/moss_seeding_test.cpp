/*
 * Runs the seeding of damp bare stone on small graphs and checks how many nodes were seeded, with
 * which species and how much moss. graph_of makes the rock, and the tests then overwrite its
 * per-node arrays, since these decide the outcome together with the normal.
 */
#include "sim/moss/moss_seeding.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "sim/moss/moss_instance_buffers.hpp"
#include "sim/terrain/surface_graph.hpp"

namespace verdantia::sim {
namespace {

// `nodes` nodes in free triangles, every node with the given normal.
SurfaceGraph graph_of(int nodes, glm::vec3 normal) {
    TriangleMesh m;
    for (int i = 0; i < nodes; ++i) m.positions.emplace_back(static_cast<float>(i), 0.0f, static_cast<float>(i % 3));
    m.normals.assign(nodes, glm::normalize(normal));
    m.colors.assign(nodes, glm::vec4(0, 0, 0, 1));
    // Nodes are used in threes; with a count that is no multiple of 3 the last one or two belong
    // to no triangle.
    for (int i = 0; i + 2 < nodes; i += 3)
        m.indices.insert(m.indices.end(), {uint32_t(i), uint32_t(i + 1), uint32_t(i + 2)});
    SurfaceGraph g;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a graph.
    EXPECT_TRUE(g.init_from_mesh(m));
    return g;
}

TEST(MossSeeding, SeedsDampBareStoneBySpot) {
    struct Case {
        const char* name;
        float moisture, moss;
        int32_t pool;
        glm::vec3 normal;
        int32_t species;  // 0: left alone
    };
    const Case cases[] = {
        {"too dry", 0.13f, 0.0f, 0, {0, 1, 0}, 0},
        {"damp flat top", 0.14f, 0.0f, 0, {0, 1, 0}, MOSS_PINCUSHION},
        {"damp overhang", 0.3f, 19.0f, 0, {0, -1, 0}, MOSS_PINCUSHION},
        {"damp cliff", 0.3f, 0.0f, 0, {1, 0.5f, 0}, MOSS_SHEET},
        {"wet", 0.46f, 0.0f, 0, {1, 0.5f, 0}, MOSS_SPHAGNUM},
        {"under a pool", 0.9f, 0.0f, 1, {0, 1, 0}, 0},
        {"already mossy", 0.5f, 20.0f, 0, {0, 1, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceGraph g = graph_of(3, c.normal);
        g.moisture.assign(3, c.moisture);
        g.moss.assign(3, c.moss);
        g.is_pool.assign(3, c.pool);
        EXPECT_EQ(seed_all_damp_surfaces(g), c.species ? 3 : 0);
        EXPECT_EQ(g.moss_type[0], c.species);
        // Seeding sets the moss to 30 instead of adding to it: the overhang's 19 becomes 30, not
        // 49.
        EXPECT_EQ(g.moss[0], c.species ? 30.0f : c.moss);
    }
}

TEST(MossSeeding, FallsBackToWaterAndStopsAtTheSafeCount) {
    SurfaceGraph g = graph_of(6, {0, 1, 0});
    EXPECT_EQ(seed_all_damp_surfaces(g), 0);  // a fresh rock is dry
    g.moisture.clear();
    g.water.assign(6, 40.0f);  // 40 / 255 = 0.157
    // An emptied moisture array selects the water values, but a short water array limits the run:
    // node 5 has no water entry and must stay bare.
    g.water.resize(5);         // the safe count drops to 5
    EXPECT_EQ(seed_all_damp_surfaces(g), 5);
    EXPECT_EQ(g.moss[5], 0.0f);
    SurfaceGraph empty;
    EXPECT_EQ(seed_all_damp_surfaces(empty), 0);
}

}  // namespace
}  // namespace verdantia::sim
