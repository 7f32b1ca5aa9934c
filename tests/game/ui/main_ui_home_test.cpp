// The first screen of the coordinator without GL: the home menu over everything, entering the diorama
// while the first rock is still held back, the loading card's statuses, and the two loaders' timings.
// Time is the interface clock (and the scheduler's), advanced by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/async/scheduler.hpp"
#include "engine/input/input_router.hpp"
#include "engine/platform/platform.hpp"
#include "game/camera/orbit_camera.hpp"
#include "game/ui/display_mode_manager.hpp"
#include "game/ui/main_ui.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game::main_ui_home_test {
namespace {

using engine::InputEvent;
using engine::InputRouter;

engine::Task finished_task() {
    co_return;
}

// A diorama whose first rock is held at a gate until the test opens it; its pipeline then reports the
// statuses of a carve, one a frame, and ends the frame after the last.
class GatedDiorama final : public UiDiorama {
public:
    struct Report {
        const char* status;
        float progress;
    };
    static constexpr Report CARVE[] = {{"Carving monolithic mountain stone...", 0.2f},
                                       {"Sculpting weathered rock faces...", 0.55f},
                                       {"Seeding botanical moss spores...", 0.85f},
                                       {"Harmonizing diorama...", 1.0f}};

    explicit GatedDiorama(engine::Scheduler& s) : scheduler(s) {}
    engine::Scheduler& scheduler;
    bool ready = false;
    bool gate_open = false;
    int pipelines = 0;
    engine::Signal<int> fidelity_signal;
    engine::Signal<> night, day;

    [[nodiscard]] bool is_diorama_ready() const override { return ready; }
    void set_ambient_humidity(float) override {}
    engine::Task generate_new_landscape_with_loading(Progress progress) override {
        return _pipeline(std::move(progress));
    }
    engine::Task trigger_long_cycle(std::function<void()> on_done) override {
        if (on_done) on_done();
        return finished_task();
    }
    void undo_last_action() override {}
    void redo_last_undo() override {}
    [[nodiscard]] int visual_fidelity() const override { return 1; }
    engine::Signal<int>& visual_fidelity_changed() override { return fidelity_signal; }
    engine::Signal<>& epoch_night_reached() override { return night; }
    engine::Signal<>& epoch_day_starting() override { return day; }

private:
    engine::Task _pipeline(Progress progress) {
        ++pipelines;
        // The first rock still being carved: the call waits for it and reports nothing.
        while (!ready && !gate_open) co_await scheduler.next_frame();
        if (ready) {
            for (const Report& r : CARVE) {
                progress(r.status, r.progress);
                co_await scheduler.next_frame();
            }
        }
        ready = true;
    }
};

// The coordinator opened on the home menu in a 960 × 960 desktop window, with a camera and, below its
// stages, a tool stub that counts the pointer events it gets.
class Home {
public:
    Home() {
        engine::PlatformInfo p = engine::make_platform(engine::DeviceKind::Desktop);
        p.headless = true;
        engine::set_platform(p);
        ZenTheme::set_ui_scale_override(-1.0f);
        ui.emplace(scheduler, &diorama, glm::ivec2(960, 960));
        ui->set_camera(&camera);
        camera_input = router.add_first_stage_listener([this](const InputEvent& e) { camera.handle_input(e); });
        ui->connect_input(router);
        tools = router.add_unhandled_listener([this](const InputEvent& e) {
            if (e.type == engine::InputType::Key) return false;
            ++tool_events;
            return true;
        });
        frame(0.0);
    }
    void frame(double dt) {
        scheduler.run_frame(dt);
        ui->frame_update(dt);
        ui->ui().layout();
    }
    // `seconds` of frames of 1/60 s.
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 60.0)); ++i) frame(1.0 / 60.0);
    }
    glm::vec2 centre_of(const std::string& name) {
        ui->ui().layout();
        const engine::ui::Control* c = ui->ui().root().find_child(name);
        EXPECT_TRUE(c && c->is_visible_in_tree()) << name;
        return c ? c->global_transform().apply(c->size() * 0.5f) : glm::vec2(-1.0f);
    }
    InputRouter::Stage tap(glm::vec2 at) {
        const auto down = router.route(InputEvent::mouse_button(engine::MouseButton::Left, true, at));
        router.route(InputEvent::mouse_button(engine::MouseButton::Left, false, at));
        return down.consumed_by;
    }
    InputRouter::Stage drag(glm::vec2 from, glm::vec2 to) {
        const auto down = router.route(InputEvent::mouse_button(engine::MouseButton::Left, true, from));
        router.route(InputEvent::mouse_motion(to, to - from));
        router.route(InputEvent::mouse_button(engine::MouseButton::Left, false, to));
        return down.consumed_by;
    }
    [[nodiscard]] bool dock_shown() const { return ui->action_dock->is_visible_in_tree(); }

    engine::Scheduler scheduler;
    GatedDiorama diorama{scheduler};
    OrbitCamera camera;
    std::optional<MainUI> ui;
    InputRouter router;
    engine::Connection camera_input, tools;
    int tool_events = 0;
};

TEST(MainUiHome, TheMenuTakesEveryPressAndTheCameraIsLockedUntilTheDioramaIsEntered) {
    Home h;
    EXPECT_TRUE(h.ui->home_menu->is_visible_in_tree());
    EXPECT_FALSE(h.dock_shown());
    EXPECT_TRUE(h.camera.is_locked);
    EXPECT_FALSE(h.camera.auto_rotate);
    EXPECT_TRUE(h.ui->is_input_blocked());

    // Corners, the card's edge, the title: the menu's, never the tools'.
    for (glm::vec2 at : {glm::vec2(2.0f, 2.0f), glm::vec2(958.0f, 958.0f), glm::vec2(480.0f, 900.0f),
                         h.centre_of("home_title"), h.centre_of("home_card") + glm::vec2(190.0f, 0.0f)}) {
        SCOPED_TRACE(testing::Message() << at.x << " " << at.y);
        EXPECT_EQ(h.tap(at), InputRouter::Stage::Interface);
    }
    const float yaw = h.camera._rot_y, pitch = h.camera._rot_x;
    EXPECT_EQ(h.drag({100.0f, 100.0f}, {400.0f, 300.0f}), InputRouter::Stage::Interface);
    h.run(0.2);
    EXPECT_EQ(h.tool_events, 0);
    EXPECT_EQ(h.camera._rot_y, yaw) << "a drag over the menu turns nothing";
    EXPECT_EQ(h.camera._rot_x, pitch);
    EXPECT_EQ(h.diorama.pipelines, 0) << "nothing entered yet";
}

TEST(MainUiHome, EnteringBeforeTheFirstRockShowsTheCardAt15AndTheDockOnlyAfterTheRockAndTheFade) {
    Home h;
    ASSERT_EQ(h.tap(h.centre_of("btn_enter")), InputRouter::Stage::Interface);
    h.frame(0.0);
    LoadingOverlay& card = *h.ui->loading_overlay;
    EXPECT_TRUE(card.is_visible_in_tree());
    EXPECT_EQ(card.opacity(), 1.0f) << "at once, no fade-in";
    EXPECT_EQ(card.loading_label->text(), "Sculpting mountain massif...");
    EXPECT_EQ(card.loading_progress->value(), 15.0);
    EXPECT_TRUE(h.camera.is_locked) << "locked behind the card";

    // Held at the gate for a long while: the card stays at 15 %, the menu under it, the dock away, and a
    // second press of "Enter Sanctuary" (under the card) starts nothing.
    h.run(3.0);
    EXPECT_EQ(h.tap(h.centre_of("loading_card")), InputRouter::Stage::Interface);
    EXPECT_EQ(h.tool_events, 0);
    EXPECT_EQ(h.diorama.pipelines, 1);
    EXPECT_EQ(card.loading_progress->value(), 15.0);
    EXPECT_TRUE(h.ui->home_menu->is_visible_in_tree());
    EXPECT_FALSE(h.dock_shown());
    h.ui->_on_enter_diorama();
    h.run(0.1);
    EXPECT_EQ(h.diorama.pipelines, 1) << "an entry on its way is not started again";

    // The rock arrives: the card fades (0.35 s) while the menu fades (0.35 s); the dock comes after.
    h.diorama.gate_open = true;
    h.frame(1.0 / 60.0);
    h.frame(1.0 / 60.0);
    EXPECT_TRUE(h.diorama.ready);
    EXPECT_FALSE(h.dock_shown()) << "not before the menu has faded";
    EXPECT_FALSE(h.camera.is_locked) << "the camera is freed at once, while the menu fades";
    EXPECT_LT(h.ui->home_menu->opacity(), 1.0f);
    h.run(0.4);
    EXPECT_FALSE(h.ui->home_menu->is_visible());
    EXPECT_FALSE(card.is_visible());
    EXPECT_TRUE(h.dock_shown());
    EXPECT_LT(h.ui->action_dock->opacity(), 1.0f) << "sliding in";
    h.run(0.6);
    EXPECT_EQ(h.ui->action_dock->opacity(), 1.0f);
    EXPECT_EQ(h.ui->action_dock->translation(), glm::vec2(0.0f));
    EXPECT_FALSE(h.ui->is_input_blocked());

    // The dock's home button leads back: menu up, dock away, camera locked.
    ASSERT_EQ(h.tap(h.centre_of("btn_home")), InputRouter::Stage::Interface);
    EXPECT_TRUE(h.ui->home_menu->is_visible_in_tree());
    EXPECT_EQ(h.ui->home_menu->opacity(), 1.0f);
    EXPECT_FALSE(h.dock_shown());
    EXPECT_TRUE(h.camera.is_locked);
    // With the rock there, entering again is the fade alone.
    h.tap(h.centre_of("btn_enter"));
    h.run(0.4);
    EXPECT_FALSE(card.is_visible());
    EXPECT_EQ(h.diorama.pipelines, 1);
    EXPECT_TRUE(h.dock_shown());
    EXPECT_FALSE(h.camera.is_locked);
}

TEST(MainUiHome, ANewLandscapesStatusesArriveInOrderWithTheirBarValues) {
    Home h;
    h.diorama.ready = true;
    h.tap(h.centre_of("btn_enter"));
    h.run(1.0);
    ASSERT_TRUE(h.dock_shown());
    ASSERT_EQ(h.tap(h.centre_of("btn_new_shape")), InputRouter::Stage::Interface);
    LoadingOverlay& card = *h.ui->loading_overlay;
    std::vector<std::pair<std::string, double>> seen;
    auto note = [&] {
        const std::pair<std::string, double> now{card.loading_label->text(), card.loading_progress->value()};
        if (seen.empty() || seen.back() != now) seen.push_back(now);
    };
    note();
    for (int i = 0; i < 30 && card.is_visible(); ++i) {
        h.frame(1.0 / 60.0);
        note();
    }
    const std::vector<std::pair<std::string, double>> expected = {
        {"Sculpting new mountain massif...", 15.0},  {"Carving monolithic mountain stone...", 20.0},
        {"Sculpting weathered rock faces...", 55.0}, {"Seeding botanical moss spores...", 85.0},
        {"Harmonizing diorama...", 100.0},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(card.is_visible()) << "faded once the pipeline ended";
}

TEST(MainUiHome, TheLoadingCardSetsItsBarTurnsWhileShownAndFadesOverAThirdOfASecond) {
    Home h;
    LoadingOverlay& card = *h.ui->loading_overlay;
    h.ui->show_loading_screen("Generating...", 0.55f);
    EXPECT_EQ(card.loading_progress->value(), 55.0);
    EXPECT_EQ(card.loading_enso->rotation(), 0.0f);
    h.frame(0.5);
    EXPECT_NEAR(card.loading_enso->rotation(), 0.5f * LoadingOverlay::TURN_RATE, 1e-4f);
    h.ui->update_loading_status("Seeding botanical moss spores...", 0.85f);
    EXPECT_EQ(card.loading_progress->value(), 85.0);
    // Shown again: the turn starts over.
    h.ui->show_loading_screen("Sculpting new mountain massif...", 0.15f);
    EXPECT_EQ(card.loading_enso->rotation(), 0.0f);

    h.ui->hide_loading_screen();
    h.frame(0.2);
    EXPECT_TRUE(card.is_visible());
    // Quadratic, easing out: at 0.2 of 0.35 s, 1 − (1 − 0.2/0.35)² of the way down.
    const float t = 0.2f / 0.35f;
    EXPECT_NEAR(card.opacity(), 1.0f - (1.0f - (1.0f - t) * (1.0f - t)), 0.02f);
    h.frame(0.16);
    EXPECT_FALSE(card.is_visible());
    EXPECT_EQ(card.opacity(), 0.0f);
}

TEST(MainUiHome, TheErosionLoaderBreathesBetween06And1StopsAtOnceWhenHiddenAndGoes04SecondsLater) {
    Home h;
    ErosionLoader& loader = *h.ui->erosion_loader;
    EXPECT_FALSE(loader.is_visible());
    EXPECT_EQ(loader.opacity(), 0.0f);
    h.diorama.night.emit();  // the coordinator's own connection to the night
    EXPECT_TRUE(loader.is_visible());
    EXPECT_TRUE(loader.is_active());
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 60 * 6; ++i) {  // over two breaths
        h.frame(1.0 / 60.0);
        lowest = std::min(lowest, loader._content_box->opacity());
        highest = std::max(highest, loader._content_box->opacity());
    }
    EXPECT_NEAR(lowest, 0.6f, 0.01f);
    EXPECT_NEAR(highest, 1.0f, 0.01f);
    EXPECT_EQ(loader.opacity(), 1.0f) << "faded in";
    // The press passes through it to what lies behind.
    EXPECT_NE(h.tap({480.0f, 480.0f}), InputRouter::Stage::None);  // the home menu's, behind it

    // The controller's call and the coordinator's in one night: the second restarts the breathing and
    // fades in from where the first left the opacity.
    h.ui->hide_erosion_loader();
    h.frame(0.2);
    const float mid = loader.opacity();
    EXPECT_GT(mid, 0.0f);
    EXPECT_LT(mid, 1.0f);
    h.ui->show_erosion_loader("Erroding...");
    EXPECT_EQ(loader.pulse_timer(), 0.0);
    h.frame(0.0);
    EXPECT_NEAR(loader.opacity(), mid, 0.01f) << "from the present opacity, not from 0";
    h.run(0.5);
    EXPECT_EQ(loader.opacity(), 1.0f);

    h.diorama.day.emit();
    EXPECT_FALSE(loader.is_active());
    const float turn = loader._spinner->rotation();
    const double pulse = loader.pulse_timer();
    h.frame(0.39);
    EXPECT_TRUE(loader.is_visible()) << "still fading";
    EXPECT_EQ(loader._spinner->rotation(), turn) << "the spinner stops at once";
    EXPECT_EQ(loader.pulse_timer(), pulse);
    h.frame(0.02);
    EXPECT_FALSE(loader.is_visible());
}

}  // namespace
}  // namespace verdantia::game::main_ui_home_test
