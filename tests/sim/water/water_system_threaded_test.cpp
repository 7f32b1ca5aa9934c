#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "sim/terrain/voxel_data.hpp"
#include "sim/water/water_system.hpp"
#include "sim/water/water_test_graphs.hpp"

namespace verdantia::sim {
namespace {

// The tick on its own thread, reading a snapshot of its inputs, while the main thread changes the ambient
// humidity and the floor, installs new grids and reads the grid it replaced. The tick writes nothing that
// it shares: its air field is its own scratch, so ThreadSanitizer sees no race, and every tick's air is
// made from the one ambient humidity of its snapshot.
TEST(WaterSystemThreaded, TickReadsItsSnapshotWhileTheMainThreadChangesTheInputs) {
    testing::TestGraph g = testing::bowl();
    const WaterGraphView view = g.view(true);
    std::vector<int32_t> springs(g.count(), 0);
    springs[testing::node_at(4, 3)] = 1;

    std::mutex lock;  // stands for the controller's sim_mutex
    WaterInputs current;
    current.voxel_data = std::make_shared<VoxelData>(64, 64, 64);
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0}, ticks{0};

    std::thread sim([&] {
        WaterSystem water;
        for (int t = 0; t < 60; ++t) {
            WaterInputs snapshot;
            {
                std::lock_guard<std::mutex> hold(lock);
                snapshot = current;
            }
            WaterNodeState state;
            state.is_spring = springs;
            const WaterTickResult r = water.tick(view, state, snapshot);
            const int base = static_cast<int>(snapshot.ambient_humidity * 255.0f);
            // The driest air over the rock is the open air of the snapshot.
            if (r.air_humidity.empty() ||
                *std::min_element(r.air_humidity.begin(), r.air_humidity.end()) != static_cast<float>(base) / 255.0f)
                ++mismatches;
            ++ticks;
        }
        done = true;
    });

    for (int k = 0; !done; ++k) {
        std::shared_ptr<const VoxelData> old;
        {
            std::lock_guard<std::mutex> hold(lock);
            old = current.voxel_data;
            current.ambient_humidity = 0.1f + 0.05f * static_cast<float>(k % 15);
            current.floor_level_local_y = (k % 2) ? 0.5f : -999.0f;
            if (k % 4 == 0) current.voxel_data = std::make_shared<VoxelData>(64, 64, 64);
        }
        // Readers of the replaced grid (the tools, a save) go on reading it.
        int solid = 0;
        for (size_t i = 0; i < old->voxel_count(); i += 97) solid += old->data[i] > 0.0f || old->humidity[i] != 0;
        EXPECT_EQ(solid, 0);
        std::this_thread::yield();
    }
    sim.join();
    EXPECT_EQ(ticks, 60);
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace verdantia::sim
