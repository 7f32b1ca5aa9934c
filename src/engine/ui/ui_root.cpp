/*
 * Runs a tree of controls over one Cairo image: it lays the tree out, repaints the damaged pixels,
 * routes pointer and key events, and drives tweens, frame updates and the tooltip.
 * `_ensure_layout` settles the sizes and then stores each visible control's screen transform,
 * bounds and damage; hit tests and drawing read those stored values, so input and `render` call it
 * first. Handlers may free, hide or move controls while an event is under way, so lists that
 * outlive a callback hold a life token beside the pointer and test it before use.
 */
#include "engine/ui/ui_root.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/ui/painter.hpp"
#include "engine/ui/theme.hpp"

namespace verdantia::engine::ui {
namespace {

// Both structs hold their fields in the order xx, yx, xy, yy, x0, y0. Swapping the middle pair
// would turn rotations the other way.
cairo_matrix_t to_cairo(const Transform2D& t) {
    return {t.xx, t.yx, t.xy, t.yy, t.x0, t.y0};
}

// An empty rectangle stays empty; grown by 1 it would become 2 by 2 pixels and cause damage for
// something that draws nothing. {10, 10, 5, 5} grown by 1 gives {9, 9, 7, 7}.
PixelRect grown(const PixelRect& r, int d) {
    if (r.empty()) return r;
    return {r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d};
}

// The token expires with its control, so this can be asked without touching the control's memory.
bool alive(const std::weak_ptr<void>& life) {
    return !life.expired();
}

// Slot 0 is the mouse and slots 1 to 10 are the touches with index 0 to 9. A touch with index 10
// arrives as pointer 11 and gets -1: it is still routed by position, but no control can capture
// it.
int pointer_slot(int pointer) {
    return pointer >= 0 && pointer < 11 ? pointer : -1;
}

}  // namespace

UiRoot::UiRoot(int width, int height) : _width(std::max(1, width)), _height(std::max(1, height)) {
    _surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, _width, _height);
    // Cairo reports failure through the status of an error surface, not through a null pointer.
    // With `_surface` null the tree still lays out and takes input, while `render` returns an
    // empty frame and `pixels` returns null.
    if (cairo_surface_status(_surface) != CAIRO_STATUS_SUCCESS) {
        log_error("[UI] cairo_image_surface_create ({}x{}): {}", _width, _height,
                  cairo_status_to_string(cairo_surface_status(_surface)));
        cairo_surface_destroy(_surface);
        _surface = nullptr;
    }
    _inked = cairo_region_create();
    _top = std::make_unique<Control>();
    _top->set_name("UiRoot");
    _top->set_mouse_filter(MouseFilter::Ignore);
    // The top control has no parent to attach it, so it is tied to this root by hand.
    _top->_attach(this);
    _content = _top->add<Control>();
    _content->set_name("Content");
    _content->set_mouse_filter(MouseFilter::Ignore);
    _content->set_anchors_preset(AnchorPreset::FullRect);
    _popups = _top->add<Control>();
    _popups->set_name("Popups");
    _popups->set_mouse_filter(MouseFilter::Ignore);
    _popups->set_anchors_preset(AnchorPreset::FullRect);
    // The highest draw order keeps popups above the content. Hit tests walk the draw sequence
    // backwards, so popups are also asked first.
    _popups->set_draw_order(INT_MAX);

    const Theme& theme = default_theme();
    _tooltip_panel = _popups->add<PanelContainer>(theme.tooltip_panel);
    _tooltip_panel->set_mouse_filter(MouseFilter::Ignore);
    _tooltip_panel->hide();
    _tooltip_label = _tooltip_panel->add<Label>();
    _tooltip_label->set_font_size(theme.tooltip_font_size);
    _tooltip_label->set_font_color(theme.tooltip_font_color);
    queue_full_redraw();
}

UiRoot::~UiRoot() {
    // Tweens stop before the controls go, and the controls go while focus, captures and the hover
    // list still exist, because `_forget` edits those when a control is destroyed.
    _tweener.kill_all();
    _graveyard.clear();
    _top.reset();
    if (_surface) cairo_surface_destroy(_surface);
    cairo_region_destroy(_inked);
}

void UiRoot::resize(int width, int height) {
    // Sizes below 1 and the current size change nothing. The new image is made before the old one
    // is released, so a failure leaves a usable root. After success, pointers from `pixels` are
    // dead and the stride may differ.
    if (width < 1 || height < 1 || (width == _width && height == _height)) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        log_error("[UI] cairo_image_surface_create ({}x{}): {}", width, height,
                  cairo_status_to_string(cairo_surface_status(s)));
        cairo_surface_destroy(s);
        return;  // keep the old image and size
    }
    if (_surface) cairo_surface_destroy(_surface);
    _surface = s;
    cairo_region_destroy(_inked);
    _inked = cairo_region_create();  // a new image starts transparent
    _width = width;
    _height = height;
    _layout_dirty = true;
    queue_full_redraw();
}

void UiRoot::queue_full_redraw() {
    // Replaces the collected damage instead of adding to it, since the whole image covers whatever
    // was there.
    _damage = {0, 0, _width, _height};
}

// The bytes are Cairo's ARGB32: one native-endian 32-bit word per pixel, with colour premultiplied
// by alpha. The pointer holds until the next successful `resize`.
const uint8_t* UiRoot::pixels() const {
    return _surface ? cairo_image_surface_get_data(_surface) : nullptr;
}

int UiRoot::stride() const {
    return _surface ? cairo_image_surface_get_stride(_surface) : 0;
}

Image UiRoot::to_image() const {
    if (!_surface) return {};
    Image img(_width, _height);
    const uint8_t* data = pixels();
    const int st = stride();
    for (int y = 0; y < _height; ++y) {
        // Rows lie `stride` bytes apart, which can be more than four times the width. The cast
        // keeps the product of row and stride from overflowing an int.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * st);
        for (int x = 0; x < _width; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            uint8_t* o = img.pixel(x, y);
            // Undoes the premultiplication, rounding to nearest by adding half of the divisor.
            // With alpha 128 and a stored 64 it gives (64 * 255 + 64) / 128 = 128. Alpha 0 yields
            // 0 instead of a division by zero, and the minimum catches a channel stored larger
            // than its alpha.
            auto un = [a](uint32_t c) {
                return static_cast<uint8_t>(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0);
            };
            o[0] = un((p >> 16) & 0xff);
            o[1] = un((p >> 8) & 0xff);
            o[2] = un(p & 0xff);
            o[3] = static_cast<uint8_t>(a);
        }
    }
    return img;
}

// ---- layout and damage -----------------------------------------------------------------------

void UiRoot::layout() {
    _ensure_layout();
}

void UiRoot::_ensure_layout() {
    // Handlers of `resized` may change the layout again; a few passes settle any sane tree.
    for (int pass = 0; pass < 4 && _layout_dirty; ++pass) {
        // Cleared before the work, so that a handler asking for layout sets it again and gets
        // another pass. If it is still set after the fourth pass, it waits for the next call.
        _layout_dirty = false;
        _compute_minimum(*_top);
        _top->_rect = Rect{glm::vec2(0.0f), glm::vec2(static_cast<float>(_width), static_cast<float>(_height))};
        std::vector<Control*> resized;
        _layout_subtree(*_top, resized);
        // Signals go out after the whole tree has its new sizes, so a handler does not see a
        // half-finished layout. The tokens are all taken before the first signal, because one
        // handler may free a control further down the list.
        std::vector<Hit> notify;
        for (Control* c : resized) notify.push_back({c, c->life_token()});
        for (Hit& h : notify)
            if (alive(h.life)) h.control->resized.emit();
    }
    // Runs even when no layout was due: moves, fades and redraw requests that leave sizes alone
    // are noticed here.
    _sync(*_top, Transform2D{}, 1.0f, true);
    // What was taken out and not replaced by an equal look is repainted.
    for (const Vacancy& v : _vacancies) _add_damage(v.bounds);
    _vacancies.clear();
    // Controls carry the number of the pass they were added in. Moving on makes the ones just
    // handled count as old from the next call.
    ++_pass;
}

void UiRoot::_compute_minimum(Control& c) {
    // Children come first, so a container can build its own minimum from values its children have
    // just cached.
    for (auto& child : c._children) _compute_minimum(*child);
    c._min_cache = c.compute_minimum_size();
}

void UiRoot::_layout_subtree(Control& c, std::vector<Control*>& resized) {
    // The children's sizes before this pass, on a stack shared by the whole pass (no allocation per
    // container once it has grown): entries from `base` on are this control's, and deeper calls push
    // above them and pop back before returning.
    const size_t base = _sizes_before.size();
    for (auto& child : c._children) _sizes_before.push_back(child->_rect.size);
    // Has to sit between taking the old sizes and the comparison below. The i-th child is matched
    // with the i-th saved size, so it must not add, remove or reorder children.
    c._layout_children();
    for (size_t i = 0; i < c._children.size(); ++i) {
        Control& child = *c._children[i];
        if (child._rect.size != _sizes_before[base + i]) resized.push_back(&child);
        _layout_subtree(child, resized);
    }
    _sizes_before.resize(base);
}

// Lets a rebuilt part of the interface go without repainting. If a list drops its rows and adds
// rows with the same look in the same places, the pixels already on the image are right, and
// neither the removal nor the addition needs to be damage.
void UiRoot::_sync(Control& c, const Transform2D& parent_xf, float parent_opacity, bool parent_visible) {
    if (c._added_in_pass != _pass || _vacancies.empty()) {
        _sync_subtree(c, parent_xf, parent_opacity, parent_visible);
        return;
    }
    // Added since the last pass, while something was taken out: its damage waits for the comparison.
    const PixelRect outer = _damage;
    // Starting from empty damage separates what this subtree adds from what was collected before.
    // A match drops that share; otherwise it is merged back.
    _damage = {};
    _sync_subtree(c, parent_xf, parent_opacity, parent_visible);
    const PixelRect own = _damage;
    _damage = outer;
    if (!_take_vacancy(c)) _add_damage(own);
}

// Appends a byte string describing how the subtree was last drawn; two equal strings stand for
// equal pixels. On false, `out` may be half filled and must not be used.
bool UiRoot::_drawn_look(const Control& c, std::string& out) {
    // Opacity and visibility pass down, so nothing below a control that is not drawn is drawn either.
    if (!c._drawn) {
        // An undrawn control still leaves a mark, so that its siblings keep their places in the
        // comparison.
        out += '-';
        return true;
    }
    RasterKey key("look");
    if (c._needs_redraw || !c._look(key)) return false;  // changed since it was drawn, or not known
    const int bounds[4] = {c._bounds.x, c._bounds.y, c._bounds.width, c._bounds.height};
    const float place[11] = {c._drawn_xf.xx,
                             c._drawn_xf.yx,
                             c._drawn_xf.xy,
                             c._drawn_xf.yy,
                             c._drawn_xf.x0,
                             c._drawn_xf.y0,
                             c._drawn_opacity,
                             c._drawn_size.x,
                             c._drawn_size.y,
                             c._clip_contents ? 1.0f : 0.0f,
                             static_cast<float>(c._draw_order)};
    key.add(bounds[0]).add(bounds[1]).add(bounds[2]).add(bounds[3]);
    for (float v : place) key.add(v);
    // The child count keeps trees of different shape apart, such as two siblings against a parent
    // with one child.
    key.add(static_cast<int>(c._children.size()));
    out += key.bytes();
    out += static_cast<char>(0x1f);
    for (const auto& child : c._children)
        if (!_drawn_look(*child, out)) return false;
    return true;
}

// Has to run while the control still has its parent and its drawn state. True means the repaint of
// its area is put off until the end of the next `_ensure_layout`; false means nothing was recorded
// and the caller has to see to the damage.
bool UiRoot::_vacate(Control& c) {
    if (!c._parent || !c._drawn) return false;
    std::string look;
    if (!_drawn_look(c, look)) return false;
    // The parent's token goes along because a new control could later be allocated at a freed
    // parent's address.
    _vacancies.push_back({c._parent, c._parent->life_token(), std::move(look), c._subtree_bounds});
    return true;
}

bool UiRoot::_take_vacancy(Control& c) {
    if (!c._parent || !c._drawn) return false;
    // Where a sibling overlaps it, the order the two are drawn in decides the pixels, and the new one may
    // not keep the old one's place in it: repaint, unless that sibling is new too and repainted itself.
    for (const auto& s : c._parent->_children) {
        if (s.get() == &c || !s->_subtree_bounds.intersects(c._subtree_bounds)) continue;
        // A new sibling that itself took over old pixels counts as fixed too. Of two overlapping
        // newcomers, the second therefore finds `_replaced_in_pass` set on the first and repaints.
        if (s->_added_in_pass != _pass || s->_replaced_in_pass == _pass) return false;
    }
    std::string look;
    if (!_drawn_look(c, look)) return false;
    for (auto it = _vacancies.begin(); it != _vacancies.end(); ++it) {
        if (it->parent != c._parent || !alive(it->parent_life) || it->bounds != c._subtree_bounds || it->look != look)
            continue;
        // A vacancy serves one newcomer. Two identical new rows need two identical removed ones,
        // or the second is repainted.
        _vacancies.erase(it);
        c._replaced_in_pass = _pass;
        return true;
    }
    return false;
}

void UiRoot::_sync_subtree(Control& c, const Transform2D& parent_xf, float parent_opacity, bool parent_visible) {
    const bool visible = parent_visible && c._visible;
    Transform2D xf = parent_xf * c._local_transform();
    // Snap plain translations to whole pixels so that 1-pixel borders and hairlines stay crisp.
    if (xf.xx == 1.0f && xf.yy == 1.0f && xf.xy == 0.0f && xf.yx == 0.0f) {
        xf.x0 = std::round(xf.x0);
        xf.y0 = std::round(xf.y0);
    }
    const float opacity = parent_opacity * c._opacity;
    c._g_xf = xf;
    c._g_visible = visible;
    if (!visible) {
        _undraw(c);
        return;
    }
    // Too faint to draw is not the same as hidden: `_g_visible` stays true, so a fully transparent
    // control still receives pointer events.
    const bool draws = opacity > 0.001f;
    // The extra pixel on each side leaves room for antialiased edges.
    const PixelRect b = draws ? grown(PixelRect::covering(xf.bounds_of(c._visual_rect())), 1) : PixelRect{};
    const bool changed = c._needs_redraw || draws != c._drawn ||
                         (draws && (!(xf == c._drawn_xf) || opacity != c._drawn_opacity ||
                                    c._rect.size != c._drawn_size || !(b == c._bounds)));
    // Both places are needed for a move: the old bounds to erase what was there, the new ones to
    // draw. A control that vanishes or appears adds just one of them.
    if (changed) {
        if (c._drawn) _add_damage(c._bounds);
        if (draws) _add_damage(b);
    }
    c._needs_redraw = false;
    c._drawn = draws;
    c._bounds = b;
    c._drawn_xf = xf;
    c._drawn_opacity = opacity;
    c._drawn_size = c._rect.size;
    // Children may reach outside their parent, so their bounds are joined in. A clip is not
    // subtracted, which can make the result larger than what shows.
    PixelRect sub = b;
    for (auto& child : c._children) {
        _sync(*child, xf, opacity, visible);
        sub = sub.united(child->_subtree_bounds);
    }
    c._subtree_bounds = sub;
}

// Resets the records of the whole subtree. With `damage` false the pixels stay as they are until
// something else repaints them.
void UiRoot::_undraw(Control& c, bool damage) {
    if (damage && c._drawn) _add_damage(c._bounds);
    c._drawn = false;
    c._g_visible = false;
    c._subtree_bounds = {};
    c._bounds = {};
    for (auto& child : c._children) _undraw(*child, damage);
}

UiRoot::Frame UiRoot::render() {
    // Cancelling a capture runs control code that may change the tree, so it comes before layout.
    // The graveyard is flushed after layout, once the `resized` handlers have returned.
    _check_captures();
    _ensure_layout();
    _flush_graveyard();
    // Controls may lie partly or wholly outside the window, so the damage is cut to the image
    // before use.
    const PixelRect damage = _damage.intersected({0, 0, _width, _height});
    _damage = {};
    _last_dirty = damage;
    if (!_surface || damage.empty()) return {};
    cairo_t* cr = cairo_create(_surface);
    // Only pixels that something painted need clearing: the rest of the image is transparent still.
    // Clearing all of a large, mostly empty overlay would cost more than drawing what is on it.
    const cairo_rectangle_int_t d{damage.x, damage.y, damage.width, damage.height};
    cairo_region_t* stale = cairo_region_create_rectangle(&d);
    cairo_region_intersect(stale, _inked);
    // The damaged area is about to be transparent, so it leaves the ink record here, and `_draw`
    // adds back what gets painted. It must follow the intersection above, which needs the old
    // record.
    cairo_region_subtract_rectangle(_inked, &d);
    for (int i = 0, n = cairo_region_num_rectangles(stale); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(stale, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_region_destroy(stale);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    // Filling also empties the path, so the clip set up next consists of the damage rectangle
    // alone.
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_rectangle(cr, damage.x, damage.y, damage.width, damage.height);
    cairo_clip(cr);
    _draw(*_top, cr, damage);
    // An error sticks to a Cairo context and turns later calls into no-ops, so one check at the
    // end covers all the drawing.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        log_error("[UI] drawing the interface: {}", cairo_status_to_string(cairo_status(cr)));
    cairo_destroy(cr);
    // Completes pending drawing before anyone reads the bytes through `pixels`.
    cairo_surface_flush(_surface);
    return {true, damage};
}

void UiRoot::_draw(Control& c, cairo_t* cr, const PixelRect& damage) {
    if (!c._g_visible || c._drawn_opacity <= 0.001f) return;
    if (!c._subtree_bounds.intersects(damage)) return;
    cairo_save(cr);
    // The control's own opacity decides, not the accumulated one: groups nest, so a 0.5 child in a
    // 0.5 parent comes out at 0.25. Drawing the subtree as a group also makes overlapping children
    // fade as one picture instead of showing through each other.
    const bool group = c._opacity < 0.999f;
    if (group) {
        // The group surface takes the size of the clip: keep it to what this subtree touches.
        const PixelRect g = c._subtree_bounds.intersected(damage);
        // `g` is in image pixels, so the transform inherited from the parent must be off while it
        // is used as a clip.
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, g.x, g.y, g.width, g.height);
        cairo_clip(cr);
        cairo_push_group(cr);
    }
    const cairo_matrix_t m = to_cairo(c._g_xf);
    // `_g_xf` already includes all ancestors, so it replaces the matrix; multiplying would apply
    // the parents twice.
    cairo_set_matrix(cr, &m);
    if (c._clip_contents) {
        cairo_rectangle(cr, 0, 0, c._rect.size.x, c._rect.size.y);
        // Set before anything is drawn, so it holds for the control itself, its children and what
        // `_draw_over` adds.
        cairo_clip(cr);
    }
    // Everything a control paints lies in its bounds (its visual rectangle); groups and clips only ever
    // paint where their children did. Layers and containers that paint nothing leave no ink.
    const PixelRect own = c._drawn ? c._bounds.intersected(damage) : PixelRect{};
    const cairo_rectangle_int_t own_ink{own.x, own.y, own.width, own.height};
    if (!own.empty()) {
        // Keeps colours, clips and transforms set by the control's drawing code from leaking into
        // its children.
        cairo_save(cr);
        Painter p(cr);
        c._draw(p);
        cairo_restore(cr);
        if (p.used()) cairo_region_union_rectangle(_inked, &own_ink);
    }
    for (Control* child : c._draw_sequence()) _draw(*child, cr, damage);
    // The second turn comes after the children and so lands on top of them.
    if (!own.empty()) {
        cairo_save(cr);
        cairo_set_matrix(cr, &m);
        Painter p(cr);
        c._draw_over(p);
        cairo_restore(cr);
        if (p.used()) cairo_region_union_rectangle(_inked, &own_ink);
    }
    if (group) {
        cairo_identity_matrix(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, c._opacity);
    }
    cairo_restore(cr);
}

// ---- input -----------------------------------------------------------------------------------

void UiRoot::_collect_hits(Control& c, glm::vec2 screen, std::vector<Hit>& out) {
    // A control scaled to zero has no local point for the pointer, so it and its children cannot
    // be hit.
    if (!c._g_visible || !c._g_xf.invertible()) return;
    const glm::vec2 local = c._g_xf.inverse().apply(screen);
    const bool inside = c._has_point(local);
    // A clipping control hides children outside it, so they are not hit there either. Without
    // clipping, a child that sticks out of its parent is still found.
    if (c._clip_contents && !inside) return;
    const auto& seq = c._draw_sequence();
    // Backwards through the draw sequence means topmost first, and the control itself follows its
    // children because they are drawn over it. `Ignore` leaves out the control but not what is
    // inside it.
    for (auto it = seq.rbegin(); it != seq.rend(); ++it) _collect_hits(**it, screen, out);
    if (inside && c._mouse_filter != MouseFilter::Ignore) out.push_back({&c, c.life_token()});
}

std::vector<UiRoot::Hit> UiRoot::_hits_at(glm::vec2 screen) {
    std::vector<Hit> hits;
    _collect_hits(*_top, screen, hits);
    return hits;
}

bool UiRoot::_blocked_at(glm::vec2 screen) {
    for (Hit& h : _hits_at(screen))
        if (h.control->_mouse_filter == MouseFilter::Stop) return true;
    return false;
}

bool UiRoot::_touch_held() const {
    // Starts at 1 because slot 0 is the mouse.
    for (int s = 1; s < MAX_POINTERS; ++s)
        if (_capture[s].control && alive(_capture[s].life)) return true;
    return false;
}

Control* UiRoot::control_at(glm::vec2 screen) {
    _ensure_layout();
    auto hits = _hits_at(screen);
    return hits.empty() ? nullptr : hits.front().control;
}

// Offers the event from front to back until a control takes it or is a `Stop` control. If the
// control frees itself in the process, the event counts as consumed but `taker` stays unset, so no
// dead pointer gets captured or focused.
bool UiRoot::_deliver(std::vector<Hit>& hits, PointerEvent ev, Control** taker) {
    for (Hit& h : hits) {
        if (!alive(h.life)) continue;
        Control* c = h.control;
        // An earlier handler may have hidden or moved it.
        if (c->_root != this || !c->is_visible_in_tree()) continue;
        ev.position = c->to_local(ev.screen_position);
        ev.inside = true;
        const bool took = c->_pointer_event(ev);
        if (!alive(h.life)) return true;  // it freed itself while handling: the event was its
        if (took || c->_mouse_filter == MouseFilter::Stop) {
            if (taker) *taker = c;
            return true;
        }
    }
    return false;
}

bool UiRoot::_route_pointer(PointerAction action, int pointer, MouseButton button, glm::vec2 pos, glm::vec2 rel,
                            bool touch) {
    const int slot = pointer_slot(pointer);
    PointerEvent ev;
    ev.action = action;
    ev.pointer = pointer;
    ev.button = button;
    ev.screen_position = pos;
    ev.relative = rel;
    ev.touch = touch;

    // A held pointer belongs to the control that took its press.
    if (slot >= 0 && _capture[slot].control && action != PointerAction::Wheel) {
        // A copy, because the slot may be cleared below or changed by the handler.
        Hit cap = _capture[slot];
        if (alive(cap.life)) {
            Control* c = cap.control;
            ev.position = c->to_local(pos);
            ev.inside = c->_has_point(ev.position);
            // Released before the handler runs, so the handler already sees the pointer as free.
            // Another button does not end the hold: with the left button captured, a right release
            // goes to the same control and the capture stays.
            if (action == PointerAction::Up && button == _capture_button[slot]) _capture[slot] = {nullptr, {}};
            c->_pointer_event(ev);
            return true;
        }
        // The holder is gone, so the event is routed by position like any other.
        _capture[slot] = {nullptr, {}};
    }

    auto hits = _hits_at(pos);
    if (action == PointerAction::Down) {
        _hide_tooltip();
        Control* taker = nullptr;
        const bool consumed = _deliver(hits, ev, &taker);
        // The handler may have hidden the control it belongs to; capturing it then would just lead
        // to a cancellation.
        if (taker && slot >= 0 && alive(taker->life_token()) && taker->is_visible_in_tree()) {
            _capture[slot] = {taker, taker->life_token()};
            _capture_button[slot] = button;
        }
        if (button == MouseButton::Left) {
            // A click on a focusable control focuses it, and a click nothing consumed clears the
            // focus. A click consumed by a control that takes no focus, a plain panel for
            // instance, leaves the focus where it was.
            if (taker && taker->_focus_mode != FocusMode::None)
                _set_focus(taker);
            else if (!consumed)
                _set_focus(nullptr);
        }
        return consumed;
    }
    if (action == PointerAction::Wheel) {
        // Wheel steps go on from a `Stop` control to its ancestors, so that a list of buttons inside a
        // scroll container still scrolls.
        Control* stopper = nullptr;
        for (Hit& h : hits) {
            if (!alive(h.life)) continue;
            Control* c = h.control;
            if (c->_root != this || !c->is_visible_in_tree()) continue;
            // Once a `Stop` control has declined, controls that merely lie behind it are shielded,
            // and just its ancestors are still asked.
            if (stopper && !c->is_ancestor_of(stopper)) continue;
            ev.position = c->to_local(pos);
            if (c->_pointer_event(ev)) return true;
            if (!alive(h.life)) return true;
            if (!stopper && c->_mouse_filter == MouseFilter::Stop) stopper = c;
        }
        // A step that nobody used over a `Stop` control still counts as consumed, so it does not
        // reach what lies behind the interface.
        return stopper != nullptr;
    }
    return _deliver(hits, ev, nullptr);
}

// Returns whether the interface used the event. Layout is brought up to date first, because hit
// tests rely on stored transforms.
bool UiRoot::handle_input(const InputEvent& e) {
    _check_captures();
    _ensure_layout();
    bool consumed = false;
    switch (e.type) {
        case InputType::MouseButton: {
            const bool wheel = e.button == MouseButton::WheelUp || e.button == MouseButton::WheelDown ||
                               e.button == MouseButton::WheelLeft || e.button == MouseButton::WheelRight;
            if (e.emulated_from_touch) {
                // The touch itself was delivered; this copy only must not slip past the interface.
                consumed = _touch_held() || _blocked_at(e.position);
                break;
            }
            _mouse = e.position;
            // Done before routing, so a control pressed without earlier motion is already hovered,
            // and again afterwards, because the event may have ended a capture or changed the
            // tree.
            _update_hover(e.position);
            if (wheel && e.pressed)
                consumed = _route_pointer(PointerAction::Wheel, 0, e.button, e.position, {}, false);
            else if (wheel)
                consumed = _blocked_at(e.position);  // the step's release goes where its press went
            else
                consumed = _route_pointer(e.pressed ? PointerAction::Down : PointerAction::Up, 0, e.button, e.position,
                                          {}, false);
            _update_hover(e.position);
            break;
        }
        case InputType::MouseMotion:
            if (e.emulated_from_touch) {
                consumed = _touch_held();
                break;
            }
            _mouse = e.position;
            _update_hover(e.position);
            consumed = _route_pointer(PointerAction::Move, 0, MouseButton::None, e.position, e.relative, false);
            break;
        case InputType::Touch:
            // Shifted by one because pointer 0 is the mouse. Touches act as the left button, so
            // they also move the focus.
            consumed = _route_pointer(e.pressed ? PointerAction::Down : PointerAction::Up, 1 + e.index,
                                      MouseButton::Left, e.position, {}, true);
            break;
        case InputType::TouchDrag:
            consumed =
                _route_pointer(PointerAction::Move, 1 + e.index, MouseButton::None, e.position, e.relative, true);
            break;
        case InputType::Key:
            // Keys go to the focused control alone and are not passed on to its ancestors. While
            // it is hidden it keeps the focus but gets no keys.
            if (_focus && _focus->is_visible_in_tree()) consumed = _focus->_key_event(e);
            break;
        case InputType::PanGesture:
        case InputType::MagnifyGesture:
            break;
    }
    // Comes after the handlers have returned, when no control is still in the middle of this
    // event.
    _flush_graveyard();
    return consumed;
}

void UiRoot::_update_hover(glm::vec2 pos) {
    std::vector<Control*> now;
    // While the mouse is captured, just the holder can be hovered: dragging from a pressed button
    // onto another does not light up the second one.
    const Hit& cap = _capture[0];
    if (cap.control && alive(cap.life)) {
        Control* c = cap.control;
        if (c->is_visible_in_tree() && c->_has_point(c->to_local(pos))) now.push_back(c);
    } else {
        for (Hit& h : _hits_at(pos)) {
            now.push_back(h.control);
            // Controls in front of the first `Stop` control are hovered together with it; those
            // behind it are not.
            if (h.control->_mouse_filter == MouseFilter::Stop) break;
        }
    }
    Control* before = hovered();
    _set_hovered(std::move(now));
    if (hovered() != before) {
        // A change of the hovered `Stop` control starts the wait for a tooltip again.
        _hover_rest = 0.0;
        _hide_tooltip();
    }
}

void UiRoot::_set_hovered(std::vector<Control*> now) {
    // The new list is in place before any callback, so a handler that asks `hovered` gets the new
    // answer. Controls that were left are told before the ones that were entered.
    std::vector<Hit> old = std::move(_hovered);
    _hovered.clear();
    for (Control* c : now) _hovered.push_back({c, c->life_token()});
    auto contains = [](const std::vector<Control*>& v, Control* c) {
        return std::find(v.begin(), v.end(), c) != v.end();
    };
    for (Hit& h : old) {
        if (!alive(h.life) || contains(now, h.control)) continue;
        h.control->_hovered = false;
        h.control->_state_changed();
        // `_state_changed` may have freed the control, so the token is tested again before the
        // signal.
        if (alive(h.life)) h.control->mouse_exited.emit();
    }
    // Runs over a copy, since a handler can remove entries from `_hovered` through `_forget`. The
    // flag on the control keeps one that stays hovered from getting a second `mouse_entered`.
    for (Hit& h : std::vector<Hit>(_hovered)) {
        if (!alive(h.life) || h.control->_hovered) continue;
        h.control->_hovered = true;
        h.control->_state_changed();
        if (alive(h.life)) h.control->mouse_entered.emit();
    }
}

Control* UiRoot::hovered() const {
    // Searches from the back because `_update_hover` ends its list at the `Stop` control. With
    // none in the list the answer is null, even if other controls are hovered.
    for (auto it = _hovered.rbegin(); it != _hovered.rend(); ++it)
        if (alive(it->life) && it->control->_mouse_filter == MouseFilter::Stop) return it->control;
    return nullptr;
}

Control* UiRoot::pointer_capture(int pointer) const {
    const int slot = pointer_slot(pointer);
    if (slot < 0 || !_capture[slot].control || !alive(_capture[slot].life)) return nullptr;
    return _capture[slot].control;
}

void UiRoot::_check_captures() {
    for (Hit& cap : _capture) {
        if (!cap.control) continue;
        // A destroyed holder cannot be told, so its slot is just emptied.
        if (!alive(cap.life)) {
            cap = {nullptr, {}};
            continue;
        }
        if (cap.control->_root != this || !cap.control->is_visible_in_tree()) {
            Control* c = cap.control;
            // Emptied before the control is told, so that a nested check cannot cancel the same
            // capture twice.
            cap = {nullptr, {}};
            c->_pointer_cancelled();
        }
    }
}

// Must run for a control that leaves the tree: `_focus` is a bare pointer without a token and
// would dangle otherwise.
void UiRoot::_forget(Control* c) {
    c->_hovered = false;  // no callbacks: it is leaving the tree or being destroyed
    if (_focus == c) _focus = nullptr;
    for (Hit& cap : _capture)
        if (cap.control == c) cap = {nullptr, {}};
    std::erase_if(_hovered, [c](const Hit& h) { return h.control == c; });
    if (_tooltip_owner.control == c) _tooltip_owner = {nullptr, {}};
}

void UiRoot::_set_focus(Control* c) {
    if (_focus == c) return;
    Control* old = _focus;
    // Switched before either side hears of it, so the old control already finds itself without
    // focus in `_state_changed`. Setting the same control again sends no signals.
    _focus = c;
    if (old) {
        old->_state_changed();
        old->focus_exited.emit();
    }
    if (c) {
        c->_state_changed();
        c->focus_entered.emit();
    }
}

// ---- time and tooltips -----------------------------------------------------------------------

void UiRoot::update(double dt) {
    _tweener.update(dt);
    // Frame updates, in tree order; a control freed or added by another's update is skipped this frame.
    std::vector<Hit> processing;
    // Walks the tree without recursion. Children are pushed in reverse so that the first one is
    // popped first, which gives parent before child and siblings in order. The list is complete
    // before any `_process` runs, as those may change the tree.
    std::vector<Control*> stack{_top.get()};
    while (!stack.empty()) {
        Control* c = stack.back();
        stack.pop_back();
        if (c->_processing) processing.push_back({c, c->life_token()});
        for (auto it = c->_children.rbegin(); it != c->_children.rend(); ++it) stack.push_back(it->get());
    }
    for (Hit& h : processing)
        if (alive(h.life) && h.control->_root == this) h.control->_process(std::max(0.0, dt));
    // Frame updates may have hidden or removed a control that holds a pointer.
    _check_captures();
    Control* h = hovered();
    if (h && !h->tooltip_text().empty() && !_tooltip_panel->is_visible() && !pointer_capture(0)) {
        // Time counts while the mouse is over a control with a tooltip text, no tooltip shows and
        // no button is held on a control.
        _hover_rest += std::max(0.0, dt);
        if (_hover_rest >= _tooltip_delay) {
            _tooltip_owner = {h, h->life_token()};
            _tooltip_label->set_text(h->tooltip_text());
            _tooltip_panel->show();
            // Needed between setting the text and reading the minimum size, so that the position
            // is worked out for the new text.
            _ensure_layout();
            const glm::vec2 at = _tooltip_position(*h, _tooltip_panel->minimum_size());
            _tooltip_panel->set_anchors_preset(AnchorPreset::TopLeft);
            _tooltip_panel->set_offsets(std::round(at.x), std::round(at.y), std::round(at.x), std::round(at.y));
        }
    }
    // Covers an owner that was freed or hidden without any mouse movement, which the hover code
    // would not notice.
    if (_tooltip_panel->is_visible() && (!alive(_tooltip_owner.life) || !_tooltip_owner.control->is_visible_in_tree()))
        _hide_tooltip();
    _flush_graveyard();
}

glm::vec2 UiRoot::_tooltip_position(const Control& owner, glm::vec2 size) const {
    // Below and to the right of the pointer; but a tooltip never covers the control it explains (a
    // button of a bar along the bottom of the screen, say): then it goes just above or below the
    // control, on the side with more room, still beside the pointer. Always inside the window.
    constexpr glm::vec2 POINTER_OFFSET{12.0f, 18.0f};
    constexpr float GAP = 12.0f;  // clear of the rim of a panel round the control
    const glm::vec2 window(static_cast<float>(_width), static_cast<float>(_height));
    // In an 800 by 600 window a tooltip of 200 by 40 can start at (600, 560) at most; with the
    // mouse at (700, 580) it goes exactly there. One larger than the window gets a limit of 0,
    // which keeps the clamp range valid.
    const glm::vec2 far = glm::max(glm::vec2(0.0f), window - size);
    glm::vec2 at = glm::clamp(_mouse + POINTER_OFFSET, glm::vec2(0.0f), far);

    const Transform2D& xf = owner.global_transform();
    // All four corners are needed because the owner may be rotated or scaled.
    const glm::vec2 corners[4] = {xf.apply({0.0f, 0.0f}), xf.apply({owner.size().x, 0.0f}),
                                  xf.apply({0.0f, owner.size().y}), xf.apply(owner.size())};
    glm::vec2 lo = corners[0];
    glm::vec2 hi = corners[0];
    for (const glm::vec2& c : corners) {
        lo = glm::min(lo, c);
        hi = glm::max(hi, c);
    }
    // Strict comparisons: rectangles that merely share an edge do not count as covering.
    const bool covers = at.x < hi.x && at.x + size.x > lo.x && at.y < hi.y && at.y + size.y > lo.y;
    if (!covers) return at;
    const float room_above = lo.y - GAP;
    const float room_below = window.y - (hi.y + GAP);
    // With the owner from y = 560 to 595 in a window 600 high, there are 548 pixels above and -7
    // below, so a 40 pixel tooltip goes to 560 - 12 - 40 = 508. If neither side has room, the
    // first position stands.
    if (room_above >= size.y && room_above >= room_below)
        at.y = lo.y - GAP - size.y;
    else if (room_below >= size.y)
        at.y = hi.y + GAP;
    return at;
}

void UiRoot::_hide_tooltip() {
    if (_tooltip_panel && _tooltip_panel->is_visible()) _tooltip_panel->hide();
    _tooltip_owner = {nullptr, {}};
}

// Replaces the look taken from the default theme at construction, which later theme changes do not
// touch.
void UiRoot::set_tooltip_look(const StyleBox& panel, const Font& font, float font_size, const Color& color) {
    _tooltip_panel->set_style(panel);
    _tooltip_label->set_font(font);
    _tooltip_label->set_font_size(font_size);
    _tooltip_label->set_font_color(color);
}

const Label* UiRoot::tooltip() const {
    // Null while no tooltip shows; the label itself exists all the time and keeps its last text.
    return _tooltip_panel->is_visible() ? _tooltip_label : nullptr;
}

}  // namespace verdantia::engine::ui
