#pragma once
// Interface colours: straight (not premultiplied) RGBA with each channel in [0, 1].

#include <glm/vec4.hpp>

namespace verdantia::engine::ui {

using Color = glm::vec4;

/// `c` with its alpha replaced by `alpha`.
[[nodiscard]] constexpr Color with_alpha(const Color& c, float alpha) {
    return {c.r, c.g, c.b, alpha};
}
/// `c` with its alpha multiplied by `factor`.
[[nodiscard]] constexpr Color scaled_alpha(const Color& c, float factor) {
    return {c.r, c.g, c.b, c.a * factor};
}

}  // namespace verdantia::engine::ui
