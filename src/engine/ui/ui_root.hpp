#pragma once
// `UiRoot`: one interface of a given pixel size. It owns a control tree, lays it out, routes input
// events into it, advances the tweens of its controls, and draws it with Cairo into an ARGB32
// premultiplied image (BGRA bytes in memory on little-endian machines) that the renderer composites
// over the scene. Drawing is incremental: `render()` repaints only the region that changed since the
// last frame (controls moved, restyled, shown, hidden, faded) and reports it, so the renderer uploads
// exactly that rectangle. A VR palette is another `UiRoot` whose pointer events come from a laser.
//
//     UiRoot ui(960, 960);
//     auto* panel = ui.root().add<PanelContainer>(ZenTheme::create_glass_panel_style());
//     ...
//     bool consumed = ui.handle_input(event);   // from the InputRouter's interface stage
//     ui.update(dt);                            // once a frame: tweens, tooltips
//     if (auto frame = ui.render(); frame.changed) upload(ui.pixels(), ui.width(), ui.height(), ui.stride(),
//     frame.dirty);
//
// Main thread only.

#include <cairo.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/anim/tweener.hpp"
#include "engine/image/image.hpp"
#include "engine/input/input_event.hpp"
#include "engine/ui/control.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/panel_container.hpp"

namespace verdantia::engine::ui {

class UiRoot {
public:
    /// An interface of `width` × `height` pixels (each at least 1). If the image cannot be made the root
    /// logs why and draws nothing (`valid()` is false).
    UiRoot(int width, int height);
    ~UiRoot();
    UiRoot(const UiRoot&) = delete;
    UiRoot& operator=(const UiRoot&) = delete;

    /// The control that fills the interface; add the layers here. Its pointer filter is `Ignore`.
    [[nodiscard]] Control& root() { return *_content; }

    /// Changes the pixel size; the whole image counts as damaged. Sizes below 1 are ignored.
    void resize(int width, int height);
    [[nodiscard]] int width() const { return _width; }
    [[nodiscard]] int height() const { return _height; }
    [[nodiscard]] bool valid() const { return _surface != nullptr; }

    /// Routes one event into the tree. Returns true if a control consumed it, in which case it must not
    /// reach anything behind the interface (the diorama's tools). Pan and magnify gestures are never
    /// consumed. Mouse events that the platform made from touches are not delivered again (the touch
    /// was); they count as consumed when a touch is held by a control or a `Stop` control is under them.
    bool handle_input(const InputEvent& event);

    /// Once a frame: advances the tweens of the controls by `dt` seconds, runs the frame updates of the
    /// controls that asked for them (`Control::set_process`), and the tooltip timer.
    void update(double dt);

    struct Frame {
        bool changed = false;  // something was drawn
        PixelRect dirty;       // the repainted region; empty when nothing changed
    };
    /// Lays out if needed and repaints the damaged region. Call once a frame before uploading.
    Frame render();

    /// Lays out now (minimum sizes, rectangles, transforms) without drawing.
    void layout();
    /// Counts the whole image as damaged (after the renderer lost its copy, say).
    void queue_full_redraw();

    /// The image: `height()` rows of `stride()` bytes, 4 bytes a pixel, premultiplied B, G, R, A.
    /// Null if the root is not valid.
    [[nodiscard]] const uint8_t* pixels() const;
    [[nodiscard]] int stride() const;
    /// A straight-alpha RGBA copy of the image (for PNG files and tests).
    [[nodiscard]] Image to_image() const;

    [[nodiscard]] Tweener& tweener() { return _tweener; }

    /// The control with keyboard focus, if any.
    [[nodiscard]] Control* focused() const { return _focus; }
    /// The control holding `pointer` (0 the mouse, 1 + finger) since its press, if any.
    [[nodiscard]] Control* pointer_capture(int pointer = 0) const;
    /// The `Stop` control under the mouse (the one whose tooltip would show), if any.
    [[nodiscard]] Control* hovered() const;
    /// The topmost control under `screen` whose filter is not `Ignore`.
    [[nodiscard]] Control* control_at(glm::vec2 screen);

    /// Seconds the mouse rests on a control before its tooltip shows. The tooltip shows below and to the
    /// right of the pointer, or, where it would cover the control it explains, just above or below that
    /// control (on the side with more room); always inside the interface.
    void set_tooltip_delay(double seconds) { _tooltip_delay = seconds; }
    /// The look of tooltips: panel, text font, text size and colour.
    void set_tooltip_look(const StyleBox& panel, const Font& font, float font_size, const Color& color);
    /// The tooltip on show now, if any (for tests).
    [[nodiscard]] const Label* tooltip() const;

    /// Pixels repainted by the last `render()`, for tests of the damaged region.
    [[nodiscard]] const PixelRect& last_dirty() const { return _last_dirty; }

private:
    friend class Control;
    struct Hit {
        Control* control;
        std::weak_ptr<void> life;
    };

    // Called by controls.
    void _queue_layout() { _layout_dirty = true; }
    void _add_damage(const PixelRect& r) { _damage = _damage.united(r); }
    void _forget(Control* c);
    void _set_focus(Control* c);
    void _bury(std::unique_ptr<Control> c) { _graveyard.push_back(std::move(c)); }

    void _ensure_layout();
    void _compute_minimum(Control& c);
    void _layout_subtree(Control& c, std::vector<Control*>& resized);
    void _sync(Control& c, const Transform2D& parent_xf, float parent_opacity, bool parent_visible);
    void _sync_subtree(Control& c, const Transform2D& parent_xf, float parent_opacity, bool parent_visible);
    [[nodiscard]] bool _vacate(Control& c);
    [[nodiscard]] bool _take_vacancy(Control& c);
    [[nodiscard]] static bool _drawn_look(const Control& c, std::string& out);
    void _undraw(Control& c, bool damage = true);
    void _draw(Control& c, cairo_t* cr, const PixelRect& damage);
    void _collect_hits(Control& c, glm::vec2 screen, std::vector<Hit>& out);
    [[nodiscard]] std::vector<Hit> _hits_at(glm::vec2 screen);
    bool _deliver(std::vector<Hit>& hits, PointerEvent ev, Control** taker);
    [[nodiscard]] bool _blocked_at(glm::vec2 screen);
    [[nodiscard]] bool _touch_held() const;
    bool _route_pointer(PointerAction action, int pointer, MouseButton button, glm::vec2 pos, glm::vec2 rel,
                        bool touch);
    void _update_hover(glm::vec2 pos);
    void _set_hovered(std::vector<Control*> now);
    void _check_captures();
    void _hide_tooltip();
    [[nodiscard]] glm::vec2 _tooltip_position(const Control& owner, glm::vec2 size) const;
    void _flush_graveyard() { _graveyard.clear(); }

    int _width;
    int _height;
    cairo_surface_t* _surface = nullptr;  // owned
    cairo_region_t* _inked = nullptr;     // owned; pixels outside it are transparent in the image
    std::unique_ptr<Control> _top;        // holds _content and _popups
    Control* _content = nullptr;
    Control* _popups = nullptr;
    Tweener _tweener;

    bool _layout_dirty = true;
    PixelRect _damage;
    PixelRect _last_dirty;

    static constexpr int MAX_POINTERS = 11;  // the mouse and ten fingers
    std::array<Hit, MAX_POINTERS> _capture{};
    std::array<MouseButton, MAX_POINTERS> _capture_button{};
    std::vector<Hit> _hovered;
    glm::vec2 _mouse{-1.0f};
    Control* _focus = nullptr;

    double _tooltip_delay = 0.5;
    double _hover_rest = 0.0;
    Hit _tooltip_owner{nullptr, {}};
    PanelContainer* _tooltip_panel = nullptr;
    Label* _tooltip_label = nullptr;

    std::vector<std::unique_ptr<Control>> _graveyard;
    std::vector<glm::vec2> _sizes_before;  // scratch of `_layout_subtree`

    // A subtree taken out of the tree since the last layout pass, as it was drawn, with a known look.
    // A subtree added to the same parent that draws exactly the same takes its place without a repaint;
    // the pass repaints whatever no such subtree took.
    struct Vacancy {
        Control* parent;
        std::weak_ptr<void> parent_life;
        std::string look;  // `_drawn_look` of the subtree
        PixelRect bounds;  // its pixels
    };
    std::vector<Vacancy> _vacancies;
    unsigned long long _pass = 1;  // the layout pass to come
};

}  // namespace verdantia::engine::ui
