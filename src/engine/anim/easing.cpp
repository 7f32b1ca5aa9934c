#include "engine/anim/easing.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace verdantia::engine {
namespace {

// The "in" form of each shape; out and in-out are built from it by reflection.
float ease_in(Transition transition, float t, float overshoot = BACK_OVERSHOOT) {
    switch (transition) {
        case Transition::Linear:
            return t;
        case Transition::Sine:
            return 1.0f - std::cos(t * std::numbers::pi_v<float> * 0.5f);
        case Transition::Quad:
            return t * t;
        case Transition::Cubic:
            return t * t * t;
        case Transition::Back:
            return t * t * ((overshoot + 1.0f) * t - overshoot);
    }
    return t;
}

}  // namespace

float ease(Transition transition, Ease ease_kind, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    if (t >= 1.0f) return 1.0f;
    switch (ease_kind) {
        case Ease::In:
            return ease_in(transition, t);
        case Ease::Out:
            return 1.0f - ease_in(transition, 1.0f - t);
        case Ease::InOut: {
            // Penner widens the back overshoot by 1.525 for in-out so each half overshoots about 10 %.
            const float s = BACK_OVERSHOOT * 1.525f;
            return t < 0.5f ? 0.5f * ease_in(transition, 2.0f * t, s)
                            : 1.0f - 0.5f * ease_in(transition, 2.0f - 2.0f * t, s);
        }
    }
    return t;
}

}  // namespace verdantia::engine
