// The developer moss controls write the controller's live configuration on the main thread while the
// simulation thread ticks: each frame hands the next tick a whole copy under `sim_mutex`, so presets and
// sliders pressed between ticks never race with a tick's read (ThreadSanitizer keeps it so).

#include <gtest/gtest.h>

#include <chrono>

#include "controller_harness.hpp"
#include "game/ui/dev_moss_controls.hpp"

namespace verdantia::game {
namespace {

// The controller's configuration, as the scene hands it to the controls.
class ConfigHooks final : public DevPanelDiorama {
public:
    explicit ConfigHooks(DioramaController& d) : d_(d) {}
    sim::MossConfig* get_moss_config() override { return &d_.get_moss_config(); }

private:
    DioramaController& d_;
};

struct DevMossControlsThreaded : test::ControllerHarness {
    DevMossControlsThreaded() : ControllerHarness("verdantia_dev_moss") {}
};

TEST_F(DevMossControlsThreaded, PresetsAndSlidersWhileTicksRun) {
    diorama->start();
    ASSERT_TRUE(run_until([&] { return diorama->landscape().is_ready(); }));
    with_ticks = true;
    diorama->set_simulation_speed(5.0);
    ConfigHooks hooks(*diorama);
    DevMossControls controls(&hooks);
    const int64_t before = diorama->simulation().ticks_completed.load();
    int turn = 0;
    engine::ui::Button* presets[3] = {controls.btn_preset_lush, controls.btn_preset_strict, controls.btn_preset_bal};
    ASSERT_TRUE(run_until([&] {
        presets[turn % 3]->pressed.emit();
        controls.slider_growth->set_value(0.05 * (1 + turn % 20));
        controls.slider_spore->set_value(0.1 * (1 + turn % 50));
        controls.chk_permissive->set_pressed(turn % 2 == 0);
        ++turn;
        return diorama->simulation().ticks_completed.load() >= before + 30;
    }));
    with_ticks = false;
    // The last presses are what the configuration holds.
    controls.btn_preset_strict->pressed.emit();
    sim::MossConfig strict;
    strict.preset_strict();
    EXPECT_EQ(diorama->get_moss_config(), strict);
}

}  // namespace
}  // namespace verdantia::game
