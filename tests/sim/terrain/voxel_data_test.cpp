/*
 * Checks VoxelData, a grid that keeps density, material, cracks and humidity in flat arrays of
 * equal length, and voxel_of_local_point, which turns a position into voxel coordinates. Many
 * tests write through the setters and read the arrays directly, or the reverse, so the index
 * layout and the accessors vouch for each other. Edge cases get the most room: coordinates outside
 * the grid, values a byte can't hold, and grids without voxels.
 */
#include "sim/terrain/voxel_data.hpp"

#include "sim/core/random_stream.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace verdantia::sim {
namespace {

TEST(VoxelDataTest, NewGridIsAllAirRockWithoutCracksOrHumidity) {
    const VoxelData grid(64, 64, 64);
    ASSERT_EQ(grid.voxel_count(), 64u * 64u * 64u);
    ASSERT_EQ(grid.material_type.size(), grid.voxel_count());
    ASSERT_EQ(grid.cracks.size(), grid.voxel_count());
    ASSERT_EQ(grid.humidity.size(), grid.voxel_count());
    // ASSERT stops at the first wrong voxel; EXPECT could print a failure for each of the 262144.
    for (size_t i = 0; i < grid.voxel_count(); ++i) {
        ASSERT_EQ(grid.data[i], -1.0f);
        ASSERT_EQ(grid.material_type[i], MATERIAL_ROCK);
        ASSERT_EQ(grid.cracks[i], 0);
        ASSERT_EQ(grid.humidity[i], 0);
    }
}

TEST(VoxelDataTest, IndexRunsXFastestThenYThenZ) {
    // Unequal sides catch swapped dimensions.
    VoxelData grid(5, 7, 3);
    EXPECT_EQ(grid.get_index(0, 0, 0), 0);
    // This is the last voxel: 4 + 5 * 20 = 104 out of 105. With width and height swapped it would
    // come out as 116, beyond the end.
    EXPECT_EQ(grid.get_index(4, 6, 2), 4 + 5 * (6 + 7 * 2));
    grid.set_density(3, 5, 1, 2.5f);
    grid.set_material_type(3, 5, 1, MATERIAL_SAND);
    grid.set_humidity(3, 5, 1, 200);
    // Written out by hand instead of calling get_index, so the setters are checked against the
    // layout itself. It comes to 63.
    const size_t i = 3 + 5 * (5 + 7 * 1);
    EXPECT_EQ(grid.data[i], 2.5f);
    EXPECT_EQ(grid.material_type[i], MATERIAL_SAND);
    EXPECT_EQ(grid.humidity[i], 200);
    EXPECT_EQ(grid.get_density(3, 5, 1), 2.5f);
    EXPECT_EQ(grid.get_material_type(3, 5, 1), MATERIAL_SAND);
    EXPECT_EQ(grid.get_humidity(3, 5, 1), 200);
}

TEST(VoxelDataTest, OutsideReadsGiveOutsideValuesAndWritesAreDropped) {
    VoxelData grid(4, 5, 6);
    // The fill differs from each value an outside read returns, so a read that lands on a real
    // voxel is noticed. Without a range check, (4, 0, 0) would work out to index 4, which is voxel
    // (0, 1, 0).
    for (size_t i = 0; i < grid.voxel_count(); ++i) {
        grid.data[i] = 3.0f;
        grid.material_type[i] = MATERIAL_SAND;
        grid.cracks[i] = 99;
        grid.humidity[i] = 77;
    }
    const VoxelData before = *grid.clone();
    const int outside[][3] = {{-1, 0, 0}, {4, 0, 0}, {0, -1, 0}, {0, 5, 0}, {0, 0, -1}, {0, 0, 6}, {-9, 99, 3}};
    for (const auto& c : outside) {
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1] << ", " << c[2]);
        EXPECT_EQ(grid.get_index(c[0], c[1], c[2]), -1);
        EXPECT_EQ(grid.get_density(c[0], c[1], c[2]), -1.0f);
        EXPECT_EQ(grid.get_material_type(c[0], c[1], c[2]), 0);
        EXPECT_EQ(grid.get_humidity(c[0], c[1], c[2]), 0);
        EXPECT_EQ(grid.get_crack(c[0], c[1], c[2]), 0.0f);
        grid.set_density(c[0], c[1], c[2], 9.0f);
        grid.set_material_type(c[0], c[1], c[2], 7);
        grid.set_humidity(c[0], c[1], c[2], 1);
        grid.set_crack(c[0], c[1], c[2], 1.0f);
    }
    EXPECT_EQ(grid.data, before.data);
    EXPECT_EQ(grid.material_type, before.material_type);
    EXPECT_EQ(grid.cracks, before.cracks);
    // clone leaves humidity out, so the snapshot can't serve here and the fill value is used.
    for (uint8_t h : grid.humidity) ASSERT_EQ(h, 77);
}

TEST(VoxelDataTest, CrackStoresTheTruncatedClampedByte) {
    struct Case {
        float value;
        uint8_t stored;
    };
    // The value is clamped to 0..1, multiplied by 255 and cut off: 0.5 gives 127.5 and stores 127,
    // 0.999 gives 254.7 and stores 254, where rounding would store 128 and 255. NaN needs its own
    // handling, because converting it to an integer is undefined in C++.
    const Case cases[] = {{0.5f, 127},
                          {1.0f, 255},
                          {0.999f, 254},
                          {2.0f, 255},
                          {-0.3f, 0},
                          {0.0f, 0},
                          {1.0f / 255.0f, 1},
                          {std::numeric_limits<float>::quiet_NaN(), 0},
                          {std::numeric_limits<float>::infinity(), 255}};
    VoxelData grid(2, 2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        grid.set_crack(1, 0, 1, c.value);
        EXPECT_EQ(grid.cracks[grid.get_index(1, 0, 1)], c.stored);
        // Reading returns the stored byte over 255, so a crack of 0.5 comes back as about 0.498.
        EXPECT_FLOAT_EQ(grid.get_crack(1, 0, 1), static_cast<float>(c.stored) / 255.0f);
    }
}

TEST(VoxelDataTest, CloneCopiesStoneButNotHumidityAndStaysIndependent) {
    VoxelData grid(3, 4, 5);
    grid.set_density(1, 2, 3, 4.0f);
    grid.set_material_type(2, 1, 0, MATERIAL_SAND);
    grid.set_crack(0, 3, 4, 0.5f);
    grid.set_humidity(1, 1, 1, 180);

    const auto copy = grid.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 3);
    EXPECT_EQ(copy->height, 4);
    EXPECT_EQ(copy->depth, 5);
    EXPECT_EQ(copy->data, grid.data);
    EXPECT_EQ(copy->material_type, grid.material_type);
    EXPECT_EQ(copy->cracks, grid.cracks);
    // Humidity starts at zero in the copy although the source voxel holds 180. A caller that needs
    // it must carry it over separately.
    EXPECT_EQ(copy->get_humidity(1, 1, 1), 0);

    // Changes the copy in each array and then reads the source, which would show any shared
    // storage.
    copy->set_density(1, 2, 3, -1.0f);
    copy->set_material_type(2, 1, 0, MATERIAL_ROCK);
    copy->set_crack(0, 3, 4, 1.0f);
    copy->set_humidity(2, 2, 2, 9);
    EXPECT_EQ(grid.get_density(1, 2, 3), 4.0f);
    EXPECT_EQ(grid.get_material_type(2, 1, 0), MATERIAL_SAND);
    EXPECT_EQ(grid.cracks[grid.get_index(0, 3, 4)], 127);
    EXPECT_EQ(grid.get_humidity(2, 2, 2), 0);
}

TEST(VoxelDataTest, NegativeSizesMakeAnEmptyGridThatIsSafeToUse) {
    // The product -3 * 4 * 4 is -48, which would be enormous as an unsigned size. The grid must
    // come out with no voxels, and pruning and shape generation must cope with that without adding
    // any.
    VoxelData grid(-3, 4, 4);
    EXPECT_EQ(grid.voxel_count(), 0u);
    EXPECT_EQ(grid.get_index(0, 0, 0), -1);
    EXPECT_EQ(grid.get_density(0, 0, 0), -1.0f);
    grid.set_density(0, 0, 0, 1.0f);
    grid.prune_disconnected_components();
    RandomStream random(1);
    grid.generate_composite_shape(random, 22.4f);
    EXPECT_EQ(grid.voxel_count(), 0u);
}

TEST(VoxelDataTest, LocalPointsRoundHalfAwayFromZero) {
    struct Case {
        glm::vec3 p;
        glm::ivec3 voxel;
    };
    // The point is divided by the voxel size and rounded: 0.125 / 0.25 = 0.5 becomes 1 and -0.5
    // becomes -1. Adding a half and taking the floor would turn -0.5 into 0. The result isn't
    // limited to a grid, so negative voxels are possible and callers must allow for them.
    const Case cases[] = {
        {{0.125f, -0.125f, 0.375f}, {1, -1, 2}},  // exactly half a voxel: away from zero
        {{0.12f, -0.13f, 8.0f}, {0, -1, 32}},
        {{15.75f, 0.0f, -0.0f}, {63, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y << ", " << c.p.z);
        EXPECT_EQ(voxel_of_local_point(c.p, 0.25f), c.voxel);
    }
}

}  // namespace
}  // namespace verdantia::sim
