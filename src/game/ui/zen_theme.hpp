#pragma once
// `ZenTheme`: the one place where the look of the flat interface is decided. The text colours, the
// interface scale of desktops and phones, the size of the round action buttons, the fonts, the frosted
// glass panel, the translucent liquid buttons with their active variant, the round icon buttons with
// their press animation, and the thin vertical separators. Every screen builds its panels and buttons
// through these functions, so the game looks the same everywhere.
//
// It holds no interface elements: a set of functions and constants with one setting, the scale
// override. Styles and fonts are new values on every call, so a caller may change its copy freely.
// Main thread only.

#include <glm/vec2.hpp>
#include <memory>
#include <string>

#include "engine/ui/button.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/separator.hpp"
#include "engine/ui/style_box.hpp"
#include "game/ui/zen_icon_view.hpp"

namespace verdantia::game {

class ZenTheme {
public:
    ZenTheme() = delete;

    static constexpr engine::ui::Color COLOR_TEXT_PRIMARY{0.18f, 0.24f, 0.22f, 0.85f};  // ordinary text and icons
    static constexpr engine::ui::Color COLOR_TEXT_ACTIVE{0.05f, 0.28f, 0.38f, 1.0f};    // an active control's
    static constexpr engine::ui::Color COLOR_HAIRLINE{0.2f, 0.28f, 0.26f, 0.16f};       // separator lines
    static constexpr float SCALE_PC = 1.0f;                                             // interface scale on desktops
    static constexpr float SCALE_MOBILE = 1.38f;  // interface scale on phones and tablets

    static constexpr const char* SANS_FAMILIES = "SF Pro Display, Segoe UI, Roboto, Helvetica Neue, Arial, sans-serif";
    static constexpr const char* SERIF_FAMILIES = "Georgia, Noto Serif, Times New Roman, serif";
    /// Name under which an icon button keeps its icon view (see `get_zen_icon`).
    static constexpr const char* ZEN_ICON_KEY = "zen_icon";

    /// True on a phone or tablet build (Android, iOS); otherwise true when a touch screen is present and
    /// the operating system is not a desktop one (Windows, macOS, Linux).
    [[nodiscard]] static bool is_mobile();
    /// The interface scale s: the override if above 0, else `SCALE_MOBILE` on mobile, else `SCALE_PC`.
    [[nodiscard]] static float get_ui_scale();
    /// Replaces the platform's scale for the whole program; 0 or below (−1 by convention) returns to it.
    /// Elements already built keep the sizes they were built with.
    static void set_ui_scale_override(float val);
    [[nodiscard]] static float ui_scale_override() { return _ui_scale_override; }
    /// (56 s, 56 s): the size of every round action button.
    [[nodiscard]] static glm::vec2 get_action_btn_size();

    /// A font taking the first installed family of the sans-serif or serif list. `size` is not applied
    /// (callers set the text size on the element); it is kept for the callers' records.
    [[nodiscard]] static engine::ui::Font get_crisp_font(int size = 14, bool is_serif = false);

    /// White at `alpha` behind a near-white 1-pixel border, all corners `radius`, soft shadow 18 px.
    [[nodiscard]] static engine::ui::StyleBox create_glass_panel_style(int radius = 24, float alpha = 0.8f);
    /// The liquid button style, active (blue, 2-pixel top edge) or inactive (translucent white).
    [[nodiscard]] static engine::ui::StyleBox create_liquid_btn_style(bool active = false, int radius = 22);
    /// Its hover variant, also the pressed look of icon buttons.
    [[nodiscard]] static engine::ui::StyleBox create_liquid_btn_hover_style(bool active = false, int radius = 22);

    /// A round (or pill) icon button: tooltip `tooltip_text`, minimum size `size` ((0, 0) means the action
    /// button size), never focused, taking the pointer, with an icon view of `icon_type` in
    /// `COLOR_TEXT_PRIMARY` filling it (named `ZEN_ICON_KEY`), and the press animation: down to 0.91
    /// over 0.1 s (cubic, out), up to 1 over 0.22 s (back, out).
    [[nodiscard]] static std::unique_ptr<engine::ui::Button> create_zen_icon_btn(ZenIconView::Type icon_type,
                                                                                 std::string tooltip_text,
                                                                                 glm::vec2 size = glm::vec2(0.0f));
    /// Restyles an icon button as active or inactive, icon colour included. Null does nothing.
    static void set_btn_active_state(engine::ui::Button* btn, bool active);
    /// The icon view of an icon button, or null.
    [[nodiscard]] static ZenIconView* get_zen_icon(const engine::ui::Control& btn);

    /// A 1-pixel vertical line in `COLOR_HAIRLINE`, `height` tall (24 s when `height` is 0 or below),
    /// centred vertically in its row.
    [[nodiscard]] static std::unique_ptr<engine::ui::Separator> create_hairline_separator(float height = -1.0f);

private:
    static inline float _ui_scale_override = -1.0f;
};

}  // namespace verdantia::game
