/*
 * Builds each line icon as a list of polylines, arcs and dots, then strokes that list with cairo,
 * scaled to the element. The static primitives() makes the list from its arguments alone, so it
 * can be called without an element, while _draw() feeds it the stored type, colour, stroke width
 * and pulse. Drawing goes through a raster cache first, and the same stroking code runs directly
 * when the cache does not take the job. The setters compare before they store, so a redraw is
 * queued only for a real change. Whatever affects the picture must be in the cache key as well as
 * in the stroking code.
 */
#include "game/ui/zen_icon_view.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <typeinfo>

#include "engine/ui/painter.hpp"
#include "engine/ui/raster_cache.hpp"

namespace verdantia::game {

using engine::ui::Color;
using engine::ui::scaled_alpha;
using Prim = IconPrimitive;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// Collects an icon's primitives with the icon's colour c and stroke width w as defaults.
struct IconBuilder {
    // Defaults for the whole icon. The factors passed to poly, line and arc multiply them, so with
    // w = 1.8 a width factor of 0.8 gives a 1.44-unit stroke.
    Color c;
    float w;
    // Kept in drawing order: a primitive added later is painted over the earlier ones.
    std::vector<Prim> out;

    void poly(std::vector<glm::vec2> pts, bool closed = false, float width_factor = 1.0f, float alpha_factor = 1.0f) {
        Prim p;
        p.kind = Prim::Kind::Polyline;
        p.points = std::move(pts);
        p.closed = closed;
        p.color = scaled_alpha(c, alpha_factor);
        p.width = w * width_factor;
        out.push_back(std::move(p));
    }
    void line(glm::vec2 a, glm::vec2 b, float width_factor = 1.0f, float alpha_factor = 1.0f) {
        poly({a, b}, false, width_factor, alpha_factor);
    }
    void arc(glm::vec2 centre, float radius, float start, float end, float width_factor = 1.0f,
             float alpha_factor = 1.0f) {
        Prim p;
        p.kind = Prim::Kind::Arc;
        p.centre = centre;
        p.radius = radius;
        p.start = start;
        p.end = end;
        p.color = scaled_alpha(c, alpha_factor);
        p.width = w * width_factor;
        out.push_back(std::move(p));
    }
    // A full turn is stored as an ordinary arc from 0 to 2π; _draw_strokes recognises the sweep
    // and draws a closed circle instead.
    void circle(glm::vec2 centre, float radius, float width_factor = 1.0f) {
        arc(centre, radius, 0.0f, 2.0f * PI, width_factor);
    }
    // Takes the colour unscaled and leaves width at 0, since a dot is sized by its radius alone.
    void dot(glm::vec2 centre, float radius) {
        Prim p;
        p.kind = Prim::Kind::Dot;
        p.centre = centre;
        p.radius = radius;
        p.color = c;
        out.push_back(std::move(p));
    }
};

// The growing, fading ring of an active spring or chisel tool.
void pulse_ring(IconBuilder& b, float pulse) {
    // An idle tool must leave here: at pulse 0 the formulas below would give the ring its
    // strongest alpha, 0.55, not hide it.
    if (pulse <= 0.001f) return;
    Prim p;
    p.kind = Prim::Kind::Arc;
    p.centre = glm::vec2(0.0f);
    // The radius runs from 10 to 22 units while the alpha falls from 0.55 to 0. At pulse 0.5 the
    // ring has radius 16 and alpha 0.275. The alpha replaces that of the icon colour, and the
    // stroke stays 1.4 whatever the icon's own width.
    p.radius = 10.0f + 12.0f * pulse;
    p.start = 0.0f;
    p.end = 2.0f * PI;
    p.color = Color(b.c.r, b.c.g, b.c.b, (1.0f - pulse) * 0.55f);
    p.width = 1.4f;
    b.out.push_back(std::move(p));
}

}  // namespace

ZenIconView::ZenIconView(Type type, const Color& color) : _icon_type(type), _icon_color(color) {
    set_mouse_filter(engine::ui::MouseFilter::Ignore);
    // At this minimum size the design scale is 32 / 56, about 0.57, so the default 1.8-unit stroke
    // comes out about 1 pixel wide.
    set_custom_minimum_size({32.0f, 32.0f});
    set_pivot_centered(true);
}

void ZenIconView::set_icon_type(Type type) {
    if (type == _icon_type) return;
    _icon_type = type;
    queue_redraw();
}

void ZenIconView::set_icon_color(const Color& color) {
    if (color == _icon_color) return;
    _icon_color = color;
    queue_redraw();
}

void ZenIconView::set_stroke_width(float w) {
    if (w == _stroke_width) return;
    _stroke_width = w;
    queue_redraw();
}

void ZenIconView::set_active_pulse(float pulse) {
    // Clamped before the comparison, so going from 1.2 to 1.5 counts as no change. The upper limit
    // also keeps the ring's fade, 1 - pulse, from turning negative.
    pulse = std::clamp(pulse, 0.0f, 1.0f);
    if (pulse == _active_pulse) return;
    _active_pulse = pulse;
    queue_redraw();
}

std::string_view ZenIconView::type_name(Type type) {
    // Indexed by the enum value, so the names must stay in the order of Type, and a new type needs
    // its name here and a higher TYPE_COUNT. A longer list would not compile, but a shorter one
    // would leave empty names at the end.
    static constexpr std::string_view NAMES[TYPE_COUNT] = {
        "HOME",       "TIME_FLOW",     "TIME_BLOOM", "TIME_STILLNESS",
        "SPRING",     "CHISEL",        "SEED",       "MOSS_PINCUSHION",
        "MOSS_SHEET", "MOSS_SPHAGNUM", "COLLAPSE",   "RECARVE",
        "CAMERA",     "DEV",           "TESTBENCH",  "MIST",
        "MIST_LOW",   "MIST_MID",      "MIST_HIGH",  "EPOCH",
        "FULLSCREEN", "WINDOWED",      "UNDO",       "REDO"};
    const int i = static_cast<int>(type);
    // A value cast from an integer outside the enum gives "?" and does not read past the table.
    return i >= 0 && i < TYPE_COUNT ? NAMES[i] : std::string_view("?");
}

float ZenIconView::design_scale(glm::vec2 size) {
    // Pixels per design unit, taken from the shorter side: 84 × 56 gives 1 and 28 × 28 gives 0.5.
    // A negative side counts as 0, which _draw treats as nothing to draw.
    return std::max(0.0f, std::min(size.x, size.y)) / DESIGN_SIZE;
}

// Each case appends its strokes to one builder. Coordinates are relative to the centre with y
// down, so negative y is up. A value that matches no case gives an empty list.
std::vector<IconPrimitive> ZenIconView::primitives(Type type, const Color& color, float w, float pulse) {
    IconBuilder b{color, w, {}};
    switch (type) {
        case Type::HOME:  // a gate
            b.poly({{-13, -7}, {-6, -8.5f}, {0, -9}, {6, -8.5f}, {13, -7}});
            b.line({-10, -3.5f}, {10, -3.5f});
            b.line({-6.5f, -3.5f}, {-7.5f, 9.5f});
            b.line({6.5f, -3.5f}, {7.5f, 9.5f});
            b.line({0, -9}, {0, -3.5f});
            break;
        case Type::TIME_FLOW:  // two waves
            b.poly({{-10, -2.5f}, {-5, -5.5f}, {0, -2.5f}, {5, 0.5f}, {10, -2.5f}});
            b.poly({{-8, 3.5f}, {-4, 0.5f}, {0, 3.5f}, {4, 6.5f}, {8, 3.5f}});
            break;
        case Type::TIME_BLOOM:  // a sprouting stem
            b.poly({{-0.5f, 9.5f}, {0, 3}, {0, -7.5f}});
            b.poly({{0, 1}, {-6.5f, -2}, {-6, -6.5f}, {0, -7.5f}});
            b.poly({{0, 4}, {6.5f, 1}, {6, -3.5f}, {0, -4.5f}});
            break;
        case Type::TIME_STILLNESS:  // pause bars
            b.line({-4.5f, -7.5f}, {-4.5f, 7.5f}, 1.3f);
            b.line({4.5f, -7.5f}, {4.5f, 7.5f}, 1.3f);
            break;
        case Type::SPRING:  // a drop
            b.poly({{0, -9.5f},
                    {3, -5.5f},
                    {6.5f, 0},
                    {6.5f, 4.5f},
                    {4.5f, 8.5f},
                    {0, 10},
                    {-4.5f, 8.5f},
                    {-6.5f, 4.5f},
                    {-6.5f, 0},
                    {-3, -5.5f},
                    {0, -9.5f}},
                   true);
            b.line({-3.5f, 0.5f}, {-3.5f, 4.5f}, 0.8f, 0.5f);
            // Added last, so it lies over the drop. The drop reaches 10 units from the centre at
            // its lowest point, which is where the ring starts to grow.
            pulse_ring(b, pulse);
            break;
        case Type::CHISEL:
            b.line({-6.5f, 7.5f}, {2.5f, -1.5f}, 1.4f);
            b.poly({{0.5f, -4.5f}, {6.5f, 1.5f}, {3.5f, -1.5f}});
            b.line({-4.5f, 9.5f}, {-8.5f, 5.5f});
            pulse_ring(b, pulse);
            break;
        case Type::SEED:
            b.line({0, 7}, {0, -2});
            b.arc({-4, -4}, 4.2f, -0.2f * PI, 0.6f * PI);
            b.arc({4, -4}, 4.2f, 0.4f * PI, 1.2f * PI);
            b.dot({0, 6}, 1.6f);
            break;
        case Type::MOSS_PINCUSHION:  // a cushion
            // With y down, the sweep from π to 2π passes over the top: the dome runs from (-7.5,
            // 2) through (0, -5.5) to (7.5, 2).
            b.arc({0, 2}, 7.5f, PI, 2.0f * PI);
            b.line({-8, 3}, {8, 3}, 0.8f, 0.6f);
            b.arc({0, -1}, 4.0f, 1.1f * PI, 1.9f * PI, 0.7f, 0.5f);
            break;
        case Type::MOSS_SHEET:  // a creeping mat
            b.line({-8, 4}, {8, 4});
            b.arc({-3, 2}, 5.0f, -0.8f * PI, 0.0f);
            b.arc({3, 0}, 4.5f, -0.8f * PI, 0.0f);
            break;
        case Type::MOSS_SPHAGNUM: {  // a star-headed stem
            b.line({0, 7}, {0, -1});
            const glm::vec2 hub{0, -1};
            for (int a = 0; a < 5; ++a) {
                // Five rays 72 degrees apart. Subtracting π/2 turns the first one straight up, so
                // its tip is (0, -1) + 6.5 · (0, -1) = (0, -7.5).
                const float ang = static_cast<float>(a) * 2.0f * PI / 5.0f - PI / 2.0f;
                const glm::vec2 tip = hub + 6.5f * glm::vec2(std::cos(ang), std::sin(ang));
                b.line(hub, tip, 0.85f);
                b.dot(tip, 1.2f);
            }
            break;
        }
        case Type::COLLAPSE:  // back chevron
            b.poly({{3.5f, -6.5f}, {-3.5f, 0}, {3.5f, 6.5f}}, false, 1.1f);
            break;
        case Type::RECARVE:  // an open circle
            // The arc leaves a gap of 0.45 + 0.25 = 0.7 radians around the +x direction. The dot
            // below sits on the arc's start, and its radius of 0.55 w is just over half the
            // stroke, so it reads as a slightly thickened end.
            b.arc({0, 0}, 8.5f, 0.45f, 2.0f * PI - 0.25f);
            b.dot(8.5f * glm::vec2(std::cos(0.45f), std::sin(0.45f)), w * 0.55f);
            break;
        case Type::CAMERA: {  // viewfinder
            // Half the side of the frame. Each corner is two strokes that meet at (±k, ±k), and
            // the sides stay open between -4 and 4.
            const float k = 9.0f;
            b.line({-k, -4}, {-k, -k});
            b.line({-k, -k}, {-4, -k});
            b.line({4, -k}, {k, -k});
            b.line({k, -k}, {k, -4});
            b.line({-k, 4}, {-k, k});
            b.line({-k, k}, {-4, k});
            b.line({4, k}, {k, k});
            b.line({k, k}, {k, 4});
            b.circle({0, 0}, 4.2f);
            break;
        }
        case Type::DEV:  // three dots
            b.dot({-6, 0}, 1.6f);
            b.dot({0, 0}, 1.6f);
            b.dot({6, 0}, 1.6f);
            break;
        case Type::TESTBENCH:  // a flask
            b.poly({{-3, -7}, {3, -7}, {3, -3}, {7, 6}, {6, 8}, {-6, 8}, {-7, 6}, {-3, -3}, {-3, -7}}, true);
            b.line({-4, 3}, {4, 3}, 0.8f, 0.6f);
            break;
        case Type::MIST:
            b.arc({-3, -2}, 4.2f, -0.75f * PI, 0.25f * PI);
            b.arc({4, 0}, 4.0f, 0.25f * PI, 1.25f * PI);
            b.line({-6, 5}, {6, 5}, 1.0f, 0.65f);
            break;
        case Type::MIST_LOW:  // one droplet
            b.circle({0, 1}, 3.5f);
            b.line({0, -5}, {0, -1});
            break;
        case Type::MIST_MID:  // two droplets
            b.circle({-4, 2}, 3.0f);
            b.circle({4, 0}, 3.0f);
            break;
        case Type::MIST_HIGH:  // a cloud over three droplets
            b.arc({0, -3}, 6.5f, -0.75f * PI, 0.25f * PI, 0.75f, 0.5f);
            b.circle({-5, 3}, 2.5f);
            b.circle({0, 4}, 2.5f);
            b.circle({5, 3}, 2.5f);
            break;
        case Type::EPOCH:  // a stone and its ripples
            b.circle({-3, 0}, 5.5f);
            b.arc({2, 0}, 6.5f, -0.42f * PI, 0.42f * PI);
            b.arc({4, 0}, 4.5f, -0.4f * PI, 0.4f * PI, 0.8f);
            break;
        case Type::FULLSCREEN:  // outward corners
            for (const glm::vec2 s : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(-1, 1), glm::vec2(1, 1)}) {
                // The signs in s pick the corner. For (-1, -1) it is (-7, -7), with arms to (-3.5,
                // -7) and (-7, -3.5).
                const glm::vec2 corner = 7.0f * s;
                b.line(corner, {3.5f * s.x, corner.y});
                b.line(corner, {corner.x, 3.5f * s.y});
            }
            break;
        case Type::WINDOWED:  // a window
            b.poly({{-7.5f, -6.5f}, {7.5f, -6.5f}, {7.5f, 6.5f}, {-7.5f, 6.5f}}, true);
            b.line({-7.5f, -2.5f}, {7.5f, -2.5f}, 0.8f);
            b.dot({-4.5f, -4.5f}, 0.9f);
            b.dot({-1.5f, -4.5f}, 0.9f);
            break;
        case Type::UNDO:
            b.arc({1, 1}, 6.5f, -0.85f * PI, 0.65f * PI);
            b.poly({{-6, -8}, {-4, -3.5f}, {0.5f, -5.5f}});
            break;
        // Mirroring turns an angle a into π - a and reverses the direction, so the ends swap to
        // keep the sweep increasing: π - 0.65π = 0.35π and π + 0.85π = 1.85π. Points only change
        // the sign of x. A change to UNDO has to be carried over here in the same way.
        case Type::REDO:
            // The undo arrow mirrored left to right.
            b.arc({-1, 1}, 6.5f, 0.35f * PI, 1.85f * PI);
            b.poly({{6, -8}, {4, -3.5f}, {-0.5f, -5.5f}});
            break;
    }
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return; without it the whole list would be copied.
    return std::move(b.out);
}

void ZenIconView::_draw(engine::ui::Painter& painter) {
    // An empty element stops here, since cairo_scale by 0 would put the context into an error
    // state.
    if (design_scale(size()) <= 0.0f) return;
    // Stroking a dozen short anti-aliased paths per icon is slow next to one blit of the finished icon.
    engine::ui::RasterKey key("ZenIconView");
    // The key must hold every value _draw_strokes reads, the size included. A new input left out
    // of it would let an older picture be shown after that input changed.
    key.add(static_cast<int>(_icon_type)).add(_icon_color).add(_stroke_width).add(_active_pulse);
    key.add(size().x).add(size().y);
    if (engine::ui::draw_cached(painter.cr(), key, _visual_rect(), [this](cairo_t* cr) { _draw_strokes(cr); })) return;
    _draw_strokes(painter.cr());
}

void ZenIconView::_draw_strokes(cairo_t* cr) const {
    const float k = design_scale(size());
    const engine::ui::Painter painter(cr);
    // Translate before scale, so that the offset is in element pixels. For a 28 × 28 element the
    // origin lands at (14, 14); in the reverse order the offset would be halved to (7, 7).
    cairo_translate(cr, size().x * 0.5f, size().y * 0.5f);
    cairo_scale(cr, k, k);
    for (const IconPrimitive& p : primitives(_icon_type, _icon_color, _stroke_width, _active_pulse)) {
        switch (p.kind) {
            case IconPrimitive::Kind::Polyline:
                painter.polyline(p.points, p.color, p.width, p.closed);
                break;
            case IconPrimitive::Kind::Arc:
                // The tolerance absorbs float rounding in the subtraction. RECARVE's sweep of
                // about 5.58 is well below a full turn of 6.28 and stays an open arc.
                if (p.end - p.start >= 2.0f * PI - 1e-4f)
                    painter.circle(p.centre, p.radius, p.color, p.width);
                else
                    painter.arc(p.centre, p.radius, p.start, p.end, p.color, p.width);
                break;
            case IconPrimitive::Kind::Dot:
                painter.dot(p.centre, p.radius, p.color);
                break;
        }
    }
}

bool ZenIconView::_look(engine::ui::RasterKey& key) const {
    // A subclass may draw something else, so these four values describe the look only when the
    // object is exactly a ZenIconView.
    if (typeid(*this) != typeid(ZenIconView)) return false;
    key.add(static_cast<int>(_icon_type)).add(_icon_color).add(_stroke_width).add(_active_pulse);
    return true;
}

engine::ui::Rect ZenIconView::_visual_rect() const {
    // Every design stays inside the 56-unit box about the centre; strokes add a little.
    return engine::ui::Rect{glm::vec2(0.0f), size()}.grown(2.0f);
}

}  // namespace verdantia::game
