/*
 * Keeps the tree of controls, works out their rectangles and holds the visual and input state that
 * goes with them. A parent owns its children, and attaching or detaching a subtree passes the root
 * pointer down it or clears it. Layout setters record values and queue a pass on the root.
 * Children then get their place from _anchored_rect() or, in containers, from fit_child_in_rect();
 * both end in _set_rect(), which holds the size to _min_cache, so that cache has to be current
 * before children are placed. Focus is kept in the root, not here.
 */
#include "engine/ui/control.hpp"

#include <algorithm>
#include <cmath>

#include "engine/anim/tween.hpp"
#include "engine/ui/painter.hpp"
#include "engine/ui/ui_root.hpp"

namespace verdantia::engine::ui {

Control::Control() = default;

Control::~Control() {
    // Children go first, each forgetting itself in the root; then this one.
    _freed.clear();
    _children.clear();
    // A control taken out by remove_child() has no root any more and skips this. Children
    // destroyed above have already reported their own bounds, so this one adds only its own.
    if (_root) {
        if (_drawn) _root->_add_damage(_bounds);
        _root->_forget(this);
    }
}

// ---- tree ------------------------------------------------------------------------------------

void Control::_add_child(std::unique_ptr<Control> child) {
    if (!child) return;
    if (child->_parent) {
        // Already someone's child: that parent keeps it. Passing a unique_ptr that another parent owns is
        // impossible, so this only guards against misuse through release().
        return;
    }
    // The raw pointer is taken first because the unique_ptr is empty after the move.
    Control* c = child.get();
    c->_parent = this;
    _children.push_back(std::move(child));
    _sorted_dirty = true;
    // Without a root the child simply waits: _attach() reaches it when an ancestor joins one.
    if (_root) {
        c->_attach(_root);
        c->_added_in_pass = _root->_pass;
    }
    queue_layout();
}

// Hands ownership to the caller, or returns null when the control is not a direct child.
std::unique_ptr<Control> Control::remove_child(Control* child) {
    auto it = std::find_if(_children.begin(), _children.end(),
                           [child](const std::unique_ptr<Control>& c) { return c.get() == child; });
    if (it == _children.end()) return nullptr;
    std::unique_ptr<Control> out = std::move(*it);
    _children.erase(it);
    _sorted_dirty = true;
    // Detaching comes before _parent is cleared, so the root is told while the control still knows
    // its old parent.
    out->_detach();
    out->_parent = nullptr;
    queue_layout();
    return out;
}

// Takes the control out of the tree at once but leaves its destruction to a later owner, so it can
// be called from one of the control's own handlers. A control without a parent is left alone.
void Control::queue_free() {
    if (!_parent) return;
    // Both pointers are read now because remove_child() clears them.
    Control* p = _parent;
    UiRoot* r = _root;
    std::unique_ptr<Control> self = p->remove_child(this);
    if (!self) return;
    if (r)
        r->_bury(std::move(self));
    else
        p->_freed.push_back(std::move(self));
}

void Control::move_child(Control* child, size_t index) {
    auto it = std::find_if(_children.begin(), _children.end(),
                           [child](const std::unique_ptr<Control>& c) { return c.get() == child; });
    if (it == _children.end()) return;
    std::unique_ptr<Control> c = std::move(*it);
    _children.erase(it);
    // The index counts the children after the removal: moving A to 2 in A B C D gives B C A D. An
    // index past the end means last.
    index = std::min(index, _children.size());
    _children.insert(_children.begin() + static_cast<std::ptrdiff_t>(index), std::move(c));
    _sorted_dirty = true;
    queue_layout();
    queue_redraw();
}

// Looks through all direct children before descending, so a near match wins over a deeper one in
// an earlier branch.
Control* Control::find_child(std::string_view name, bool recursive) const {
    for (const auto& c : _children)
        if (c->_name == name) return c.get();
    if (recursive)
        for (const auto& c : _children)
            if (Control* f = c->find_child(name, true)) return f;
    return nullptr;
}

// A control counts as its own ancestor; null gives false.
bool Control::is_ancestor_of(const Control* c) const {
    for (; c; c = c->_parent)
        if (c == this) return true;
    return false;
}

void Control::_attach(UiRoot* root) {
    _root = root;
    // Nothing of this control has been painted for the new root yet, whatever happened under an
    // earlier one.
    _drawn = false;
    _needs_redraw = true;
    for (auto& f : _freed) root->_bury(std::move(f));
    _freed.clear();
    for (auto& c : _children) c->_attach(root);
}

void Control::_detach() {
    if (!_root) return;
    UiRoot* r = _root;
    // Where the next layout pass puts a control that looks the same in its place, nothing is repainted.
    const bool vacated = r->_vacate(*this);
    // The bounds of the subtree count even if this control drew nothing itself, since its
    // descendants may have.
    if (!vacated && (_drawn || !_subtree_bounds.empty())) r->_add_damage(_subtree_bounds);
    r->_undraw(*this, !vacated);
    // Forget bottom-up so that focus, hover and captures held anywhere in the subtree are dropped.
    for (auto& c : _children) c->_detach();
    r->_forget(this);
    _root = nullptr;
    r->_queue_layout();
}

// ---- layout ----------------------------------------------------------------------------------

void Control::queue_layout() {
    // Without a root the request is dropped; _add_child() queues a layout after attaching a
    // subtree, which makes up for it.
    if (_root) _root->_queue_layout();
}

void Control::set_anchors(float left, float top, float right, float bottom) {
    _anchor = {left, top, right, bottom};
    queue_layout();
}

void Control::set_offsets(float left, float top, float right, float bottom) {
    _offset = {left, top, right, bottom};
    queue_layout();
}

// Each preset is a row of anchors, offsets and growth directions. The margin m points inwards, so
// it is negative at right and bottom edges, and it has no effect on a centred axis. BottomRight
// with m = 8 in a parent 200 wide puts both edges at 192; growing towards Begin, a minimum width
// of 50 then gives 142 to 192.
void Control::set_anchors_preset(AnchorPreset preset, float m, bool keep_offsets) {
    using G = GrowDirection;
    struct P {
        Sides a;
        Sides o;
        G h, v;
    };
    P p{};
    switch (preset) {
        case AnchorPreset::TopLeft:
            p = {{0, 0, 0, 0}, {m, m, m, m}, G::End, G::End};
            break;
        case AnchorPreset::TopRight:
            p = {{1, 0, 1, 0}, {-m, m, -m, m}, G::Begin, G::End};
            break;
        case AnchorPreset::BottomLeft:
            p = {{0, 1, 0, 1}, {m, -m, m, -m}, G::End, G::Begin};
            break;
        case AnchorPreset::BottomRight:
            p = {{1, 1, 1, 1}, {-m, -m, -m, -m}, G::Begin, G::Begin};
            break;
        case AnchorPreset::CenterLeft:
            p = {{0, 0.5f, 0, 0.5f}, {m, 0, m, 0}, G::End, G::Both};
            break;
        case AnchorPreset::CenterTop:
            p = {{0.5f, 0, 0.5f, 0}, {0, m, 0, m}, G::Both, G::End};
            break;
        case AnchorPreset::CenterRight:
            p = {{1, 0.5f, 1, 0.5f}, {-m, 0, -m, 0}, G::Begin, G::Both};
            break;
        case AnchorPreset::CenterBottom:
            p = {{0.5f, 1, 0.5f, 1}, {0, -m, 0, -m}, G::Both, G::Begin};
            break;
        case AnchorPreset::Center:
            p = {{0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 0}, G::Both, G::Both};
            break;
        case AnchorPreset::LeftWide:
            p = {{0, 0, 0, 1}, {m, m, m, -m}, G::End, G::End};
            break;
        case AnchorPreset::TopWide:
            p = {{0, 0, 1, 0}, {m, m, -m, m}, G::End, G::End};
            break;
        case AnchorPreset::RightWide:
            p = {{1, 0, 1, 1}, {-m, m, -m, -m}, G::Begin, G::End};
            break;
        case AnchorPreset::BottomWide:
            p = {{0, 1, 1, 1}, {m, -m, -m, -m}, G::End, G::Begin};
            break;
        case AnchorPreset::VCenterWide:
            p = {{0, 0.5f, 1, 0.5f}, {m, 0, -m, 0}, G::End, G::Both};
            break;
        case AnchorPreset::HCenterWide:
            p = {{0.5f, 0, 0.5f, 1}, {0, m, 0, -m}, G::Both, G::End};
            break;
        case AnchorPreset::FullRect:
            p = {{0, 0, 1, 1}, {m, m, -m, -m}, G::End, G::End};
            break;
    }
    _anchor = p.a;
    // Keeping the offsets keeps the growth directions too; only the anchors change.
    if (!keep_offsets) {
        _offset = p.o;
        _h_grow = p.h;
        _v_grow = p.v;
    }
    queue_layout();
}

// Moves opposite offsets by the same amount, so the size is unchanged: going from x 10 to 25 adds
// 15 to left and right. _rect is updated at once so that a second call before the next layout
// measures from the new place.
void Control::set_position(glm::vec2 position) {
    const glm::vec2 d = position - _rect.position;
    _offset.left += d.x;
    _offset.right += d.x;
    _offset.top += d.y;
    _offset.bottom += d.y;
    _rect.position = position;
    queue_layout();
}

void Control::set_size(glm::vec2 size) {
    // Only the right and bottom offsets change. They take the size asked for, while _rect is held
    // at the cached minimum until layout applies the same limit.
    _offset.right += size.x - _rect.size.x;
    _offset.bottom += size.y - _rect.size.y;
    _rect.size = glm::max(size, _min_cache);
    queue_layout();
}

void Control::set_custom_minimum_size(glm::vec2 size) {
    size = glm::max(size, glm::vec2(0.0f));
    if (size == _custom_min) return;
    _custom_min = size;
    queue_layout();
}

glm::vec2 Control::compute_minimum_size() const {
    // The custom size can raise the control's own minimum but not lower it.
    return glm::max(_custom_min, _get_minimum_size());
}

void Control::set_h_size_flags(SizeFlags f) {
    _h_flags = f;
    queue_layout();
}

void Control::set_v_size_flags(SizeFlags f) {
    _v_flags = f;
    queue_layout();
}

void Control::set_stretch_ratio(float ratio) {
    // A negative ratio counts as zero.
    _stretch_ratio = std::max(0.0f, ratio);
    queue_layout();
}

void Control::set_h_grow_direction(GrowDirection d) {
    _h_grow = d;
    queue_layout();
}

void Control::set_v_grow_direction(GrowDirection d) {
    _v_grow = d;
    queue_layout();
}

// Each edge is anchor times parent size plus offset. If the span is below the minimum, the growth
// direction says which edge gives way: anchors of 0.5 and offsets of 0 in a parent of 400 put both
// edges at 200, and a minimum of 100 with Both gives 150 to 250.
Rect Control::_anchored_rect(glm::vec2 parent_size) const {
    auto axis = [](float a0, float a1, float o0, float o1, float parent, float min, GrowDirection grow, float& pos,
                   float& size) {
        float lo = a0 * parent + o0;
        float hi = a1 * parent + o1;
        if (hi - lo < min) {
            switch (grow) {
                case GrowDirection::Begin:
                    lo = hi - min;
                    break;
                case GrowDirection::End:
                    hi = lo + min;
                    break;
                case GrowDirection::Both: {
                    const float c = (lo + hi) * 0.5f;
                    lo = c - min * 0.5f;
                    hi = lo + min;
                    break;
                }
            }
        }
        pos = lo;
        size = hi - lo;
    };
    Rect r;
    axis(_anchor.left, _anchor.right, _offset.left, _offset.right, parent_size.x, _min_cache.x, _h_grow, r.position.x,
         r.size.x);
    axis(_anchor.top, _anchor.bottom, _offset.top, _offset.bottom, parent_size.y, _min_cache.y, _v_grow, r.position.y,
         r.size.y);
    return r;
}

void Control::_layout_children() {
    // Hidden children are placed as well, unlike in containers that go through layout_children().
    for (auto& c : _children) c->_set_rect(c->_anchored_rect(_rect.size));
}

void Control::_set_rect(const Rect& r) {
    Rect n = r;
    // Only the size grows; the top left corner stays as given.
    n.size = glm::max(n.size, _min_cache);
    _rect = n;
}

// Fill takes the whole cell, or the minimum if that is larger; the other alignments take exactly
// the minimum. In a cell from 10 with 100 available, a child needing 30 goes to 45 for Center and
// 80 for End.
void Control::fit_child_in_rect(Control& child, const Rect& cell) {
    const glm::vec2 min = child._min_cache;
    Rect out = cell;
    auto axis = [](SizeFlags f, float start, float avail, float need, float& pos, float& size) {
        if (f.align == SizeFlags::Align::Fill) {
            pos = start;
            size = std::max(avail, need);
            return;
        }
        size = need;
        switch (f.align) {
            case SizeFlags::Align::Begin:
                pos = start;
                break;
            case SizeFlags::Align::Center:
                pos = start + std::floor((avail - need) * 0.5f);
                break;
            case SizeFlags::Align::End:
                pos = start + avail - need;
                break;
            case SizeFlags::Align::Fill:
                break;
        }
    };
    axis(child._h_flags, cell.position.x, cell.size.x, min.x, out.position.x, out.size.x);
    axis(child._v_flags, cell.position.y, cell.size.y, min.y, out.position.y, out.size.y);
    child._set_rect(out);
}

// Lists the visible children in child order, not draw order, as a new vector, so later changes to
// the tree do not alter it.
std::vector<Control*> Control::layout_children() const {
    std::vector<Control*> out;
    out.reserve(_children.size());
    for (const auto& c : _children)
        if (c->_visible) out.push_back(c.get());
    return out;
}

Transform2D Control::_local_transform() const {
    const glm::vec2 pivot = pivot_offset();
    Transform2D t = Transform2D::translation(_rect.position + _translation);
    if (_rotation != 0.0f || _scale != glm::vec2(1.0f)) {
        // Read from the right: the pivot moves to the origin, scale and rotation apply, and it
        // moves back. With pivot (50, 20) and scale 2 the point (50, 20) stays put and (0, 0) goes
        // to (-50, -20).
        t = t * Transform2D::translation(pivot) * Transform2D::rotation(_rotation) * Transform2D::scaling(_scale) *
            Transform2D::translation(-pivot);
    }
    return t;
}

// Rebuilt only when marked dirty, so code that changes the children or a draw order must set
// _sorted_dirty, or the list may hold removed controls. The stable sort leaves children of equal
// order in child order.
const std::vector<Control*>& Control::_draw_sequence() {
    if (_sorted_dirty) {
        _sorted.clear();
        for (auto& c : _children) _sorted.push_back(c.get());
        std::stable_sort(_sorted.begin(), _sorted.end(),
                         [](const Control* a, const Control* b) { return a->_draw_order < b->_draw_order; });
        _sorted_dirty = false;
    }
    return _sorted;
}

// ---- look ------------------------------------------------------------------------------------

void Control::set_visible(bool visible) {
    if (_visible == visible) return;
    _visible = visible;
    // Containers leave hidden children out, so siblings may move.
    queue_layout();
    visibility_changed.emit();
}

bool Control::is_visible_in_tree() const {
    for (const Control* c = this; c; c = c->_parent)
        if (!c->_visible) return false;
    return true;
}

void Control::set_opacity(float opacity) {
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (_opacity == opacity) return;
    // Only stored: like scale, rotation, pivot and translation below, it queues neither redraw nor
    // layout.
    _opacity = opacity;
}

void Control::set_scale(glm::vec2 scale) {
    if (_scale == scale) return;
    _scale = scale;
}

void Control::set_rotation(float radians) {
    if (_rotation == radians) return;
    _rotation = radians;
}

void Control::set_pivot_offset(glm::vec2 pivot) {
    _pivot = pivot;
    // The latest call wins: an explicit pivot switches centring off.
    _pivot_centred = false;
}

void Control::set_pivot_centered(bool centred) {
    _pivot_centred = centred;
}

void Control::set_translation(glm::vec2 t) {
    if (_translation == t) return;
    _translation = t;
}

void Control::set_draw_order(int order) {
    if (_draw_order == order) return;
    _draw_order = order;
    // The list that goes stale is the parent's, since that is where this control is sorted.
    if (_parent) _parent->_sorted_dirty = true;
    queue_redraw();
}

void Control::set_clip_contents(bool clip) {
    _clip_contents = clip;
    queue_redraw();
    queue_layout();
}

void Control::queue_redraw() {
    _needs_redraw = true;
}

void Control::_draw(Painter&) {}
void Control::_draw_over(Painter&) {}

// ---- input -----------------------------------------------------------------------------------

void Control::set_focus_mode(FocusMode m) {
    _focus_mode = m;
    // A control that can no longer take focus must not keep it.
    if (m == FocusMode::None && has_focus()) release_focus();
}

void Control::grab_focus() {
    if (_root && _focus_mode != FocusMode::None) _root->_set_focus(this);
}

void Control::release_focus() {
    // Checked so that a control without focus cannot take it from the one that has it.
    if (_root && _root->_focus == this) _root->_set_focus(nullptr);
}

bool Control::has_focus() const {
    return _root && _root->_focus == this;
}

bool Control::_pointer_event(const PointerEvent&) {
    return false;
}
bool Control::_key_event(const InputEvent&) {
    return false;
}

// ---- life ------------------------------------------------------------------------------------

std::shared_ptr<Tween> Control::create_tween() {
    // A control outside any root has no tweener to use, so it gets an instant tween.
    if (_root) return _root->tweener().create();
    return Tween::instant();
}

}  // namespace verdantia::engine::ui
