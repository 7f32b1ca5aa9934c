#pragma once
// Tweens on control properties. Each track is keyed by the control and the property, so a new
// animation of the same property takes over from a running one (a release animation replaces the
// press animation mid-way), and each holds the control's life token, so a control destroyed while
// animated is simply no longer touched.
//
//     ui::animate(*button, ControlProperty::Scale, glm::vec2(0.91f),
//                 {.seconds = 0.1, .transition = Transition::Cubic, .ease = Ease::Out});

#include <memory>

#include "engine/anim/tween.hpp"
#include "engine/ui/control.hpp"

namespace verdantia::engine::ui {

enum class ControlProperty {
    Opacity,      // float
    Scale,        // 2-vector
    Rotation,     // float, radians
    Translation,  // 2-vector, pixels; visual only
    Position,     // 2-vector, pixels; moves the offsets (not for children of containers)
};

/// Adds to `tween` a track that moves `property` of `control` from its value when the track starts to
/// `to`. For float properties only `to.x` is used.
Tween& animate(Tween& tween, Control& control, ControlProperty property, glm::vec2 to, const TweenTiming& timing);
Tween& animate(Tween& tween, Control& control, ControlProperty property, float to, const TweenTiming& timing);

/// A new tween (`Control::create_tween`) with one such track.
std::shared_ptr<Tween> animate(Control& control, ControlProperty property, glm::vec2 to, const TweenTiming& timing);
std::shared_ptr<Tween> animate(Control& control, ControlProperty property, float to, const TweenTiming& timing);

}  // namespace verdantia::engine::ui
