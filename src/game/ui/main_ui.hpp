#pragma once
// `MainUI`: the root of the flat interface and the one place where the interface meets the game. It
// owns one `UiRoot` the size of the window, builds its layers in code, turns the action dock's presses
// into events for the diorama controller or into direct calls on it, runs the sequences that span
// several layers (a new landscape behind the loading screen, the epoch with its interface lock, undo,
// humidity) and handles the keyboard shortcuts and the tool keys.
//
// Layers, in the order they are added (later ones over earlier ones unless a drawing order says
// otherwise): the developer panel, the loading overlay (drawing order 20), the erosion loader, the home
// menu (drawing order 10), the photo-mode overlay, and the dock margin with the dock. Layers whose
// screens are not built yet stay null, and every use checks.
//
// The first screen (`StartScreen`): the home menu, with the dock hidden and the camera locked, until
// "Enter Sanctuary" runs `_on_enter_diorama` (the loading card while the first rock is carved, the
// menu's fade, the dock's entrance); or the diorama itself (runs without a display), where the dock
// is shown, without its entrance, once the first landscape is there, and the camera is free. The
// tilt-shift blur is not a control but the renderer's screen effect (`tilt_shift_rect`), beneath the
// whole interface; the coordinator shows it exactly at visual fidelity HIGH.
//
// Input, in the stages of the scene's `InputRouter` (`connect_input`): the interface (the control tree,
// which takes what lands on a control, so a press on the dock never reaches the tools); then, by
// priority, the dock's Esc, the coordinator's shortcuts (Ctrl+Z or Meta+Z), the tool keys (1 spray, 2
// seeding, S the next species, 3 spring, 4 punch, 0 or Esc all tools away), and below them whatever the
// scene adds (the tools on the rock). The tool keys are the dock's shortcuts, so the dock always shows
// the tool in hand. Shortcuts and tool keys act only while neither the home menu nor the loading
// overlay is up.
//
// The diorama may be null: then the events named as fallbacks (`epoch_requested`, `undo_requested`,
// `reset_requested`, `humidity_changed`) are raised instead of calls on it. Main thread only.

#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/async/scheduler.hpp"
#include "engine/async/task.hpp"
#include "engine/async/worker_pool.hpp"
#include "engine/core/signal.hpp"
#include "engine/input/input_event.hpp"
#include "engine/image/image.hpp"
#include "engine/input/input_router.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/tilt_shift_overlay.hpp"
#include "engine/ui/margin_container.hpp"
#include "engine/ui/ui_root.hpp"
#include "game/photo/photo_manager.hpp"
#include "game/ui/action_dock.hpp"
#include "game/ui/dev_panel.hpp"
#include "game/ui/notice_line.hpp"
#include "game/ui/home_menu.hpp"
#include "game/ui/loading_overlay.hpp"
#include "game/ui/ui_diorama.hpp"

namespace verdantia::game {

class OrbitCamera;
class PhotoModeOverlay;

class MainUI {
public:
    /// Priorities of the coordinator's unhandled-input stages; a scene's tools listen below them (0).
    static constexpr int DOCK_KEY_PRIORITY = 30;
    static constexpr int DEV_PANEL_KEY_PRIORITY = 25;
    static constexpr int SHORTCUT_PRIORITY = 20;
    static constexpr int TOOL_KEY_PRIORITY = 10;

    /// The tools as the tool keys and the `tool` command name them.
    enum class ToolShortcut { None, Spray, Seed, NextSpecies, Spring, Punch };

    /// What the game opens on.
    enum class StartScreen { Home, Diorama };

    /// Builds the interface at `size` (window pixels; each side at least 1), opening on `start`.
    /// `diorama` (observing, may be null) must outlive the coordinator, and so must `scheduler`, whose
    /// sequences the owner ends first.
    MainUI(engine::Scheduler& scheduler, UiDiorama* diorama, glm::ivec2 size, StartScreen start = StartScreen::Home);
    ~MainUI();
    MainUI(const MainUI&) = delete;
    MainUI& operator=(const MainUI&) = delete;

    // ---- layers (observing; the tree owns them). Null until their screens are built. -----------
    HomeMenu* home_menu = nullptr;
    LoadingOverlay* loading_overlay = nullptr;
    ErosionLoader* erosion_loader = nullptr;
    /// The developer panel's root control (the `DevPanel`, `developer_panel()`).
    engine::ui::Control* dev_panel_comp = nullptr;
    engine::ui::Control* photo_mode_overlay = nullptr;
    /// The renderer's tilt-shift blur, beneath the whole interface; visible exactly at fidelity HIGH.
    std::shared_ptr<engine::TiltShiftOverlay> tilt_shift_rect = std::make_shared<engine::TiltShiftOverlay>();
    /// The margin element that holds the dock at the bottom of the screen, and the dock.
    engine::ui::MarginContainer* dock_margin = nullptr;
    ActionDock* action_dock = nullptr;
    /// Observing; may be null.
    UiDiorama* diorama_node = nullptr;
    /// The orbit camera, locked while the home menu is up (observing; may be null). Set it with
    /// `set_camera`.
    OrbitCamera* camera_node = nullptr;
    bool is_in_photo_mode = false;

    // ---- pass-through properties ---------------------------------------------------------------
    [[nodiscard]] ActionDock* bottom_dock() const { return action_dock; }
    [[nodiscard]] engine::ui::Button* btn_home() const { return action_dock ? action_dock->btn_home : nullptr; }
    [[nodiscard]] engine::ui::Button* btn_time() const { return action_dock ? action_dock->btn_time : nullptr; }
    [[nodiscard]] engine::ui::Button* btn_spring() const { return action_dock ? action_dock->btn_spring : nullptr; }
    [[nodiscard]] engine::ui::Button* btn_seed() const { return action_dock ? action_dock->btn_seed : nullptr; }
    [[nodiscard]] engine::ui::Button* btn_punch() const { return action_dock ? action_dock->btn_punch : nullptr; }
    [[nodiscard]] engine::ui::Button* btn_undo() const { return action_dock ? action_dock->btn_undo : nullptr; }
    [[nodiscard]] engine::ui::Button* btn_redo() const { return action_dock ? action_dock->btn_redo : nullptr; }
    [[nodiscard]] engine::ui::Button* btn_mist() const { return action_dock ? action_dock->btn_mist : nullptr; }
    [[nodiscard]] engine::ui::Button* btn_epoch() const { return action_dock ? action_dock->btn_epoch : nullptr; }
    [[nodiscard]] engine::ui::Button* btn_photo() const { return action_dock ? action_dock->btn_photo : nullptr; }
    [[nodiscard]] engine::ui::Button* btn_new_shape() const {
        return action_dock ? action_dock->btn_new_shape : nullptr;
    }
    [[nodiscard]] bool spring_active() const { return action_dock && action_dock->is_spring_active(); }
    [[nodiscard]] bool punch_active() const { return action_dock && action_dock->is_punch_active(); }
    [[nodiscard]] float current_speed() const { return action_dock ? action_dock->current_speed() : 1.0f; }
    [[nodiscard]] float current_humidity() const { return action_dock ? action_dock->current_humidity() : 0.4f; }
    /// The water spray is in hand (chosen by its key; it has no dock button).
    [[nodiscard]] bool water_active() const { return water_active_; }

    // ---- the developer panel ---------------------------------------------------------------------
    /// The panel behind `dev_panel_comp`; null if there is none.
    [[nodiscard]] DevPanel* developer_panel() const { return dev_panel_; }
    /// F3 and the three-finger tap press the panel's corner button: only in the diorama (not under the
    /// home menu or the loading card, not in photo mode) and while the panel is shown. True when pressed.
    bool press_dev_panel_shortcut();
    /// F3, not a repeat, without Ctrl, Alt or Meta.
    bool handle_dev_panel_key(const engine::InputEvent& event);
    /// Watches every touch (the first input stage, consuming none) for a three-finger tap: three fingers
    /// down within 0.3 s, all up within 0.5 s of the first, none moved further than a tap's slop.
    void track_three_finger_tap(const engine::InputEvent& event);
    static constexpr double TAP_DOWN_SECONDS = 0.3;
    static constexpr double TAP_UP_SECONDS = 0.5;
    static constexpr float TAP_SLOP = 24.0f;  // pixels, times the interface scale

    // ---- events (raised on the main thread) ------------------------------------------------------
    engine::Signal<float> speed_changed;
    engine::Signal<bool> water_toggled;
    engine::Signal<bool> spring_toggled;
    engine::Signal<bool, int> seed_toggled;
    engine::Signal<bool> punch_toggled;
    /// Offered for listeners: the developer panel has no such switch, so nothing raises it.
    engine::Signal<bool> water_vectors_toggled;
    /// The developer panel's fidelity press, after the blur followed it; the panel has already applied
    /// the level to the diorama, whose second application of the level in force changes nothing.
    engine::Signal<int> fidelity_changed;
    /// Fallbacks, raised only when there is no diorama to call.
    engine::Signal<> epoch_requested;
    engine::Signal<> undo_requested;
    engine::Signal<> redo_requested;
    engine::Signal<> reset_requested;
    engine::Signal<float> humidity_changed;
    /// Offered for listeners; no control raises them.
    engine::Signal<> save_requested;
    engine::Signal<> load_requested;
    engine::Signal<> open_testbench_requested;

    // ---- the interface as a whole --------------------------------------------------------------
    [[nodiscard]] engine::ui::UiRoot& ui() { return ui_; }
    /// Follows the window: the interface takes the new size and the dock fits into it.
    void resize(glm::ivec2 size);
    /// Registers the interface and the key stages with `router`; dropped with the coordinator.
    void connect_input(engine::InputRouter& router);
    /// The frame update: the dock's entrance once the first landscape is shown, the active tool's pulse,
    /// the interface's tweens and tooltips.
    void frame_update(double delta);
    /// Hands the renderer the blur and the interface image with its damaged region (the whole image
    /// after `set_visible` or a resize). Call before each drawn frame.
    void update_overlay(engine::Renderer& renderer);
    /// Shows or hides the whole flat interface, drawn and hit alike (the blur stays the renderer's).
    void set_visible(bool visible);
    [[nodiscard]] bool is_visible() const;

    // ---- operations ------------------------------------------------------------------------------
    /// Hands the coordinator the camera (observing, may be null; must outlive it) and locks it or frees
    /// it for the screen shown now.
    void set_camera(OrbitCamera* camera);
    /// The home menu with the dock hidden and the camera locked (`is_locked` true, `auto_rotate` false).
    void show_home_menu();
    /// The answer to "Enter Sanctuary": while the first landscape is missing, the loading card at 15 %
    /// through its carving; then the menu fades, the dock slides in, and the camera is freed at once.
    /// Nothing while an entry is already on its way.
    void _on_enter_diorama();
    /// An entry started by `_on_enter_diorama` has not finished yet.
    [[nodiscard]] bool is_entering() const { return !enter_.done(); }
    /// The loading overlay, shown with a status and a progress of 0 to 1, then updated and hidden; the
    /// last status and progress are kept for the overlay (and tests).
    void show_loading_screen(const std::string& status = "Generating...", float progress = 0.0f);
    void update_loading_status(const std::string& status, float progress);
    void hide_loading_screen();
    [[nodiscard]] const std::string& loading_status() const { return loading_status_; }
    [[nodiscard]] float loading_progress() const { return loading_progress_; }
    /// The erosion loader during an epoch's night.
    void show_erosion_loader(const std::string& text = "Erroding...");
    void hide_erosion_loader();
    /// Disables (or enables) the dock's spring, seed, punch, undo, humidity, photo, new-landscape and
    /// epoch buttons. Unlocking gives undo back the history's availability.
    void set_interaction_locked(bool locked);
    /// The undo history's availability, for the dock's undo button (enabled only while unlocked).
    void set_undo_available(bool available);
    /// The redo list's availability, for the dock's redo button (enabled only while unlocked).
    void set_redo_available(bool available);
    /// Photo mode needs its overlay: without one both do nothing. Entering hides the dock and the
    /// developer panel; leaving shows them again, the dock with its entrance.
    void enter_photo_mode();
    void exit_photo_mode();

    /// The calm line at the top centre ("While you were away: ..."), over the dock and never taking the
    /// pointer; observing, the tree owns it. `show_notice` shows `text` there in place of any notice.
    NoticeLine* notice_line = nullptr;
    void show_notice(const std::string& text);

    /// The sequences of the dock's buttons, also callable directly.
    void start_new_landscape();
    void start_epoch();
    void request_undo();
    void request_redo();
    void apply_humidity(float humidity);

    /// A tool key's effect, as the `tool` and `species` commands take it too: false (nothing done) while
    /// the home menu or the loading overlay is up, or while the dock's button for it is disabled.
    bool use_tool_shortcut(ToolShortcut shortcut);
    /// The `species` command: the seed bar's species button `species` (seeding goes on with it).
    bool select_species(int species);
    /// The home menu or the loading overlay is up: shortcuts and tool keys rest.
    [[nodiscard]] bool is_input_blocked() const;
    /// "dock submenu NONE speed 1 humidity 0.40 species 100 tool none undo off locked off".
    [[nodiscard]] std::string dock_line() const;

    // The key stages, in the order they see a key.
    bool handle_dock_key(const engine::InputEvent& event);
    bool handle_shortcut_key(const engine::InputEvent& event);
    bool handle_tool_key(const engine::InputEvent& event);

    // ---- photo mode (main_ui_photo.cpp) -----------------------------------------------------------
    // The shutter hides the whole interface and asks the app loop for its next drawn frame
    // (`wants_capture`); the loop hands that frame over (`frame_captured`), the interface comes back, the
    // flash plays and the picture is saved on a worker task (`set_photo_worker`) for the device
    // `photo_platform` describes; the toast follows each save. One capture at a time: a shutter during a
    // capture or while the permission modal is open only logs a line; saves queue and run in turn.

    /// The overlay (observing; the tree owns it); `photo_mode_overlay` is the same control.
    PhotoModeOverlay* photo_overlay = nullptr;
    /// The device photographs are saved for, and the gallery permission it holds (granted here).
    engine::PlatformInfo photo_platform = engine::platform();
    /// The clock the file names are made from.
    PhotoClock photo_clock = PhotoManager::local_now;
    /// Raised on entering (true) and leaving (false) photo mode: the tools rest meanwhile.
    engine::Signal<bool> photo_mode_changed;

    enum class ShutterOutcome { Pressed, PermissionAsked, Busy, NotInPhotoMode };
    /// The shutter, as its button and keys press it.
    ShutterOutcome press_shutter();
    /// Why photo mode cannot be entered now (empty when it can): no overlay, the home menu or the loading
    /// screen up, or the photo button locked.
    [[nodiscard]] std::string photo_refusal() const;
    /// Where saves run (observing; must outlive the coordinator). Null: at once, on the main thread.
    void set_photo_worker(engine::WorkerPool* pool) { photo_pool_ = pool; }
    /// True while a capture waits for the next drawn frame.
    [[nodiscard]] bool wants_capture() const { return capture_pending_; }
    /// The frame drawn without the interface, from the loop, before `frame_drawn`.
    void frame_captured(engine::Image frame);
    /// Something is captured, asked (the permission modal) or written.
    [[nodiscard]] bool is_photo_busy() const;
    /// What the saves since the last call came to: "photo saved PATH", "photo failed \"MESSAGE\"",
    /// "photo canceled", in order.
    [[nodiscard]] std::vector<std::string> take_photo_outcomes();

private:
    void _build_photo_layer();
    void _begin_capture();
    void _poll_photo_saves();
    void _start_next_save();
    void _save_finished(const PhotoSaveResult& result, bool desktop);

    struct PhotoSave {
        std::function<PhotoSaveResult()> run;
        bool desktop = false;
        std::shared_ptr<PhotoSaveResult> result;
        engine::TaskId task = 0;
    };
    engine::WorkerPool* photo_pool_ = nullptr;
    bool capture_pending_ = false;
    bool ui_visible_before_capture_ = true;
    bool permission_asked_ = false;
    std::vector<PhotoSave> photo_saves_;  // the first one runs, the others wait
    std::vector<std::string> photo_outcomes_;

    void _build_dev_panel();
    void _build_dock();
    void _wire_dock();
    void _set_water(bool active);
    void _spin_icon(engine::ui::Button* button, double seconds);
    void _apply_fidelity(int level);
    engine::Task _new_landscape_sequence();
    // The first screen's layers: the loading overlay, the erosion loader, the home menu.
    void _build_screens();
    engine::Task _enter_sequence();
    void _set_camera_locked(bool locked);

    engine::Scheduler& scheduler_;
    engine::ui::UiRoot ui_;
    bool water_active_ = false;
    bool dock_entered_ = false;
    bool overlay_full_upload_ = true;
    std::string loading_status_;
    float loading_progress_ = 0.0f;
    engine::Task new_landscape_;
    engine::Task epoch_;
    engine::Task enter_;
    StartScreen start_;
    engine::Connection fidelity_connection_;
    engine::Connection night_connection_;
    engine::Connection day_connection_;
    std::vector<engine::Connection> input_;
    // The developer panel and the three-finger tap it answers.
    DevPanel* dev_panel_ = nullptr;
    double clock_ = 0.0;  // game time of the frames, for the tap
    struct TapFinger {
        int finger;
        glm::vec2 down;
    };
    std::vector<TapFinger> tap_fingers_;
    double tap_start_ = 0.0;
    int tap_count_ = 0;
    bool tap_valid_ = false;
};

}  // namespace verdantia::game
