#pragma once
// A controller with its collaborators, run frame by frame on the test's thread: the fixture the
// controller's and the epoch's tests share.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/async/scheduler.hpp"
#include "engine/async/worker_pool.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/directional_light.hpp"
#include "game/camera/orbit_camera.hpp"
#include "game/diorama/diorama_controller.hpp"
#include "sim/core/random_stream.hpp"
#include "wait_until.hpp"

namespace verdantia::game::test {

struct ControllerHarness : testing::Test {
    static constexpr double FRAME = 1.0 / 60.0;

    engine::Scheduler scheduler;
    engine::WorkerPool pool;
    engine::PhysicsWorld physics;
    OrbitCamera camera;
    std::shared_ptr<engine::DirectionalLight> sun = std::make_shared<engine::DirectionalLight>();
    std::unique_ptr<DioramaController> diorama;
    /// Frames also run the controller's frame update, which requests ticks from the simulation thread.
    bool with_ticks = false;

    /// `platform_folder`: the platform's data folder under the test's temporary folder.
    explicit ControllerHarness(std::string platform_folder) : platform_folder_(std::move(platform_folder)) {}

    void SetUp() override {
        engine::set_platform(
            engine::make_platform(engine::DeviceKind::Desktop, testing::TempDir() + "/" + platform_folder_));
        sim::set_run_seed(3);
        remake({});
    }
    void TearDown() override {
        scheduler.clear();
        diorama.reset();
    }
    /// A fresh controller (not started) that carves with `carve` (empty: the composite shape).
    void remake(LandscapePipeline::Carver carve) {
        diorama.reset();
        diorama = std::make_unique<DioramaController>(DioramaServices{.scheduler = scheduler,
                                                                      .pool = pool,
                                                                      .physics = physics,
                                                                      .sun_light = sun,
                                                                      .camera = &camera,
                                                                      .carve_landscape = std::move(carve)});
    }
    /// One frame: the worker tasks finish, then the scheduler's clock advances by 1/60 s.
    void frame() {
        pool.wait_until_all_completed();
        if (with_ticks) diorama->frame_update(FRAME);
        scheduler.run_frame(FRAME);
    }
    /// Runs frames until `done` or a generous deadline of real time.
    template <typename Pred>
    bool run_until(Pred done) {
        return test_support::step_until([&] { frame(); }, done);
    }

private:
    std::string platform_folder_;
};

}  // namespace verdantia::game::test
