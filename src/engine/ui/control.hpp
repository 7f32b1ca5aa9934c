#pragma once
// `Control`: one element of the retained interface tree. A control has a rectangle inside its parent,
// set by anchors and offsets (or by its container), a minimum size, visibility, opacity, a scale and
// rotation about a pivot, a drawing order among its siblings and a pointer filter. Subclasses draw
// themselves (`_draw`), report the size their content needs (`_get_minimum_size`), place their
// children (`_layout_children`) and take input (`_pointer_event`, `_key_event`).
//
// Ownership: a control owns its children (`add_child` takes a `unique_ptr` and hands back an observing
// pointer, valid until the child is removed or its parent destroyed). The tree is attached to a
// `UiRoot`, which lays it out, routes input into it and draws it. Main thread only.
//
// Layout (per axis): without a container, the edges are anchor × parent size + offset; if that is
// narrower than the minimum size the control grows by its grow direction. A container parent places
// its children instead, honouring their size flags. Sizes never go below the minimum size.
//
// Pointer filter: `Stop` takes the events over its rectangle, whether or not it acts on them, so
// nothing behind it sees them; `Pass` sees them and, if it does not act on one, lets it go on to what
// lies behind it (the controls below, then its parents, then the unhandled-input listeners); `Ignore`
// never sees them, though its children still do.

#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.hpp"
#include "engine/input/input_event.hpp"
#include "engine/ui/raster_cache.hpp"
#include "engine/ui/rect.hpp"
#include "engine/ui/style_box.hpp"
#include "engine/ui/transform2d.hpp"

namespace verdantia::engine {
class Tween;
}

namespace verdantia::engine::ui {

class UiRoot;
class Painter;

enum class MouseFilter { Stop, Pass, Ignore };
/// `Click`: takes keyboard focus when pressed; `All` as well (and may be given focus by code).
enum class FocusMode { None, Click, All };
/// Which way a control grows when its minimum size exceeds its anchored rectangle: `Begin` towards
/// the top or left, `End` towards the bottom or right, `Both` evenly about its centre.
enum class GrowDirection { Begin, End, Both };

/// How a container places a child along one axis: stretched over its cell (`Fill`) or at its minimum
/// size at the start, centre or end of it; `expand` asks for a share of the container's spare room.
struct SizeFlags {
    enum class Align { Fill, Begin, Center, End };
    Align align = Align::Fill;
    bool expand = false;

    [[nodiscard]] static SizeFlags fill() { return {Align::Fill, false}; }
    [[nodiscard]] static SizeFlags expand_fill() { return {Align::Fill, true}; }
    [[nodiscard]] static SizeFlags shrink_begin() { return {Align::Begin, false}; }
    [[nodiscard]] static SizeFlags shrink_center() { return {Align::Center, false}; }
    [[nodiscard]] static SizeFlags shrink_end() { return {Align::End, false}; }
    friend bool operator==(const SizeFlags&, const SizeFlags&) = default;
};

/// Common anchor layouts. The `..._WIDE` presets stretch along one side, `FullRect` over the parent.
enum class AnchorPreset {
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    CenterLeft,
    CenterTop,
    CenterRight,
    CenterBottom,
    Center,
    LeftWide,
    TopWide,
    RightWide,
    BottomWide,
    VCenterWide,
    HCenterWide,
    FullRect,
};

enum class PointerAction { Down, Up, Move, Wheel };

/// A pointer event as a control sees it.
struct PointerEvent {
    PointerAction action = PointerAction::Move;
    int pointer = 0;                         // 0 the mouse; 1 + finger index for a touch
    MouseButton button = MouseButton::Left;  // Down, Up, Wheel; Left for touches
    glm::vec2 position{0.0f};                // in the control's own space (origin top-left)
    glm::vec2 screen_position{0.0f};         // in interface image pixels
    glm::vec2 relative{0.0f};                // Move: motion in interface pixels
    bool touch = false;
    bool inside = true;  // the pointer is over the control (false while captured outside)
};

class Control {
public:
    Control();
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // ---- tree --------------------------------------------------------------------------------
    /// Appends `child` as the last child; returns it (observing). Null `child` returns null.
    template <typename T>
    T* add_child(std::unique_ptr<T> child) {
        T* raw = child.get();
        _add_child(std::unique_ptr<Control>(std::move(child)));
        return raw;
    }
    /// Makes a `T` from `args` and appends it.
    template <typename T, typename... Args>
    T* add(Args&&... args) {
        return add_child(std::make_unique<T>(std::forward<Args>(args)...));
    }
    /// Takes `child` out of this control and hands it back; null if it is not a child. Never call it on
    /// a control whose handler is running; use `queue_free` there.
    std::unique_ptr<Control> remove_child(Control* child);
    /// Takes this control out of its parent at once (it is no longer drawn or hit) and destroys it when
    /// the current event or update has been handled, so a handler may free the control it runs in.
    /// Without a root the parent keeps it until the parent is destroyed or joins a root.
    void queue_free();
    /// Moves `child` to position `index` among the children (clamped).
    void move_child(Control* child, size_t index);
    [[nodiscard]] Control* parent() const { return _parent; }
    [[nodiscard]] size_t child_count() const { return _children.size(); }
    [[nodiscard]] Control* child(size_t i) const { return i < _children.size() ? _children[i].get() : nullptr; }
    /// The first descendant named `name`, searched depth-first (only direct children unless `recursive`).
    [[nodiscard]] Control* find_child(std::string_view name, bool recursive = true) const;
    /// True if `c` is this control or lies below it.
    [[nodiscard]] bool is_ancestor_of(const Control* c) const;
    [[nodiscard]] UiRoot* root() const { return _root; }
    [[nodiscard]] const std::string& name() const { return _name; }
    void set_name(std::string name) { _name = std::move(name); }

    // ---- layout ------------------------------------------------------------------------------
    /// Anchors as fractions of the parent's size (0 left/top, 1 right/bottom).
    void set_anchors(float left, float top, float right, float bottom);
    /// Offsets in pixels added to the anchored edges.
    void set_offsets(float left, float top, float right, float bottom);
    /// Sets the anchors of `preset`; unless `keep_offsets`, also zeroes the offsets and sets the grow
    /// directions so that a control sized by its minimum size sits at the preset's place, `margin`
    /// pixels in from the edges it touches.
    void set_anchors_preset(AnchorPreset preset, float margin = 0.0f, bool keep_offsets = false);
    [[nodiscard]] const Sides& anchors() const { return _anchor; }
    [[nodiscard]] const Sides& offsets() const { return _offset; }
    /// Moves the control without changing its size (shifts the offsets). Containers override it.
    void set_position(glm::vec2 position);
    /// Sets the size through the right and bottom offsets.
    void set_size(glm::vec2 size);
    void set_custom_minimum_size(glm::vec2 size);
    [[nodiscard]] glm::vec2 custom_minimum_size() const { return _custom_min; }
    /// The larger of the custom minimum size and what the content needs, as of the last layout (the
    /// root lays out before it draws or routes input; `UiRoot::layout()` forces it).
    [[nodiscard]] glm::vec2 minimum_size() const { return _min_cache; }
    /// Computes the minimum size now, without a layout pass.
    [[nodiscard]] glm::vec2 compute_minimum_size() const;
    void set_h_size_flags(SizeFlags f);
    void set_v_size_flags(SizeFlags f);
    [[nodiscard]] SizeFlags h_size_flags() const { return _h_flags; }
    [[nodiscard]] SizeFlags v_size_flags() const { return _v_flags; }
    /// Weight of this child's share of a box container's spare room (default 1).
    void set_stretch_ratio(float ratio);
    [[nodiscard]] float stretch_ratio() const { return _stretch_ratio; }
    void set_h_grow_direction(GrowDirection d);
    void set_v_grow_direction(GrowDirection d);
    /// Position in the parent and size, as of the last layout.
    [[nodiscard]] Rect rect() const { return _rect; }
    [[nodiscard]] glm::vec2 size() const { return _rect.size; }
    [[nodiscard]] glm::vec2 position() const { return _rect.position; }
    /// From this control's space to interface pixels, as of the last layout.
    [[nodiscard]] const Transform2D& global_transform() const { return _g_xf; }
    /// An interface pixel position in this control's space.
    [[nodiscard]] glm::vec2 to_local(glm::vec2 screen) const { return _g_xf.inverse().apply(screen); }
    /// Asks the root for a new layout pass (minimum sizes, rectangles) before the next draw.
    void queue_layout();

    // ---- look --------------------------------------------------------------------------------
    void set_visible(bool visible);
    void show() { set_visible(true); }
    void hide() { set_visible(false); }
    [[nodiscard]] bool is_visible() const { return _visible; }
    /// Visible and every ancestor visible.
    [[nodiscard]] bool is_visible_in_tree() const;
    /// Multiplies the alpha of the control and everything in it; 0 draws nothing but still takes the
    /// pointer as its filter says.
    void set_opacity(float opacity);
    [[nodiscard]] float opacity() const { return _opacity; }
    void set_scale(glm::vec2 scale);
    [[nodiscard]] glm::vec2 scale() const { return _scale; }
    /// Radians, clockwise on the screen, about the pivot.
    void set_rotation(float radians);
    [[nodiscard]] float rotation() const { return _rotation; }
    /// Point of the control (own pixels from its top-left corner) that scale and rotation keep in place.
    void set_pivot_offset(glm::vec2 pivot);
    [[nodiscard]] glm::vec2 pivot_offset() const { return _pivot_centred ? _rect.size * 0.5f : _pivot; }
    /// Keeps the pivot at the centre through every resize.
    void set_pivot_centered(bool centred);
    /// A shift in pixels applied after layout; moves what is drawn and hit, never the layout. Animate
    /// this (not the position) for children of containers.
    void set_translation(glm::vec2 t);
    [[nodiscard]] glm::vec2 translation() const { return _translation; }
    /// Siblings are drawn in ascending drawing order (ties in child order) and hit in the reverse.
    void set_draw_order(int order);
    [[nodiscard]] int draw_order() const { return _draw_order; }
    /// Clips drawing and hits of the children to this control's rectangle.
    void set_clip_contents(bool clip);
    [[nodiscard]] bool clip_contents() const { return _clip_contents; }
    /// Asks for this control to be drawn again at the next frame. (Moves, fades and transforms are noticed
    /// without it: the root compares each control with how it was last drawn.)
    void queue_redraw();

    // ---- input -------------------------------------------------------------------------------
    void set_mouse_filter(MouseFilter f) { _mouse_filter = f; }
    [[nodiscard]] MouseFilter mouse_filter() const { return _mouse_filter; }
    void set_focus_mode(FocusMode m);
    [[nodiscard]] FocusMode focus_mode() const { return _focus_mode; }
    void grab_focus();
    void release_focus();
    [[nodiscard]] bool has_focus() const;
    /// The mouse is over this control and no `Stop` control in front of it.
    [[nodiscard]] bool is_hovered() const { return _hovered; }
    void set_tooltip_text(std::string text) { _tooltip = std::move(text); }
    [[nodiscard]] const std::string& tooltip_text() const { return _tooltip; }

    // ---- life --------------------------------------------------------------------------------
    /// Expires when this control is destroyed; tweens and deferred calls hold it to stay safe.
    [[nodiscard]] std::weak_ptr<void> life_token() const { return _life; }
    /// Keeps `c` for as long as this control lives (subscriptions the control's behaviour relies on).
    void own(Connection c) { _owned.push_back(std::move(c)); }
    /// A tween on the root's tweener. Outside a tree there is no time: the tween's tracks jump to their
    /// end values as they are added and its `then` callbacks run at once.
    [[nodiscard]] std::shared_ptr<Tween> create_tween();
    /// Whether `_process` runs once a frame (from `UiRoot::update`), shown or hidden. Off by default.
    void set_process(bool on) { _processing = on; }
    [[nodiscard]] bool is_processing() const { return _processing; }

    Signal<> resized;
    Signal<> visibility_changed;
    Signal<> mouse_entered;
    Signal<> mouse_exited;
    Signal<> focus_entered;
    Signal<> focus_exited;

protected:
    /// The size the content needs; the default needs none.
    [[nodiscard]] virtual glm::vec2 _get_minimum_size() const { return glm::vec2(0.0f); }
    /// Draws the control in its own space; children are drawn afterwards by the root.
    virtual void _draw(Painter& painter);
    /// Where `_draw` may paint, in own space (the rectangle, grown by shadows or overhangs).
    [[nodiscard]] virtual Rect _visual_rect() const { return {glm::vec2(0.0f), _rect.size}; }
    /// Places the children; the default places each by its anchors, offsets and minimum size.
    virtual void _layout_children();
    /// Whether a point in own space is on the control; the default is its rectangle.
    [[nodiscard]] virtual bool _has_point(glm::vec2 local) const {
        return Rect{glm::vec2(0.0f), _rect.size}.has_point(local);
    }
    /// A pointer event for this control; return true to take it (a `Down` taken also captures the
    /// pointer: its moves and its `Up` come here wherever the pointer goes).
    virtual bool _pointer_event(const PointerEvent& event);
    /// A key event while this control has focus; return true to take it.
    virtual bool _key_event(const InputEvent& event);
    /// `is_hovered()` or `has_focus()` changed; the default redraws.
    virtual void _state_changed() { queue_redraw(); }
    /// A pointer capture ended without an `Up` (the control was hidden or removed).
    virtual void _pointer_cancelled() {}
    /// Once a frame while processing is on: `dt` seconds have passed (spinners, pulses, breathing).
    virtual void _process(double dt) { (void)dt; }
    /// Adds to `key` everything that `_draw` and `_draw_over` paint from besides the size and the place
    /// (which the root compares itself) and returns true; returns false when that is not known, which is
    /// the default. A control whose look is known, added where one with the same look was taken out since
    /// the last frame (a bar rebuilt on a press), is not repainted there.
    [[nodiscard]] virtual bool _look(RasterKey& key) const {
        (void)key;
        return false;
    }

    /// Draws over the children, after them (scroll bars, focus rings).
    virtual void _draw_over(Painter& painter);

    /// For containers: places `child` in `cell` by the child's size flags and minimum size.
    static void fit_child_in_rect(Control& child, const Rect& cell);
    /// For containers: sets `child`'s rectangle as it stands (never below its minimum size).
    static void set_child_rect(Control& child, const Rect& r) { child._set_rect(r); }
    /// For containers: the children that take part in layout (visible ones), in child order.
    [[nodiscard]] std::vector<Control*> layout_children() const;
    /// Sets the rectangle directly (layout only).
    void _set_rect(const Rect& r);

private:
    friend class UiRoot;

    void _add_child(std::unique_ptr<Control> child);
    void _attach(UiRoot* root);
    void _detach();
    [[nodiscard]] Rect _anchored_rect(glm::vec2 parent_size) const;
    [[nodiscard]] Transform2D _local_transform() const;
    [[nodiscard]] const std::vector<Control*>& _draw_sequence();

    std::string _name;
    Control* _parent = nullptr;
    UiRoot* _root = nullptr;
    std::vector<std::unique_ptr<Control>> _children;
    std::vector<Control*> _sorted;  // children by drawing order
    bool _sorted_dirty = true;

    Sides _anchor;
    Sides _offset;
    glm::vec2 _custom_min{0.0f};
    glm::vec2 _min_cache{0.0f};
    SizeFlags _h_flags;
    SizeFlags _v_flags;
    float _stretch_ratio = 1.0f;
    GrowDirection _h_grow = GrowDirection::End;
    GrowDirection _v_grow = GrowDirection::End;
    Rect _rect;

    bool _visible = true;
    float _opacity = 1.0f;
    glm::vec2 _scale{1.0f};
    float _rotation = 0.0f;
    glm::vec2 _pivot{0.0f};
    bool _pivot_centred = false;
    glm::vec2 _translation{0.0f};
    int _draw_order = 0;
    bool _clip_contents = false;

    MouseFilter _mouse_filter = MouseFilter::Stop;
    FocusMode _focus_mode = FocusMode::None;
    bool _hovered = false;
    std::string _tooltip;

    // Frame state, kept by the root: what was last drawn, for the damaged region.
    Transform2D _g_xf;
    bool _g_visible = false;
    PixelRect _bounds;          // own visual rectangle in interface pixels
    PixelRect _subtree_bounds;  // with every visible descendant
    bool _drawn = false;        // drawn in the image now
    Transform2D _drawn_xf;
    float _drawn_opacity = 1.0f;
    glm::vec2 _drawn_size{0.0f};
    bool _needs_redraw = true;
    unsigned long long _added_in_pass = 0;     // the root's layout pass that first saw it added to the tree
    unsigned long long _replaced_in_pass = 0;  // the pass in which it took the place of an equal look

    bool _processing = false;
    std::shared_ptr<char> _life = std::make_shared<char>(0);
    std::vector<Connection> _owned;
    std::vector<std::unique_ptr<Control>> _freed;  // children freed while there was no root
};

}  // namespace verdantia::engine::ui
