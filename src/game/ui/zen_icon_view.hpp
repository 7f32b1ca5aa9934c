#pragma once
// `ZenIconView`: one small line icon drawn from lines, arcs and dots (never from images), so it stays
// sharp at every interface scale and can be recoloured, swapped, rotated and pulsed while the game runs.
// The symbols of the action dock, the home menu, the loaders, photo mode and the developer panel.
//
// Design frame: a 56 × 56 box with the origin at the element's centre, x to the right, y down; angles
// in radians from +x towards +y (clockwise on the screen). The drawing is scaled uniformly by
// k = min(width, height) / 56 about the centre, stroke widths included, so an icon always fits the
// smaller side of its element. Strokes have round caps and joins and are anti-aliased.
//
// The element ignores the pointer (presses go to the button around it). Owners that spin an icon
// rotate the element about its centre (its pivot follows the centre through resizes).

#include <cairo.h>

#include <glm/vec2.hpp>
#include <string_view>
#include <vector>

#include "engine/ui/color.hpp"
#include "engine/ui/control.hpp"

namespace verdantia::game {

/// One drawing step of an icon, in design units.
struct IconPrimitive {
    enum class Kind { Polyline, Arc, Dot };
    Kind kind = Kind::Polyline;
    std::vector<glm::vec2> points;  // Polyline: two or more points
    bool closed = false;            // Polyline: joins the last point to the first
    glm::vec2 centre{0.0f};         // Arc, Dot
    float radius = 0.0f;            // Arc, Dot
    float start = 0.0f;             // Arc: from `start` to `end`, increasing
    float end = 0.0f;
    engine::ui::Color color{0.0f};
    float width = 0.0f;  // Polyline, Arc: stroke width
};

class ZenIconView : public engine::ui::Control {
public:
    enum class Type {
        HOME,
        TIME_FLOW,
        TIME_BLOOM,
        TIME_STILLNESS,
        SPRING,
        CHISEL,
        SEED,
        MOSS_PINCUSHION,
        MOSS_SHEET,
        MOSS_SPHAGNUM,
        COLLAPSE,
        RECARVE,
        CAMERA,
        DEV,
        TESTBENCH,
        MIST,
        MIST_LOW,
        MIST_MID,
        MIST_HIGH,
        EPOCH,
        FULLSCREEN,
        WINDOWED,
        UNDO,
        REDO,
    };
    static constexpr int TYPE_COUNT = 24;
    static constexpr float DESIGN_SIZE = 56.0f;
    static constexpr float DEFAULT_STROKE_WIDTH = 1.8f;
    /// The default icon colour (the theme's primary text colour).
    static constexpr engine::ui::Color DEFAULT_COLOR{0.18f, 0.24f, 0.22f, 0.85f};

    explicit ZenIconView(Type type = Type::HOME, const engine::ui::Color& color = DEFAULT_COLOR);

    /// Each setter redraws the icon when the value changes.
    void set_icon_type(Type type);
    [[nodiscard]] Type icon_type() const { return _icon_type; }
    void set_icon_color(const engine::ui::Color& color);
    [[nodiscard]] const engine::ui::Color& icon_color() const { return _icon_color; }
    /// Stroke width w in design units.
    void set_stroke_width(float w);
    [[nodiscard]] float stroke_width() const { return _stroke_width; }
    /// Phase of the pulse ring of an active tool, clamped to [0, 1]; only `SPRING` and `CHISEL` draw it.
    void set_active_pulse(float pulse);
    [[nodiscard]] float active_pulse() const { return _active_pulse; }

    /// The upper-case name of `type` ("MOSS_SHEET").
    [[nodiscard]] static std::string_view type_name(Type type);
    /// What the icon of `type` draws, in design units and drawing order.
    [[nodiscard]] static std::vector<IconPrimitive> primitives(Type type, const engine::ui::Color& color,
                                                               float stroke_width, float active_pulse);
    /// Design units per pixel of an element of `size`: min(width, height) / 56.
    [[nodiscard]] static float design_scale(glm::vec2 size);

protected:
    void _draw(engine::ui::Painter& painter) override;
    [[nodiscard]] engine::ui::Rect _visual_rect() const override;
    [[nodiscard]] bool _look(engine::ui::RasterKey& key) const override;

private:
    // Strokes the icon onto `cr`, whose user space is the element's; leaves `cr` transformed.
    void _draw_strokes(cairo_t* cr) const;

    Type _icon_type;
    engine::ui::Color _icon_color;
    float _stroke_width = DEFAULT_STROKE_WIDTH;
    float _active_pulse = 0.0f;
};

}  // namespace verdantia::game
