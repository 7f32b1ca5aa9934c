/*
 * Sets up the blur's material with depth testing and writing off, so scene depth neither hides nor
 * records it.
 */
#include "engine/render/tilt_shift_overlay.hpp"

namespace verdantia::engine {

TiltShiftOverlay::TiltShiftOverlay() : material_(std::make_shared<Material>("tilt_shift")) {
    material_->set_parameter("blur_strength", DEFAULT_BLUR_STRENGTH);
    material_->depth_test = false;
    material_->depth_write = false;
}

}  // namespace verdantia::engine
