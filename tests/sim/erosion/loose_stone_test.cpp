/*
 * Fills boxes of voxels in an 8×8×8 grid, runs clear_loose_stone on it and checks that one
 * connected piece survives while the others turn to air at density -1. Each case is judged by the
 * returned count, by probe voxels and by comparing the whole grid with a copy.
 */
#include "sim/erosion/loose_stone.hpp"

#include <gtest/gtest.h>

#include <glm/vec3.hpp>
#include <vector>

namespace verdantia::sim {
namespace {

// Both corners are inclusive, so {2, 5, 2} to {3, 6, 3} fills 2 × 2 × 2 = 8 voxels.
struct Box {
    glm::ivec3 lo, hi;
};

TEST(LooseStone, OnlyTheLargestPieceStays) {
    struct Case {
        const char* name;
        std::vector<Box> boxes;  // solid at density 0.5
        int cleared;
        glm::ivec3 stays;   // a voxel that is solid afterwards
        glm::ivec3 clears;  // a voxel that was solid and is air afterwards (stays == clears: none)
    };
    // Sharing an edge does not join voxels: (3, 3, 1) and (4, 4, 1) differ in both x and y, so
    // they are separate pieces.
    const Case cases[] = {
        {"one piece", {{{1, 1, 1}, {4, 4, 4}}, {{5, 2, 2}, {6, 2, 2}}}, 0, {6, 2, 2}, {6, 2, 2}},
        {"a loose knob above the rock", {{{1, 1, 1}, {5, 3, 5}}, {{2, 5, 2}, {3, 6, 3}}}, 8, {1, 1, 1}, {2, 5, 2}},
        {"touching along an edge only is loose",
         {{{1, 1, 1}, {3, 3, 3}}, {{4, 4, 1}, {4, 4, 1}}},
         1,
         {3, 3, 1},
         {4, 4, 1}},
        {"of two equal pieces the first stays",
         {{{0, 0, 0}, {1, 1, 1}}, {{5, 5, 5}, {6, 6, 6}}},
         8,
         {0, 0, 0},
         {6, 6, 6}},
        {"the large piece stays even when it comes later",
         {{{0, 0, 0}, {0, 0, 0}}, {{3, 3, 3}, {6, 6, 6}}},
         1,
         {6, 6, 6},
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoxelData grid(8, 8, 8);
        for (const Box& b : c.boxes)
            for (int z = b.lo.z; z <= b.hi.z; ++z)
                for (int y = b.lo.y; y <= b.hi.y; ++y)
                    for (int x = b.lo.x; x <= b.hi.x; ++x) grid.set_density(x, y, z, 0.5f);
        // Taken before the call because clearing changes the grid in place.
        const VoxelData before = *grid.clone();
        EXPECT_EQ(clear_loose_stone(grid), c.cleared);
        EXPECT_EQ(grid.get_density(c.stays.x, c.stays.y, c.stays.z), 0.5f);
        if (c.clears != c.stays) {
            EXPECT_EQ(grid.get_density(c.clears.x, c.clears.y, c.clears.z), -1.0f);
        }
        int changed = 0;
        // Catches a voxel altered where neither probe looks.
        for (size_t i = 0; i < grid.data.size(); ++i) changed += grid.data[i] != before.data[i];
        EXPECT_EQ(changed, c.cleared);
    }
}

TEST(LooseStone, AGridOfAirOrOfNothingIsLeftAlone) {
    VoxelData air(4, 4, 4);
    EXPECT_EQ(clear_loose_stone(air), 0);
    VoxelData none(0, 0, 0);
    EXPECT_EQ(clear_loose_stone(none), 0);
}

}  // namespace
}  // namespace verdantia::sim
