#pragma once
// The moss specimen bench ("Scenes/MossTestBench"): the three moss species side by side on three
// sample stones under studio light, so that their meshes, shaders and colours can be judged without
// the simulation. Everything is built in code when the scene starts and stays as it is until the
// dock's home button (or `scene main`) leaves: the stand with its stones and moss, the lights and the
// ground, the camera gliding between nine framings, the glass dock and the information panel, and the
// screenshots.
//
// The headset half (rig, laser and strip) comes with the headset; until then the bench runs flat
// (`is_vr_active` false), and the stand's placement and the strip's mapping are in bench_camera.hpp.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/app_scene.hpp"
#include "engine/async/scheduler.hpp"
#include "engine/async/task.hpp"
#include "engine/render/scene.hpp"
#include "engine/ui/ui_root.hpp"
#include "game/bench/bench_camera.hpp"
#include "game/bench/bench_dock.hpp"
#include "game/bench/bench_specimens.hpp"
#include "game/ui/ui_scenario_commands.hpp"

namespace verdantia::game {

class MossTestBench : public engine::AppScene, public UiScenarioHost {
public:
    static constexpr const char* STONE_SHADER = "bench_stone";
    static constexpr const char* PINCUSHION_SHADER = "Shaders/moss_pincushion";
    static constexpr const char* SHEET_SHADER = "Shaders/moss_sheet";
    static constexpr const char* SPHAGNUM_SHADER = "Shaders/moss_sphagnum";
    static constexpr const char* CASTER_SHADER = "Shaders/moss_caster";

    /// Startup in order: the VR check, the environment, the materials, the rocks and the moss, the
    /// camera, the interface and the first preset applied at once. `interface_size` is the first size
    /// of the interface (the frame's); later frames follow `host.frame_size`.
    explicit MossTestBench(glm::ivec2 interface_size = {960, 960});
    ~MossTestBench() override;

    void handle_input(const engine::InputEvent& event) override;
    void frame_update(double delta) override;
    engine::Scene& render_scene(int width, int height) override;
    void update_overlay(engine::Renderer& renderer) override;
    void scene_entered() override;

    /// The bench's scenario commands:
    ///   bench_preset NAME [now]  applies a preset (an index 0 to 8 or its key, "rim_profile");
    ///                            prints "bench_preset 7 Rim Profile"
    ///   wait_camera              holds until the camera is within 0.001 of its targets; "camera settled"
    ///   bench_camera             prints the preset, the targets and the present values
    ///   bench_snap [PATH]        a screenshot (default: the preset's name); "bench_snap NAME" or
    ///                            "bench_snap failed: <why>" (which fails the run)
    ///   bench_snap_all           every preset in turn; "bench_snap_all 9 screenshots"
    ///   bench_stats              the tuft and triangle counts
    /// and the interface's (`ui_scenario_commands`: ui_click, ui_tap, ui_state, wait_ui, ui_visible) on
    /// the bench's dock and panel.
    [[nodiscard]] std::vector<engine::ScenarioCommandShape> scenario_commands() const override;
    [[nodiscard]] static std::vector<engine::ScenarioCommandShape> command_shapes();
    engine::ScenarioOutcome run_scenario_command(const engine::ScenarioAction& action) override;

    /// Applies preset `index` (see `BenchCamera::apply_preset`); out of range: nothing.
    void _apply_preset(int index, bool immediate = false);
    /// Reads back the next frame drawn (interface included) and writes it as a PNG named
    /// `custom_name`, or by default "screenshot_testbench_<preset key>.png", a path relative to the
    /// working folder; atomically, replacing an older file of that name. `done` gets the name written,
    /// or an empty name and the reason when the frame could not be read or the file not written (the log
    /// says so too: "[TESTBENCH] Could not save screenshot: NAME: <why>").
    using ScreenshotDone = std::function<void(const std::string& name, const std::string& why)>;
    void take_screenshot(std::string custom_name = {}, ScreenshotDone done = {});
    /// Every preset in table order: applied at once, two frames awaited, a screenshot under its default
    /// name; then preset 0 again. `done` gets the number of screenshots written.
    engine::Task _batch_snap_all(std::function<void(int)> done = {});

    /// Shows or hides the whole flat interface (drawn and hit alike).
    void set_interface_visible(bool visible);
    // UiScenarioHost: the interface's scenario commands work on the bench's own interface.
    engine::ui::UiRoot* scenario_ui() override;
    void route_scenario_input(const engine::InputEvent& event) override { handle_input(event); }
    void set_scenario_ui_visible(bool visible) override { set_interface_visible(visible); }
    [[nodiscard]] bool interface_visible() const { return interface_visible_; }
    /// Turns the screen-space ambient occlusion on or off (on by default, except in VR).
    void set_ambient_occlusion(bool on) { environment_->ssao_enabled = on; }

    /// The bench's "bench_stats" line.
    [[nodiscard]] std::string stats_line() const;

    [[nodiscard]] bench::BenchCamera& camera() { return camera_; }
    [[nodiscard]] bench::BenchDock& dock() { return *dock_; }
    [[nodiscard]] engine::ui::UiRoot& ui() { return *ui_; }
    [[nodiscard]] engine::Scene& scene() { return scene_; }
    [[nodiscard]] int current_preset() const { return camera_.current_preset(); }

    bool is_vr_active = false;
    std::shared_ptr<engine::Placement> pedestal_root;
    std::shared_ptr<engine::Material> rock_material;
    std::shared_ptr<engine::Material> pincushion_material;
    std::shared_ptr<engine::Material> sheet_material;
    std::shared_ptr<engine::Material> sphagnum_material;
    std::shared_ptr<engine::Material> moss_material;  // the pincushion material
    std::array<std::shared_ptr<engine::MeshInstance>, bench::ROCK_COUNT> rocks;
    std::shared_ptr<engine::InstancedMesh> moss_mm_pincushion;
    std::shared_ptr<engine::InstancedMesh> moss_mm_sheet;
    std::shared_ptr<engine::InstancedMesh> moss_mm_sphagnum;
    /// What casts the moss's shadow, a node per species with the same instances (none on phones).
    std::array<std::shared_ptr<engine::InstancedMesh>, 3> moss_casters;
    std::vector<bench::MossSample> samples;  // the scatter, seated on the stones

private:
    struct Command {
        engine::ScenarioCommandShape shape;
        engine::ScenarioOutcome (*run)(MossTestBench& bench, const engine::ScenarioAction& action);
    };
    static const std::vector<Command>& commands();

    void _setup_environment();
    void _setup_materials();
    void _build_rocks();
    void _build_moss();
    void _build_interface(glm::ivec2 size);
    void _set_rig();
    void _go_home();

    engine::Scheduler scheduler_;
    engine::Scene scene_;
    std::shared_ptr<engine::Environment> environment_;
    bench::BenchCamera camera_;
    std::unique_ptr<engine::ui::UiRoot> ui_;
    std::unique_ptr<bench::BenchDock> dock_;
    std::vector<engine::Connection> dock_connections_;
    bool interface_visible_ = true;
    bool overlay_stale_ = true;  // the renderer lacks the interface's image (first frame, or after a switch)
    float fitted_width_ = -1.0f;
    engine::Task batch_;
    // Screenshots waiting for their frame hold this; a scene destroyed meanwhile leaves them alone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace verdantia::game
