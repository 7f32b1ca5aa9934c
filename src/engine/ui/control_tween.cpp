/*
 * Turns a control property into a getter and setter pair on a tween track. Every overload ends in
 * the one switch below: the float forms widen their target to a vector, and the forms without a
 * tween first ask the control for one.
 */
#include "engine/ui/control_tween.hpp"

namespace verdantia::engine::ui {

Tween& animate(Tween& tween, Control& control, ControlProperty property, glm::vec2 to, const TweenTiming& timing) {
    // The lambdas outlive this call and hold a plain pointer, so each track is also given the life
    // token that tells when the pointer has expired.
    Control* c = &control;
    const TweenKey key{c, static_cast<int>(property)};
    switch (property) {
        case ControlProperty::Opacity:
            return tween.add_from_current([c] { return c->opacity(); }, [c](float v) { c->set_opacity(v); }, to.x,
                                          timing, key, c->life_token());
        case ControlProperty::Rotation:
            return tween.add_from_current([c] { return c->rotation(); }, [c](float v) { c->set_rotation(v); }, to.x,
                                          timing, key, c->life_token());
        case ControlProperty::Scale:
            return tween.add_from_current([c] { return c->scale(); }, [c](glm::vec2 v) { c->set_scale(v); }, to, timing,
                                          key, c->life_token());
        case ControlProperty::Translation:
            return tween.add_from_current([c] { return c->translation(); }, [c](glm::vec2 v) { c->set_translation(v); },
                                          to, timing, key, c->life_token());
        // The getter reports the last layout while the setter shifts the offsets, so offset
        // changes still waiting for a layout are not in the start value.
        case ControlProperty::Position:
            return tween.add_from_current([c] { return c->position(); }, [c](glm::vec2 v) { c->set_position(v); }, to,
                                          timing, key, c->life_token());
    }
    // Reached only by a value outside the enum; the tween comes back without a new track.
    return tween;
}

// Both components get the value: 0.9 scales evenly, but a translation of 10 moves diagonally to
// (10, 10).
Tween& animate(Tween& tween, Control& control, ControlProperty property, float to, const TweenTiming& timing) {
    return animate(tween, control, property, glm::vec2(to, to), timing);
}

std::shared_ptr<Tween> animate(Control& control, ControlProperty property, glm::vec2 to, const TweenTiming& timing) {
    std::shared_ptr<Tween> t = control.create_tween();
    animate(*t, control, property, to, timing);
    return t;
}

std::shared_ptr<Tween> animate(Control& control, ControlProperty property, float to, const TweenTiming& timing) {
    return animate(control, property, glm::vec2(to, to), timing);
}

}  // namespace verdantia::engine::ui
