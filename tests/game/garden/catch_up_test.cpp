// The catch-up's coarse ticks against the fine ones it stands for: an hour of growth on a rock with
// springs and three species, run tick by tick and as coarse ticks of 16 (the step of twelve hours
// away), lands within the stated tolerance for the moss of each species and the lakes.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>
#include <vector>

#include "game/diorama/landscape_build.hpp"
#include "game/diorama/landscape_pipeline.hpp"
#include "game/garden/garden.hpp"
#include "sim/core/random_stream.hpp"
#include "sim/tick/diorama_tick.hpp"

namespace verdantia::game {
namespace {

struct Grown {
    std::array<double, 3> moss_by_species{};  // 100, 150, 200
    int lakes = 0;
};

// One hour of growth from the same start, in ticks of `step`, the moss drawing from the stream of
// `moss_seed`.
Grown grow_an_hour(const sim::SurfaceGraph& start, const std::shared_ptr<const sim::VoxelData>& grid, int64_t step,
                   uint64_t moss_seed) {
    sim::SurfaceGraph graph = start;
    sim::DioramaTick tick;
    tick.moss = sim::MossEcology(sim::RandomStream(moss_seed, sim::RandomStreamId::Moss));
    sim::TickInputs inputs;
    inputs.grid = grid;
    inputs.sun_direction = glm::normalize(glm::vec3(0.4f, 0.8f, 0.3f));
    inputs.ambient_humidity = 0.4f;
    const sim::MossConfig fine;
    const CatchUpPlan hour = catch_up_plan(3600.0);
    Grown out;
    for (int64_t done = 0; done < hour.ticks; done += step) {
        const int64_t now = std::min(step, hour.ticks - done);
        inputs.moss_config = fine;
        inputs.growth_step = now;
        const int count = graph.get_safe_node_count();
        sim::TickResult r = tick.run(graph, count, inputs, sim::take_tick_state(graph, count));
        if (r.payload.lakes) out.lakes = r.payload.lakes->lake_count;
        sim::write_back_tick_state(graph, std::move(r.state));
        ++inputs.tick_index;
    }
    for (int i = 0; i < graph.get_safe_node_count(); ++i) {
        const int32_t t = graph.moss_type[i];
        if (t == 100 || t == 150 || t == 200) out.moss_by_species[(t - 100) / 50] += graph.moss[i];
    }
    return out;
}

TEST(GardenCatchUp, CoarseTicksLandWithinTheToleranceOfTheFineOnes) {
    // A small rock keeps the fine hours (20,000 ticks each) quick.
    auto grid = std::make_shared<sim::VoxelData>(LandscapePipeline::GRID_SIZE, LandscapePipeline::GRID_SIZE,
                                                 LandscapePipeline::GRID_SIZE);
    sim::RandomStream random(20261231);
    grid->generate_composite_shape(random, 12.0f, 0.5f);
    const LandscapeBuild built = build_landscape(*grid, LandscapePipeline::VOXEL_SCALE, false, false);
    ASSERT_TRUE(built.graph);
    sim::SurfaceGraph start = *built.graph;
    const int n = start.get_safe_node_count();
    ASSERT_GT(n, 300);
    // Springs at the three highest nodes, and a patch of each species round three others.
    std::vector<int> by_height(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) by_height[static_cast<size_t>(i)] = i;
    std::sort(by_height.begin(), by_height.end(),
              [&](int a, int b) { return start.positions[a].y > start.positions[b].y; });
    for (int k = 0; k < 3; ++k) start.is_spring[by_height[static_cast<size_t>(k) * 7]] = 1;
    const std::array<int, 3> species = {100, 150, 200};
    for (int k = 0; k < 3; ++k) {
        const glm::vec3 centre = start.positions[by_height[static_cast<size_t>(n / 4 + k * n / 5)]];
        for (const int32_t i : start.find_nodes_in_radius(centre, 1.2f)) {
            start.moss[i] = 60.0f;
            start.moss_type[i] = species[k];
        }
    }

    // Moss grows by chance: each seed draws its own germination and spreading. The runs are compared as
    // means over three seeds, fine against coarse ticks of 16 (the step of twelve hours away); the six
    // runs go side by side.
    constexpr int RUNS = 3;
    std::array<Grown, RUNS> fine_runs, coarse_runs;
    {
        std::vector<std::thread> runs;
        for (int run = 0; run < RUNS; ++run) {
            const uint64_t seed = 5 + static_cast<uint64_t>(run);
            runs.emplace_back([&, run, seed] { fine_runs[run] = grow_an_hour(start, grid, 1, seed); });
            runs.emplace_back([&, run, seed] {
                coarse_runs[run] = grow_an_hour(start, grid, catch_up_plan(Garden::MAX_AWAY_SECONDS).step, seed);
            });
        }
        for (std::thread& t : runs) t.join();
    }
    Grown fine, coarse;
    for (int run = 0; run < RUNS; ++run) {
        for (int s = 0; s < 3; ++s) {
            fine.moss_by_species[s] += fine_runs[run].moss_by_species[s] / RUNS;
            coarse.moss_by_species[s] += coarse_runs[run].moss_by_species[s] / RUNS;
        }
        EXPECT_NEAR(coarse_runs[run].lakes, fine_runs[run].lakes, 1);
    }
    // The tolerance the catch-up is held to: each species' mean moss mass within 20 % of the fine runs'
    // (on this rock sheet moss lands some 15 % above, the others within 6 %).
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(species[s]);
        EXPECT_GT(fine.moss_by_species[s], 1000.0);
        EXPECT_NEAR(coarse.moss_by_species[s], fine.moss_by_species[s], 0.2 * fine.moss_by_species[s]);
    }
}

}  // namespace
}  // namespace verdantia::game
