/*
 * Provides two waiting displays: a screen-filling overlay with a card, status text and progress
 * bar, and a light loader of spinner and text that lets the pointer through. Both start hidden,
 * are shown and faded out by their owner, and turn their icon in `_process` while visible. That
 * icon draws itself from cached pictures, one for each rounded step of the turn. Each class keeps
 * its current fade in `fade_`, which has to be killed before another starts or the display is
 * shown again, since a fade-out ends by hiding the control.
 */
#include "game/ui/loading_overlay.hpp"

#include <cairo.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>
#include <utility>

#include "engine/anim/tween.hpp"
#include "engine/ui/box_container.hpp"
#include "engine/ui/center_container.hpp"
#include "engine/ui/color_rect.hpp"
#include "engine/ui/control_tween.hpp"
#include "engine/ui/margin_container.hpp"
#include "engine/ui/painter.hpp"
#include "engine/ui/panel_container.hpp"
#include "engine/ui/raster_cache.hpp"
#include "game/ui/zen_theme.hpp"

namespace verdantia::game {

using engine::ui::Color;
using engine::ui::MouseFilter;
using engine::ui::SizeFlags;

namespace {

// A line icon that turns without being stroked anew each frame. Turned, it is drawn at its turn rounded
// to the nearest of `TURN_STEPS` steps (2 degrees; it turns more than that in a frame), each step's
// picture stroked once into the raster cache and composited afterwards. Stroking the epoch icon's arcs
// every frame cost about three times the rest of the erosion loader's frame.
class TurningIconView final : public ZenIconView {
public:
    static constexpr int TURN_STEPS = 180;
    using ZenIconView::ZenIconView;

protected:
    // Works in three stages: undo the exact turn that the painter already carries, look up or
    // stroke the picture for the rounded turn, and composite it. If the cache declines, the icon
    // is stroked under the original transform.
    void _draw(engine::ui::Painter& painter) override {
        const float turn = rotation();
        // An unturned icon needs no rounding and no cache entry, so it is stroked directly.
        if (turn == 0.0f) {
            ZenIconView::_draw(painter);
            return;
        }
        constexpr float STEP = 2.0f * std::numbers::pi_v<float> / TURN_STEPS;
        // The rotation keeps growing, so whole turns are folded away here. A turn just short of a
        // full circle rounds up to 180 and folds to 0: 6.27 rad is 179.62 steps, hence step 0.
        int step = static_cast<int>(std::lround(turn / STEP)) % TURN_STEPS;
        // The remainder keeps the sign of a negative turn: step -3 becomes 177.
        if (step < 0) step += TURN_STEPS;
        cairo_t* cr = painter.cr();
        const glm::vec2 pivot = pivot_offset();
        // Back into the unturned space about the pivot: a plain translation of the pixels, unless an
        // ancestor scales or turns too (then the cache declines and the icon is stroked directly).
        cairo_save(cr);
        cairo_translate(cr, pivot.x, pivot.y);
        cairo_rotate(cr, -turn);
        cairo_translate(cr, -pivot.x, -pivot.y);
        // Undoing the turn leaves rounding dust in the matrix; without it the cache sees the translation.
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        // Rounds to the nearest 1/4096, coarse enough to turn 0.9999999 into exactly 1 and far too
        // fine to move a pixel visibly.
        const auto clean = [](double v) { return std::round(v * 4096.0) / 4096.0; };
        m = {clean(m.xx), clean(m.yx), clean(m.xy), clean(m.yy), clean(m.x0), clean(m.y0)};
        cairo_set_matrix(cr, &m);
        const engine::ui::Rect r = _visual_rect();
        // The distance from the pivot to the farthest corner. A square with this half side holds
        // the icon at any angle, so the bounds are the same for each step. For a 48-pixel square
        // turning about its centre it is about 33.9, which makes the bounds about 67.9 a side.
        const float reach = glm::length(glm::max(glm::abs(r.position - pivot), glm::abs(r.end() - pivot)));
        const engine::ui::Rect bounds{pivot - glm::vec2(reach), glm::vec2(2.0f * reach)};
        engine::ui::RasterKey key("TurningIconView");
        // The key has to name whatever changes the picture: type, colour, size, pivot and step.
        // Anything the drawing comes to depend on must be added, or a stale picture would be
        // reused.
        key.add(static_cast<int>(icon_type())).add(icon_color()).add(size().x).add(size().y).add(pivot.x).add(pivot.y);
        // The step and not the raw turn, which limits one look of the icon to `TURN_STEPS`
        // pictures.
        key.add(step);
        // Drawn from the rounded step, because the picture will serve every turn that rounds to
        // it.
        const float step_turn = static_cast<float>(step) * STEP;
        const bool cached = engine::ui::draw_cached(cr, key, bounds, [&](cairo_t* pc) {
            cairo_translate(pc, pivot.x, pivot.y);
            cairo_rotate(pc, step_turn);
            cairo_translate(pc, -pivot.x, -pivot.y);
            engine::ui::Painter turned(pc);
            ZenIconView::_draw(turned);
        });
        // Restoring comes before the fallback, which needs the transform with the exact turn still
        // in it.
        cairo_restore(cr);
        if (!cached) ZenIconView::_draw(painter);
    }
};

// A fixed-size holder with `icon` centred in it, turning about its own centre.
ZenIconView* add_turning_icon(engine::ui::Control& parent, const char* name, ZenIconView::Type type, const Color& color,
                              float holder_side, float icon_side, MouseFilter filter) {
    // The holder gives the icon a fixed place in the column. The parent owns the holder and the
    // holder owns the icon, so the pointer returned is an observer.
    auto* holder = parent.add<engine::ui::CenterContainer>();
    holder->set_name(std::string(name) + "_holder");
    holder->set_custom_minimum_size(glm::vec2(holder_side));
    holder->set_h_size_flags(SizeFlags::shrink_center());
    holder->set_mouse_filter(filter);
    auto* icon = holder->add<TurningIconView>(type, color);
    icon->set_name(name);
    icon->set_custom_minimum_size(glm::vec2(icon_side));
    // Without a centred pivot the icon would swing round a corner instead of spinning in place.
    icon->set_pivot_centered(true);
    icon->set_mouse_filter(filter);
    return icon;
}

// One shape for both the track and the fill, so their rounded ends match; a radius of 4 is half
// the bar's basic height of 8.
engine::ui::StyleBox bar_style(const Color& c) {
    engine::ui::StyleBox s;
    s.bg_color = c;
    s.set_corner_radius_all(4.0f);
    s.set_border_width_all(0.0f);
    s.shadow_size = 0.0f;
    return s;
}

}  // namespace

// ---- LoadingOverlay ----------------------------------------------------------------------------------

LoadingOverlay::LoadingOverlay() {
    set_name("loading_overlay");
    set_anchors_preset(engine::ui::AnchorPreset::FullRect);
    set_draw_order(DRAW_ORDER);
    // Takes the pointer for the whole screen, so nothing below can be pressed while loading.
    set_mouse_filter(MouseFilter::Stop);
    set_process(true);
    const bool mobile = ZenTheme::is_mobile();
    const float c = mobile ? 1.18f : 1.0f;

    auto* bg = add<engine::ui::ColorRect>(Color{0.965f, 0.975f, 0.97f, 0.88f});
    bg->set_name("loading_bg");
    bg->set_anchors_preset(engine::ui::AnchorPreset::FullRect);
    bg->set_mouse_filter(MouseFilter::Stop);

    auto* centre = add<engine::ui::CenterContainer>();
    centre->set_anchors_preset(engine::ui::AnchorPreset::FullRect);
    centre->set_mouse_filter(MouseFilter::Ignore);
    auto* card =
        centre->add<engine::ui::PanelContainer>(ZenTheme::create_glass_panel_style(static_cast<int>(32.0f * c), 0.9f));
    card->set_name("loading_card");
    card->set_custom_minimum_size(glm::vec2(380.0f, 240.0f) * c);
    card->set_mouse_filter(MouseFilter::Stop);
    // Cut to whole pixels: on mobile 32 × 1.18 is 37.76 and gives a margin of 37.
    const float m = std::floor(32.0f * c);
    auto* margin = card->add<engine::ui::MarginContainer>(engine::ui::Sides{m, m, m, m});
    margin->set_mouse_filter(MouseFilter::Pass);
    auto* column = margin->add<engine::ui::VBoxContainer>(std::floor(18.0f * c));
    column->set_alignment(engine::ui::BoxContainer::Alignment::Center);
    column->set_mouse_filter(MouseFilter::Pass);

    const float e = mobile ? 58.0f : 48.0f;
    loading_enso = add_turning_icon(*column, "loading_enso", ZenIconView::Type::RECARVE, {0.2f, 0.55f, 0.7f, 0.85f}, e,
                                    e, MouseFilter::Pass);

    loading_label = column->add<engine::ui::Label>("Sculpting mountain stone...");
    loading_label->set_name("loading_label");
    loading_label->set_font(ZenTheme::get_crisp_font(mobile ? 18 : 16));
    loading_label->set_font_size(mobile ? 18.0f : 16.0f);
    loading_label->set_font_color({0.18f, 0.24f, 0.22f, 1.0f});
    loading_label->set_horizontal_alignment(engine::ui::HAlign::Center);

    // The bar runs from 0 to 100, whereas `update_status` takes a fraction from 0 to 1 and
    // converts it.
    loading_progress = column->add<engine::ui::ProgressBar>(0.0, 100.0, 25.0);
    loading_progress->set_name("loading_progress");
    loading_progress->set_show_percentage(false);
    loading_progress->set_custom_minimum_size(glm::vec2(260.0f, 8.0f) * c);
    loading_progress->set_h_size_flags(SizeFlags::shrink_center());
    loading_progress->set_styles(bar_style({0.18f, 0.24f, 0.22f, 0.08f}), bar_style({0.35f, 0.7f, 0.85f, 0.85f}));

    hide();
}

void LoadingOverlay::show_loading(const std::string& status, float progress) {
    // Stopped first, because a fade still running would go on lowering the opacity and then hide
    // the overlay.
    if (fade_) std::exchange(fade_, nullptr)->kill();
    update_status(status, progress);
    // Each loading starts from the upright icon, not from where the last one stopped.
    loading_enso->set_rotation(0.0f);
    set_opacity(1.0f);
    show();
}

// Changes text and bar alone; an overlay that is hidden stays hidden.
void LoadingOverlay::update_status(const std::string& status, float progress) {
    loading_label->set_text(status);
    // To a hundredth of a percent, so that 0.15f (a float a little above 0.15) shows as 15.
    loading_progress->set_value(std::round(static_cast<double>(progress) * 10000.0) / 100.0);
}

void LoadingOverlay::hide_loading() {
    if (fade_) fade_->kill();
    fade_ = engine::ui::animate(
        *this, engine::ui::ControlProperty::Opacity, 0.0f,
        {.seconds = HIDE_SECONDS, .transition = engine::Transition::Quad, .ease = engine::Ease::Out});
    // The tween may end after the overlay is destroyed, so the callback checks this token before
    // it uses `this`.
    std::weak_ptr<void> life = life_token();
    fade_->then([this, life] {
        if (!life.expired()) hide();
    });
}

void LoadingOverlay::_process(double dt) {
    // The icon stands still while the overlay is hidden, which saves needless work.
    if (!is_visible_in_tree()) return;
    // Scaled by the frame time, so the speed does not depend on the frame rate. The angle is left
    // to grow and is folded back when drawn.
    loading_enso->set_rotation(loading_enso->rotation() + static_cast<float>(dt) * TURN_RATE);
}

// ---- ErosionLoader -----------------------------------------------------------------------------------

ErosionLoader::ErosionLoader() {
    set_name("erosion_loader");
    set_anchors_preset(engine::ui::AnchorPreset::FullRect);
    set_mouse_filter(MouseFilter::Ignore);
    set_process(true);
    const bool mobile = ZenTheme::is_mobile();

    auto* centre = add<engine::ui::CenterContainer>();
    centre->set_anchors_preset(engine::ui::AnchorPreset::FullRect);
    centre->set_mouse_filter(MouseFilter::Ignore);
    auto* column = centre->add<engine::ui::VBoxContainer>(14.0f);
    column->set_name("erosion_content");
    column->set_alignment(engine::ui::BoxContainer::Alignment::Center);
    column->set_mouse_filter(MouseFilter::Ignore);
    // The pulse changes this column's opacity while the fades change the loader's own, so the two
    // effects do not overwrite each other.
    _content_box = column;

    _spinner = add_turning_icon(*column, "erosion_spinner", ZenIconView::Type::EPOCH, {0.85f, 0.9f, 0.98f, 0.75f},
                                36.0f, 32.0f, MouseFilter::Ignore);

    _label = column->add<engine::ui::Label>("Erroding...");
    _label->set_name("erosion_label");
    _label->set_font(ZenTheme::get_crisp_font(mobile ? 16 : 14));
    _label->set_font_size(mobile ? 16.0f : 14.0f);
    _label->set_font_color({0.88f, 0.92f, 0.98f, 0.85f});
    _label->set_horizontal_alignment(engine::ui::HAlign::Center);

    // Starts at zero so that the first `show_loader` fades in from nothing.
    set_opacity(0.0f);
    hide();
}

void ErosionLoader::show_loader(const std::string& text, double duration) {
    _label->set_text(text);
    _is_active = true;
    // Restarts the pulse at the middle of its range, an opacity of 0.8.
    _pulse_timer = 0.0;
    // Has to be visible before the fade, since `hide_loader` leaves the control hidden at its end.
    show();
    if (fade_) fade_->kill();
    // From the opacity it has now: a second call in the same night only restarts the fade-in.
    fade_ =
        engine::ui::animate(*this, engine::ui::ControlProperty::Opacity, 1.0f,
                            {.seconds = duration, .transition = engine::Transition::Sine, .ease = engine::Ease::Out});
}

void ErosionLoader::hide_loader(double duration) {
    // Takes effect at once: the spinner and pulse freeze in place while the loader fades. A
    // `show_loader` during the fade sets the flag again and replaces the tween.
    _is_active = false;
    if (fade_) fade_->kill();
    fade_ =
        engine::ui::animate(*this, engine::ui::ControlProperty::Opacity, 0.0f,
                            {.seconds = duration, .transition = engine::Transition::Sine, .ease = engine::Ease::In});
    // Guards the callback against a loader destroyed before the fade ends.
    std::weak_ptr<void> life = life_token();
    fade_->then([this, life] {
        if (!life.expired()) hide();
    });
}

void ErosionLoader::_process(double dt) {
    if (!is_visible_in_tree() || !_is_active) return;
    _spinner->set_rotation(_spinner->rotation() + static_cast<float>(dt) * TURN_RATE);
    _pulse_timer += dt * PULSE_RATE;
    // The sine is first mapped from -1..1 to 0..1, so the opacity swings between 0.6 and 1.0: a
    // sine of 0 gives 0.8 and a sine of -1 gives 0.6. The text thus stays readable at the dimmest
    // point.
    _content_box->set_opacity(static_cast<float>(0.6 + 0.4 * (std::sin(_pulse_timer) * 0.5 + 0.5)));
}

}  // namespace verdantia::game
