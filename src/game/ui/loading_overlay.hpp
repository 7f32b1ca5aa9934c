#pragma once
// The two overlays that tell the player the game is busy.
//
// `LoadingOverlay` covers the screen while a landscape is carved: a pale backdrop and a frosted card with
// a turning open circle (`loading_enso`), the status line (`loading_label`) and a bar from 0 to 100
// (`loading_progress`). It is drawn above every other layer (drawing order 20) and catches every press
// while shown. It appears at once and fades out over 0.35 s.
//
// `ErosionLoader` (`erosion_loader`) is the quiet sign of the Passage of Time at night: a small turning
// epoch icon and "Erroding..." in pale light, breathing between 0.6 and 1.0 opacity in the middle of
// the dark scene, with no card or background; every press passes through it. Asked to show twice in an
// epoch, the second call only restarts the breathing and the fade-in from the opacity it has.
//
// Both turn their icons in the controls' frame update (`UiRoot::update`). Main thread only.

#include <memory>
#include <string>

#include "engine/ui/control.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/progress_bar.hpp"
#include "game/ui/zen_icon_view.hpp"

namespace verdantia::engine {
class Tween;
}

namespace verdantia::game {

class LoadingOverlay : public engine::ui::Control {
public:
    static constexpr int DRAW_ORDER = 20;
    static constexpr double HIDE_SECONDS = 0.35;
    static constexpr float TURN_RATE = 2.2f;  // radians a second

    /// Built hidden, for the platform in force (phones and tablets larger by 1.18).
    LoadingOverlay();

    /// Sets the status and the bar (`progress` 0 to 1 times 100), turns the icon back to 0 and shows the
    /// overlay at once at full opacity.
    void show_loading(const std::string& status = "Generating...", float progress = 0.0f);
    /// Sets the status and the bar.
    void update_status(const std::string& status, float progress);
    /// Fades out over 0.35 s (quadratic, easing out), then hides.
    void hide_loading();

    // Observing; the overlay owns them.
    ZenIconView* loading_enso = nullptr;
    engine::ui::Label* loading_label = nullptr;
    engine::ui::ProgressBar* loading_progress = nullptr;

protected:
    void _process(double dt) override;

private:
    std::shared_ptr<engine::Tween> fade_;
};

class ErosionLoader : public engine::ui::Control {
public:
    static constexpr float TURN_RATE = 1.5f;   // radians a second
    static constexpr float PULSE_RATE = 2.4f;  // radians of the breathing a second
    static constexpr double SHOW_SECONDS = 0.45;
    static constexpr double HIDE_SECONDS = 0.4;

    /// Built hidden and fully transparent.
    ErosionLoader();

    /// Sets the label, becomes active, restarts the breathing and fades in from the present opacity to
    /// 1 over `duration` (sine, easing out).
    void show_loader(const std::string& text = "Erroding...", double duration = SHOW_SECONDS);
    /// Becomes inactive at once (the spinner and the breathing stop), fades to 0 over `duration` (sine,
    /// easing in), then hides.
    void hide_loader(double duration = HIDE_SECONDS);
    [[nodiscard]] bool is_active() const { return _is_active; }
    [[nodiscard]] double pulse_timer() const { return _pulse_timer; }

    // Observing; the loader owns them.
    engine::ui::Control* _content_box = nullptr;
    ZenIconView* _spinner = nullptr;
    engine::ui::Label* _label = nullptr;

protected:
    void _process(double dt) override;

private:
    bool _is_active = false;
    double _pulse_timer = 0.0;
    std::shared_ptr<engine::Tween> fade_;
};

}  // namespace verdantia::game
