/*
 * Builds the bench's button bar and optional text panel, and refits the bar to the width of the
 * view. The control tree owns every widget; the dock keeps plain pointers, so it may be used only
 * while the layer it was built under lives. A button's press is passed on through the dock's own
 * signals, so listeners need not know the buttons. `fit` measures the bar and has `_arrange` move
 * the same widgets between one row and two, which keeps their names, styles and connections.
 */
#include "game/bench/bench_dock.hpp"

#include <algorithm>
#include <memory>

#include "engine/ui/box_container.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/separator.hpp"
#include "engine/ui/ui_root.hpp"
#include "game/bench/bench_camera.hpp"

namespace verdantia::game::bench {
namespace {

using engine::ui::Button;
using engine::ui::ButtonState;
using engine::ui::Color;
using engine::ui::StyleBox;

constexpr Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color TEXT_COLOR{0.15f, 0.2f, 0.2f, 1.0f};

StyleBox glass_button_style(float fill_alpha, float border_alpha) {
    StyleBox s;
    s.bg_color = engine::ui::with_alpha(WHITE, fill_alpha);
    s.border_color = engine::ui::with_alpha(WHITE, border_alpha);
    s.set_border_width_all(1.0f);
    s.set_corner_radius_all(14.0f);
    s.content_margin = {12.0f, 6.0f, 12.0f, 6.0f};
    return s;
}

}  // namespace

StyleBox BenchDock::glass_panel_style() {
    StyleBox s;
    s.bg_color = engine::ui::with_alpha(WHITE, 0.22f);
    s.border_color = engine::ui::with_alpha(WHITE, 0.55f);
    s.set_border_width_all(1.0f);
    s.set_corner_radius_all(18.0f);
    s.shadow_color = {0.0f, 0.0f, 0.0f, 0.06f};
    s.shadow_size = 8.0f;
    s.set_content_margin_all(10.0f);
    return s;
}

void BenchDock::apply_glass_button_style(Button& b) {
    b.set_custom_minimum_size({70.0f, 36.0f});
    b.set_focus_mode(engine::ui::FocusMode::None);  // the glass look has no focus ring
    b.set_font(engine::ui::Font(FONT_FAMILIES));
    b.set_font_size(FONT_SIZE);
    for (ButtonState st : {ButtonState::Normal, ButtonState::Hover, ButtonState::Pressed, ButtonState::Disabled})
        b.set_font_color(st, TEXT_COLOR);
    b.set_style(ButtonState::Normal, glass_button_style(0.25f, 0.5f));
    b.set_style(ButtonState::Hover, glass_button_style(0.4f, 0.75f));
    b.set_style(ButtonState::Pressed, glass_button_style(0.4f, 0.75f));
    b.set_style(ButtonState::Disabled, glass_button_style(0.25f, 0.5f));
}

BenchDock::BenchDock(engine::ui::Control& layer, bool info_panel) {
    panel_ = layer.add<engine::ui::PanelContainer>(glass_panel_style());
    panel_->set_name("bench_dock");
    panel_->set_mouse_filter(engine::ui::MouseFilter::Stop);
    rows_box_ = panel_->add<engine::ui::VBoxContainer>(SPACING);

    // Records the button in `items_` and hands its ownership to the caller. The plain pointer
    // stays valid as the `unique_ptr` moves on into `made` and then a row. The order of these
    // calls is the order on screen, in `items_` as in `made`.
    const auto add_button = [this](const std::string& text, const std::string& name) {
        auto b = std::make_unique<Button>(text);
        b->set_name(name);
        apply_glass_button_style(*b);
        Button* raw = b.get();
        items_.push_back(raw);
        return std::pair{std::move(b), raw};
    };
    std::vector<std::unique_ptr<engine::ui::Control>> made;
    auto [home, home_raw] = add_button("\u2302 Home", "bench_btn_home");
    connections_.push_back(home_raw->pressed.connect([this] { home_pressed.emit(); }));
    made.push_back(std::move(home));
    const auto separator = [this, &made] {
        auto s = std::make_unique<engine::ui::Separator>(engine::ui::Orientation::Vertical, 1.0f);
        s->set_color(engine::ui::with_alpha(WHITE, 0.55f));
        items_.push_back(s.get());
        made.push_back(std::move(s));
    };
    separator();
    for (int i = 0; i < PRESET_COUNT; ++i) {
        auto [b, raw] = add_button(PRESETS[static_cast<size_t>(i)].name, "bench_btn_" + preset_key(i));
        // `i` is captured by value, so each button reports its own preset. The handler also holds
        // `this`, so the dock must stay where it was built.
        connections_.push_back(raw->pressed.connect([this, i] { preset_pressed.emit(i); }));
        made.push_back(std::move(b));
    }
    separator();
    auto [snap, snap_raw] = add_button("\U0001F4F7 Snap", "bench_btn_snap");
    connections_.push_back(snap_raw->pressed.connect([this] { snap_pressed.emit(); }));
    made.push_back(std::move(snap));
    // Everything starts in one row; `fit` rearranges.
    auto* row = rows_box_->add<engine::ui::HBoxContainer>(SPACING);
    for (auto& c : made) row->add_child(std::move(c));
    // Has to match the single row just made, because `_arrange` returns at once when the count is
    // unchanged.
    rows_ = 1;

    if (info_panel) {
        auto* info_box = layer.add<engine::ui::PanelContainer>(glass_panel_style());
        info_box->set_name("bench_info_panel");
        info_box->set_mouse_filter(engine::ui::MouseFilter::Ignore);
        info_ = info_box->add<engine::ui::Label>(INFO_TEXT);
        info_->set_name("bench_info");
        info_->set_font(engine::ui::Font(FONT_FAMILIES));
        info_->set_font_size(FONT_SIZE);
        info_->set_font_color(TEXT_COLOR);
        info_box->set_anchors_preset(engine::ui::AnchorPreset::BottomLeft, 16.0f);
    }
    panel_->set_anchors_preset(engine::ui::AnchorPreset::CenterTop, TOP_MARGIN);
}

Button* BenchDock::button(const std::string& name) const {
    // `items_` holds separators as well; the cast is right for the "bench_btn_" names, which the
    // constructor gives to buttons alone.
    for (engine::ui::Control* c : items_)
        if (c->name() == name) return static_cast<Button*>(c);
    return nullptr;
}

void BenchDock::_arrange(int rows) {
    if (rows == rows_) return;
    // Take every item out of the rows it is in, in order, and deal them into `rows` rows.
    std::vector<std::unique_ptr<engine::ui::Control>> taken;
    // `remove_child` gives ownership back, so the widgets survive in `taken`. This must come
    // before the rows are removed below, since a dropped row would take its children with it.
    for (engine::ui::Control* item : items_) taken.push_back(item->parent()->remove_child(item));
    while (rows_box_->child_count() > 0) rows_box_->remove_child(rows_box_->child(0));
    // With two rows the first takes the odd item: 13 items give (13 + 1) / 2 = 7, which is home, a
    // separator and five presets, and leaves 6 for the second row. `rows` has to be 1 or 2.
    const size_t first_row = rows == 1 ? taken.size() : (taken.size() + 1) / 2;
    for (int r = 0; r < rows; ++r) {
        auto* row = rows_box_->add<engine::ui::HBoxContainer>(SPACING);
        row->set_h_size_flags(engine::ui::SizeFlags::shrink_center());
        const size_t begin = r == 0 ? 0 : first_row, end = r == 0 ? first_row : taken.size();
        for (size_t i = begin; i < end; ++i) row->add_child(std::move(taken[i]));
    }
    rows_ = rows;
}

float BenchDock::scale() const { return panel_->scale().x; }

void BenchDock::fit(float width) {
    // At least 1, so that the scale below stays above zero even for a view narrower than the two
    // margins.
    const float room = std::max(1.0f, width - 2.0f * EDGE_MARGIN);
    // Minimum sizes are worked out by the root's layout, from the items up.
    const auto measured = [this] {
        if (engine::ui::UiRoot* root = panel_->root()) root->layout();
        return panel_->minimum_size();
    };
    // Each call starts again from one row at full size, so a dock that was split or shrunk goes
    // back when the view widens.
    _arrange(1);
    panel_->set_scale({1.0f, 1.0f});
    if (measured().x > room) _arrange(2);
    // Measured again, as the split changes the size. For a view of 800 the room is 776, and a dock
    // still 970 wide is scaled by 776 / 970 = 0.8.
    const glm::vec2 size = measured();
    const float scale = size.x > room ? room / size.x : 1.0f;
    // Centred at the top, shrunk about its top centre.
    panel_->set_anchors(0.5f, 0.0f, 0.5f, 0.0f);
    // Offsets count from the anchor at the middle of the top edge and use the unscaled size; the
    // pivot at half the width keeps the shrunk dock centred.
    panel_->set_offsets(-size.x / 2.0f, TOP_MARGIN, size.x / 2.0f, TOP_MARGIN + size.y);
    panel_->set_pivot_offset({size.x / 2.0f, 0.0f});
    panel_->set_scale({scale, scale});
}

}  // namespace verdantia::game::bench
