#pragma once
// The tilt-shift blur: a full-screen effect that blurs the rendered scene toward the screen's edges
// and corners and darkens them very slightly, leaving the centre sharp, which makes the rock look like
// a miniature. The renderer runs it in its post stage, so it reads the scene as drawn and lies
// beneath the whole interface, which stays sharp. It is hidden at construction; whoever owns it shows
// it (the game does at the highest visual fidelity only).

#include <memory>
#include <string>

#include "engine/render/material.hpp"

namespace verdantia::engine {

/// Main-thread object; share it with the renderer by shared_ptr (Renderer::set_screen_effect).
class TiltShiftOverlay {
public:
    static constexpr float DEFAULT_BLUR_STRENGTH = 1.4f;
    static constexpr float MAX_BLUR_STRENGTH = 3.0f;

    /// Hidden, with the "tilt_shift" screen effect and its one parameter "blur_strength" at 1.4.
    TiltShiftOverlay();

    std::string name = "TiltShiftOverlay";
    bool visible = false;

    /// The screen effect: shader "tilt_shift", parameter "blur_strength" (0 to 3).
    [[nodiscard]] const std::shared_ptr<Material>& material() const { return material_; }

private:
    std::shared_ptr<Material> material_;
};

}  // namespace verdantia::engine
