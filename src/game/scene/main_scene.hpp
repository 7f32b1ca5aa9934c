#pragma once
// The main scene: the diorama controller "Diorama", the camera "OrbitCamera", the sun "TopLight", the
// world environment with its procedural sky and ambient light, the "Ground" it stands on, and the flat
// interface `MainUI` with its action dock. It owns the game's scheduler, worker pool and physics world,
// and routes input: the camera sees every event first, then the interface; what no control consumed goes
// to the dock's Esc, the shortcuts and the tool keys (`MainUI`), and last to the tools on the rock.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/app_scene.hpp"
#include "engine/async/scheduler.hpp"
#include "engine/async/worker_pool.hpp"
#include "engine/input/input_router.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/scene.hpp"
#include "engine/render/tilt_shift_overlay.hpp"
#include "game/camera/orbit_camera.hpp"
#include "game/diorama/diorama_controller.hpp"
#include "game/sound/garden_sound.hpp"
#include "game/ui/main_ui.hpp"
#include "game/ui/ui_scenario_commands.hpp"
#include "game/garden/garden.hpp"
#include "game/xr/xr_manager.hpp"

namespace verdantia::game {

class MainScene : public engine::AppScene, public UiScenarioHost {
public:
    /// Builds the scene and starts the controller; the first landscape is carved from the next frame.
    /// `request_portrait` (may be empty) turns the window upright on phones.
    /// `garden` says whether this run resumes and autosaves the garden of the data folder (a windowed
    /// run does, a headless one only with `--garden`). The game opens on `start`; the display-mode
    /// manager of the run, if one was made, takes its shortcuts before the interface.
    explicit MainScene(std::function<void()> request_portrait = {}, GardenSettings garden = {},
                       MainUI::StartScreen start = MainUI::StartScreen::Diorama);
    /// Ends every waiting sequence first, then the controller's thread and tasks.
    ~MainScene() override;

    void handle_input(const engine::InputEvent& event) override;
    void frame_update(double delta) override;
    engine::Scene& render_scene(int width, int height) override;
    [[nodiscard]] bool is_ready() const override;
    /// The first landscape is shown (on the home menu `is_ready` holds from the first frame).
    [[nodiscard]] bool is_content_ready() const override;
    void wait_for_background_work() override;
    /// Lock-step: the simulation ticks a frame asks for start at its end, in `wait_for_background_work`.
    void set_lockstep(bool on) override { diorama_->simulation().set_lockstep(on); }
    /// Hands the renderer the interface with its damaged region and the tilt-shift blur (`MainUI`: shown
    /// at visual fidelity HIGH only), and the level's anti-aliasing: HIGH_MSAA_SAMPLES multisampling at HIGH, the post stage's edge filter at MID, none
    /// at LOW, which also draws the scene at LOW_RENDER_SCALE of the frame's sides.
    void update_overlay(engine::Renderer& renderer) override;
    /// Back from another scene (the bench): the renderer holds none of the interface's image. The first
    /// time, "XRManager" takes the decision between flat and VR, which holds while the scene lives.
    void scene_entered() override;
    // Headset mode, as "XRManager" has it.
    void xr_events(const std::vector<engine::XrEventKind>& events) override { xr_.on_session_events(events); }
    [[nodiscard]] bool xr_active() const override { return xr_.is_vr_active(); }
    bool xr_views(const engine::XrFrameInfo& frame, engine::StereoView& view) override;
    /// A photograph: the interface asks for the next drawn frame without itself.
    [[nodiscard]] bool wants_capture() const override { return ui_->wants_capture(); }
    void frame_captured(engine::Image frame) override { ui_->frame_captured(std::move(frame)); }
    static constexpr int HIGH_MSAA_SAMPLES = 4;
    static constexpr float LOW_RENDER_SCALE = 0.55f;
    /// The interface's size until the window's is known (the first frame update).
    static constexpr int DEFAULT_INTERFACE_SIZE = 960;

    /// The game's scenario commands:
    ///   ui_sheet PATH     writes the interface's icon and style sheet as a PNG
    ///   wait_ticks N      holds the script until N more simulation ticks have completed (0 to 480000,
    ///                     a day of game time at 0.18 s a tick)
    ///   state_hash        prints "state_hash <16 hex digits> grid <16 hex digits>" on stdout: the hash of
    ///                     the grid and every state array of the graph, then of the grid alone
    ///   epoch             starts the Passage of Time ("epoch started", or a line saying why it was refused)
    ///   wait_epoch        holds the script until the running epoch is over, then prints "epoch over: ..."
    ///   fast_forward      queues 50 ticks before any requested one ("fast_forward 50 ticks")
    ///   sound             prints "sound voices N level -XX.X dBFS muted 0"
    ///   wait_sound S      holds the script while S seconds of sound play (0 to 3600), then prints
    ///                     "sound played T s": the card's clock; at once without a card
    ///   mute on|off       mutes the sound or lets it play again ("mute on", "mute off")
    ///   dock              prints the dock's state: "dock submenu NONE speed 1 humidity 0.40 species 100
    ///                     tool none undo off locked off"
    ///   dev_panel hidden|minimized|maximized|cycle   the developer panel's mode ("dev_panel MAXIMIZED")
    ///   moss_param NAME VALUE   a moss slider moved as a drag would, or the permissive-niches box (0|1)
    ///   moss_preset lush|balanced|strict   presses the preset; prints the status line
    ///   moss_config       prints the moss configuration's ten fields
    /// and the interface's (`ui_scenario_commands`): ui_click, ui_tap, ui_state, wait_ui, ui_visible.
    /// `tool` and `species` take the tool keys' path through the dock.
    ///   garden_save       writes the garden ("garden: saved garden.dat (N bytes)" or "garden: failed: ...")
    ///   garden_load       resumes the garden without growing the time away ("garden: resumed, N s away"
    ///                     or "garden: refused: ...")
    ///   away SECONDS      grows 0 to 43200 s as if the garden had been closed that long ("away: grew N
    ///                     ticks", once grown)
    [[nodiscard]] std::vector<engine::ScenarioCommandShape> scenario_commands() const override;
    /// The same rows, known before any scene is built (the loop parses a script against every scene's).
    [[nodiscard]] static std::vector<engine::ScenarioCommandShape> command_shapes();
    engine::ScenarioOutcome run_scenario_command(const engine::ScenarioAction& action) override;
    [[nodiscard]] TickStats tick_stats() const override;
    /// The line `state_hash` prints, without its line end.
    [[nodiscard]] std::string state_hash_line() const;

    /// Leaves for the moss specimen bench (the home menu's "Moss Test Bench"): the loop switches between
    /// frames and keeps this scene as it is, paused, until the bench's home button brings it back.
    void open_testbench() {
        if (host.request_scene) host.request_scene("bench");
    }

    [[nodiscard]] DioramaController& diorama() { return *diorama_; }
    /// The garden: resumed at the start, autosaved, written at quit (`save_at_quit`).
    [[nodiscard]] Garden& garden() { return *garden_; }
    [[nodiscard]] OrbitCamera& camera() { return camera_; }
    [[nodiscard]] engine::Scheduler& scheduler() { return scheduler_; }
    /// The garden's sound: volume, mute and what it plays.
    [[nodiscard]] GardenSound& sound() { return sound_; }
    /// Where the interface and the tools plug into the input of the scene.
    [[nodiscard]] engine::InputRouter& input_router() { return router_; }
    /// The flat interface.
    [[nodiscard]] MainUI& main_ui() { return *ui_; }
    /// "XRManager".
    [[nodiscard]] XRManager& xr_manager() { return xr_; }

    // UiScenarioHost: the interface's scenario commands work on `main_ui().ui()`.
    engine::ui::UiRoot* scenario_ui() override;
    void route_scenario_input(const engine::InputEvent& event) override { handle_input(event); }
    void set_scenario_ui_visible(bool visible) override { ui_->set_visible(visible); }
    /// The area pointer positions are measured in (the window, in pointer pixels), for the tools' rays.
    /// Unset, the size of the last frame drawn.
    std::function<glm::ivec2()> pointer_area;

    /// How far the rock's lowest point sinks into the ground, so that the stone sits in it.
    static constexpr float GROUND_SINK = 0.2f;
    /// Height above its lowest point within which the rock counts as touching the ground (its footprint).
    static constexpr float CONTACT_REACH = 1.5f;

private:
    /// One scenario command of the scene: its shape for the parser and what it does.
    struct Command {
        engine::ScenarioCommandShape shape;
        engine::ScenarioOutcome (*run)(MainScene& scene, const engine::ScenarioAction& action);
    };
    /// The scene's commands, one row each (main_scene_commands.cpp).
    static const std::vector<Command>& commands();
    /// The developer panel's commands (main_scene_dev_commands.cpp): dev_panel, moss_param, moss_preset,
    /// moss_config.
    static const std::vector<Command>& dev_panel_commands();
    /// The first screen's commands (main_scene_screen_commands.cpp): home, fullscreen, display_mode,
    /// wait_landscape.
    static const std::vector<Command>& screen_commands();

    void _build_world();
    /// Makes the interface, hands it the diorama and wires its events to the controller.
    void _build_interface();
    /// The interface follows the window (the pointer area, else the last frame drawn).
    void _sync_interface_size();
    /// Hangs the ground under the diorama's root, sizes and places it under the rock's lowest point
    /// whenever the rock mesh changes, and keeps the camera out of it wherever the root puts it.
    void _settle_ground();
    /// Sizes the base for `rock` and places it, in rock-local space, under the rock's lowest point.
    void _place_ground_under(const engine::Mesh& rock);
    /// Gives the base's soil and cut nodes the meshes of a slab of `radius` (rock-local).
    void _set_base_shape(float radius);
    /// Keeps the camera's eye out of the base slab as `root` places it in the world.
    void _keep_camera_out_of_base(const engine::Placement& root);
    /// The sound's keys: M mutes or unmutes. True when the key was one of them.
    bool _handle_sound_key(const engine::InputEvent& event);
    /// Hands the sound what this frame took from the ticks.
    void _update_sound();

    engine::Scheduler scheduler_;
    engine::WorkerPool pool_;
    engine::PhysicsWorld physics_;
    engine::Scene scene_;
    engine::InputRouter router_;
    OrbitCamera camera_;
    engine::Connection camera_input_;
    engine::Connection display_mode_input_;  // F11 and Alt+Enter, the interface stage's first handler
    MainUI::StartScreen start_;
    engine::Connection tools_input_;
    glm::ivec2 last_frame_size_{0};
    double frame_clock_seconds_ = 0.0;  // the frames' time, which the tools' debounce reads
    std::optional<int64_t> frame_ticks_completed_;  // ticks completed at this frame's first command
    std::shared_ptr<engine::DirectionalLight> sun_;
    std::shared_ptr<engine::Environment> environment_;
    std::shared_ptr<engine::MeshInstance> ground_;      // the base's soil, "Ground"
    std::shared_ptr<engine::MeshInstance> ground_cut_;  // the cut through it, "GroundCut"
    uint64_t ground_settled_for_ = 0;                   // id of the rock mesh the ground was placed under
    std::optional<glm::vec3> ground_top_local_;         // centre of the base's top face, rock-local
    float ground_radius_ = 0.0f;                        // rock-local
    std::unique_ptr<DioramaController> diorama_;
    std::unique_ptr<Garden> garden_;
    engine::Task garden_load_;  // the resume a scenario started
    engine::Task transition_;  // the day-night transition a scenario started
    engine::Task epoch_;       // the Passage of Time a scenario started
    GardenSound sound_;
    // The interface, after the controller it calls (so it goes first), with the view of the controller
    // it is handed and the connections of its events to the controller.
    class DioramaLink;
    std::unique_ptr<DioramaLink> ui_diorama_;
    std::unique_ptr<MainUI> ui_;
    std::vector<engine::Connection> ui_events_;
    engine::Task ui_epoch_;  // the Passage of Time the interface's fallback event started
    Tool tool_before_photo_ = Tool::None;  // the tool in hand when photo mode began; it rests meanwhile
    // Headset mode: the manager (it calls the controller and the interface, so it goes before them) and
    // whether it has taken its decision yet.
    XRManager xr_{[this] { return host.xr_interface ? host.xr_interface() : nullptr; }};
    bool xr_decided_ = false;
    /// A scenario's point (the flat scene's units) in the rock's own space, wherever the root stands.
    [[nodiscard]] glm::vec3 _scenario_point_to_rock(const glm::vec3& point) const;
};

}  // namespace verdantia::game
