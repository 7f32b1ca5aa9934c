#pragma once
// `ActionDock`: the frosted pill at the bottom of the screen from which the player works the diorama:
// home, simulation speed, spring, moss seeding, punch, undo, redo, air humidity, the Passage of Time, photo
// mode and a new landscape. Three of its buttons open a sub-bar in place of the main bar: the three
// speeds, the three moss species and the three humidity levels.
//
// The dock keeps the interface's side of the tool state (the active tool, the chosen species, speed
// and humidity), shows it on its buttons and raises events; it does nothing to the game itself. The
// coordinator (`MainUI`) passes the events on, calls `process_pulse` once a frame, gives the dock the
// keys the interface did not consume (`handle_key`) and locks the working buttons during an epoch.
//
// It catches the pointer over its whole area, so a press on the dock never reaches the tools. Every
// control carries a name for scripts: the dock "action_dock", the main bar's buttons by their field
// names ("btn_home" ... "btn_new_shape"), "btn_collapse", and the sub-buttons "btn_species_100|150|200",
// "btn_humidity_low|mid|high", "btn_speed_0|1|5".
//
// Sizes are taken from the interface scale s (`ZenTheme::get_ui_scale()`) when the dock is built.
// Main thread only.
//
//     auto* dock = column->add<ActionDock>();
//     dock->speed_changed.connect([&](float v) { controller.set_simulation_speed(v); });
//     dock->fit_to({ui.width(), ui.height()});
//     ...
//     dock->process_pulse(dt);                       // every frame
//     if (dock->handle_key(event)) return true;      // keys the interface left alone

#include <glm/vec2.hpp>
#include <string_view>
#include <vector>

#include "engine/core/signal.hpp"
#include "engine/input/input_event.hpp"
#include "engine/ui/box_container.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/margin_container.hpp"
#include "engine/ui/panel_container.hpp"
#include "game/ui/zen_icon_view.hpp"

namespace verdantia::game {

class ActionDock : public engine::ui::PanelContainer {
public:
    enum class SubMenu { NONE, SEED, MIST, TIME };

    static constexpr int SPECIES_PINCUSHION = 100;
    static constexpr int SPECIES_SHEET = 150;
    static constexpr int SPECIES_SPHAGNUM = 200;
    static constexpr float HUMIDITY_LOW = 0.15f;
    static constexpr float HUMIDITY_MID = 0.4f;
    static constexpr float HUMIDITY_HIGH = 0.75f;
    static constexpr float SPEED_STILLNESS = 0.0f;
    static constexpr float SPEED_FLOW = 1.0f;
    static constexpr float SPEED_BLOOM = 5.0f;
    /// Opacity of a disabled button (undo without history, the working buttons during an epoch).
    static constexpr float DISABLED_OPACITY = 0.4f;
    /// The entrance: a slide up by this many pixels with a fade in.
    static constexpr float ENTRANCE_SLIDE = 35.0f;

    /// Builds the panel, both bars and their buttons, then closes the sub-bars (`collapse`), which sets
    /// the main bar's indicators. Raises nothing.
    ActionDock();
    ~ActionDock() override;

    // ---- events ------------------------------------------------------------------------------
    engine::Signal<> home_requested;
    engine::Signal<float> speed_changed;      // speed
    engine::Signal<bool> spring_toggled;      // active
    engine::Signal<bool, int> seed_toggled;   // active, species
    engine::Signal<bool> punch_toggled;       // active
    engine::Signal<float> mist_changed;       // humidity
    engine::Signal<> epoch_requested;
    engine::Signal<> recarve_requested;
    engine::Signal<> photo_requested;
    engine::Signal<> undo_requested;
    engine::Signal<> redo_requested;

    // ---- controls (observing; they live as long as the dock) -----------------------------------
    engine::ui::MarginContainer* margin = nullptr;  // int(14 s) left and right, int(8 s) top and bottom
    engine::ui::HBoxContainer* main_hbox = nullptr;
    engine::ui::HBoxContainer* sub_hbox = nullptr;
    engine::ui::Button* btn_home = nullptr;
    engine::ui::Button* btn_time = nullptr;
    engine::ui::Button* btn_spring = nullptr;
    engine::ui::Button* btn_seed = nullptr;
    engine::ui::Button* btn_punch = nullptr;
    engine::ui::Button* btn_undo = nullptr;
    engine::ui::Button* btn_redo = nullptr;
    engine::ui::Button* btn_mist = nullptr;
    engine::ui::Button* btn_epoch = nullptr;
    engine::ui::Button* btn_photo = nullptr;
    engine::ui::Button* btn_new_shape = nullptr;
    engine::ui::Button* btn_collapse = nullptr;
    /// The row inside the sub-bar that holds the open sub-bar's three buttons.
    engine::ui::HBoxContainer* sub_buttons_row = nullptr;

    /// The open sub-bar's buttons in their order (empty when none is open). Replaced by every rebuild:
    /// do not keep these pointers across a press.
    [[nodiscard]] const std::vector<engine::ui::Button*>& sub_buttons() const { return _sub_buttons; }
    /// The nine buttons that an epoch locks: spring, seed, punch, undo, redo, humidity, photo, new
    /// landscape and epoch, in that order.
    [[nodiscard]] std::vector<engine::ui::Button*> lockable_buttons() const;

    // ---- state -------------------------------------------------------------------------------
    [[nodiscard]] SubMenu current_submenu() const { return _current_submenu; }
    [[nodiscard]] float current_speed() const { return _current_speed; }
    [[nodiscard]] float current_humidity() const { return _current_humidity; }
    [[nodiscard]] int selected_seed_species() const { return _selected_seed_species; }
    [[nodiscard]] bool is_spring_active() const { return _is_spring_active; }
    [[nodiscard]] bool is_seed_active() const { return _is_seed_active; }
    [[nodiscard]] bool is_punch_active() const { return _is_punch_active; }
    /// True if any of the three tools is on.
    [[nodiscard]] bool is_any_tool_active() const { return _is_spring_active || _is_seed_active || _is_punch_active; }
    [[nodiscard]] double pulse_time() const { return _pulse_time; }
    /// What the undo history last reported (`set_undo_enabled`), whatever the lock.
    [[nodiscard]] bool undo_available() const { return _undo_available; }
    /// What the redo list last reported (`set_redo_enabled`), whatever the lock.
    [[nodiscard]] bool redo_available() const { return _redo_available; }
    [[nodiscard]] bool is_locked() const { return _locked; }
    /// "NONE", "SEED", "MIST" or "TIME", for scripts and logs.
    [[nodiscard]] static std::string_view submenu_name(SubMenu menu);
    /// "spring", "seed", "punch" or "none": the tool in hand, for scripts and logs.
    [[nodiscard]] std::string_view active_tool_name() const;

    // ---- operations --------------------------------------------------------------------------
    /// Opens `menu`'s sub-bar in place of the main bar, with its three buttons styled by the state. The
    /// previous sub-buttons leave the row at once and are destroyed after the current event, so a
    /// sub-button's own press may rebuild its bar. `NONE` is `collapse()`: an empty sub-bar with the main
    /// bar hidden would leave the player with nothing but the collapse button.
    void expand(SubMenu menu);
    /// Closes the open sub-bar and shows the main bar with its indicators brought up to date. Leaving the
    /// seed bar ends seeding (`seed_toggled` (false, species)); leaving the others keeps the choice.
    void collapse();
    /// The undo history's availability. The undo button is enabled (opacity 1.0) when undo is available
    /// and the dock is not locked, else disabled (opacity 0.4).
    void set_undo_enabled(bool enabled);
    /// The redo list's availability, for the redo button as `set_undo_enabled` is for undo.
    void set_redo_enabled(bool enabled);
    /// During an epoch: disables (or enables again) the nine `lockable_buttons`, drawn at opacity 0.4
    /// while disabled. Unlocking gives the undo and redo buttons back the history's last reported
    /// availability, so an undo step announced while locked (the epoch's own snapshot) is honoured then,
    /// not before.
    /// Home and speed are never locked.
    void set_locked(bool locked);
    /// Once a frame: advances the active tool's pulse (`pulse_time` += dt × 1.8; pulse = the fraction of
    /// `pulse_time` × 0.5) onto its button's icon. A button disabled from outside is drawn at opacity 0.4
    /// (and back at 1.0) from this call on.
    void process_pulse(double delta);

    /// A key the interface did not consume: Esc (not a repeat) or the platform's back key while a
    /// sub-bar is open closes it; returns true if it was taken.
    bool handle_key(const engine::InputEvent& event);
    /// Going back (Esc, the back button or gesture): closes the open sub-bar and returns true; false
    /// (nothing done) when none is open.
    bool handle_back();

    // The presses, callable directly (the tool keys and scripts take the dock's path through them).
    /// The spring button: flips the spring tool (turning the others off first if it goes on).
    void toggle_spring();
    /// The punch button: flips the punch tool (turning the others off first if it goes on).
    void toggle_punch();
    /// A species of the seed bar (100, 150 or 200; others are ignored): seeding goes on with it, spring
    /// and punch go off, and the seed bar is (re)opened showing it.
    void select_species(int species);
    /// A level of the humidity bar: remembered, raised, shown; the humidity bar is (re)opened.
    void select_humidity(float humidity);
    /// A speed of the speed bar: remembered, raised, shown; the speed bar is (re)opened.
    void select_speed(float speed);
    /// Every tool off: closes the seed bar if it is open, then turns off whatever tool is still on,
    /// raising its `..._toggled` (false). Raises nothing if no tool was on.
    void release_tools();
    /// The species after the chosen one, 100 → 150 → 200 → 100.
    [[nodiscard]] int next_species() const;

    /// Scales the dock down about its bottom centre where its width (that of the main bar) exceeds
    /// `window_size.x` less int(12 s) on each side, so the whole dock stays on screen; scale 1 where it
    /// fits. Call on every resize of the window.
    void fit_to(glm::vec2 window_size);
    /// The scale `fit_to` chose (1 when the dock fits).
    [[nodiscard]] float fit_scale() const { return _fit_scale; }
    /// The entrance: moved 35 px down and fully transparent, then slid back up over 0.45 s and faded to
    /// opacity 1 over 0.3 s, both on a back curve easing out. Shows the dock.
    void play_entrance();

private:
    engine::ui::Button* _add_button(engine::ui::Control& row, ZenIconView::Type icon, const char* name,
                                    const char* tooltip);
    void _build_sub_buttons(SubMenu menu);
    [[nodiscard]] bool _sub_button_active(SubMenu menu, int index) const;
    void _restyle_sub_buttons();
    void _restyle_tools();
    void _update_indicators();
    void _apply_undo_state();
    [[nodiscard]] float _main_bar_width() const;
    void _update_pivot();

    SubMenu _current_submenu = SubMenu::NONE;
    float _current_speed = 1.0f;
    float _current_humidity = 0.4f;
    int _selected_seed_species = 100;
    bool _is_spring_active = false;
    bool _is_seed_active = false;
    bool _is_punch_active = false;
    double _pulse_time = 0.0;
    bool _undo_available = false;
    bool _redo_available = false;
    bool _locked = false;
    float _fit_scale = 1.0f;
    float _ui_scale = 1.0f;
    std::vector<engine::ui::Button*> _sub_buttons;
};

}  // namespace verdantia::game
