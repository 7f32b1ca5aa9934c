#pragma once
// Easing curves for tweens: a transition (the shape of the curve) and an ease (which end of the
// interval the shape acts on). The formulas are Robert Penner's easing equations (2001), as every
// animation library uses them.

namespace verdantia::engine {

/// Shape of an easing curve. `Back` overshoots past the end value slightly and settles.
enum class Transition { Linear, Sine, Quad, Cubic, Back };

/// Which end the shape acts on: `In` starts slowly, `Out` ends slowly, `InOut` does both.
enum class Ease { In, Out, InOut };

/// The overshoot constant of the back curve (about 10 % overshoot), Penner's 1.70158.
inline constexpr float BACK_OVERSHOOT = 1.70158f;

/// Progress along the curve for time fraction `t`. `t` is clamped to [0, 1]; the result is 0 at t = 0 and
/// exactly 1 at t = 1, and may leave [0, 1] in between only for `Back`.
[[nodiscard]] float ease(Transition transition, Ease ease_kind, float t);

}  // namespace verdantia::engine
