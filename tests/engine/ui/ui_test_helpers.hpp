#pragma once
// Small helpers for interface tests: pointer gestures on a UiRoot, and pixel reads of its image.

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <ostream>

#include "engine/input/input_event.hpp"
#include "engine/ui/ui_root.hpp"

namespace verdantia::engine::ui {

// Readable failure messages for rectangles.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.position.x << ", " << r.position.y << ") " << r.size.x << " x " << r.size.y;
}
inline void PrintTo(const PixelRect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ") " << r.width << " x " << r.height;
}

}  // namespace verdantia::engine::ui

namespace verdantia::engine::ui::testing {

inline bool press(UiRoot& ui, glm::vec2 p, MouseButton b = MouseButton::Left) {
    return ui.handle_input(InputEvent::mouse_button(b, true, p));
}
inline bool release(UiRoot& ui, glm::vec2 p, MouseButton b = MouseButton::Left) {
    return ui.handle_input(InputEvent::mouse_button(b, false, p));
}
inline bool move(UiRoot& ui, glm::vec2 p, glm::vec2 rel = {0, 0}) {
    return ui.handle_input(InputEvent::mouse_motion(p, rel));
}
/// Press and release at `p`; true if both were consumed.
inline bool click(UiRoot& ui, glm::vec2 p) {
    const bool a = press(ui, p);
    const bool b = release(ui, p);
    return a && b;
}

/// The pixel at (x, y) of the interface image as straight RGBA in [0, 1].
inline glm::vec4 pixel(const UiRoot& ui, int x, int y) {
    const auto* row = reinterpret_cast<const uint32_t*>(ui.pixels() + static_cast<size_t>(y) * ui.stride());
    const uint32_t p = row[x];
    const float a = static_cast<float>(p >> 24) / 255.0f;
    if (a <= 0.0f) return glm::vec4(0.0f);
    auto ch = [&](int shift) { return static_cast<float>((p >> shift) & 0xff) / 255.0f / a; };
    return {ch(16), ch(8), ch(0), a};
}

}  // namespace verdantia::engine::ui::testing
