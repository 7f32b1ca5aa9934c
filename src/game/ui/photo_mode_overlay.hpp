#pragma once
// `PhotoModeOverlay`: the full-screen layer shown while the player frames a photograph: viewfinder corner
// brackets, a title bar at the top, a bar at the bottom with the exit and shutter buttons, the white flash
// after a picture, the toast that says where it went, and on phones the modal that asks for gallery
// access. It only draws, animates and reports presses; `MainUI` runs photo mode, the capture and the save.
//
// Stacking, back to front: the viewfinder layer (brackets, top bar, bottom bar), the toast, the flash and
// the permission modal. Pointer input passes through everything (`Ignore`) but the bottom bar and the
// modal, which `Stop` it over their own area, so orbiting and pinching still reach the camera. Measures are
// times the interface scale s, except the brackets', which are screen pixels. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/anim/tween.hpp"
#include "engine/core/signal.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/color_rect.hpp"
#include "engine/ui/control.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/panel_container.hpp"

namespace verdantia::game {

class PhotoModeOverlay : public engine::ui::Control {
public:
    /// Four L-shaped corner marks, inset from every edge; pixel measures at every interface scale, drawn
    /// again for each new size.
    class ViewfinderBrackets : public engine::ui::Control {
    public:
        static constexpr float INSET = 38.0f;
        static constexpr float ARM = 24.0f;
        static constexpr float LINE_WIDTH = 1.6f;
        static constexpr engine::ui::Color COLOR{0.2f, 0.28f, 0.25f, 0.45f};
        ViewfinderBrackets();

    protected:
        void _draw(engine::ui::Painter& painter) override;
    };

    static constexpr engine::ui::Color FLASH_COLOR{1.0f, 1.0f, 1.0f, 0.85f};
    /// The toast's timing: in (slide 0.35 s, fade 0.25 s), hold, out (slide 0.35 s, fade 0.25 s).
    static constexpr double TOAST_IN_SECONDS = 0.35;
    static constexpr double TOAST_FADE_SECONDS = 0.25;
    static constexpr double TOAST_HOLD_SECONDS = 2.6;
    static constexpr double TOAST_TOTAL_SECONDS = 2.0 * TOAST_IN_SECONDS + TOAST_HOLD_SECONDS;  // 3.3
    static constexpr double FLASH_SECONDS = 0.35;

    /// Builds every element; the overlay fills the screen, lets input through and starts hidden.
    PhotoModeOverlay();
    ~PhotoModeOverlay() override;

    // Elements (observing; the overlay owns them).
    engine::ui::Control* viewfinder_layer = nullptr;
    ViewfinderBrackets* brackets = nullptr;
    engine::ui::PanelContainer* top_bar = nullptr;
    engine::ui::PanelContainer* bottom_bar = nullptr;
    engine::ui::Button* btn_exit = nullptr;
    engine::ui::Button* btn_shutter = nullptr;
    engine::ui::PanelContainer* toast_panel = nullptr;
    engine::ui::Label* toast_label = nullptr;
    std::shared_ptr<engine::Tween> toast_tween;
    engine::ui::ColorRect* flash_rect = nullptr;
    /// The permission modal while one exists, else null.
    engine::ui::PanelContainer* perm_dialog = nullptr;

    engine::Signal<> shutter_pressed;
    engine::Signal<> exit_pressed;

    /// Shows the overlay and its viewfinder and fades the bottom bar in (0.3 s, back curve).
    void show_photo_mode();
    /// Hides the overlay and everything in it; running animations go on.
    void hide_photo_mode();
    /// The white flash, from full to nothing over 0.35 s, then hidden.
    void play_shutter_flash();
    /// Slides `message` in from above, holds it 2.6 s and slides it out; a toast still running stops.
    void show_toast(const std::string& message);
    /// Opens the permission modal (removing one already open): "Cancel" only closes it, "Allow Access"
    /// closes it and then calls `on_confirmed`. No key and no press outside it close it.
    void show_permission_modal(std::function<void()> on_confirmed);

    /// The toast's vertical place: −80 s at rest above the screen, 24 s shown.
    [[nodiscard]] float toast_rest_y() const { return -80.0f * scale_; }
    [[nodiscard]] float toast_shown_y() const { return 24.0f * scale_; }

private:
    void _close_modal();
    float scale_ = 1.0f;
};

}  // namespace verdantia::game
