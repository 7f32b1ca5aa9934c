/*
 * Draws a specimen sheet of the theme's icons, buttons, panels and fonts into an image, without a
 * window, and can save it as a PNG. `render_ui_sheet` calls `draw_ui_sheet`, which builds a
 * control tree in a temporary `UiRoot`, adds one section for each interface scale, measures the
 * page, resizes the root to fit and renders it. The sections share the theme's global scale
 * override, so each sets it while building and puts the old value back. Controls belong to the
 * tree and go with it; only the image is returned.
 */
#include "game/ui/ui_sheet.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "engine/core/log.hpp"
#include "engine/ui/box_container.hpp"
#include "engine/ui/center_container.hpp"
#include "engine/ui/custom_draw.hpp"
#include "engine/ui/grid_container.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/margin_container.hpp"
#include "engine/ui/painter.hpp"
#include "engine/ui/panel_container.hpp"
#include "engine/ui/ui_root.hpp"
#include "game/ui/zen_icon_view.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game {

using namespace engine::ui;
using Type = ZenIconView::Type;

namespace {

// The sections appear on the page in this order.
constexpr float SCALES[2] = {ZenTheme::SCALE_PC, ZenTheme::SCALE_MOBILE};
constexpr int ICON_COLUMNS = 8;
constexpr Color CAPTION_COLOR{0.22f, 0.3f, 0.28f, 0.8f};
constexpr Color HEADING_COLOR{0.12f, 0.18f, 0.17f, 0.95f};

// The interface scale override, set for the time a sheet section is built and put back after.
class ScaleOverride {
public:
    // The old value is read in the initializer list, before the body replaces it. Restoring that
    // value, rather than clearing the override, keeps a setting made by the caller.
    explicit ScaleOverride(float s) : _saved(ZenTheme::ui_scale_override()) { ZenTheme::set_ui_scale_override(s); }
    ~ScaleOverride() { ZenTheme::set_ui_scale_override(_saved); }
    // Not copyable, since a copy would restore the saved value a second time, at the wrong moment.
    ScaleOverride(const ScaleOverride&) = delete;
    ScaleOverride& operator=(const ScaleOverride&) = delete;

private:
    float _saved;
};

// Caption sizes are not multiplied by the interface scale, so the captions read alike in both
// sections. The label belongs to `parent`; it is returned so that a caller can change its
// alignment.
Label* caption(Control& parent, const std::string& text, float px = 11.0f, const Color& color = CAPTION_COLOR) {
    auto* l = parent.add<Label>(text);
    l->set_font(ZenTheme::get_crisp_font(static_cast<int>(px)));
    l->set_font_size(px);
    l->set_font_color(color);
    l->set_horizontal_alignment(HAlign::Center);
    return l;
}

// A column for one specimen; its caption goes below it (`caption`), and specimens of a row line up at
// the bottom.
VBoxContainer* specimen(Control& parent) {
    auto* col = parent.add<VBoxContainer>(6.0f);
    col->set_v_size_flags(SizeFlags::shrink_end());
    return col;
}

// The soft backdrop: a mint-to-mist gradient with two pale washes of water and moss.
void draw_backdrop(Painter& p, glm::vec2 size) {
    cairo_t* cr = p.cr();
    // The gradient line runs from the top left corner to the bottom right, so the colours change
    // along the diagonal whatever the size.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, size.x, size.y);
    cairo_pattern_add_color_stop_rgb(g, 0.0, 0.88, 0.93, 0.91);
    cairo_pattern_add_color_stop_rgb(g, 0.55, 0.80, 0.88, 0.89);
    cairo_pattern_add_color_stop_rgb(g, 1.0, 0.74, 0.82, 0.86);
    cairo_rectangle(cr, 0, 0, size.x, size.y);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    // Cairo's context holds its own reference to its source, so this gives up only ours.
    cairo_pattern_destroy(g);
    // Both stops have the same colour and only the alpha falls to 0, so the wash fades out without
    // a tinted rim. Beyond the radius the last stop goes on, fully transparent, which is why
    // filling the whole rectangle leaves the rest as it was.
    auto wash = [&](double x, double y, double r, double cr_, double cg, double cb, double a) {
        cairo_pattern_t* rg = cairo_pattern_create_radial(x, y, 0, x, y, r);
        cairo_pattern_add_color_stop_rgba(rg, 0.0, cr_, cg, cb, a);
        cairo_pattern_add_color_stop_rgba(rg, 1.0, cr_, cg, cb, 0.0);
        cairo_rectangle(cr, 0, 0, size.x, size.y);
        cairo_set_source(cr, rg);
        cairo_fill(cr);
        cairo_pattern_destroy(rg);
    };
    // Centres are fractions of the sheet and radii fractions of its height: at 1000 by 800 this
    // wash sits at (180, 576) with radius 360.
    wash(size.x * 0.18, size.y * 0.72, size.y * 0.45, 0.45, 0.62, 0.50, 0.35);
    wash(size.x * 0.86, size.y * 0.22, size.y * 0.50, 0.36, 0.60, 0.74, 0.30);
}

// The caller receives ownership and hands the button on to a container.
std::unique_ptr<Button> liquid_button(const std::string& text, bool active, bool hover, float s) {
    const int radius = static_cast<int>(22.0f * s);
    auto b = std::make_unique<Button>(text);
    const StyleBox look = hover ? ZenTheme::create_liquid_btn_hover_style(active, radius)
                                : ZenTheme::create_liquid_btn_style(active, radius);
    // One look goes on all four states, so the specimen shows the requested style whatever state
    // the button is in.
    for (ButtonState st : {ButtonState::Normal, ButtonState::Hover, ButtonState::Pressed, ButtonState::Disabled})
        b->set_style(st, look);
    b->set_font(ZenTheme::get_crisp_font(14));
    b->set_font_size(std::round(14.0f * s));
    b->set_font_color(ButtonState::Normal, active ? ZenTheme::COLOR_TEXT_ACTIVE : ZenTheme::COLOR_TEXT_PRIMARY);
    // The height is twice the truncated radius, which keeps the ends true half circles: at scale
    // 1.25 the radius is 27.5 cut to 27 and the height 54.
    b->set_custom_minimum_size({std::round(150.0f * s), static_cast<float>(2 * radius)});
    b->set_focus_mode(FocusMode::None);
    return b;
}

// One section of the sheet at interface scale s.
void build_section(Control& column, float s) {
    // Must live until the function ends, because theme calls below that take no scale, such as
    // `get_action_btn_size`, depend on the override.
    const ScaleOverride scale(s);
    auto* heading =
        column.add<Label>(fmt::format("Interface scale {:.2f}  ·  {}", s, s > 1.0f ? "phones and tablets" : "desktop"));
    heading->set_font(ZenTheme::get_crisp_font(20, true));
    heading->set_font_size(20.0f);
    heading->set_font_color(HEADING_COLOR);

    // Every icon, bare, at the action button size.
    auto* icons = column.add<GridContainer>(ICON_COLUMNS, std::round(10.0f * s), std::round(8.0f * s));
    const glm::vec2 btn = ZenTheme::get_action_btn_size();
    // Relies on the icon types being numbered from 0 without gaps up to `TYPE_COUNT`. A type added
    // within that range gets a cell without a change here; with 8 columns, 20 types would fill
    // rows of 8, 8 and 4.
    for (int i = 0; i < ZenIconView::TYPE_COUNT; ++i) {
        const auto type = static_cast<Type>(i);
        auto* cell = icons->add<VBoxContainer>(2.0f);
        // A minimum width keeps short and long captions from giving uneven columns; the height of
        // 0 leaves it to the content.
        cell->set_custom_minimum_size({std::round(104.0f * s), 0.0f});
        auto* holder = cell->add<CenterContainer>();
        auto* icon = holder->add<ZenIconView>(type);
        icon->set_custom_minimum_size(btn);
        caption(*cell, std::string(ZenIconView::type_name(type)), 10.0f);
    }

    // Liquid buttons in all four looks, over a glass panel so both translucent layers read.
    auto* row = column.add<HBoxContainer>(std::round(18.0f * s));
    {
        auto* glass_col = specimen(*row);
        auto* glass = glass_col->add<PanelContainer>(ZenTheme::create_glass_panel_style());
        auto* inner = glass->add<MarginContainer>(Sides{24.0f * s, 16.0f * s, 24.0f * s, 16.0f * s});
        auto* text = inner->add<VBoxContainer>(4.0f);
        auto* title = text->add<Label>("Glass panel");
        title->set_font(ZenTheme::get_crisp_font(16, true));
        title->set_font_size(std::round(16.0f * s));
        title->set_font_color(ZenTheme::COLOR_TEXT_ACTIVE);
        auto* body = text->add<Label>("radius 24 · alpha 0.8\nshadow 18 px, offset (0, 5)");
        body->set_font(ZenTheme::get_crisp_font(12));
        body->set_font_size(std::round(12.0f * s));
        body->set_font_color(ZenTheme::COLOR_TEXT_PRIMARY);
        caption(*glass_col, "glass panel");
    }
    const struct {
        bool active, hover;
        const char* text;
        const char* name;
    } liquids[] = {{false, false, "Inactive", "liquid · inactive"},
                   {false, true, "Inactive", "liquid · inactive hover"},
                   {true, false, "Active", "liquid · active"},
                   {true, true, "Active", "liquid · active hover"}};
    for (const auto& l : liquids) {
        auto* col = specimen(*row);
        // The button goes in before its caption, since the column stacks its children in the order
        // they are added.
        col->add_child(liquid_button(l.text, l.active, l.hover, s));
        caption(*col, l.name);
    }

    // Icon buttons in a miniature dock: normal, active, hover, active hover, pulse rings, separators.
    auto* dock_row = column.add<HBoxContainer>(std::round(24.0f * s));
    auto* dock_col = specimen(*dock_row);
    auto dock_style = ZenTheme::create_glass_panel_style(static_cast<int>(36.0f * s));
    auto* dock = dock_col->add<PanelContainer>(dock_style);
    dock->set_opacity(0.82f);
    auto* margin = dock->add<MarginContainer>(
        Sides{std::floor(14.0f * s), std::floor(8.0f * s), std::floor(14.0f * s), std::floor(8.0f * s)});
    // The gap is a fixed 14 on the desktop and scaled from 12 above scale 1, so 1.25 gives 15.
    auto* bar = margin->add<HBoxContainer>(s > 1.0f ? std::floor(12.0f * s) : 14.0f);
    auto add_btn = [&](Type t, bool active, bool hover, float pulse) {
        auto b = ZenTheme::create_zen_icon_btn(t, ZenIconView::type_name(t).data());
        ZenTheme::set_btn_active_state(b.get(), active);
        // No pointer hovers over a sheet, so the hover look is set as the Normal style. It comes
        // after the active state so that it has the last word on that style. Half the button's
        // height serves as radius: 64 high gives 32.
        if (hover) {
            const int radius = static_cast<int>(b->custom_minimum_size().y * 0.5f);
            b->set_style(ButtonState::Normal, ZenTheme::create_liquid_btn_hover_style(active, radius));
        }
        // The icon is reached through the button, so this must come before the button is moved
        // into the bar, which leaves `b` empty. A pulse of 0 leaves the icon untouched.
        if (pulse > 0.0f) ZenTheme::get_zen_icon(*b)->set_active_pulse(pulse);
        bar->add_child(std::move(b));
    };
    // The order of these calls is spelled out in the caption below; change both together.
    add_btn(Type::HOME, false, false, 0.0f);
    bar->add_child(ZenTheme::create_hairline_separator());
    add_btn(Type::SEED, false, true, 0.0f);
    add_btn(Type::SPRING, true, false, 0.35f);
    add_btn(Type::CHISEL, true, true, 0.7f);
    add_btn(Type::MIST_MID, true, false, 0.0f);
    bar->add_child(ZenTheme::create_hairline_separator());
    add_btn(Type::CAMERA, false, false, 0.0f);
    caption(*dock_col,
            "icon buttons: normal · separator · hover · active with pulse 0.35 · active hover with pulse 0.7 "
            "· active · separator · normal");

    // Type specimens in both families, with the family fontconfig chose for each list.
    auto* type_col = dock_row->add<VBoxContainer>(std::round(4.0f * s));
    type_col->set_v_size_flags(SizeFlags::shrink_center());
    auto* serif = type_col->add<Label>("V E R D A N T I A");
    serif->set_font(ZenTheme::get_crisp_font(38, true));
    serif->set_font_size(std::round(30.0f * s));
    serif->set_font_color(HEADING_COLOR);
    auto* sans = type_col->add<Label>("A LIVING STONE & WATER MEDITATION");
    sans->set_font(ZenTheme::get_crisp_font(11));
    sans->set_font_size(std::round(11.0f * s));
    sans->set_font_color({0.4f, 0.5f, 0.48f, 0.9f});
    // Shows the families actually found on the machine that draws the sheet, so this line can
    // differ from one machine to another.
    caption(*type_col,
            fmt::format("serif → {}  ·  sans-serif → {}", ZenTheme::get_crisp_font(14, true).resolved_family(),
                        ZenTheme::get_crisp_font(14).resolved_family()))
        ->set_horizontal_alignment(HAlign::Left);
}

}  // namespace

// Returns an empty image when the root is not valid, either at first or after the resize;
// `render_ui_sheet` takes that as failure.
engine::Image draw_ui_sheet() {
    // Build once at a generous size, measure, then fit the image to the content.
    UiRoot ui(2000, 2000);
    if (!ui.valid()) return {};
    // Added before the page so that it lies behind it. Its full-rectangle anchors make it follow
    // the resize below, so the gradient spans the final sheet and not the first 2000 by 2000.
    auto* backdrop = ui.root().add<CustomDraw>(draw_backdrop);
    backdrop->set_anchors_preset(AnchorPreset::FullRect);
    auto* page = ui.root().add<MarginContainer>(Sides::all(36.0f));
    // Pinned to the top left corner instead of stretched, so the page's size comes from its
    // content.
    page->set_anchors_preset(AnchorPreset::TopLeft);
    auto* column = page->add<VBoxContainer>(22.0f);
    auto* title = column->add<Label>("Verdantia · interface sheet");
    title->set_font(ZenTheme::get_crisp_font(26, true));
    title->set_font_size(26.0f);
    title->set_font_color(HEADING_COLOR);
    caption(*column,
            "Every icon of ZenIconView and every style of ZenTheme, at the desktop scale and at the phone scale.")
        ->set_horizontal_alignment(HAlign::Left);
    for (float s : SCALES) build_section(*column, s);

    // The layout has to run before the page is measured. The size is rounded up, 1203.2 to 1204,
    // so that no part of a pixel is cut off at the right or bottom edge.
    ui.layout();
    const glm::vec2 need = glm::ceil(page->minimum_size());
    ui.resize(static_cast<int>(need.x), static_cast<int>(need.y));
    // Checked again because the root now has a new size, which may have failed even though the
    // first one worked.
    if (!ui.valid()) return {};
    ui.render();
    return ui.to_image();
}

// Returns true only once the file has been saved. A failed save returns false without a log line
// from this function.
bool render_ui_sheet(const std::filesystem::path& png) {
    const engine::Image sheet = draw_ui_sheet();
    if (sheet.empty()) {
        engine::log_error("[UI] the interface sheet could not be drawn");
        return false;
    }
    if (!engine::save_png(png, sheet)) return false;
    engine::log_info("[UI] interface sheet written to {} ({}x{})", png.string(), sheet.width, sheet.height);
    return true;
}

}  // namespace verdantia::game
