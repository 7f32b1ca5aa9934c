#pragma once
// `DevPanel`: the developer overlay of the diorama. A small button in the top-right corner cycles
// between hidden, a minimised pill with the frame rate and the moss count, and a maximised frosted window
// with the tick's telemetry, the render switches (moss, the rock's shadow), the visual fidelity level,
// the six water and moisture indicator layers, fifty ticks of fast-forward and the moss tuning block
// (`DevMossControls`).
//
// It reaches the controller through `DevPanelDiorama`, whose hooks are all optional: without a controller
// every switch and button of the window does nothing, Mid is highlighted and the pill counts 0 moss. The
// panel never writes `profiler_label`: the coordinator copies the controller's telemetry line into it
// every frame (`set_profiler_text`). Check boxes show what they switch: each frame a layer, the moss
// nodes' visibility or the rock's shadow changed elsewhere ticks or unticks its box without calling back.
//
// The panel fills the screen and lets the pointer through; only the pill, the button and the window
// catch it. The window's scrolling area is never taller than the room left below its top edge above the
// dock's band at the bottom of the screen. Sizes
// grow with the interface scale s (`ZenTheme::get_ui_scale()`) as the panel is built; desktops are at
// s = 1. Controls are named for scripts: "dev_btn", "dev_pill", "dev_pill_label", "dev_panel",
// "fps_label", "profiler_label", "chk_render_moss", "chk_cast_shadows", "btn_fidelity_low|mid|high",
// "chk_layer_springs|streams|waterfalls|pools|moisture|mist", "btn_fast_forward". Main thread only.

#include <array>
#include <deque>
#include <glm/vec4.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/signal.hpp"
#include "engine/image/image.hpp"
#include "engine/ui/box_container.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/check_box.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/margin_container.hpp"
#include "engine/ui/panel_container.hpp"
#include "engine/ui/scroll_container.hpp"
#include "game/ui/dev_moss_controls.hpp"
#include "game/ui/dev_panel_diorama.hpp"

namespace verdantia::game {

class DevPanel : public engine::ui::Control {
public:
    enum class Mode { HIDDEN = 0, MINIMIZED = 1, MAXIMIZED = 2 };

    /// One indicator row: its label, layer (`sim::WaterDebugVectors::TYPE_*`), colour and control name.
    struct Indicator {
        std::string_view label;
        int layer;
        glm::vec4 color;
        std::string_view name;
    };
    static constexpr int INDICATOR_COUNT = 6;
    /// Springs, Streams, Waterfalls, Pools, Moisture, Mist, in the window's order.
    static const std::array<Indicator, INDICATOR_COUNT>& indicators();

    /// The indicators' icon: a 10 × 10 anti-aliased disc of radius 5 in `color` (components 0 to 1).
    /// Pixels whose centre lies within 4.25 of the middle have the full colour; out to 5.25 the alpha
    /// falls off linearly to 0 (times the colour's alpha); beyond, transparent black.
    [[nodiscard]] static engine::Image make_color_circle(const glm::vec4& color);

    /// Builds the panel hidden, at the controller's fidelity (or Mid). `diorama` (observing, may be null)
    /// must outlive the panel, or be replaced first.
    explicit DevPanel(DevPanelDiorama* diorama);
    ~DevPanel() override;

    /// Replaces the controller (null for none): the fidelity highlight and the moss controls follow it.
    void set_diorama(DevPanelDiorama* diorama);
    [[nodiscard]] DevPanelDiorama* diorama_ref() const { return diorama_; }

    /// HIDDEN hides the pill and the window; MINIMIZED shows the pill; MAXIMIZED shows the window and the
    /// corner button lit. Raises `mode_changed` (true only for MAXIMIZED) every time.
    void set_mode(Mode mode);
    [[nodiscard]] Mode current_mode() const { return current_mode_; }
    /// The corner button: HIDDEN → MINIMIZED → MAXIMIZED → HIDDEN.
    void cycle_mode();
    /// The highlight of `level` (clamped to 0..2); with `trigger_diorama`, the controller is told
    /// (when it offers it) and `fidelity_changed` is raised.
    void set_fidelity(int level, bool trigger_diorama = true);
    [[nodiscard]] int current_fidelity() const { return current_fidelity_; }
    /// Docked, the window stands at the bottom centre, 96 px (× s) above the bottom edge, growing upward
    /// and to both sides; undocked, in the top-right corner as built.
    void set_docked_above_bar(bool docked);
    [[nodiscard]] bool is_docked_above_bar() const { return is_docked_above_bar_; }

    /// Once a frame (`_process` calls it): the frame rate over the last second of game time, the FPS
    /// labels, and the check boxes brought in line with what they switch.
    void frame_update(double delta);
    /// Frames counted in the last second of game time (60 before the first frame).
    [[nodiscard]] int fps() const { return fps_; }
    /// The coordinator's copy of the telemetry line; the label repaints only when the text changes. While
    /// the window is closed the last line is kept and shown as it opens.
    void set_profiler_text(std::string_view text);

    engine::Signal<bool> mode_changed;  // is_maximized
    engine::Signal<int> fidelity_changed;

    // ---- controls (observing; they live as long as the panel) ----------------------------------
    engine::ui::HBoxContainer* corner = nullptr;
    engine::ui::PanelContainer* dev_pill = nullptr;
    engine::ui::Label* dev_pill_label = nullptr;
    engine::ui::Button* dev_btn = nullptr;
    engine::ui::MarginContainer* win_margin = nullptr;
    engine::ui::PanelContainer* dev_panel = nullptr;
    engine::ui::ScrollContainer* scroll = nullptr;
    engine::ui::VBoxContainer* column = nullptr;
    engine::ui::Label* fps_label = nullptr;
    engine::ui::Label* profiler_label = nullptr;
    engine::ui::CheckBox* chk_render_moss = nullptr;
    engine::ui::CheckBox* chk_cast_shadows = nullptr;
    engine::ui::Button* btn_fidelity_low = nullptr;
    engine::ui::Button* btn_fidelity_mid = nullptr;
    engine::ui::Button* btn_fidelity_high = nullptr;
    /// In the order of `indicators()`.
    std::array<engine::ui::CheckBox*, INDICATOR_COUNT> layer_boxes{};
    engine::ui::Button* btn_fast_forward = nullptr;
    DevMossControls* moss_controls = nullptr;

protected:
    void _process(double dt) override { frame_update(dt); }

private:
    void _build_corner();
    void _build_window();
    engine::ui::CheckBox* _add_check(engine::ui::Control& parent, const char* text, const char* name, float min_height,
                                     float text_size, bool ticked);
    void _highlight(int level);
    void _connect_fidelity();
    /// The scrolling area's height: 540 × s, or less where the screen leaves less room below the top.
    void _fit_height();
    void _place_window();

    DevPanelDiorama* diorama_ = nullptr;
    Mode current_mode_ = Mode::HIDDEN;
    int current_fidelity_ = 1;
    bool is_docked_above_bar_ = false;
    float s_ = 1.0f;
    std::deque<double> frame_deltas_;  // the last second of game time, oldest first
    double window_seconds_ = 0.0;      // their sum
    int fps_ = 60;
    engine::Connection fidelity_connection_;
    std::optional<std::string> pending_profiler_text_;
};

}  // namespace verdantia::game
