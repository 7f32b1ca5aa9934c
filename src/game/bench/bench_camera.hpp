#pragma once
// The moss bench's framings and its flat camera, as pure data: the nine presets, the smoothed rig
// (present values gliding toward targets), orbit and zoom with their limits, and where the headset's
// stand and strip put things. No GL: the bench scene reads the matrices.

#include <array>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/input/input_event.hpp"

namespace verdantia::game::bench {

struct BenchPreset {
    const char* name;
    glm::vec3 target;  // in the stand's space
    glm::vec2 rot;     // (pitch, yaw), radians
    float dist;
};

inline constexpr int PRESET_COUNT = 9;
inline constexpr std::array<BenchPreset, PRESET_COUNT> PRESETS{{
    {"Overview", {0.0f, 1.1f, 0.0f}, {-0.32f, 0.0f}, 10.8f},
    {"Flat Slab", {-3.8f, 0.9f, 0.0f}, {-0.45f, 0.15f}, 4.6f},
    {"Boulder", {0.0f, 1.4f, 0.0f}, {-0.22f, 0.25f}, 4.6f},
    {"Crevice", {3.8f, 1.1f, 0.0f}, {-0.35f, -0.2f}, 4.8f},
    {"Shade Macro", {-3.8f, 0.95f, -0.75f}, {-0.55f, 0.25f}, 1.7f},
    {"Sun Macro", {-3.8f, 0.95f, 0.0f}, {-0.55f, 0.15f}, 1.7f},
    {"Sphagnum Macro", {-3.8f, 0.95f, 0.75f}, {-0.55f, -0.15f}, 1.7f},
    {"Rim Profile", {0.0f, 1.8f, 0.0f}, {-0.05f, 1.45f}, 2.2f},
    {"Crevice Slope", {3.8f, 1.05f, 0.0f}, {-0.15f, -0.65f}, 2.2f},
}};

/// A preset's name in lower case with its spaces as underscores ("rim_profile").
[[nodiscard]] std::string preset_key(int index);
/// The preset of a key or an index written as a number ("7", "rim_profile"); none for anything else.
[[nodiscard]] std::optional<int> find_preset(std::string_view key_or_index);
/// "screenshot_testbench_<key>.png".
[[nodiscard]] std::string default_screenshot_name(int preset);

/// The flat camera: a pivot at the present position turned by the yaw about the vertical, then by the
/// pitch about its own horizontal axis; the eye at the present distance along the pivot's +z, looking
/// at the pivot with the world's up. Main-thread data.
class BenchCamera {
public:
    static constexpr float MIN_DIST = 1.2f;
    static constexpr float MAX_DIST = 35.0f;
    static constexpr float PITCH_LIMIT = 1.35f;
    static constexpr float ORBIT_SPEED = 0.005f;  // radians a pixel
    static constexpr float ZOOM_STEP = 0.6f;      // a wheel notch
    static constexpr float SMOOTHING = 6.0f;      // fraction of the way a second, before clamping to 1
    static constexpr float SETTLED = 0.001f;
    static constexpr float FOV_Y_DEGREES = 75.0f;

    BenchCamera() { apply_preset(0, true); }

    /// `current_preset` becomes `index`, and the targets take its values; with `immediate` the present
    /// values too. Without it the present yaw is first brought within π of the target, so that a
    /// camera turned round and round glides back the short way. Out of range: nothing.
    void apply_preset(int index, bool immediate);
    /// Moves the present values toward the targets by clamp(6 × delta, 0, 1) of the way.
    void frame_update(double delta);
    /// Pointer input the interface did not take: drags orbit, the wheel zooms. True when used.
    bool handle_input(const engine::InputEvent& event);
    /// Within SETTLED of every target.
    [[nodiscard]] bool settled() const;

    [[nodiscard]] int current_preset() const { return current_preset_; }
    [[nodiscard]] bool is_orbiting() const { return is_orbiting_; }
    [[nodiscard]] glm::vec3 eye() const;
    [[nodiscard]] glm::mat4 view_matrix() const;
    [[nodiscard]] glm::mat4 projection_matrix(float aspect) const;

    glm::vec3 target_cam_pos{0.0f}, cur_cam_pos{0.0f};
    glm::vec2 target_cam_rot{0.0f}, cur_cam_rot{0.0f};  // (pitch, yaw)
    float target_cam_dist = 0.0f, cur_cam_dist = 0.0f;

private:
    int current_preset_ = 0;
    bool is_orbiting_ = false;
    glm::vec2 last_mouse_pos_{0.0f};
};

/// The headset's stand: scaled by STAND_SCALE, moved for a preset so that its rock stands before the
/// player (closer for the macro presets).
inline constexpr float STAND_SCALE = 0.08f;
[[nodiscard]] glm::vec3 stand_position_for_preset(int preset);

/// The headset's strip of buttons: a rectangle of STRIP_SIZE metres showing a view of STRIP_PIXELS.
inline constexpr glm::vec2 STRIP_SIZE{0.88f, 0.11f};
inline constexpr glm::ivec2 STRIP_PIXELS{1050, 130};
/// The view's pixel under a point of the strip in its own coordinates (x right, y up, metres from its
/// centre); none off the strip.
[[nodiscard]] std::optional<glm::vec2> strip_pixel(glm::vec2 local);

}  // namespace verdantia::game::bench
