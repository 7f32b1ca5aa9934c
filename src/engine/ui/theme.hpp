#pragma once
// `Theme`: the default look of the toolkit's widgets, used by every widget that is not given its own
// styles. Widgets copy what they need when they are made, so `set_default_theme` affects the widgets
// made after it. The game's own look lives in game/ui (ZenTheme) and is applied per control.

#include "engine/ui/color.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/style_box.hpp"

namespace verdantia::engine::ui {

struct Theme {
    Font font{"sans-serif"};
    float font_size = 16.0f;
    Color font_color{0.16f, 0.18f, 0.18f, 1.0f};
    Color font_disabled_color{0.16f, 0.18f, 0.18f, 0.45f};

    StyleBox panel;
    StyleBox button_normal;
    StyleBox button_hover;
    StyleBox button_pressed;
    StyleBox button_disabled;
    StyleBox button_focus;  // drawn over the button's state style while it has focus
    float button_icon_separation = 6.0f;

    float check_size = 16.0f;  // side of the tick box
    float check_separation = 6.0f;
    Color check_box_color{1.0f, 1.0f, 1.0f, 0.9f};
    Color check_border_color{0.35f, 0.42f, 0.40f, 0.9f};
    Color check_on_color{0.24f, 0.56f, 0.68f, 1.0f};
    Color check_mark_color{1.0f, 1.0f, 1.0f, 1.0f};

    StyleBox slider_track;
    StyleBox slider_fill;
    float slider_grabber_radius = 8.0f;
    Color slider_grabber_color{1.0f, 1.0f, 1.0f, 1.0f};
    Color slider_grabber_border{0.24f, 0.56f, 0.68f, 1.0f};

    StyleBox progress_background;
    StyleBox progress_fill;

    float scrollbar_width = 4.0f;
    Color scrollbar_color{0.2f, 0.28f, 0.26f, 0.35f};
    float scroll_step = 48.0f;  // pixels per wheel step

    Color separator_color{0.2f, 0.28f, 0.26f, 0.2f};

    StyleBox tooltip_panel;
    float tooltip_font_size = 13.0f;
    Color tooltip_font_color{0.16f, 0.18f, 0.18f, 1.0f};
};

/// The theme in force for new widgets.
[[nodiscard]] const Theme& default_theme();
void set_default_theme(Theme theme);

}  // namespace verdantia::engine::ui
