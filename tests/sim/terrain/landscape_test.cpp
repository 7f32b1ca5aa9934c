/*
 * Checks rock generation from the bottom up: distance formulas, the plan drawn from a random
 * stream, the carving of a plan into a voxel grid, the pruning of loose pieces, and finally whole
 * landscapes. Distances are negative inside stone while grid densities are positive there, so
 * carving stores the negated distance. Plans are tested by replaying the same seed through a
 * second stream, which makes the order and the number of draws part of the contract. Later tests
 * compare whole grids by hash or bit by bit, because a seed has to give the same rock at any
 * thread count and with either carving kernel. The small helpers at the top are shared by the grid
 * tests.
 */
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <glm/matrix.hpp>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "sim/core/random_stream.hpp"
#include "sim/terrain/landscape_generation.hpp"
#include "sim/terrain/shape_distance.hpp"
#include "sim/terrain/voxel_data.hpp"

namespace verdantia::sim {
namespace {

// For the 64-voxel grids used below, this is 0.35 of the side length, and CENTRE is the middle of
// such a grid. The plan tests scale their expected values by it, so the base shapes and cuts are
// measured in voxels.
constexpr float RADIUS = 22.4f;
constexpr float TWO_PI = 6.2831855f;
constexpr float PI = 3.1415927f;
const glm::vec3 CENTRE(32.0f);

// FNV-1a over every channel that generation writes.
uint64_t hash_of(const VoxelData& grid) {
    // The hash runs on from one channel to the next, so the same bytes in another order or another
    // channel give another result. Densities go in as raw float bytes, which means that even a
    // change in the last bit, or 0.0 turning into -0.0, shows up. Humidity is left out.
    uint64_t h = 1469598103934665603ULL;
    const auto mix = [&h](const void* bytes, size_t size) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    };
    mix(grid.data.data(), grid.data.size() * sizeof(float));
    mix(grid.material_type.data(), grid.material_type.size());
    mix(grid.cracks.data(), grid.cracks.size());
    return h;
}

// On a 64-voxel grid this covers x and z from 0 to 2 and from 61 to 63, but y from 0 to 1 and from
// 61 to 63. The floor margin is one voxel thinner, so y = 2 may hold stone while x = 2 may not.
bool is_border(int x, int y, int z, const VoxelData& grid) {
    return x <= 2 || x >= grid.width - 3 || y <= 1 || y >= grid.height - 3 || z <= 2 || z >= grid.depth - 3;
}

// Strictly greater than zero: a voxel exactly on the surface level counts as air, here and in the
// flood below.
int solid_count(const VoxelData& grid) {
    return static_cast<int>(std::count_if(grid.data.begin(), grid.data.end(), [](float d) { return d > 0.0f; }));
}

// Size of the face-connected solid piece that holds voxel `start` (an independent flood for the checks).
int piece_size(const VoxelData& grid, int sx, int sy, int sz) {
    // The start voxel is counted without a look at its density, so callers must pass one that is
    // solid. Voxels are marked when they are pushed, not when they are popped; otherwise a voxel
    // reached from two neighbours would be stacked and counted twice.
    std::vector<uint8_t> seen(grid.voxel_count(), 0);
    std::vector<glm::ivec3> stack{{sx, sy, sz}};
    seen[grid.get_index(sx, sy, sz)] = 1;
    int count = 0;
    const glm::ivec3 steps[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    while (!stack.empty()) {
        const glm::ivec3 v = stack.back();
        stack.pop_back();
        ++count;
        for (const glm::ivec3& s : steps) {
            const glm::ivec3 n = v + s;
            const int i = grid.get_index(n.x, n.y, n.z);
            // The index must be tested before it is used, because a step from an edge voxel leaves
            // the grid and a negative index stands for that. Going through coordinates also stops
            // the flood from wrapping from the end of one row to the start of the next.
            if (i >= 0 && !seen[i] && grid.data[i] > 0.0f) {
                seen[i] = 1;
                stack.push_back(n);
            }
        }
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------------
// Shape functions

TEST(ShapeDistanceTest, MatchesHandComputedValues) {
    // The expected values are worked out by hand so that they don't share code with the functions
    // under test.
    struct Case {
        const char* name;
        float got;
        float expected;
    };
    // These are half sizes, and the bevel is added around them: at (5, 0, 0) the point is 5 - 2 =
    // 3 beyond the face, less 0.5 gives 2.5. At (3, 4, 0) it is 1 beyond two faces, hence √2 -
    // 0.5.
    const glm::vec3 box(2.0f, 3.0f, 4.0f);
    const glm::vec3 radii(2.0f, 3.0f, 4.0f);
    // For the cylinder, 2 is the half height along y and 1 the radius, so (4, 6, 0) is 3 beyond
    // the side and 4 beyond the cap, which gives 5. The union subtracts k/4 · (1 - |a - b|/k)²
    // from the minimum while the two are closer than k: for 0, 1 and k = 2 that is 2/4 · 0.25 =
    // 0.125. The smooth maximum mirrors this upwards.
    const Case cases[] = {
        {"box centre: deepest face distance minus bevel", rounded_box_distance({0, 0, 0}, box, 0.5f), -2.5f},
        {"box beyond a face", rounded_box_distance({5, 0, 0}, box, 0.5f), 2.5f},
        {"box beyond an edge: rounded", rounded_box_distance({3, 4, 0}, box, 0.5f), std::sqrt(2.0f) - 0.5f},
        {"box negative side", rounded_box_distance({0, -4, 0}, box, 0.0f), 1.0f},
        {"ellipsoid on the x axis", ellipsoid_distance({4, 0, 0}, radii), 2.0f},
        {"ellipsoid inside on the y axis", ellipsoid_distance({0, 1.5f, 0}, radii), -1.5f},
        {"ellipsoid centre: minus the smallest radius", ellipsoid_distance({0, 0, 0}, radii), -2.0f},
        {"ellipsoid next to the centre", ellipsoid_distance({0, 0, 0.0001f}, radii), 0.0001f - 2.0f},
        {"cylinder centre", capped_cylinder_distance({0, 0, 0}, 2.0f, 1.0f), -1.0f},
        {"cylinder side", capped_cylinder_distance({0, 0, 3}, 2.0f, 1.0f), 2.0f},
        {"cylinder above its cap", capped_cylinder_distance({0, -5, 0}, 2.0f, 1.0f), 3.0f},
        {"cylinder beyond the rim", capped_cylinder_distance({4, 6, 0}, 2.0f, 1.0f), 5.0f},
        {"union far apart is the minimum", smooth_union(1.0f, 5.0f, 2.0f), 1.0f},
        {"union of equals dips by k/4", smooth_union(1.0f, 1.0f, 2.0f), 0.5f},
        {"union inside the blend", smooth_union(0.0f, 1.0f, 2.0f), -0.125f},
        {"union without blend", smooth_union(3.0f, -2.0f, 0.0f), -2.0f},
        {"max far apart is the maximum", smooth_max(5.0f, 1.0f, 2.0f), 5.0f},
        {"max of equals rises by k/4", smooth_max(1.0f, 1.0f, 2.0f), 1.5f},
        {"max inside the blend", smooth_max(0.0f, 1.0f, 2.0f), 1.125f},
        {"max without blend", smooth_max(-3.0f, 2.0f, -1.0f), 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance is smaller than the 0.0001 step of the point next to the ellipsoid's
        // centre, so -1.9999 and -2 are still told apart there.
        EXPECT_NEAR(c.got, c.expected, 1e-5f);
    }
}

// Turning about two axes in the other order gives another result, so the mixed cases fix the
// sequence. With all three quarter turns, +x goes to +y by z, then to +z by x, then back to +x by
// y.
TEST(ShapeDistanceTest, EulerRotationTurnsAboutZThenXThenY) {
    struct Case {
        const char* name;
        glm::vec3 angles;
        glm::vec3 v;
        glm::vec3 expected;
    };
    const float q = PI / 2.0f;
    const Case cases[] = {
        {"y turns +x to -z", {0, q, 0}, {1, 0, 0}, {0, 0, -1}},
        {"z turns +x to +y", {0, 0, q}, {1, 0, 0}, {0, 1, 0}},
        {"x turns +y to +z", {q, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"z before x", {q, 0, q}, {1, 0, 0}, {0, 0, 1}},   // x first would leave +x where z sends it: +y
        {"x before y", {q, q, 0}, {0, 0, 1}, {0, -1, 0}},  // y first would give +x, then x keeps it
        {"all three", {q, q, q}, {1, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::mat3 r = euler_rotation(c.angles);
        const glm::vec3 got = r * c.v;
        EXPECT_NEAR(got.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(got.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(got.z, c.expected.z, 1e-6f);
        // A rotation times its transpose is the identity. The plan checks further down rely on
        // this when they expect the transpose as a shape's inverse rotation.
        const glm::mat3 identity = r * glm::transpose(r);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(identity[i][j], i == j ? 1.0f : 0.0f, 1e-6f);
    }
}

TEST(ShapeDistanceTest, PlacedShapesAreMovedAndTurned) {
    // A long ellipsoid along x, turned a quarter about y: its long axis now lies along z.
    const glm::vec3 c(10.0f, 12.0f, 14.0f);
    // The probes tell a turned shape from an unturned one: 6 voxels along z lies 2 inside the long
    // radius of 8, while 6 along x lies 4 outside the short radius of 2. Without the turn the two
    // answers would swap.
    const Shape e = Shape::ellipsoid(c, {0.0f, PI / 2.0f, 0.0f}, {8.0f, 2.0f, 2.0f});
    EXPECT_NEAR(e.distance(c + glm::vec3(0, 0, 8)), 0.0f, 1e-4f);
    EXPECT_NEAR(e.distance(c + glm::vec3(0, 0, -6)), -2.0f, 1e-4f);
    EXPECT_NEAR(e.distance(c + glm::vec3(6, 0, 0)), 4.0f, 1e-4f);
    EXPECT_NEAR(e.distance(c), -2.0f, 1e-4f);

    // A tunnel-like cylinder laid on its side by a quarter turn about x: its axis lies along z.
    const Shape t = Shape::cylinder(c, {PI / 2.0f, 0.0f, 0.0f}, 20.0f, 3.0f);
    // The point is 15 along an axis that reaches 20, so the cap is 5 away and the side, at radius
    // 3, is nearer and decides the value.
    EXPECT_NEAR(t.distance(c + glm::vec3(0, 0, 15)), -3.0f, 1e-4f);
    EXPECT_NEAR(t.distance(c + glm::vec3(0, 5, 0)), 2.0f, 1e-4f);

    // 5 along y is 3 beyond the half height of 2, and the bevel takes off 1.5, so a bevel that got
    // lost in the factory would give 3 instead.
    const Shape b = Shape::rounded_box(c, {0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}, 1.5f);
    EXPECT_NEAR(b.distance(c + glm::vec3(0, 5, 0)), 1.5f, 1e-5f);
}

// ---------------------------------------------------------------------------------------------------------
// The plan: every random number in the documented order

// Replays the documented draws from the stream's current state and compares them with the plan.
void expect_plan_follows_draws(RandomStream& random, const LandscapePlan& plan, bool wobble_drawn) {
    // A wobble handed in by the caller uses up no draw, so the replay must skip this one or each
    // later comparison would be off by one number. Floats are compared exactly throughout, since
    // the same draws through the same arithmetic give the same bits.
    if (wobble_drawn) {
        EXPECT_EQ(plan.wobble, random.range(0.2f, 0.85f));
    }
    const int shape_count = random.int_range(2, 4);
    // A fatal check, because with a wrong count the loop below would read draws that belong to
    // something else. It ends this helper but not the calling test.
    ASSERT_EQ(plan.shapes.size(), static_cast<size_t>(shape_count));
    for (const Shape& s : plan.shapes) {
        // The remainder is compared with the enum's numeric value, so renumbering the shape kinds
        // would change which rock a seed produces.
        EXPECT_EQ(static_cast<uint32_t>(s.kind), random.next_u32() % 3);
        // Each draw gets a variable of its own because the declarators are evaluated from left to
        // right, while the order of function arguments is not fixed by the language. Drawing
        // straight inside a vector's constructor call could swap x and z from one compiler to
        // another.
        const float ox = random.range(-0.16f, 0.16f), oy = random.range(-0.1f, 0.14f), oz = random.range(-0.16f, 0.16f);
        EXPECT_EQ(s.centre, CENTRE + glm::vec3(ox, oy, oz) * RADIUS);
        const float ax = random.range(-0.25f, 0.25f), ay = random.range(0.0f, TWO_PI), az = random.range(-0.25f, 0.25f);
        EXPECT_EQ(s.inverse_rotation, glm::transpose(euler_rotation({ax, ay, az})));
        if (s.kind == ShapeKind::ROUNDED_BOX) {
            const float ex = random.range(0.55f, 0.88f), ey = random.range(0.4f, 0.75f),
                        ez = random.range(0.55f, 0.88f);
            // The factors are multiplied in this order on purpose: grouping them differently may
            // round the last bit differently and fail the exact comparison. The largest x half
            // size is 0.88 × 22.4 × 0.82, about 16.2 voxels, before the bevel.
            EXPECT_EQ(s.extents, glm::vec3(ex, ey, ez) * RADIUS * 0.82f);
            EXPECT_EQ(s.bevel, random.range(1.5f, 3.0f));
        } else if (s.kind == ShapeKind::ELLIPSOID) {
            const float rx = random.range(0.5f, 0.85f), ry = random.range(0.45f, 0.8f), rz = random.range(0.5f, 0.85f);
            EXPECT_EQ(s.extents, glm::vec3(rx, ry, rz) * RADIUS * 0.9f);
        } else {
            EXPECT_EQ(s.half_height, random.range(0.45f, 0.85f) * RADIUS * 0.85f);
            EXPECT_EQ(s.radius, random.range(0.45f, 0.7f) * RADIUS * 0.85f);
        }
    }
    const int cut_count = random.int_range(1, 2);
    ASSERT_EQ(plan.cuts.size(), static_cast<size_t>(cut_count));
    for (const Shape& s : plan.cuts) {
        // Cuts map the remainder to a kind through the branches below and not through the enum's
        // value. Each branch takes a different number of draws, so a wrong kind puts the rest of
        // the replay out of step.
        const uint32_t kind = random.next_u32() % 3;
        if (kind == 0) {  // scoop
            EXPECT_EQ(s.kind, ShapeKind::ELLIPSOID);
            // The centre lies 0.2 to 0.45 of the radius up, about 4.5 to 10.1 voxels, so scoops
            // bite into the upper part of the rock.
            const float ox = random.range(-0.25f, 0.25f), oy = random.range(0.2f, 0.45f),
                        oz = random.range(-0.25f, 0.25f);
            EXPECT_EQ(s.centre, CENTRE + glm::vec3(ox, oy, oz) * RADIUS);
            const float ax = random.range(-0.2f, 0.2f), ay = random.range(0.0f, TWO_PI), az = random.range(-0.2f, 0.2f);
            EXPECT_EQ(s.inverse_rotation, glm::transpose(euler_rotation({ax, ay, az})));
            const float rx = random.range(0.45f, 0.75f), ry = random.range(0.35f, 0.65f),
                        rz = random.range(0.45f, 0.75f);
            EXPECT_EQ(s.extents, glm::vec3(rx, ry, rz) * RADIUS);
        } else if (kind == 1) {  // tunnel
            EXPECT_EQ(s.kind, ShapeKind::CYLINDER);
            const float ox = random.range(-0.2f, 0.2f), oy = random.range(-0.15f, 0.2f), oz = random.range(-0.2f, 0.2f);
            EXPECT_EQ(s.centre, CENTRE + glm::vec3(ox, oy, oz) * RADIUS);
            // A quarter turn about x lays the cylinder flat, and the extra angle tilts it by up to
            // about 20 degrees either way. Half a turn about y is enough, since a cylinder looks
            // the same from both ends.
            const float ax = PI / 2.0f + random.range(-0.35f, 0.35f), ay = random.range(0.0f, PI);
            EXPECT_EQ(s.inverse_rotation, glm::transpose(euler_rotation({ax, ay, 0.0f})));
            // That is 49.28 voxels to each side of the centre, against about 17 for the largest
            // radius of a base ellipsoid, so the tunnel runs right through and its caps stay out
            // of the rock.
            EXPECT_EQ(s.half_height, 2.2f * RADIUS);
            EXPECT_EQ(s.radius, random.range(0.25f, 0.42f) * RADIUS);
        } else {  // slot
            EXPECT_EQ(s.kind, ShapeKind::ROUNDED_BOX);
            const float ox = random.range(-0.3f, 0.3f), oy = random.range(0.1f, 0.35f), oz = random.range(-0.3f, 0.3f);
            EXPECT_EQ(s.centre, CENTRE + glm::vec3(ox, oy, oz) * RADIUS);
            const float ax = random.range(-0.2f, 0.2f), ay = random.range(0.0f, TWO_PI);
            EXPECT_EQ(s.inverse_rotation, glm::transpose(euler_rotation({ax, ay, 0.0f})));
            // There is one draw in this constructor call, so argument order can't matter here. The
            // slot is 5.6 to 10.1 voxels to each side in its thin direction and 33.6 in the other
            // two, before the bevel.
            EXPECT_EQ(s.extents, glm::vec3(random.range(0.25f, 0.45f) * RADIUS, 1.5f * RADIUS, 1.5f * RADIUS));
            EXPECT_EQ(s.bevel, 1.5f);
        }
    }
    // The two noise seeds come last, after a varying number of shape draws, so any change to the
    // draws above changes the surface texture too.
    EXPECT_EQ(plan.surface_seed, static_cast<int>(random.next_u32()));
    EXPECT_EQ(plan.warp_seed, static_cast<int>(random.next_u32()));
}

TEST(LandscapePlanTest, DrawsEveryNumberInTheDocumentedOrder) {
    std::set<int> base_kinds, cut_kinds, shape_counts, cut_counts;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        RandomStream random(seed);
        const LandscapePlan plan = draw_landscape_plan(random, RADIUS, -1.0f, CENTRE);
        // The number drawn right after the plan marks where the stream stopped. A surplus draw at
        // the end of the plan would pass each field comparison but would make this number differ
        // from the replay's.
        const uint32_t after_plan = random.next_u32();
        RandomStream replay(seed);
        expect_plan_follows_draws(replay, plan, true);
        EXPECT_EQ(replay.next_u32(), after_plan) << "the plan drew a different count of numbers";
        for (const Shape& s : plan.shapes) base_kinds.insert(static_cast<int>(s.kind));
        for (const Shape& s : plan.cuts) cut_kinds.insert(static_cast<int>(s.kind));
        shape_counts.insert(static_cast<int>(plan.shapes.size()));
        cut_counts.insert(static_cast<int>(plan.cuts.size()));
    }
    // The seeds above reach every branch of the draws.
    EXPECT_EQ(base_kinds.size(), 3u);
    // Without these counts the test could pass while a branch of the replay had not been run at
    // all.
    EXPECT_EQ(cut_kinds.size(), 3u);
    EXPECT_EQ(shape_counts, (std::set<int>{2, 3, 4}));
    EXPECT_EQ(cut_counts, (std::set<int>{1, 2}));
}

TEST(LandscapePlanTest, WobbleSetsBlendsNoiseAndWarp) {
    struct Case {
        float given;
        float blend, cut_blend, noise_amplitude, noise_frequency, warp_amplitude;
    };
    // The rows follow straight lines in the wobble w: blend 4.8 + 2.4w, cut blend 3.2 + 2w, noise
    // amplitude 0.22 + 0.33w, frequency 0.015 + 0.017w and warp 0.75w. At w = 0.5 the blend is 4.8
    // + 1.2 = 6.0 and the warp 0.375. The first four use w capped at 1.
    const Case cases[] = {
        {0.0f, 4.8f, 3.2f, 0.22f, 0.015f, 0.0f},
        {0.5f, 6.0f, 4.2f, 0.385f, 0.0235f, 0.375f},
        {1.0f, 7.2f, 5.2f, 0.55f, 0.032f, 0.75f},
        {2.0f, 7.2f, 5.2f, 0.55f, 0.032f, 1.5f},  // the blends stop at 1, the warp does not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        RandomStream random(77);
        const LandscapePlan plan = draw_landscape_plan(random, RADIUS, c.given, CENTRE);
        // The stored wobble is the given one without the cap, so 2.0 stays 2.0. Zero also counts
        // as given and is not replaced by a draw.
        EXPECT_EQ(plan.wobble, c.given);
        EXPECT_FLOAT_EQ(plan.blend, c.blend);
        EXPECT_FLOAT_EQ(plan.cut_blend, c.cut_blend);
        EXPECT_FLOAT_EQ(plan.noise_amplitude, c.noise_amplitude);
        EXPECT_FLOAT_EQ(plan.noise_frequency, c.noise_frequency);
        EXPECT_FLOAT_EQ(plan.warp_amplitude, c.warp_amplitude);
        RandomStream replay(77);
        expect_plan_follows_draws(replay, plan, false);  // a given wobble draws nothing for itself
    }
}

// A negative, NaN or infinite wobble means that the plan has to draw its own. The bounds also
// catch a NaN that slipped through, because comparisons with NaN are false.
TEST(LandscapePlanTest, MissingOrBrokenWobbleIsDrawn) {
    for (float given :
         {-1.0f, -0.01f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(given);
        RandomStream random(5);
        const LandscapePlan plan = draw_landscape_plan(random, RADIUS, given, CENTRE);
        EXPECT_GE(plan.wobble, 0.2f);
        EXPECT_LE(plan.wobble, 0.85f);
        RandomStream replay(5);
        expect_plan_follows_draws(replay, plan, true);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Distance and carving on hand-made plans

// One sphere far larger than the grid: everything is rock but the border margins.
LandscapePlan solid_plan() {
    // The farthest corner of a 64-voxel grid is about 55.4 from the centre, well inside the radius
    // of 100. With noise and warp at zero, the border rule is the one thing that can make air.
    LandscapePlan plan;
    plan.shapes = {Shape::ellipsoid(CENTRE, glm::vec3(0.0f), glm::vec3(100.0f))};
    plan.noise_amplitude = 0.0f;
    plan.warp_amplitude = 0.0f;
    return plan;
}

TEST(LandscapeDistanceTest, CutsWarpAndNoiseCombineAsDocumented) {
    const glm::ivec3 size(64);
    // Warp vector and noise value are passed in directly here, so each term can be checked with
    // round numbers and without the noise generators.
    LandscapePlan plan = solid_plan();
    EXPECT_EQ(landscape_distance(plan, 32, 32, 32, size, glm::vec3(0.0f), 0.0f), -100.0f);

    // A cut's negated distance is merged by the maximum: air inside the cut, stone just outside it.
    plan.cuts = {Shape::ellipsoid(CENTRE, glm::vec3(0.0f), glm::vec3(10.0f))};
    // With no blend the smooth maximum is a plain one. At the centre that is max(-100, 10) = 10,
    // which is air; at y = 52, 20 voxels up, it is max(-80, -10) = -10, which is stone.
    plan.cut_blend = 0.0f;
    EXPECT_FLOAT_EQ(landscape_distance(plan, 32, 32, 32, size, glm::vec3(0.0f), 0.0f), 10.0f);
    EXPECT_FLOAT_EQ(landscape_distance(plan, 32, 52, 32, size, glm::vec3(0.0f), 0.0f), -10.0f);

    // The surface noise is scaled by its amplitude and added.
    plan.noise_amplitude = 0.5f;
    EXPECT_FLOAT_EQ(landscape_distance(plan, 32, 52, 32, size, glm::vec3(0.0f), -0.8f), -10.4f);

    // The warp moves the point by a_w × W, and only when a_w exceeds 0.05.
    plan.noise_amplitude = 0.0f;
    plan.warp_amplitude = 0.05f;
    // If this warp were applied, the point would move 5 voxels to y = 57 and the result would be
    // -15. The unchanged -10 shows that 0.05 itself is still below the threshold.
    EXPECT_FLOAT_EQ(landscape_distance(plan, 32, 52, 32, size, glm::vec3(0.0f, 100.0f, 0.0f), 0.0f), -10.0f);
    plan.warp_amplitude = 0.1f;
    // 0.1 × -200 moves the point down by 20, from y = 52 to the centre of the cut, where the
    // distance is 10.
    EXPECT_FLOAT_EQ(landscape_distance(plan, 32, 52, 32, size, glm::vec3(0.0f, -200.0f, 0.0f), 0.0f), 10.0f);

    // Border voxels are raised to at least 2 voxels outside, and left alone when already further out.
    EXPECT_FLOAT_EQ(landscape_distance(solid_plan(), 2, 32, 32, size, glm::vec3(0.0f), 0.0f), 2.0f);
    // A plan without shapes is far outside everywhere. Setting border voxels to exactly 2, instead
    // of taking the larger value, would pull this one closer.
    LandscapePlan empty;
    EXPECT_GT(landscape_distance(empty, 2, 32, 32, size, glm::vec3(0.0f), 0.0f), 2.0f);
}

TEST(LandscapeCarveThreadedTest, BorderMarginsAreTwoDeepOnTheFloorAndThreeElsewhere) {
    // The second size has three different sides, so a mix-up of width, height and depth would
    // show. It also lies well inside the large sphere, although that is centred for a 64-voxel
    // grid.
    for (const glm::ivec3 size : {glm::ivec3(64, 64, 64), glm::ivec3(20, 24, 28)}) {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y << "x" << size.z);
        VoxelData grid(size.x, size.y, size.z);
        // The channels start with values that carving doesn't write, so the checks can tell a
        // channel that was reset from one that was left alone.
        std::fill(grid.material_type.begin(), grid.material_type.end(), MATERIAL_SAND);
        std::fill(grid.cracks.begin(), grid.cracks.end(), 200);
        std::fill(grid.humidity.begin(), grid.humidity.end(), 50);
        carve_landscape(grid, solid_plan());
        for (int z = 0; z < size.z; ++z) {
            for (int y = 0; y < size.y; ++y) {
                for (int x = 0; x < size.x; ++x) {
                    const int i = grid.get_index(x, y, z);
                    if (is_border(x, y, z, grid)) {
                        // Densities are negated distances, so at least 2 voxels outside becomes at
                        // most -2 here.
                        ASSERT_LE(grid.data[i], -2.0f) << x << ", " << y << ", " << z;
                    } else {
                        ASSERT_GT(grid.data[i], 0.0f) << x << ", " << y << ", " << z;
                    }
                    ASSERT_EQ(grid.material_type[i], MATERIAL_ROCK);
                    ASSERT_EQ(grid.cracks[i], 0);
                    ASSERT_EQ(grid.humidity[i], 50);  // the air's humidity is the moisture solver's
                }
            }
        }
        EXPECT_GT(grid.get_density(5, 2, 5), 0.0f);  // the floor margin ends below y = 2
    }
}

// ---------------------------------------------------------------------------------------------------------
// Pruning

// A grid of air with the given solid voxels.
VoxelData grid_with(int w, int h, int d, std::initializer_list<std::pair<glm::ivec3, float>> solids) {
    VoxelData grid(w, h, d);
    for (const auto& [v, density] : solids) grid.set_density(v.x, v.y, v.z, density);
    return grid;
}

// Pruning picks a core voxel first and then keeps the piece connected to it. Density decides
// within a central block, so a voxel of density 1 in the middle beats one of density 9 near the
// corner. The rest of the grid is considered when that block holds no stone.
TEST(PruneTest, KeepsOnlyThePieceOfTheDensestCentralVoxel) {
    struct Case {
        const char* name;
        VoxelData grid;
        std::vector<glm::ivec3> kept;
        std::vector<glm::ivec3> removed;
    };
    std::vector<Case> cases;
    cases.push_back({"far blob removed",
                     grid_with(20, 20, 20, {{{10, 10, 10}, 1.0f}, {{11, 10, 10}, 0.5f}, {{18, 18, 18}, 9.0f}}),
                     {{10, 10, 10}, {11, 10, 10}},
                     {{18, 18, 18}}});
    cases.push_back({"denser central voxel wins",
                     grid_with(20, 20, 20, {{{6, 10, 10}, 2.0f}, {{14, 10, 10}, 3.0f}}),
                     {{14, 10, 10}},
                     {{6, 10, 10}}});
    cases.push_back({"tie: first in z, y, x order",
                     grid_with(20, 20, 20, {{{14, 10, 10}, 2.0f}, {{6, 10, 10}, 2.0f}}),
                     {{6, 10, 10}},
                     {{14, 10, 10}}});
    // The rival has the lower x but the higher y and z. In a 20-voxel cube the indices are 10 + 20
    // · (4 + 20 · 9) = 3690 and 4 + 20 · (16 + 20 · 10) = 4324, so the first one wins the tie.
    cases.push_back({"tie: lower z first",
                     grid_with(20, 20, 20, {{{4, 16, 10}, 2.0f}, {{10, 4, 9}, 2.0f}}),
                     {{10, 4, 9}},
                     {{4, 16, 10}}});
    cases.push_back({"diagonal contact is no connection",
                     grid_with(20, 20, 20, {{{10, 10, 10}, 1.0f}, {{11, 11, 10}, 1.0f}, {{11, 10, 11}, 1.0f}}),
                     {{10, 10, 10}},
                     {{11, 11, 10}, {11, 10, 11}}});
    cases.push_back({"core outside the central block: densest in index order",
                     grid_with(20, 20, 20, {{{1, 1, 1}, 1.0f}, {{18, 18, 18}, 5.0f}, {{1, 18, 1}, 5.0f}}),
                     {{1, 18, 1}},
                     {{1, 1, 1}, {18, 18, 18}}});
    // A snake from the centre through several rows and slices, across the row ends of a non-cubic grid.
    {
        // The snake starts at the middle of the grid, so it holds the core, and then turns along
        // each axis. A fill that works on whole rows has to follow it upwards and through falling
        // z.
        VoxelData g(16, 12, 20);
        std::vector<glm::ivec3> snake;
        for (int x = 8; x < 16; ++x) snake.push_back({x, 6, 10});
        for (int y = 7; y < 12; ++y) snake.push_back({15, y, 10});
        for (int z = 9; z >= 0; --z) snake.push_back({15, 11, z});
        for (int x = 14; x >= 0; --x) snake.push_back({x, 11, 0});
        for (const glm::ivec3& v : snake) g.set_density(v.x, v.y, v.z, 1.0f);
        // The indices are 15 + 16 · (6 + 12 · 10) = 2031 and 2032. A fill that steps by index
        // without checking the row end would keep this voxel.
        g.set_density(0, 7, 10, 1.0f);  // index-adjacent to (15, 6, 10), not face-adjacent
        cases.push_back({"snake across row ends", std::move(g), snake, {{0, 7, 10}}});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pruning works in place, so the densities must be copied beforehand to show that kept
        // voxels are untouched.
        const VoxelData before = *c.grid.clone();
        c.grid.prune_disconnected_components();
        for (const glm::ivec3& v : c.kept)
            EXPECT_EQ(c.grid.get_density(v.x, v.y, v.z), before.get_density(v.x, v.y, v.z));
        for (const glm::ivec3& v : c.removed) EXPECT_EQ(c.grid.get_density(v.x, v.y, v.z), -1.0f);
        // The lists name single voxels; the total count makes sure that nothing else is left solid
        // or has become so.
        EXPECT_EQ(solid_count(c.grid), static_cast<int>(c.kept.size()));
    }
}

TEST(PruneTest, GridWithoutStoneIsUnchanged) {
    VoxelData grid(9, 9, 9);
    // The values vary from 0 down to -1.5, so a pass that reset air to -1 would be noticed. With
    // no stone there is no core to keep, and pruning has to leave the grid as it is.
    for (size_t i = 0; i < grid.voxel_count(); ++i) grid.data[i] = -static_cast<float>(i % 7) * 0.25f;
    grid.data[40] = 0.0f;  // the surface level itself is not solid
    const std::vector<float> before = grid.data;
    grid.prune_disconnected_components();
    EXPECT_EQ(grid.data, before);
}

// ---------------------------------------------------------------------------------------------------------
// Whole landscapes

VoxelData generated(uint64_t seed, int threads) {
    // The arena caps how many threads work on the generation, and one thread gives the serial
    // reference. Grid and stream are made afresh for each call, so no state carries over between
    // runs.
    VoxelData grid(64, 64, 64);
    RandomStream random(seed, RandomStreamId::Landscape);
    tbb::task_arena arena(threads);
    arena.execute([&] { grid.generate_composite_shape(random, RADIUS); });
    return grid;
}

TEST(LandscapeThreadedTest, SameSeedSameGridAtEveryThreadCount) {
    for (uint64_t seed : {7ULL, 1234ULL}) {
        SCOPED_TRACE(seed);
        const uint64_t reference = hash_of(generated(seed, 1));
        for (int threads : {2, 8}) EXPECT_EQ(hash_of(generated(seed, threads)), reference) << threads << " threads";
        // Guards against a hash or generator that ignores the seed, which would pass the equality
        // checks above.
        EXPECT_NE(hash_of(generated(seed + 1, 8)), reference);
    }
}

TEST(LandscapeThreadedTest, AnotherStreamDrawingMeanwhileChangesNothing) {
    const uint64_t reference = hash_of(generated(20261230, 4));
    // Moss, water and tools draw from streams of their own on other threads while the rock is carved.
    std::atomic<bool> carving{true};
    // The counter tells the main thread that the other one has really started drawing. Without
    // that wait the landscape could be finished before the other stream draws anything.
    std::atomic<uint64_t> drawn{0};
    std::thread other([&] {
        RandomStream moss(20261230, RandomStreamId::Moss);
        while (carving) {
            (void)moss.next_u32();
            ++drawn;
        }
    });
    while (drawn == 0) std::this_thread::yield();
    const uint64_t meanwhile = hash_of(generated(20261230, 4));
    // The flag must be cleared before the join, or the loop would not end. The join in turn must
    // come before the captured locals go out of scope.
    carving = false;
    other.join();
    EXPECT_EQ(meanwhile, reference);
    // The streams of one run seed are unrelated to each other.
    RandomStream landscape(20261230, RandomStreamId::Landscape), moss(20261230, RandomStreamId::Moss);
    EXPECT_NE(landscape.next_u64(), moss.next_u64());
}

TEST(LandscapeThreadedTest, CarvingEqualsTheStraightforwardLoopBitForBit) {
    // Warped plans that between them hold every kind of shape and of cut, and one with the warp below its
    // threshold; each carved by the kernel this CPU runs and by the portable one.
    std::set<ShapeKind> shape_kinds, cut_kinds;
    std::vector<LandscapePlan> plans;
    for (const uint64_t seed : {99, 1, 2, 3, 4, 5, 6}) {
        RandomStream random(seed);
        plans.push_back(draw_landscape_plan(random, RADIUS, -1.0f, CENTRE));
        for (const Shape& shape : plans.back().shapes) shape_kinds.insert(shape.kind);
        for (const Shape& cut : plans.back().cuts) cut_kinds.insert(cut.kind);
    }
    ASSERT_EQ(shape_kinds.size(), 3u);
    ASSERT_EQ(cut_kinds.size(), 3u);
    RandomStream random(99);
    // A wobble of 0.06 gives a warp amplitude of 0.75 × 0.06 = 0.045, just under the 0.05
    // threshold, so the unwarped path is compared as well.
    plans.push_back(draw_landscape_plan(random, RADIUS, 0.06f, CENTRE));
    ASSERT_LE(plans.back().warp_amplitude, 0.05f);

    const glm::ivec3 size(64);
    for (size_t p = 0; p < plans.size(); ++p) {
        SCOPED_TRACE(p);
        const LandscapePlan& plan = plans[p];
        const LandscapeNoises noises(plan);
        // The reference is one plain call per voxel, with x running fastest, then y, then z, which
        // is also the order of the grid's density array.
        std::vector<float> expected(64 * 64 * 64);
        for (int z = 0; z < 64; ++z)
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    expected[x + 64 * (y + 64 * z)] = -landscape_distance(plan, noises, x, y, z, size);
        for (const bool portable : {false, true}) {
            SCOPED_TRACE(portable ? "portable kernel" : "this CPU's kernel");
            VoxelData grid(64, 64, 64);
            tbb::task_arena arena(8);
            arena.execute([&] { carve_landscape(grid, plan, portable); });
            int solid = 0;
            for (size_t i = 0; i < expected.size(); ++i) {
                // Comparing the bits is stricter than comparing floats: it tells 0.0 from -0.0 and
                // would not fail on two identical NaNs. A kernel that reorders its arithmetic
                // would be caught here.
                ASSERT_EQ(std::bit_cast<uint32_t>(grid.data[i]), std::bit_cast<uint32_t>(expected[i]))
                    << "voxel " << i << ": " << grid.data[i] << " vs " << expected[i];
                solid += grid.data[i] > 0.0f;
            }
            // Two grids of nothing but air would also match, so some stone is required for the
            // comparison to mean something.
            EXPECT_GT(solid, 100);
        }
    }
}

TEST(LandscapeThreadedTest, GeneratedRocksKeepTheirMarginsAndFormOnePiece) {
    std::vector<int> central;
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        VoxelData grid(64, 64, 64);
        std::fill(grid.material_type.begin(), grid.material_type.end(), MATERIAL_SAND);
        std::fill(grid.cracks.begin(), grid.cracks.end(), 99);
        RandomStream random(seed);
        grid.generate_composite_shape(random, RADIUS);

        int solid = 0, near_centre = 0;
        // Any solid voxel will do as the start of the flood: if the rock is one piece, each of
        // them reaches all the others.
        glm::ivec3 any_solid(-1);
        for (int z = 0; z < 64; ++z) {
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    const int i = grid.get_index(x, y, z);
                    ASSERT_EQ(grid.material_type[i], MATERIAL_ROCK);
                    ASSERT_EQ(grid.cracks[i], 0);
                    if (is_border(x, y, z, grid)) {
                        ASSERT_LE(grid.data[i], -2.0f) << x << ", " << y << ", " << z;
                    }
                    if (grid.data[i] > 0.0f) {
                        ++solid;
                        any_solid = {x, y, z};
                        if (std::abs(x - 32) <= 12 && std::abs(y - 32) <= 12 && std::abs(z - 32) <= 12) ++near_centre;
                    }
                }
            }
        }
        // This has to be fatal and come before the flood, since a grid without stone would leave
        // the start voxel at (-1, -1, -1).
        ASSERT_GT(solid, 500);
        EXPECT_EQ(piece_size(grid, any_solid.x, any_solid.y, any_solid.z), solid) << "more than one piece";
        central.push_back(near_centre);
    }
    std::sort(central.begin(), central.end());
    // With ten seeds this is the sixth smallest count, so at least half of the rocks need over
    // 2000 solid voxels in the central block of 25³ = 15625. A single deeply cut rock doesn't fail
    // the test.
    EXPECT_GT(central[central.size() / 2], 2000) << "too little rock near the centre";
}

// The grid a plan leaves after carving and pruning.
VoxelData carved_and_pruned(const LandscapePlan& plan) {
    // This is a single attempt without a retry, so the next test can compare it with the
    // generator's own choice between plans.
    VoxelData grid(64, 64, 64);
    carve_landscape(grid, plan);
    grid.prune_disconnected_components();
    return grid;
}

TEST(LandscapeThreadedTest, TooLittleRockDrawsTheNextPlan) {
    const size_t min_rock = min_landscape_rock(64 * 64 * 64);
    int retried = 0, kept_first = 0;
    // The search stops once there are two examples of each outcome, or after 200 seeds.
    for (uint64_t seed = 90000; seed < 90200 && (retried < 2 || kept_first < 2); ++seed) {
        RandomStream plans(seed);
        const LandscapePlan first = draw_landscape_plan(plans, RADIUS, -1.0f, CENTRE);
        // Both plans come from one stream, so the second starts at the number where the first one
        // stopped. A generator that restarted or skipped part of the stream on its retry would
        // give another rock.
        const LandscapePlan second = draw_landscape_plan(plans, RADIUS, -1.0f, CENTRE);
        const VoxelData first_grid = carved_and_pruned(first);
        const bool too_small = static_cast<size_t>(solid_count(first_grid)) < min_rock;
        // Once an outcome has its two examples, further seeds of that kind are skipped to save a
        // full generation.
        if (too_small ? retried >= 2 : kept_first >= 2) continue;
        SCOPED_TRACE(seed);
        VoxelData grid(64, 64, 64);
        RandomStream random(seed);
        grid.generate_composite_shape(random, RADIUS);
        // The second plan is carved just when it is needed. Either way the result is a temporary,
        // whose life the reference extends to the end of the loop body.
        const VoxelData& expected = too_small ? carved_and_pruned(second) : first_grid;
        if (too_small && static_cast<size_t>(solid_count(expected)) < min_rock) continue;  // a third plan: rarer still
        EXPECT_EQ(hash_of(grid), hash_of(expected));
        EXPECT_GE(static_cast<size_t>(solid_count(grid)), min_rock);
        (too_small ? retried : kept_first) += 1;
    }
    // If the loop ran out of seeds, the retry would have gone untested, so a shortfall counts as a
    // failure.
    EXPECT_EQ(retried, 2) << "no seed in the range needed a second plan";
    EXPECT_EQ(kept_first, 2);
}

TEST(LandscapeThreadedTest, RadiusThatIsNotAPositiveNumberLeavesTheGridAlone) {
    VoxelData grid(16, 16, 16);
    // One voxel gets a density and a crack of its own, so a reset of either channel changes the
    // hash. The same grid goes through all four radii, and the hash is checked after each.
    grid.set_density(8, 8, 8, 3.0f);
    grid.set_crack(8, 8, 8, 0.5f);
    const uint64_t before = hash_of(grid);
    for (float radius :
         {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        RandomStream random(1);
        grid.generate_composite_shape(random, radius);
        EXPECT_EQ(hash_of(grid), before) << radius;
    }
}

}  // namespace
}  // namespace verdantia::sim
