#pragma once
// One input event, as the app loop translates it from SDL or a scenario script feeds it. Positions
// are window pixels with the origin at the top left.

#include <cstdint>
#include <string>

#include <glm/vec2.hpp>

namespace verdantia::engine {

enum class InputType : uint8_t {
    MouseButton,  // press or release of `button`; wheel steps arrive as presses of WheelUp / WheelDown
    MouseMotion,  // `position`, `relative`
    Touch,        // press or release of finger `index` at `position`
    TouchDrag,    // finger `index` moved to `position` by `relative`
    Key,          // press or release of `key` (an SDL keycode), `repeat` for held keys
    PanGesture,   // trackpad pan by `delta`
    MagnifyGesture,  // trackpad pinch; `factor` > 1 spreads the fingers
};

enum class MouseButton : uint8_t { None, Left, Right, Middle, WheelUp, WheelDown, WheelLeft, WheelRight };

/// Modifier keys held with a key event, as bits of `InputEvent::modifiers`. `Meta` is the Command key
/// on macOS and the Windows key elsewhere.
enum KeyModifier : uint8_t { MOD_NONE = 0, MOD_CTRL = 1 << 0, MOD_ALT = 1 << 1, MOD_SHIFT = 1 << 2, MOD_META = 1 << 3 };

struct InputEvent {
    InputType type = InputType::MouseMotion;
    bool pressed = false;             // MouseButton, Touch, Key
    MouseButton button = MouseButton::None;
    int index = 0;                    // finger index for Touch / TouchDrag
    glm::vec2 position{0.0f};
    glm::vec2 relative{0.0f};
    glm::vec2 delta{0.0f};            // PanGesture
    float factor = 1.0f;              // MagnifyGesture
    int32_t key = 0;                  // SDL keycode for Key
    bool repeat = false;
    uint8_t modifiers = MOD_NONE;     // Key: the `KeyModifier` bits held
    bool emulated_from_touch = false; // a mouse event that the platform made from a touch

    static InputEvent mouse_button(MouseButton b, bool down, glm::vec2 pos) {
        InputEvent e;
        e.type = InputType::MouseButton;
        e.button = b;
        e.pressed = down;
        e.position = pos;
        return e;
    }
    static InputEvent mouse_motion(glm::vec2 pos, glm::vec2 rel) {
        InputEvent e;
        e.type = InputType::MouseMotion;
        e.position = pos;
        e.relative = rel;
        return e;
    }
    static InputEvent touch(int finger, bool down, glm::vec2 pos) {
        InputEvent e;
        e.type = InputType::Touch;
        e.index = finger;
        e.pressed = down;
        e.position = pos;
        return e;
    }
    static InputEvent touch_drag(int finger, glm::vec2 pos, glm::vec2 rel) {
        InputEvent e;
        e.type = InputType::TouchDrag;
        e.index = finger;
        e.position = pos;
        e.relative = rel;
        return e;
    }
    static InputEvent key_event(int32_t keycode, bool down, uint8_t modifiers = MOD_NONE) {
        InputEvent e;
        e.type = InputType::Key;
        e.key = keycode;
        e.pressed = down;
        e.modifiers = modifiers;
        return e;
    }
    /// A key event with exactly the modifiers `mods` held (none other).
    [[nodiscard]] bool has_modifiers(uint8_t mods) const { return modifiers == mods; }
    static InputEvent pan(glm::vec2 d) {
        InputEvent e;
        e.type = InputType::PanGesture;
        e.delta = d;
        return e;
    }
    static InputEvent magnify(float f) {
        InputEvent e;
        e.type = InputType::MagnifyGesture;
        e.factor = f;
        return e;
    }
};

}  // namespace verdantia::engine
