/*
 * Builds the first screen as a tree of controls and turns its button presses into signals for the
 * owner. The constructor lays out background, card and column once, with sizes chosen for the
 * platform, and the public pointers merely observe controls that the tree owns. The display-mode
 * button does not change itself when pressed: the press goes to `DisplayModeManager`, and its
 * event comes back to refresh the label and icon. `show_menu` and `fade_out` share one tween
 * handle, so that a new request can stop a fade still under way.
 */
#include "game/ui/home_menu.hpp"

#include <cmath>
#include <utility>

#include "engine/anim/tween.hpp"
#include "engine/ui/box_container.hpp"
#include "engine/ui/center_container.hpp"
#include "engine/ui/control_tween.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/margin_container.hpp"
#include "engine/ui/separator.hpp"
#include "game/ui/display_mode_manager.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game {

using engine::ui::Color;
using engine::ui::MouseFilter;
using engine::ui::SizeFlags;
using Icon = ZenIconView::Type;

namespace {

// The colours in which the two kinds of menu button differ; shape, shadow and layout are common to
// both.
struct MenuButtonLook {
    Color background, border, hover_background, hover_border, icon, label;
};
constexpr MenuButtonLook PRIMARY{{0.35f, 0.7f, 0.85f, 0.28f}, {0.5f, 0.85f, 0.98f, 0.85f}, {0.4f, 0.75f, 0.9f, 0.45f},
                                 {0.6f, 0.92f, 1.0f, 0.95f},  {0.08f, 0.32f, 0.42f, 1.0f}, {0.12f, 0.2f, 0.2f, 1.0f}};
constexpr MenuButtonLook SECONDARY{{1.0f, 1.0f, 1.0f, 0.55f},   {1.0f, 1.0f, 1.0f, 0.9f},
                                   {1.0f, 1.0f, 1.0f, 0.8f},    {1.0f, 1.0f, 1.0f, 0.98f},
                                   {0.25f, 0.35f, 0.33f, 0.9f}, {0.25f, 0.33f, 0.31f, 0.95f}};

engine::ui::StyleBox pill(const Color& bg, const Color& border, float height) {
    engine::ui::StyleBox s;
    s.bg_color = bg;
    s.border_color = border;
    s.set_border_width_all(1.0f);
    // Half the height gives round ends, cut to a whole pixel: a height of 56 gives 28, and 66.08
    // gives 33. The height passed in is the button's minimum height, so a button laid out taller
    // would have straight stretches at its ends.
    s.set_corner_radius_all(static_cast<float>(static_cast<int>(height * 0.5f)));
    s.shadow_color = {0.12f, 0.18f, 0.16f, 0.05f};
    s.shadow_size = 10.0f;
    s.shadow_offset = {0.0f, 3.0f};
    return s;
}

// The icon shows the mode a press would lead to, while the text of `display_mode_text` names the
// mode in force. The two are opposite on purpose and must be changed together.
Icon display_mode_icon(bool fullscreen) {
    return fullscreen ? Icon::WINDOWED : Icon::FULLSCREEN;
}

}  // namespace

std::string HomeMenu::display_mode_text(bool fullscreen) {
    return fullscreen ? "Mode: Fullscreen [F11]" : "Mode: Windowed [F11]";
}

// Returns a button not yet in any tree; the caller takes ownership and passes it to `add_child`.
// The text and icon sit in child controls instead of the button itself, which is why later changes
// have to find them by name.
std::unique_ptr<engine::ui::Button> HomeMenu::create_menu_button(const std::string& text, Icon icon, glm::vec2 size,
                                                                 bool primary) {
    const MenuButtonLook& look = primary ? PRIMARY : SECONDARY;
    const bool mobile = ZenTheme::is_mobile();
    auto btn = std::make_unique<engine::ui::Button>();
    btn->set_custom_minimum_size(size);
    btn->set_flat(false);
    btn->set_focus_mode(engine::ui::FocusMode::None);
    btn->set_mouse_filter(MouseFilter::Stop);
    // The press animation scales the button, and with the pivot in the middle it shrinks evenly on
    // all sides.
    btn->set_pivot_centered(true);
    const engine::ui::StyleBox normal = pill(look.background, look.border, size.y);
    const engine::ui::StyleBox hover = pill(look.hover_background, look.hover_border, size.y);
    btn->set_style(engine::ui::ButtonState::Normal, normal);
    // Disabled shares the normal look and Pressed shares the hover look, so a press shows through
    // the scale animation and not through a colour of its own.
    btn->set_style(engine::ui::ButtonState::Disabled, normal);
    btn->set_style(engine::ui::ButtonState::Hover, hover);
    btn->set_style(engine::ui::ButtonState::Pressed, hover);

    // The content: a centred row of the icon and the label that lets the pointer through.
    auto* centre = btn->add<engine::ui::CenterContainer>();
    centre->set_anchors_preset(engine::ui::AnchorPreset::FullRect);
    // The content covers the whole button, so it has to ignore the pointer or it would take the
    // presses meant for the button.
    centre->set_mouse_filter(MouseFilter::Ignore);
    auto* row = centre->add<engine::ui::HBoxContainer>(12.0f);
    row->set_mouse_filter(MouseFilter::Ignore);
    const float icon_side = mobile ? 34.0f : 28.0f;
    auto* icon_view = row->add<ZenIconView>(icon, look.icon);
    // `_update_display_mode_button` finds the icon and the label by these names; without them it
    // would silently change nothing.
    icon_view->set_name(ACTION_ICON_KEY);
    icon_view->set_custom_minimum_size(glm::vec2(icon_side));
    icon_view->set_mouse_filter(MouseFilter::Ignore);
    icon_view->set_v_size_flags(SizeFlags::shrink_center());
    auto* label = row->add<engine::ui::Label>(text);
    label->set_name(ACTION_LABEL_KEY);
    label->set_font(ZenTheme::get_crisp_font(mobile ? 17 : 15));
    label->set_font_size(mobile ? 17.0f : 15.0f);
    label->set_font_color(look.label);
    label->set_v_size_flags(SizeFlags::shrink_center());

    // Press feedback about the centre.
    engine::ui::Button* b = btn.get();
    // The plain pointer is sound here because the button itself holds the connection, so the
    // callback does not outlive what it points to.
    btn->own(btn->button_down.connect([b] {
        engine::ui::animate(*b, engine::ui::ControlProperty::Scale, glm::vec2(0.93f),
                            {.seconds = 0.1, .transition = engine::Transition::Cubic, .ease = engine::Ease::Out});
    }));
    // Back easing overshoots full size a little before settling at 1.0, which gives the release
    // its spring.
    btn->own(btn->button_up.connect([b] {
        engine::ui::animate(*b, engine::ui::ControlProperty::Scale, glm::vec2(1.0f),
                            {.seconds = 0.2, .transition = engine::Transition::Back, .ease = engine::Ease::Out});
    }));
    return btn;
}

HomeMenu::HomeMenu() {
    set_name("home_menu");
    set_anchors_preset(engine::ui::AnchorPreset::FullRect);
    set_draw_order(DRAW_ORDER);
    set_mouse_filter(MouseFilter::Ignore);
    const bool mobile = ZenTheme::is_mobile();
    const bool pc = DisplayModeManager::is_pc();
    // Enlarges the card's corner radius on mobile: 36 × 1.15 is 41.4, cut to 41.
    const float c = mobile ? 1.15f : 1.0f;
    // Enlarges the first two buttons on mobile: 280 × 56 becomes about 330 × 66.
    const float b = mobile ? 1.18f : 1.0f;

    bg = add<engine::ui::ColorRect>(Color{0.965f, 0.975f, 0.97f, 0.98f});
    bg->set_name("home_bg");
    bg->set_anchors_preset(engine::ui::AnchorPreset::FullRect);
    // The menu itself ignores the pointer, so this background is what keeps presses beside the
    // card from reaching whatever lies below.
    bg->set_mouse_filter(MouseFilter::Stop);

    auto* centre = add<engine::ui::CenterContainer>();
    centre->set_name("home_centre");
    centre->set_anchors_preset(engine::ui::AnchorPreset::FullRect);
    centre->set_mouse_filter(MouseFilter::Ignore);
    card =
        centre->add<engine::ui::PanelContainer>(ZenTheme::create_glass_panel_style(static_cast<int>(36.0f * c), 0.88f));
    card->set_name("home_card");
    card->set_custom_minimum_size(pc ? glm::vec2(420.0f, 420.0f) : glm::vec2(480.0f, 420.0f));
    card->set_mouse_filter(MouseFilter::Stop);
    auto* margin = card->add<engine::ui::MarginContainer>(engine::ui::Sides{36.0f, 40.0f, 36.0f, 40.0f});
    margin->set_mouse_filter(MouseFilter::Pass);
    auto* column = margin->add<engine::ui::VBoxContainer>(20.0f);
    column->set_name("home_column");
    column->set_alignment(engine::ui::BoxContainer::Alignment::Center);
    column->set_mouse_filter(MouseFilter::Pass);

    auto* emblem = column->add<ZenIconView>(Icon::SPRING, Color{0.35f, 0.7f, 0.85f, 0.9f});
    emblem->set_name("home_emblem");
    emblem->set_custom_minimum_size(glm::vec2(36.0f));
    emblem->set_h_size_flags(SizeFlags::shrink_center());
    emblem->set_mouse_filter(MouseFilter::Ignore);

    auto* title = column->add<engine::ui::Label>("V E R D A N T I A");
    title->set_name("home_title");
    title->set_font(ZenTheme::get_crisp_font(38, true));
    title->set_font_size(38.0f);
    title->set_font_color({0.12f, 0.18f, 0.17f, 0.98f});
    title->set_horizontal_alignment(engine::ui::HAlign::Center);

    auto* motto = column->add<engine::ui::Label>("A LIVING STONE & WATER MEDITATION");
    motto->set_name("home_motto");
    motto->set_font(ZenTheme::get_crisp_font(11));
    motto->set_font_size(11.0f);
    motto->set_font_color({0.4f, 0.5f, 0.48f, 0.9f});
    motto->set_horizontal_alignment(engine::ui::HAlign::Center);

    auto* line = column->add<engine::ui::Separator>(engine::ui::Orientation::Horizontal, 1.0f);
    line->set_name("home_separator");
    line->set_color({0.2f, 0.28f, 0.26f, 0.1f});

    // The column stacks its children in the order they are added, so the order of these blocks is
    // the order on screen.
    btn_enter =
        column->add_child(create_menu_button("Enter Sanctuary", Icon::HOME, glm::vec2(280.0f, 56.0f) * b, true));
    btn_enter->set_name("btn_enter");
    btn_enter->set_h_size_flags(SizeFlags::shrink_center());
    // The button's own signal is passed on as the menu's, so that listeners need not know which
    // control raised it.
    own(btn_enter->pressed.connect([this] { enter_requested.emit(); }));

    btn_testbench =
        column->add_child(create_menu_button("Moss Test Bench", Icon::TESTBENCH, glm::vec2(280.0f, 52.0f) * b, false));
    btn_testbench->set_name("btn_testbench");
    btn_testbench->set_h_size_flags(SizeFlags::shrink_center());
    own(btn_testbench->pressed.connect([this] { testbench_requested.emit(); }));

    if (pc) {
        const bool fullscreen = DisplayModeManager::is_fullscreen();
        btn_display_mode = column->add_child(create_menu_button(
            display_mode_text(fullscreen), display_mode_icon(fullscreen), glm::vec2(280.0f, 52.0f), false));
        btn_display_mode->set_name("btn_display_mode");
        btn_display_mode->set_h_size_flags(SizeFlags::shrink_center());
        // Hidden but still kept current, so that it shows the right mode whenever it is made
        // visible.
        btn_display_mode->hide();
        own(btn_display_mode->pressed.connect([] { DisplayModeManager::toggle_fullscreen(); }));
        // With no manager yet, this yields an empty connection and the button would miss later
        // changes; hence the manager has to be made first.
        own(DisplayModeManager::connect_mode_changed([this](bool on) { _update_display_mode_button(on); }));
    }
}

void HomeMenu::_update_display_mode_button(bool fullscreen) {
    if (!btn_display_mode) return;
    // A lookup that finds nothing gives a null cast, and that part is simply left as it is.
    if (auto* label = dynamic_cast<engine::ui::Label*>(btn_display_mode->find_child(ACTION_LABEL_KEY)))
        label->set_text(display_mode_text(fullscreen));
    if (auto* icon = dynamic_cast<ZenIconView*>(btn_display_mode->find_child(ACTION_ICON_KEY)))
        icon->set_icon_type(display_mode_icon(fullscreen));
}

void HomeMenu::set_transparent_background(bool transparent) {
    bg->set_visible(!transparent);
}

void HomeMenu::show_menu() {
    // A fade still running would hide the menu again.
    if (fade_) std::exchange(fade_, nullptr)->kill();
    // A finished fade leaves the opacity at zero, so showing the menu alone would not make it
    // visible again.
    set_opacity(1.0f);
    show();
    // Catches up with the mode in force, even if no event reached the button.
    if (btn_display_mode) _update_display_mode_button(DisplayModeManager::is_fullscreen());
}

void HomeMenu::fade_out(std::function<void()> on_complete) {
    // A repeated call replaces the running fade, so that two tweens do not drive the same opacity.
    if (fade_) fade_->kill();
    auto tween = fade_ = engine::ui::animate(
        *this, engine::ui::ControlProperty::Opacity, 0.0f,
        {.seconds = FADE_SECONDS, .transition = engine::Transition::Quad, .ease = engine::Ease::Out});
    // The callback holds a plain `this`, and the tween may finish after the menu is gone. The
    // token expires with the menu; in that case nothing is touched and `on_complete` is not
    // called.
    std::weak_ptr<void> life = life_token();
    tween->then([this, life, done = std::move(on_complete)] {
        if (life.expired()) return;
        // Hiding comes before the callback, so a callback that shows the menu again is not undone.
        hide();
        if (done) done();
    });
}

}  // namespace verdantia::game
