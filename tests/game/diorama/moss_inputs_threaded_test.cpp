// The moss's tuning and the sun reach a running tick only as the copies taken under the lock before it
// started: the main thread changes the controller's config and turns the sun while the tick computes.

#include <gtest/gtest.h>

#include <chrono>
#include <glm/geometric.hpp>
#include <mutex>
#include <thread>

#include "game/state/state_edit.hpp"
#include "game/diorama/frame_sync.hpp"
#include "tick_test_support.hpp"

namespace verdantia::game {
namespace {

using test::Gate;
using test::triangle_graph;

// What a tick read of its inputs, once at its start and once after the main thread's changes.
struct Seen {
    sim::MossConfig config_start, config_end;
    glm::vec3 sun_start{0.0f}, sun_end{0.0f};
};

TEST(MossInputsThreaded, ARunningTickKeepsTheConfigAndSunCopiedAtItsStart) {
    auto shared = std::make_shared<SimulationShared>();
    SimulationLoop loop{shared};
    DioramaNodes nodes;
    nodes.create(std::make_shared<engine::Placement>());
    FrameSync sync{loop, nodes};
    sync.hold_sun = true;  // the test turns the sun itself
    loop.set_simulation_speed(0.0);
    shared->edit(EditKind::Rock).replace_graph(triangle_graph());

    Gate gate;
    std::vector<Seen> seen;  // written by the simulation thread, read after it stopped
    loop.set_tick_work([&](const sim::SurfaceGraph&, int, const sim::TickInputs& in, sim::SurfaceState state) {
        Seen s;
        s.config_start = in.moss_config;
        s.sun_start = in.sun_direction;
        if (seen.empty()) gate.arrive_and_wait();
        s.config_end = in.moss_config;
        s.sun_end = in.sun_direction;
        seen.push_back(s);
        return sim::TickResult{std::move(state), {}};
    });

    engine::DirectionalLight sun;
    sun.set_rotation_euler(-0.8f, 0.0f);
    sim::MossConfig config;  // the controller's: the developer controls write it on the main thread
    config.preset_strict();
    const sim::MossConfig strict = config;
    sync.update(1.0 / 60.0, &sun, glm::mat3(1.0f), config);
    const glm::vec3 sun_first = glm::normalize(-sun.direction());
    {
        std::lock_guard lock(shared->sim_mutex);
        shared->sim_ticks_requested = 2;
    }
    loop.start();
    gate.wait_entered();

    // While the first tick computes: the tuning changes field by field and the sun moves, frame by frame.
    config.preset_responsive();
    config.growth_rate = 7.0f;
    for (int frame = 0; frame < 3; ++frame) {
        sun.set_rotation_euler(-0.2f - 0.3f * frame, 1.0f + frame);
        sync.update(1.0 / 60.0, &sun, glm::mat3(1.0f), config);
    }
    const glm::vec3 sun_last = glm::normalize(-sun.direction());
    gate.release();

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (loop.ticks_completed.load() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    loop.stop();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].config_start, strict);
    EXPECT_EQ(seen[0].config_end, strict);
    EXPECT_EQ(seen[0].sun_start, sun_first);
    EXPECT_EQ(seen[0].sun_end, sun_first);
    // The next tick starts from the newest copies: the last frame's config and sun.
    EXPECT_EQ(seen[1].config_start, config);
    EXPECT_FLOAT_EQ(seen[1].config_start.growth_rate, 7.0f);
    EXPECT_NEAR(glm::distance(seen[1].sun_start, sun_last), 0.0f, 1e-6f);
}

}  // namespace
}  // namespace verdantia::game
