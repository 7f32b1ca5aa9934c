// "XRManager" in the main scene on the scripted OpenXR runtime, driven frame by frame as the loop drives
// it: what VR changes in the scene (the moss's shadows on every level of detail, the tabletop model and
// the floor its falls land on, the flat interface) and what a lost session gives back.

#include "game/xr/xr_manager.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>

#include "engine/platform/platform.hpp"
#include "engine/xr/xr_interface.hpp"
#include "game/gl_test_support.hpp"
#include "game/scene/main_scene.hpp"
#include "sim/core/random_stream.hpp"

namespace verdantia::game {
namespace {

class XrManagerInScene : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("verdantia_xr_manager_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        setenv("XR_RUNTIME_JSON", VERDANTIA_XR_RUNTIME_JSON, 1);
        unsetenv("XR_ENABLE_API_LAYERS");
        unsetenv("VERDANTIA_TEST_XR_SCRIPT");
        unsetenv("VERDANTIA_TEST_XR_RECORD");
        engine::PlatformInfo platform = engine::make_platform(engine::DeviceKind::Desktop, dir);
        platform.headless = true;
        engine::set_platform(platform);
        sim::set_run_seed(1);
        ASSERT_TRUE(test::open_headless_gl(64, 64, 256, window, renderer));
        xr = std::make_unique<engine::XrInterface>();
        scene = std::make_unique<MainScene>();
        scene->host.xr_interface = [this] { return xr.get(); };
        scene->set_lockstep(true);
        scene->scene_entered();
        for (int i = 0; i < 4000 && !scene->is_ready(); ++i) frame();
        ASSERT_TRUE(scene->is_ready());
    }

    void TearDown() override {
        if (window) window->make_current();
        scene.reset();
        xr.reset();
        renderer.reset();
    }

    // A frame as the loop runs it in VR (without drawing), or a flat one.
    void frame() {
        if (xr->is_initialized()) {
            const auto events = xr->poll_events();
            if (!events.empty()) scene->xr_events(events);
        }
        engine::XrFrameInfo f;
        const bool begun = scene->xr_active() && xr->begin_frame(f);
        if (begun) xr->sync_actions();
        scene->frame_update(1.0 / 60.0);
        if (begun) xr->end_frame(false);
        scene->wait_for_background_work();
    }

    float floor_local_y() {
        std::lock_guard lock(scene->diorama().shared().sim_mutex);
        return scene->diorama().shared().inputs.floor_level_local_y;
    }

    std::unique_ptr<engine::GlWindow> window;
    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<engine::XrInterface> xr;
    std::unique_ptr<MainScene> scene;
};

TEST_F(XrManagerInScene, VrShrinksTheDioramaOntoItsBaseAndALossGivesTheFlatSceneBack) {
    XRManager& m = scene->xr_manager();
    DioramaController& d = scene->diorama();
    ASSERT_TRUE(m.is_vr_active());
    EXPECT_FALSE(scene->main_ui().is_visible());
    EXPECT_EQ(d.root()->transform, m.tabletop_transform());

    // No moss casts a shadow, on any level of detail (the middle casters and the far tufts follow).
    frame();
    for (const auto& node : {d.nodes().moss_mm_pincushion, d.nodes().moss_mm_sheet, d.nodes().moss_mm_sphagnum,
                             d.nodes().moss_caster_sheet, d.nodes().moss_far_sphagnum})
        EXPECT_FALSE(node->cast_shadow) << node->name;

    // The falls land on the model's base, just above the rock's foot, not on the room's floor 0.9 m below.
    const float foot = d.nodes().mesh_instance->mesh->bounds().min.y;
    EXPECT_GE(floor_local_y(), foot + MainScene::GROUND_SINK - 1e-3f);
    EXPECT_LE(floor_local_y(), foot + 1.0f + 1e-3f);

    // A lost session: flat again, as before VR, nothing of the garden lost.
    const std::string hash = scene->state_hash_line();
    ASSERT_TRUE(xr->run_test_command("session lose"));
    for (int i = 0; i < 10 && m.is_vr_active(); ++i) frame();
    EXPECT_FALSE(m.is_vr_active());
    EXPECT_FALSE(scene->xr_active());
    EXPECT_FALSE(xr->is_initialized());
    EXPECT_TRUE(scene->main_ui().is_visible());
    EXPECT_EQ(d.root()->transform, glm::translate(glm::mat4(1.0f), DioramaController::rock_offset()));
    EXPECT_LT(floor_local_y(), -900.0f) << "no real floor under the flat rock";
    EXPECT_EQ(scene->state_hash_line(), hash);
    frame();
    EXPECT_TRUE(d.nodes().moss_mm_sheet->cast_shadow) << "MID's moss shadows are back";
}

}  // namespace
}  // namespace verdantia::game
