#pragma once
// `HomeMenu`: the first screen. A calm, almost white background that catches every press, and a frosted
// card with the emblem, the title "V E R D A N T I A", the motto, a hairline and the buttons "Enter
// Sanctuary" (`enter_requested`) and "Moss Test Bench" (`testbench_requested`). On desktops a third,
// hidden button shows the window mode ("Mode: Windowed [F11]") and follows `DisplayModeManager`'s
// `mode_changed`; the shortcuts do its job, but a press would still toggle fullscreen.
//
// The menu fills the screen, is drawn above the other layers but the loading overlay (drawing order
// 10), is visible when built and lets the pointer through itself; its background does not. Control
// names: `home_menu`, `btn_enter`, `btn_testbench`, `btn_display_mode`. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/signal.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/color_rect.hpp"
#include "engine/ui/control.hpp"
#include "engine/ui/panel_container.hpp"
#include "game/ui/zen_icon_view.hpp"

namespace verdantia::engine {
class Tween;
}

namespace verdantia::game {

class HomeMenu : public engine::ui::Control {
public:
    static constexpr int DRAW_ORDER = 10;
    static constexpr double FADE_SECONDS = 0.35;
    /// Names under which a menu button keeps its label and its icon.
    static constexpr const char* ACTION_LABEL_KEY = "action_label";
    static constexpr const char* ACTION_ICON_KEY = "action_icon";

    /// Built for the platform in force (`engine::platform()`); on desktops after the display-mode
    /// manager, whose changes it then follows.
    HomeMenu();

    /// Hides the background when `transparent` (the menu on a floating panel), shows it otherwise.
    void set_transparent_background(bool transparent);
    /// Visible at full opacity; on desktops the display-mode button shows the current mode.
    void show_menu();
    /// Fades to nothing over 0.35 s (quadratic, easing out), then hides and calls `on_complete`.
    void fade_out(std::function<void()> on_complete = {});

    /// A pill-shaped menu button of `size` with `icon` and `text`, primary (blue) or secondary (white):
    /// its label and icon named `ACTION_LABEL_KEY` and `ACTION_ICON_KEY`, its press animation built in.
    [[nodiscard]] static std::unique_ptr<engine::ui::Button> create_menu_button(const std::string& text,
                                                                                ZenIconView::Type icon, glm::vec2 size,
                                                                                bool primary);
    /// The label and icon of the display-mode button for `fullscreen`.
    [[nodiscard]] static std::string display_mode_text(bool fullscreen);

    engine::Signal<> enter_requested;
    engine::Signal<> testbench_requested;

    // Observing; the menu owns them. `btn_display_mode` is null off desktops.
    engine::ui::ColorRect* bg = nullptr;
    engine::ui::PanelContainer* card = nullptr;
    engine::ui::Button* btn_enter = nullptr;
    engine::ui::Button* btn_testbench = nullptr;
    engine::ui::Button* btn_display_mode = nullptr;

private:
    void _update_display_mode_button(bool fullscreen);

    std::shared_ptr<engine::Tween> fade_;
};

}  // namespace verdantia::game
