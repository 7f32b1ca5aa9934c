/*
 * Builds the dock's two rows, the main actions and a submenu of three choices, and turns presses
 * into signals. `expand` and `collapse` show one row and hide the other, and arming a tool
 * (spring, seed or punch) disarms the other two. Tool and level state is stored before its signal
 * goes out, so a listener that asks the dock sees the new state. The highlights and icons are
 * derived from that state, and `process_pulse` has to be called regularly to animate the armed
 * tool.
 */
#include "game/ui/action_dock.hpp"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <cmath>

#include "engine/anim/tween.hpp"
#include "engine/ui/control_tween.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game {

using engine::ui::Button;
using engine::ui::Control;
using engine::ui::HBoxContainer;
using Icon = ZenIconView::Type;

namespace {

// "Equals within floating-point rounding": the levels are exact constants, a script's 0.4 may not be.
bool near(float a, float b) {
    return std::fabs(a - b) < 1e-4f;
}

struct SubButtonSpec {
    Icon icon;
    const char* name;
    const char* tooltip;
};

constexpr SubButtonSpec SEED_BUTTONS[3] = {
    {Icon::MOSS_PINCUSHION, "btn_species_100", "Pincushion Moss (Leucobryum) \u2022 Sheltered shade & crevices"},
    {Icon::MOSS_SHEET, "btn_species_150", "Sheet Moss (Hypnum) \u2022 Creeping velvet mat for slopes & damp rock"},
    {Icon::MOSS_SPHAGNUM, "btn_species_200",
     "Sphagnum Moss (Peat Bog) \u2022 Thrives in spray zones & stream margins"},
};
// Entry i is the species of SEED_BUTTONS[i]. The handlers capture only the index, so both tables
// must keep the same order; the mist and time tables pair up the same way.
constexpr int SEED_SPECIES[3] = {ActionDock::SPECIES_PINCUSHION, ActionDock::SPECIES_SHEET,
                                 ActionDock::SPECIES_SPHAGNUM};

constexpr SubButtonSpec MIST_BUTTONS[3] = {
    {Icon::MIST_LOW, "btn_humidity_low", "Dry Alpine (0.15) \u2022 Arid atmosphere, slow condensation"},
    {Icon::MIST_MID, "btn_humidity_mid", "Temperate Valley (0.40) \u2022 Balanced ambient humidity & dew"},
    {Icon::MIST_HIGH, "btn_humidity_high", "Rainforest Mist (0.75) \u2022 Heavy mist vapor, fast spore thriving"},
};
constexpr float MIST_LEVELS[3] = {ActionDock::HUMIDITY_LOW, ActionDock::HUMIDITY_MID, ActionDock::HUMIDITY_HIGH};

constexpr SubButtonSpec TIME_BUTTONS[3] = {
    {Icon::TIME_STILLNESS, "btn_speed_0", "Stillness (0x) \u2022 Pause simulation"},
    {Icon::TIME_FLOW, "btn_speed_1", "Zen Flow (1x) \u2022 Meditative natural pace"},
    {Icon::TIME_BLOOM, "btn_speed_5", "Bloom Flow (5x) \u2022 Accelerated geological & botanical growth"},
};
constexpr float TIME_SPEEDS[3] = {ActionDock::SPEED_STILLNESS, ActionDock::SPEED_FLOW, ActionDock::SPEED_BLOOM};

void set_pulse(Button* btn, float pulse) {
    if (!btn) return;
    if (ZenIconView* icon = ZenTheme::get_zen_icon(*btn)) icon->set_active_pulse(pulse);
}

void set_icon(Button* btn, Icon type) {
    if (!btn) return;
    if (ZenIconView* icon = ZenTheme::get_zen_icon(*btn)) icon->set_icon_type(type);
}

}  // namespace

// Builds both rows first, then connects the presses, and last sets the starting look:
// `_apply_undo_state` and `collapse` use the rows and buttons, so they cannot move up.
ActionDock::ActionDock() {
    const float s = ZenTheme::get_ui_scale();
    _ui_scale = s;
    set_name("action_dock");
    set_style(ZenTheme::create_glass_panel_style(static_cast<int>(36.0f * s), 0.82f));
    set_mouse_filter(engine::ui::MouseFilter::Stop);

    const float mx = std::floor(14.0f * s);
    const float my = std::floor(8.0f * s);
    margin = add<engine::ui::MarginContainer>(engine::ui::Sides{mx, my, mx, my});
    margin->set_name("dock_margin_inner");
    const float sep = ZenTheme::is_mobile() ? std::floor(12.0f * s) : 14.0f;

    auto make_row = [&](Control& parent, const char* name) {
        auto* row = parent.add<HBoxContainer>(sep);
        row->set_name(name);
        row->set_alignment(engine::ui::BoxContainer::Alignment::Center);
        row->set_mouse_filter(engine::ui::MouseFilter::Pass);
        return row;
    };

    main_hbox = make_row(*margin, "main_hbox");
    btn_home = _add_button(*main_hbox, Icon::HOME, "btn_home", "Return to Sanctuary Menu");
    main_hbox->add_child(ZenTheme::create_hairline_separator());
    btn_time = _add_button(*main_hbox, Icon::TIME_FLOW, "btn_time", "Simulation Speed \u2022 Tap to expand flow rates");
    btn_spring = _add_button(*main_hbox, Icon::SPRING, "btn_spring",
                             "Mountain Spring Source (Tap stone to release stream)");
    btn_seed = _add_button(*main_hbox, Icon::SEED, "btn_seed", "Seed Moss \u2022 Tap to select botanical species");
    btn_punch = _add_button(*main_hbox, Icon::CHISEL, "btn_punch", "Sculpt Stone Cavity / Punch Basin");
    btn_undo = _add_button(*main_hbox, Icon::UNDO, "btn_undo", "Undo Last Sculpt / Spring Action (Ctrl+Z)");
    btn_redo = _add_button(*main_hbox, Icon::REDO, "btn_redo", "Redo Undone Action (Ctrl+Shift+Z / Ctrl+Y)");
    btn_mist = _add_button(*main_hbox, Icon::MIST, "btn_mist", "Air Humidity \u2022 Tap to adjust atmosphere");
    btn_epoch = _add_button(*main_hbox, Icon::EPOCH, "btn_epoch",
                            "Passage of Time \u2022 Long Geological Weathering Cycle");
    main_hbox->add_child(ZenTheme::create_hairline_separator());
    btn_photo = _add_button(*main_hbox, Icon::CAMERA, "btn_photo", "Photography Mode \u2022 Frame & capture view (P)");
    btn_new_shape = _add_button(*main_hbox, Icon::RECARVE, "btn_new_shape", "Carve New Mountain Diorama");

    sub_hbox = make_row(*margin, "sub_hbox");
    btn_collapse = _add_button(*sub_hbox, Icon::COLLAPSE, "btn_collapse", "Collapse to Main Actions");
    sub_hbox->add_child(ZenTheme::create_hairline_separator());
    sub_buttons_row = make_row(*sub_hbox, "sub_buttons_row");

    own(btn_home->pressed.connect([this] { home_requested.emit(); }));
    own(btn_time->pressed.connect([this] { expand(SubMenu::TIME); }));
    own(btn_spring->pressed.connect([this] { toggle_spring(); }));
    own(btn_seed->pressed.connect([this] { expand(SubMenu::SEED); }));
    own(btn_punch->pressed.connect([this] { toggle_punch(); }));
    own(btn_undo->pressed.connect([this] { undo_requested.emit(); }));
    own(btn_redo->pressed.connect([this] { redo_requested.emit(); }));
    own(btn_mist->pressed.connect([this] { expand(SubMenu::MIST); }));
    own(btn_epoch->pressed.connect([this] { epoch_requested.emit(); }));
    own(btn_photo->pressed.connect([this] { photo_requested.emit(); }));
    own(btn_new_shape->pressed.connect([this] { recarve_requested.emit(); }));
    own(btn_collapse->pressed.connect([this] { collapse(); }));
    own(resized.connect([this] { _update_pivot(); }));

    _apply_undo_state();
    collapse();
}

ActionDock::~ActionDock() = default;

Button* ActionDock::_add_button(Control& row, Icon icon, const char* name, const char* tooltip) {
    auto* btn = row.add_child(ZenTheme::create_zen_icon_btn(icon, tooltip));
    btn->set_name(name);
    btn->set_v_size_flags(engine::ui::SizeFlags::shrink_center());
    return btn;
}

// Home and time are not in the list, so `set_locked` leaves them usable.
std::vector<Button*> ActionDock::lockable_buttons() const {
    return {btn_spring, btn_seed, btn_punch, btn_undo, btn_redo, btn_mist, btn_photo, btn_new_shape, btn_epoch};
}

std::string_view ActionDock::submenu_name(SubMenu menu) {
    switch (menu) {
        case SubMenu::SEED:
            return "SEED";
        case SubMenu::MIST:
            return "MIST";
        case SubMenu::TIME:
            return "TIME";
        case SubMenu::NONE:
            break;
    }
    return "NONE";
}

// The tests run in a fixed order, but at most one flag is set once a toggle or `select_species`
// has cleared the others.
std::string_view ActionDock::active_tool_name() const {
    if (_is_spring_active) return "spring";
    if (_is_seed_active) return "seed";
    if (_is_punch_active) return "punch";
    return "none";
}

// ---- bars ----------------------------------------------------------------------------------------

void ActionDock::expand(SubMenu menu) {
    if (menu == SubMenu::NONE) {
        collapse();
        return;
    }
    // Does not go through `collapse`, which would disarm the seed tool: `select_species` arms the
    // tool and then calls this to rebuild the row.
    _current_submenu = menu;
    main_hbox->hide();
    sub_hbox->show();
    // The press that leads here usually comes from one of these buttons: they leave the row now and are
    // destroyed once the event has been handled.
    for (Button* b : _sub_buttons) b->queue_free();
    // Emptied now, while the buttons still await destruction, so that `_restyle_sub_buttons`
    // cannot reach them afterwards.
    _sub_buttons.clear();
    _build_sub_buttons(menu);
}

void ActionDock::_build_sub_buttons(SubMenu menu) {
    const SubButtonSpec* specs = menu == SubMenu::SEED ? SEED_BUTTONS : menu == SubMenu::MIST ? MIST_BUTTONS
                                                                                               : TIME_BUTTONS;
    for (int i = 0; i < 3; ++i) {
        Button* b = _add_button(*sub_buttons_row, specs[i].icon, specs[i].name, specs[i].tooltip);
        ZenTheme::set_btn_active_state(b, _sub_button_active(menu, i));
        switch (menu) {
            case SubMenu::SEED:
                // The connection is handed to the button, not to the dock as in the constructor,
                // because these buttons are replaced at each expand.
                b->own(b->pressed.connect([this, i] { select_species(SEED_SPECIES[i]); }));
                break;
            case SubMenu::MIST:
                b->own(b->pressed.connect([this, i] { select_humidity(MIST_LEVELS[i]); }));
                break;
            case SubMenu::TIME:
                b->own(b->pressed.connect([this, i] { select_speed(TIME_SPEEDS[i]); }));
                break;
            case SubMenu::NONE:
                break;
        }
        _sub_buttons.push_back(b);
    }
}

bool ActionDock::_sub_button_active(SubMenu menu, int index) const {
    switch (menu) {
        case SubMenu::SEED:
            // The species is remembered while the tool is off, so the flag is tested too;
            // otherwise a disarmed tool would still show a lit species.
            return _is_seed_active && _selected_seed_species == SEED_SPECIES[index];
        case SubMenu::MIST:
            return near(_current_humidity, MIST_LEVELS[index]);
        case SubMenu::TIME:
            return near(_current_speed, TIME_SPEEDS[index]);
        case SubMenu::NONE:
            break;
    }
    return false;
}

// Relies on the buttons having been added in table order, so that position i is also the table
// index. With the submenu closed the list is empty and nothing happens.
void ActionDock::_restyle_sub_buttons() {
    for (size_t i = 0; i < _sub_buttons.size(); ++i)
        ZenTheme::set_btn_active_state(_sub_buttons[i], _sub_button_active(_current_submenu, static_cast<int>(i)));
}

// Returns to the main row. Leaving the seed submenu also disarms the seed tool, while spring and
// punch stay as they are. A second call emits nothing.
void ActionDock::collapse() {
    if (_current_submenu == SubMenu::SEED && _is_seed_active) {
        // Cleared before the emit, so a listener that calls back into `collapse` does not set off
        // the signal twice.
        _is_seed_active = false;
        seed_toggled.emit(false, _selected_seed_species);
    }
    _current_submenu = SubMenu::NONE;
    sub_hbox->hide();
    main_hbox->show();
    for (Button* b : _sub_buttons) b->queue_free();
    _sub_buttons.clear();
    _update_indicators();
}

// ---- presses -------------------------------------------------------------------------------------

void ActionDock::toggle_spring() {
    // Arming the spring sends the off signals for seed and punch first, then its own on signal.
    // The off signals go out even if those tools were already off, so listeners must accept a
    // repeated false. Disarming sends `spring_toggled` alone.
    _is_spring_active = !_is_spring_active;
    if (_is_spring_active) {
        _is_seed_active = false;
        _is_punch_active = false;
        _restyle_tools();
        seed_toggled.emit(false, _selected_seed_species);
        punch_toggled.emit(false);
    }
    // Needed for disarming, which skips the block above; after arming, it picks up flags a
    // listener changed during the emits.
    _restyle_tools();
    _restyle_sub_buttons();
    spring_toggled.emit(_is_spring_active);
}

void ActionDock::toggle_punch() {
    _is_punch_active = !_is_punch_active;
    if (_is_punch_active) {
        _is_spring_active = false;
        _is_seed_active = false;
        _restyle_tools();
        seed_toggled.emit(false, _selected_seed_species);
        spring_toggled.emit(false);
    }
    _restyle_tools();
    _restyle_sub_buttons();
    punch_toggled.emit(_is_punch_active);
}

void ActionDock::select_species(int species) {
    // An unknown id is dropped before any state changes, so it cannot arm the tool with a species
    // that has no button.
    if (species != SPECIES_PINCUSHION && species != SPECIES_SHEET && species != SPECIES_SPHAGNUM) return;
    _selected_seed_species = species;
    _is_seed_active = true;
    _is_spring_active = false;
    _is_punch_active = false;
    _restyle_tools();
    // The on signal goes out before the off signals here, the reverse of the toggles, so a
    // listener must not take a later false from another tool as the end of seeding.
    seed_toggled.emit(true, species);
    spring_toggled.emit(false);
    punch_toggled.emit(false);
    // Rebuilds the row with the new species lit, and opens it if the call came from elsewhere. The
    // seed button's icon changes later, in `collapse`, since the main row is hidden until then.
    expand(SubMenu::SEED);
}

void ActionDock::select_humidity(float humidity) {
    _current_humidity = humidity;
    mist_changed.emit(humidity);
    _update_indicators();
    expand(SubMenu::MIST);
}

void ActionDock::select_speed(float speed) {
    _current_speed = speed;
    speed_changed.emit(speed);
    _update_indicators();
    expand(SubMenu::TIME);
}

// Disarms whatever is armed and emits an off signal only for a tool that was on. A time or mist
// submenu stays open.
void ActionDock::release_tools() {
    // Goes first: `collapse` disarms the seed tool and sends its signal, so the test below finds
    // the flag cleared. That test still catches a seed tool left armed when another submenu was
    // expanded over the seed one.
    if (_current_submenu == SubMenu::SEED) collapse();
    if (_is_seed_active) {
        _is_seed_active = false;
        _restyle_tools();
        seed_toggled.emit(false, _selected_seed_species);
    }
    if (_is_spring_active) {
        _is_spring_active = false;
        _restyle_tools();
        spring_toggled.emit(false);
    }
    if (_is_punch_active) {
        _is_punch_active = false;
        _restyle_tools();
        punch_toggled.emit(false);
    }
}

// Steps round the three species and wraps: pincushion, sheet, sphagnum, pincushion. It changes no
// state, so the result takes effect only through `select_species`.
int ActionDock::next_species() const {
    switch (_selected_seed_species) {
        case SPECIES_PINCUSHION:
            return SPECIES_SHEET;
        case SPECIES_SHEET:
            return SPECIES_SPHAGNUM;
        default:
            return SPECIES_PINCUSHION;
    }
}

bool ActionDock::handle_key(const engine::InputEvent& event) {
    if (event.type != engine::InputType::Key || !event.pressed || event.repeat) return false;
    if (event.key != SDLK_ESCAPE && event.key != SDLK_AC_BACK) return false;
    return handle_back();
}

bool ActionDock::handle_back() {
    // False tells the caller that the press was not used, even when a spring or punch tool is
    // armed: going back closes submenus only.
    if (_current_submenu == SubMenu::NONE) return false;
    collapse();
    return true;
}

// ---- indicators ----------------------------------------------------------------------------------

void ActionDock::_restyle_tools() {
    // A tool that is off shows no pulse: its ring would otherwise stay drawn where the last frame left it.
    const std::pair<Button*, bool> tools[3] = {
        {btn_spring, _is_spring_active}, {btn_seed, _is_seed_active}, {btn_punch, _is_punch_active}};
    for (const auto& [btn, on] : tools) {
        ZenTheme::set_btn_active_state(btn, on);
        if (!on) set_pulse(btn, 0.0f);
    }
}

void ActionDock::_update_indicators() {
    _restyle_tools();
    set_icon(btn_seed, _selected_seed_species == SPECIES_SHEET      ? Icon::MOSS_SHEET
                       : _selected_seed_species == SPECIES_SPHAGNUM ? Icon::MOSS_SPHAGNUM
                                                                    : Icon::SEED);
    set_icon(btn_time, near(_current_speed, SPEED_STILLNESS) ? Icon::TIME_STILLNESS
                       : near(_current_speed, SPEED_BLOOM)   ? Icon::TIME_BLOOM
                                                             : Icon::TIME_FLOW);
    // Ranges here, not `near` as for the sub-buttons, so a value between the presets still gets an
    // icon: 0.7 shows the high one. Exactly 0.6 and 0.25 count as middle.
    set_icon(btn_mist, _current_humidity > 0.6f    ? Icon::MIST_HIGH
                       : _current_humidity < 0.25f ? Icon::MIST_LOW
                                                   : Icon::MIST_MID);
}

void ActionDock::set_undo_enabled(bool enabled) {
    _undo_available = enabled;
    _apply_undo_state();
}

void ActionDock::set_redo_enabled(bool enabled) {
    _redo_available = enabled;
    _apply_undo_state();
}

void ActionDock::_apply_undo_state() {
    const std::pair<Button*, bool> history[2] = {{btn_undo, _undo_available}, {btn_redo, _redo_available}};
    for (const auto& [btn, available] : history) {
        // Both conditions must hold: with undo available and the dock locked the button is off,
        // and unlocking brings it back; with nothing to redo, unlocking leaves redo off.
        const bool on = available && !_locked;
        btn->set_disabled(!on);
        btn->set_opacity(on ? 1.0f : DISABLED_OPACITY);
    }
}

void ActionDock::set_locked(bool locked) {
    _locked = locked;
    for (Button* b : lockable_buttons()) {
        if (b == btn_undo || b == btn_redo) continue;
        // Unlocking enables the button whatever disabled it, so one switched off directly from
        // outside comes back on too.
        b->set_disabled(locked);
        b->set_opacity(locked ? DISABLED_OPACITY : 1.0f);
    }
    _apply_undo_state();
}

void ActionDock::process_pulse(double delta) {
    // Gives 0.9 cycles per unit of delta: counted from zero, after 1 the pulse is 0.9, and after 2
    // the phase is 1.8 and the pulse 0.8.
    _pulse_time += delta * 1.8;
    const double phase = _pulse_time * 0.5;
    const auto pulse = static_cast<float>(phase - std::floor(phase));
    if (_is_spring_active) set_pulse(btn_spring, pulse);
    if (_is_seed_active) set_pulse(btn_seed, pulse);
    if (_is_punch_active) set_pulse(btn_punch, pulse);

    // Buttons the coordinator disabled directly fade like the dock's own.
    Button* const main[] = {btn_home, btn_time, btn_spring, btn_seed,  btn_punch,    btn_undo,
                            btn_redo, btn_mist, btn_epoch,  btn_photo, btn_new_shape};
    for (Button* b : main) {
        const float want = b->is_disabled() ? DISABLED_OPACITY : 1.0f;
        if (b->opacity() != want) b->set_opacity(want);
    }
}

// ---- placement -----------------------------------------------------------------------------------

float ActionDock::_main_bar_width() const {
    // Measures the main row from its children's minimum sizes, not from the dock's present size,
    // which may be that of an open submenu.
    float w = 0.0f;
    int n = 0;
    for (size_t i = 0; i < main_hbox->child_count(); ++i) {
        w += main_hbox->child(i)->compute_minimum_size().x;
        ++n;
    }
    // One gap fewer than children: the 13 that the constructor adds have 12 gaps, 168 at a
    // separation of 14.
    if (n > 1) w += main_hbox->separation() * static_cast<float>(n - 1);
    const engine::ui::Sides panel = style().margins();
    return w + margin->margins().left + margin->margins().right + panel.left + panel.right;
}

void ActionDock::fit_to(glm::vec2 window_size) {
    const float edge = std::floor(12.0f * _ui_scale);
    // At least 1, so a tiny or empty window still gives a positive scale.
    const float room = std::max(1.0f, window_size.x - 2.0f * edge);
    const float width = _main_bar_width();
    // Shrinks but never enlarges: at an interface scale of 1 a window 400 wide leaves 376, so a
    // bar of 752 gets 0.5. The main row's width counts even when a submenu is open, so the scale
    // does not change between rows.
    _fit_scale = width > room ? room / width : 1.0f;
    set_scale(glm::vec2(_fit_scale));
    _update_pivot();
}

void ActionDock::_update_pivot() {
    // Bottom centre: scaling keeps the dock centred with its lower edge in place.
    set_pivot_offset({size().x * 0.5f, size().y});
}

void ActionDock::play_entrance() {
    show();
    // The start state is set here because the animations below name only their end values. Scale
    // and pivot are left alone, so the fit from `fit_to` holds through the slide.
    set_translation({0.0f, ENTRANCE_SLIDE});
    set_opacity(0.0f);
    auto tween = create_tween();
    engine::ui::animate(*tween, *this, engine::ui::ControlProperty::Translation, glm::vec2(0.0f),
                        {.seconds = 0.45, .transition = engine::Transition::Back, .ease = engine::Ease::Out});
    engine::ui::animate(*tween, *this, engine::ui::ControlProperty::Opacity, 1.0f,
                        {.seconds = 0.3, .transition = engine::Transition::Back, .ease = engine::Ease::Out});
}

}  // namespace verdantia::game
