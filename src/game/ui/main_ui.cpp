/*
 * Builds the game's interface layers in one UI tree and stands between them, the input router, the
 * camera, the renderer and the diorama. Dock buttons and keys lead into the same methods, which
 * call the diorama when there is one and otherwise mostly emit a signal for someone else to act
 * on. The longer sequences (entering, a new landscape) are coroutines that raise the loading card,
 * wait for the diorama and take the card down again. `frame_update` advances clocks and controls,
 * and `update_overlay` paints the tree and hands the changed pixels to the renderer. Photo mode,
 * the home menu and the loading card decide which keys are answered.
 */
#include "game/ui/main_ui.hpp"

#include <SDL2/SDL_keycode.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>
#include <optional>
#include <string_view>

#include "engine/ui/center_container.hpp"
#include "engine/ui/control_tween.hpp"
#include "engine/ui/theme.hpp"
#include "game/camera/orbit_camera.hpp"
#include "game/ui/photo_mode_overlay.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game {
namespace {

// The one fidelity level at which `_apply_fidelity` shows the tilt-shift rect.
constexpr int FIDELITY_HIGH = 2;
constexpr double NEW_SHAPE_SPIN_SECONDS = 0.6;
constexpr double EPOCH_SPIN_SECONDS = 0.7;
// The wait between raising the loading card and asking for the landscape; the coroutine is
// suspended meanwhile, which leaves time for the card to be painted.
constexpr double NEW_LANDSCAPE_DELAY_SECONDS = 0.08;
constexpr double ENTER_DELAY_SECONDS = 0.05;

// A null layer counts as hidden, and so does one whose parent is hidden, because the whole chain
// in the tree is asked.
bool visible(const engine::ui::Control* layer) {
    return layer && layer->is_visible_in_tree();
}
// A null button counts as disabled, so callers need no check of their own.
bool enabled(const engine::ui::Button* b) {
    return b && !b->is_disabled();
}
// Repeats are left out, so a key held down acts once and not again for as long as it is held.
bool is_key_press(const engine::InputEvent& e) {
    return e.type == engine::InputType::Key && e.pressed && !e.repeat;
}

}  // namespace

// The order of the steps matters: `_wire_dock` dereferences the dock that `_build_dock` makes, and
// `resize` comes after both so that the dock exists when it is fitted. A width or height below 1
// is raised to 1. Without a diorama the layers are built all the same and only its connections are
// left out.
MainUI::MainUI(engine::Scheduler& scheduler, UiDiorama* diorama, glm::ivec2 size, StartScreen start)
    : diorama_node(diorama), scheduler_(scheduler), ui_(std::max(1, size.x), std::max(1, size.y)), start_(start) {
    // The coordinator fills the screen and lets the pointer through itself: each layer decides whether
    // it catches it.
    ui_.root().set_mouse_filter(engine::ui::MouseFilter::Ignore);
    // Tooltips in the theme's sans-serif, grown with the interface scale.
    const engine::ui::Theme& theme = engine::ui::default_theme();
    ui_.set_tooltip_look(theme.tooltip_panel, ZenTheme::get_crisp_font(13),
                         std::round(theme.tooltip_font_size * ZenTheme::get_ui_scale()), theme.tooltip_font_color);
    _build_dev_panel();
    _build_screens();
    _build_photo_layer();
    _build_dock();
    _wire_dock();
    notice_line = ui_.root().add<NoticeLine>();
    if (diorama_node) {
        // The level the diorama already has is applied by hand; the connection below takes care of
        // later changes.
        _apply_fidelity(diorama_node->visual_fidelity());
        fidelity_connection_ =
            diorama_node->visual_fidelity_changed().connect([this](int level) { _apply_fidelity(level); });
        night_connection_ = diorama_node->epoch_night_reached().connect([this] { show_erosion_loader("Erroding..."); });
        day_connection_ = diorama_node->epoch_day_starting().connect([this] { hide_erosion_loader(); });
    }
    // `ui_` was constructed with this size already, so the call serves here for the first layout
    // and for fitting the dock.
    resize(size);
    if (start_ == StartScreen::Home) {
        // The dock comes in through "Enter Sanctuary", not with the first rock.
        dock_entered_ = true;
        show_home_menu();
    } else {
        home_menu->hide();
    }
}

MainUI::~MainUI() = default;

void MainUI::_build_dev_panel() {
    // Over the blur, under every other layer; its corner button is there in the diorama from the start.
    dev_panel_ = ui_.root().add<DevPanel>(diorama_node ? diorama_node->dev_panel_hooks() : nullptr);
    // A second pointer to the same panel; photo mode hides and shows the panel through it.
    dev_panel_comp = dev_panel_;
    // A level picked on the panel: the blur follows, then the diorama hears of it.
    dev_panel_->own(dev_panel_->fidelity_changed.connect([this](int level) {
        _apply_fidelity(level);
        fidelity_changed.emit(level);
    }));
}

void MainUI::_build_screens() {
    loading_overlay = ui_.root().add<LoadingOverlay>();
    erosion_loader = ui_.root().add<ErosionLoader>();
    home_menu = ui_.root().add<HomeMenu>();
    home_menu->own(home_menu->enter_requested.connect([this] { _on_enter_diorama(); }));
    // "Moss Test Bench": `home_menu->testbench_requested` is for the bench scene to connect.
}

void MainUI::_build_dock() {
    // The margin is rounded down to whole pixels: at a scale of 1.18, 36 becomes 42.48 and then
    // 42.
    const float s = ZenTheme::get_ui_scale();
    // Across the bottom of the screen, growing upward, int(36 s) above the bottom edge.
    dock_margin =
        ui_.root().add<engine::ui::MarginContainer>(engine::ui::Sides{0.0f, 0.0f, 0.0f, std::floor(36.0f * s)});
    dock_margin->set_name("dock_margin");
    dock_margin->set_anchors_preset(engine::ui::AnchorPreset::BottomWide);
    dock_margin->set_v_grow_direction(engine::ui::GrowDirection::Begin);
    // A dock wider than the window (before it is scaled to fit) stays centred on it.
    dock_margin->set_h_grow_direction(engine::ui::GrowDirection::Both);
    // The container spans the whole width of the window. If it caught the pointer, presses beside
    // the dock would never reach the scene behind it; the same holds for the centring container
    // inside.
    dock_margin->set_mouse_filter(engine::ui::MouseFilter::Ignore);
    auto* centre = dock_margin->add<engine::ui::CenterContainer>();
    centre->set_name("dock_centre");
    centre->set_mouse_filter(engine::ui::MouseFilter::Ignore);
    action_dock = centre->add<ActionDock>();
    // Hidden until the player enters the diorama (or, opened in it, until the first landscape is shown).
    action_dock->hide();
}

// Speed and the tools are passed on as signals, while the other buttons call the methods that the
// keyboard shortcuts use too, where there are any. Needs `action_dock` to exist.
void MainUI::_wire_dock() {
    ActionDock& d = *action_dock;
    d.own(d.home_requested.connect([this] { show_home_menu(); }));
    d.own(d.speed_changed.connect([this](float v) { speed_changed.emit(v); }));
    // A dock tool going on takes the place of the spray in the tools' hand.
    d.own(d.spring_toggled.connect([this](bool on) {
        // Only a tool going on clears the flag; one going off leaves the spray as it was. The flag
        // is written directly and not through `_set_water`, so `water_toggled` is not emitted and
        // listeners hear only of the new tool.
        if (on) water_active_ = false;
        spring_toggled.emit(on);
    }));
    d.own(d.seed_toggled.connect([this](bool on, int species) {
        if (on) water_active_ = false;
        seed_toggled.emit(on, species);
    }));
    d.own(d.punch_toggled.connect([this](bool on) {
        if (on) water_active_ = false;
        punch_toggled.emit(on);
    }));
    d.own(d.mist_changed.connect([this](float h) { apply_humidity(h); }));
    d.own(d.epoch_requested.connect([this] { start_epoch(); }));
    d.own(d.photo_requested.connect([this] { enter_photo_mode(); }));
    d.own(d.recarve_requested.connect([this] { start_new_landscape(); }));
    d.own(d.undo_requested.connect([this] { request_undo(); }));
    d.own(d.redo_requested.connect([this] { request_redo(); }));
}

// Safe to call with an unchanged size: the pixel surface is then left alone, but the layout and
// the fit of the dock are still done again. Zero or negative sizes, as a minimised window may
// give, become 1.
void MainUI::resize(glm::ivec2 size) {
    size = glm::max(size, glm::ivec2(1));
    if (size.x != ui_.width() || size.y != ui_.height()) {
        ui_.resize(size.x, size.y);
        // After a change of size a partial update is no use to the renderer, so the next
        // `update_overlay` sends the whole picture.
        overlay_full_upload_ = true;
    }
    // The dock fits by the size it is laid out at.
    ui_.layout();
    if (action_dock) action_dock->fit_to(glm::vec2(size));
}

// `input_` is emptied first, so after a second call it holds only the new registrations. The
// callbacks capture `this`, so they must not be called once this object is gone. The key handlers
// return whether they used the event, and the priorities settle which of them is asked first.
void MainUI::connect_input(engine::InputRouter& router) {
    input_.clear();
    input_.push_back(router.add_interface([this](const engine::InputEvent& e) { return ui_.handle_input(e); }));
    input_.push_back(router.add_unhandled_listener([this](const engine::InputEvent& e) { return handle_dock_key(e); },
                                                   DOCK_KEY_PRIORITY));
    // The tap tracker returns nothing: it watches the touches without claiming them, so the
    // fingers still work on whatever they touch.
    input_.push_back(
        router.add_first_stage_listener([this](const engine::InputEvent& e) { track_three_finger_tap(e); }));
    input_.push_back(router.add_unhandled_listener(
        [this](const engine::InputEvent& e) { return handle_dev_panel_key(e); }, DEV_PANEL_KEY_PRIORITY));
    input_.push_back(router.add_unhandled_listener(
        [this](const engine::InputEvent& e) { return handle_shortcut_key(e); }, SHORTCUT_PRIORITY));
    input_.push_back(router.add_unhandled_listener([this](const engine::InputEvent& e) { return handle_tool_key(e); },
                                                   TOOL_KEY_PRIORITY));
}

void MainUI::frame_update(double delta) {
    // Opened in the diorama: the dock is there, without its entrance, as soon as the first rock is.
    if (!dock_entered_ && action_dock && (!diorama_node || diorama_node->is_diorama_ready())) {
        // Set even in photo mode, where the dock stays hidden; `exit_photo_mode` then brings it in
        // with its entrance.
        dock_entered_ = true;
        if (!is_in_photo_mode) action_dock->show();
    }
    if (action_dock) action_dock->process_pulse(delta);
    _poll_photo_saves();
    // This clock times the three-finger tap. It moves only here, so those times are measured in
    // steps of a frame.
    clock_ += delta;
    // The controller's telemetry line, every frame; the label repaints only when its text changes.
    if (DevPanelDiorama* hooks = dev_panel_ ? dev_panel_->diorama_ref() : nullptr)
        if (std::optional<std::string> line = hooks->telemetry_line()) dev_panel_->set_profiler_text(*line);
    ui_.update(delta);
}

// The screen effect and the visibility are handed over before the early returns, so they reach the
// renderer even in a frame where no pixel changed.
void MainUI::update_overlay(engine::Renderer& renderer) {
    renderer.set_screen_effect(tilt_shift_rect);
    const bool shown = is_visible();
    renderer.set_overlay_visible(shown);
    if (!ui_.valid()) return;
    // Marks everything for repainting, so that the frame's dirty rectangle covers the whole
    // surface that is to be sent.
    if (overlay_full_upload_) ui_.queue_full_redraw();
    const engine::ui::UiRoot::Frame frame = ui_.render();
    if (!frame.changed && !overlay_full_upload_) return;
    const engine::ui::PixelRect& d = frame.dirty;
    // A pending full upload is struck off only when the renderer accepts it; until then each call
    // repaints everything and tries again.
    if (renderer.set_overlay(ui_.pixels(), ui_.width(), ui_.height(), ui_.stride(),
                             engine::PixelRect{d.x, d.y, d.width, d.height}))
        overlay_full_upload_ = false;
}

void MainUI::set_visible(bool shown) {
    ui_.root().set_visible(shown);
}

bool MainUI::is_visible() const {
    // The cast only makes `root()` reachable from a const method; nothing is changed through it.
    return const_cast<engine::ui::UiRoot&>(ui_).root().is_visible();
}

// Only level 2 shows the rect; 0, 1 or any other value hides it. The constructor, the diorama's
// signal and the developer panel all come through here.
void MainUI::_apply_fidelity(int level) {
    tilt_shift_rect->visible = level == FIDELITY_HIGH;
}

// ---- layers --------------------------------------------------------------------------------------

// ---- the first screen: home menu, entering, loading card, erosion loader ------------------------

void MainUI::set_camera(OrbitCamera* camera) {
    camera_node = camera;
    // The constructor may have shown the home menu before a camera was given, when locking had
    // nothing to act on. The lock is therefore worked out again from whether the menu is visible
    // now.
    _set_camera_locked(visible(home_menu));
}

void MainUI::_set_camera_locked(bool locked) {
    if (!camera_node) return;
    camera_node->is_locked = locked;
    // Turned off when unlocking as well as when locking, so the camera does not start turning by
    // itself after the menu closes.
    camera_node->auto_rotate = false;
}

void MainUI::show_home_menu() {
    if (!home_menu) return;
    home_menu->show_menu();
    if (action_dock) action_dock->hide();
    _set_camera_locked(true);
}

void MainUI::_on_enter_diorama() {
    // A second press during the sequence is ignored; otherwise the assignment below would replace
    // a task that is still running.
    if (is_entering()) return;
    enter_ = _enter_sequence();
}

// When the rock is ready the loading card is skipped and the menu fades straight away. The
// coroutine uses members after each wait, so this object has to outlive it.
engine::Task MainUI::_enter_sequence() {
    if (diorama_node && !diorama_node->is_diorama_ready()) {
        // While the first rock is still carved, the pipeline waits for it and reports nothing: the card
        // stays at 15 % until the rock is there.
        show_loading_screen("Sculpting mountain massif...", 0.15f);
        co_await scheduler_.seconds(ENTER_DELAY_SECONDS);
        co_await diorama_node->generate_new_landscape_with_loading(
            [this](const std::string& status, float progress) { update_loading_status(status, progress); });
        hide_loading_screen();
    }
    // A garden to resume is put on the table here, before the menu fades.
    if (home_menu) {
        home_menu->fade_out([this] {
            // Photo mode is asked about when the callback runs, not when the fade starts, so a
            // dock hidden in the meantime stays hidden.
            if (action_dock && !is_in_photo_mode) action_dock->play_entrance();
        });
    } else if (action_dock) {
        action_dock->play_entrance();
    }
    // Not part of the callback: the camera is freed as soon as the fade has been started, while
    // the dock waits for the callback.
    _set_camera_locked(false);
}

// The status and progress are also kept in members, so they are up to date even when there is no
// overlay to show them.
void MainUI::show_loading_screen(const std::string& status, float progress) {
    loading_status_ = status;
    loading_progress_ = progress;
    if (loading_overlay) loading_overlay->show_loading(status, progress);
}

void MainUI::update_loading_status(const std::string& status, float progress) {
    loading_status_ = status;
    loading_progress_ = progress;
    if (loading_overlay) loading_overlay->update_status(status, progress);
}

void MainUI::hide_loading_screen() {
    // The last status and progress stay in their members after the card has gone.
    if (loading_overlay) loading_overlay->hide_loading();
}

void MainUI::show_erosion_loader(const std::string& text) {
    if (erosion_loader) erosion_loader->show_loader(text);
}

void MainUI::hide_erosion_loader() {
    if (erosion_loader) erosion_loader->hide_loader();
}

void MainUI::set_interaction_locked(bool locked) {
    if (action_dock) action_dock->set_locked(locked);
}

void MainUI::set_undo_available(bool available) {
    if (action_dock) action_dock->set_undo_enabled(available);
}

void MainUI::show_notice(const std::string& text) {
    notice_line->show_notice(text);
}

void MainUI::set_redo_available(bool available) {
    if (action_dock) action_dock->set_redo_enabled(available);
}

// Does nothing when already in photo mode or without an overlay to show, so `photo_mode_changed`
// is emitted once for each real change. It comes last, when the layers are already in their new
// state.
void MainUI::enter_photo_mode() {
    if (is_in_photo_mode || !photo_overlay) return;
    is_in_photo_mode = true;
    if (action_dock) action_dock->hide();
    if (dev_panel_comp) dev_panel_comp->hide();
    photo_overlay->show_photo_mode();
    photo_mode_changed.emit(true);
}

void MainUI::exit_photo_mode() {
    if (!is_in_photo_mode) return;
    is_in_photo_mode = false;
    if (photo_overlay) photo_overlay->hide_photo_mode();
    if (dev_panel_comp) dev_panel_comp->show();
    // The dock returns with its entrance, whereas the developer panel is simply shown again.
    if (action_dock) action_dock->play_entrance();
    photo_mode_changed.emit(false);
}

// ---- sequences -----------------------------------------------------------------------------------

void MainUI::_spin_icon(engine::ui::Button* button, double seconds) {
    // A missing button, or one without an icon, gets no spin and the caller carries on.
    ZenIconView* icon = button ? ZenTheme::get_zen_icon(*button) : nullptr;
    if (!icon) return;
    // Turns the icon to 2 pi, one full circle, and then sets it back to 0. Both angles look the
    // same, so the reset is not seen, and the next spin has a whole turn ahead of it again.
    auto tween =
        engine::ui::animate(*icon, engine::ui::ControlProperty::Rotation, 2.0f * std::numbers::pi_v<float>,
                            {.seconds = seconds, .transition = engine::Transition::Cubic, .ease = engine::Ease::Out});
    // The callback holds a bare pointer to the icon, which may be destroyed before the tween ends;
    // the expired token then keeps the pointer from being used.
    std::weak_ptr<void> life = icon->life_token();
    tween->then([icon, life] {
        if (!life.expired()) icon->set_rotation(0.0f);
    });
}

void MainUI::start_new_landscape() {
    _spin_icon(btn_new_shape(), NEW_SHAPE_SPIN_SECONDS);
    new_landscape_ = _new_landscape_sequence();
}

engine::Task MainUI::_new_landscape_sequence() {
    show_loading_screen("Sculpting new mountain massif...", 0.15f);
    co_await scheduler_.seconds(NEW_LANDSCAPE_DELAY_SECONDS);
    if (diorama_node) {
        co_await diorama_node->generate_new_landscape_with_loading(
            [this](const std::string& status, float progress) { update_loading_status(status, progress); });
    } else {
        // There is nothing to wait for on this path: the card starts to fade as soon as the signal
        // has been emitted.
        reset_requested.emit();
    }
    hide_loading_screen();
}

void MainUI::start_epoch() {
    _spin_icon(btn_epoch(), EPOCH_SPIN_SECONDS);
    // Without a diorama the dock is not locked here, since no callback would come to unlock it.
    if (!diorama_node) {
        epoch_requested.emit();
        return;
    }
    // The lock has to come before the call. A refused epoch runs the callback at once, and locking
    // afterwards would leave the dock locked with nothing to release it.
    set_interaction_locked(true);
    // The diorama calls back when the epoch has ended, or at once when it refuses to start one.
    epoch_ = diorama_node->trigger_long_cycle([this] { set_interaction_locked(false); });
}

// With a diorama the request goes straight to it and `undo_requested` is not emitted;
// `request_redo` and `apply_humidity` follow the same pattern.
void MainUI::request_undo() {
    if (diorama_node)
        diorama_node->undo_last_action();
    else
        undo_requested.emit();
}

void MainUI::request_redo() {
    if (diorama_node)
        diorama_node->redo_last_undo();
    else
        redo_requested.emit();
}

void MainUI::apply_humidity(float humidity) {
    if (diorama_node)
        diorama_node->set_ambient_humidity(humidity);
    else
        humidity_changed.emit(humidity);
}

// ---- the developer panel's shortcuts -------------------------------------------------------------

bool MainUI::press_dev_panel_shortcut() {
    if (!dev_panel_ || is_in_photo_mode || is_input_blocked() || !dev_panel_->is_visible_in_tree()) return false;
    // Emits the corner button's own signal, so the shortcut does just what a press on that button
    // does.
    dev_panel_->dev_btn->pressed.emit();
    return true;
}

bool MainUI::handle_dev_panel_key(const engine::InputEvent& event) {
    if (!is_key_press(event) || event.key != SDLK_F3) return false;
    // Shift is not in the mask, so F3 with Shift is accepted too.
    if (event.modifiers & (engine::MOD_CTRL | engine::MOD_ALT | engine::MOD_META)) return false;
    return press_dev_panel_shortcut();
}

// Follows one gesture from its first finger down to its last finger up. Three fingers put down
// quickly bring `tap_count_` to 3, and the verdict falls when the last of them lifts. A finger
// that strays, a fourth press or a late one clears `tap_valid_`, which stays cleared until all
// fingers are up and a new gesture begins.
void MainUI::track_three_finger_tap(const engine::InputEvent& event) {
    const float slop = TAP_SLOP * ZenTheme::get_ui_scale();
    auto tracked = [this](int finger) {
        return std::find_if(tap_fingers_.begin(), tap_fingers_.end(),
                            [finger](const TapFinger& f) { return f.finger == finger; });
    };
    if (event.type == engine::InputType::Touch && event.pressed) {
        // Only a press with no finger tracked resets the state, so a spoilt gesture cannot become
        // valid again halfway through.
        if (tap_fingers_.empty()) {
            // A new gesture starts with its first finger.
            tap_start_ = clock_;
            tap_count_ = 0;
            tap_valid_ = true;
        }
        // An index that is already tracked keeps its first position and is not entered twice.
        if (tracked(event.index) == tap_fingers_.end()) tap_fingers_.push_back({event.index, event.position});
        // Counts presses, not fingers held: a finger that lifts and comes down again while another
        // rests on the screen counts twice.
        ++tap_count_;
        if (tap_count_ > 3 || clock_ - tap_start_ > TAP_DOWN_SECONDS) tap_valid_ = false;
    } else if (event.type == engine::InputType::TouchDrag) {
        auto it = tracked(event.index);
        // Measured from where the finger came down, so slow drift adds up. Going too far once is
        // enough, even if the finger comes back.
        if (it != tap_fingers_.end() && glm::distance(it->down, event.position) > slop) tap_valid_ = false;
    } else if (event.type == engine::InputType::Touch) {
        auto it = tracked(event.index);
        if (it == tap_fingers_.end()) return;
        // The lifting point is checked as well, in case the finger moved without a drag event.
        // This has to happen before the erase, which invalidates `it`.
        if (glm::distance(it->down, event.position) > slop) tap_valid_ = false;
        tap_fingers_.erase(it);
        if (!tap_fingers_.empty()) return;
        // Reached only when the last finger has lifted. The whole tap has its own time limit,
        // counted from the first finger down.
        const bool tap = tap_valid_ && tap_count_ == 3 && clock_ - tap_start_ <= TAP_UP_SECONDS;
        tap_valid_ = false;
        if (tap) press_dev_panel_shortcut();
    }
}

// ---- keys ----------------------------------------------------------------------------------------

bool MainUI::is_input_blocked() const {
    // The loading card still counts while it fades out, because it hides only at the end of its
    // 0.35 s.
    return visible(home_menu) || visible(loading_overlay);
}

bool MainUI::handle_dock_key(const engine::InputEvent& event) {
    return action_dock && action_dock->handle_key(event);
}

// Photo mode has its own small set of keys and is dealt with first; a key outside that set is left
// to other listeners. Outside photo mode nothing is answered while the menu or the loading card is
// up.
bool MainUI::handle_shortcut_key(const engine::InputEvent& event) {
    if (!is_key_press(event)) return false;
    if (is_in_photo_mode) {
        switch (event.key) {
            case SDLK_ESCAPE:
                exit_photo_mode();
                return true;
            case SDLK_SPACE:
            case SDLK_RETURN:
            case SDLK_p:
                (void)press_shutter();
                // The key is claimed whatever `press_shutter()` returns, so it does not go on to
                // another listener.
                return true;
            default:
                return false;
        }
    }
    if (is_input_blocked()) return false;
    switch (event.key) {
        case SDLK_p:
        case SDLK_F12:
        case SDLK_PRINTSCREEN:
            // Not while the photo button is locked (the Passage of Time).
            if (!photo_refusal().empty()) return false;
            enter_photo_mode();
            return true;
        case SDLK_z:
        case SDLK_y: {
            // Undo with Ctrl or Cmd and Z, redo with Shift added or with Y; each only while its button can
            // be pressed.
            const bool shift = (event.modifiers & engine::MOD_SHIFT) != 0;
            if (shift && event.key == SDLK_y) return false;
            // Shift is taken out and the rest must be exactly Ctrl or exactly Meta. Ctrl+Shift+Z
            // leaves Ctrl and means redo; Ctrl+Alt+Z leaves two bits and is refused, as is Z
            // alone, which leaves 0.
            const auto command = static_cast<uint8_t>(event.modifiers & ~engine::MOD_SHIFT);
            if (command != engine::MOD_CTRL && command != engine::MOD_META) return false;
            const bool redo = event.key == SDLK_y || shift;
            // With the button disabled the key is not claimed and remains free for other
            // listeners.
            if (!enabled(redo ? btn_redo() : btn_undo())) return false;
            if (redo)
                request_redo();
            else
                request_undo();
            return true;
        }
        default:
            return false;
    }
}

bool MainUI::handle_tool_key(const engine::InputEvent& event) {
    // In photo mode the tools rest: their keys with them.
    if (!is_key_press(event) || is_in_photo_mode) return false;
    // Chords with Ctrl, Alt or Meta belong to other shortcuts.
    if (event.modifiers & (engine::MOD_CTRL | engine::MOD_ALT | engine::MOD_META)) return false;
    switch (event.key) {
        case SDLK_1:
            return use_tool_shortcut(ToolShortcut::Spray);
        case SDLK_2:
            return use_tool_shortcut(ToolShortcut::Seed);
        case SDLK_s:
            return use_tool_shortcut(ToolShortcut::NextSpecies);
        case SDLK_3:
            return use_tool_shortcut(ToolShortcut::Spring);
        case SDLK_4:
            return use_tool_shortcut(ToolShortcut::Punch);
        case SDLK_0:
            return use_tool_shortcut(ToolShortcut::None);
        case SDLK_ESCAPE:
            // Escape belongs to whatever else listens for it unless there is a tool to put away.
            if (!water_active_ && !(action_dock && action_dock->is_any_tool_active())) return false;
            return use_tool_shortcut(ToolShortcut::None);
        default:
            return false;
    }
}

void MainUI::_set_water(bool active) {
    // Asking for the state it already has emits nothing, so listeners hear only of real changes.
    if (water_active_ == active) return;
    water_active_ = active;
    water_toggled.emit(active);
}

// Returns whether the shortcut was used, which the key handler passes on to the router. Spring and
// Punch are toggles, so their key pressed again puts the tool away; Spray is not, and a second
// press keeps it in the hand.
bool MainUI::use_tool_shortcut(ToolShortcut shortcut) {
    if (is_input_blocked() || !action_dock) return false;
    ActionDock& d = *action_dock;
    switch (shortcut) {
        case ToolShortcut::None:
            d.release_tools();
            _set_water(false);
            return true;
        case ToolShortcut::Spray:
            // The spray has no button: the dock's tools go off and the spray comes into the hand.
            d.release_tools();
            if (water_active_) return true;
            water_active_ = true;
            water_toggled.emit(true);
            return true;
        case ToolShortcut::Seed:
            return select_species(d.selected_seed_species());
        case ToolShortcut::NextSpecies:
            // Moves on to the species the dock names as next; like Seed, it is refused while the
            // seed button is disabled.
            return select_species(d.next_species());
        case ToolShortcut::Spring:
            if (!enabled(d.btn_spring)) return false;
            d.toggle_spring();
            return true;
        case ToolShortcut::Punch:
            if (!enabled(d.btn_punch)) return false;
            d.toggle_punch();
            return true;
    }
    // Each case above returns, so this is reached only by a value that none of them names.
    return false;
}

bool MainUI::select_species(int species) {
    // The blocked test is repeated here, so a direct call obeys the same rule as the keyboard
    // shortcut.
    if (is_input_blocked() || !action_dock || !enabled(action_dock->btn_seed)) return false;
    action_dock->select_species(species);
    return true;
}

std::string MainUI::dock_line() const {
    if (!action_dock) return "dock none";
    const ActionDock& d = *action_dock;
    // An active dock tool takes precedence; "spray" is named only when no dock tool is active and
    // the water flag is set.
    const std::string_view tool = !d.is_any_tool_active() && water_active_ ? "spray" : d.active_tool_name();
    return fmt::format("dock submenu {} speed {:g} humidity {:.2f} species {} tool {} undo {} locked {}",
                       ActionDock::submenu_name(d.current_submenu()), d.current_speed(), d.current_humidity(),
                       d.selected_seed_species(), tool, enabled(d.btn_undo) ? "on" : "off",
                       d.is_locked() ? "on" : "off");
}

}  // namespace verdantia::game
