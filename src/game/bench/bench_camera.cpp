/*
 * Turns a preset's number or name into a framing and glides a flat camera toward it. Presets and
 * pointer input write the target values, `frame_update` moves the present values after them, and
 * the eye and view matrix come from the present values alone. So a drag or a new preset shows only
 * as frames pass, unless the preset is applied with `immediate`. The last two functions use no
 * camera state: they place the headset's stand and map its button strip to pixels.
 */
#include "game/bench/bench_camera.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <numbers>

namespace verdantia::game::bench {

std::string preset_key(int index) {
    if (index < 0 || index >= PRESET_COUNT) return {};
    std::string key = PRESETS[static_cast<size_t>(index)].name;
    for (char& c : key) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::optional<int> find_preset(std::string_view key_or_index) {
    int index = -1;
    const char* end = key_or_index.data() + key_or_index.size();
    // The text counts as an index only when the number fills all of it: "7" gives 7, "12" gives
    // none, and "7x" goes on to the name search.
    if (auto [p, ec] = std::from_chars(key_or_index.data(), end, index); ec == std::errc() && p == end)
        return index >= 0 && index < PRESET_COUNT ? std::optional<int>(index) : std::nullopt;
    for (int i = 0; i < PRESET_COUNT; ++i)
        if (preset_key(i) == key_or_index) return i;
    return std::nullopt;
}

std::string default_screenshot_name(int preset) { return "screenshot_testbench_" + preset_key(preset) + ".png"; }

void BenchCamera::apply_preset(int index, bool immediate) {
    if (index < 0 || index >= PRESET_COUNT) return;
    const BenchPreset& p = PRESETS[static_cast<size_t>(index)];
    current_preset_ = index;
    target_cam_pos = p.target;
    target_cam_rot = p.rot;
    target_cam_dist = p.dist;
    if (immediate) {
        cur_cam_pos = target_cam_pos;
        cur_cam_rot = target_cam_rot;
        cur_cam_dist = target_cam_dist;
        return;
    }
    // The short way round: the same direction, within half a turn of the target.
    constexpr float TURN = 2.0f * std::numbers::pi_v<float>;
    // Moves the present yaw by whole turns, so the picture does not jump: from 6.4 toward 0.25 the
    // difference 6.15 becomes about -0.13, and the glide starts near 0.12.
    cur_cam_rot.y = target_cam_rot.y + std::remainder(cur_cam_rot.y - target_cam_rot.y, TURN);
}

void BenchCamera::frame_update(double delta) {
    // At 60 frames a second t is 6 / 60 = 0.1. From a delta of 1/6 s on it is 1, so a long frame
    // cannot overshoot.
    const float t = std::clamp(SMOOTHING * static_cast<float>(delta), 0.0f, 1.0f);
    if (t >= 1.0f) {  // a long frame lands exactly
        cur_cam_pos = target_cam_pos;
        cur_cam_rot = target_cam_rot;
        cur_cam_dist = target_cam_dist;
        return;
    }
    cur_cam_pos += (target_cam_pos - cur_cam_pos) * t;
    cur_cam_rot += (target_cam_rot - cur_cam_rot) * t;
    cur_cam_dist += (target_cam_dist - cur_cam_dist) * t;
}

bool BenchCamera::handle_input(const engine::InputEvent& e) {
    using engine::MouseButton;
    if (e.type == engine::InputType::MouseButton) {
        if (e.button == MouseButton::WheelUp || e.button == MouseButton::WheelDown) {
            // One notch comes as a press and a release: the press alone moves.
            if (!e.pressed) return true;
            const float step = e.button == MouseButton::WheelUp ? -ZOOM_STEP : ZOOM_STEP;
            target_cam_dist = std::clamp(target_cam_dist + step, MIN_DIST, MAX_DIST);
            return true;
        }
        if (e.button == MouseButton::Left || e.button == MouseButton::Right) {
            // Releasing either button ends the orbit, even with the other still held. Storing the
            // position here makes the first motion count from the press.
            is_orbiting_ = e.pressed;
            last_mouse_pos_ = e.position;
            return true;
        }
        return false;
    }
    if (e.type == engine::InputType::MouseMotion && is_orbiting_) {
        const glm::vec2 d = e.position - last_mouse_pos_;
        last_mouse_pos_ = e.position;
        // Yaw may grow without limit, since `apply_preset` unwinds it. Pitch stops at 1.35, short
        // of the quarter turn (1.57) where the view would line up with the up vector of
        // `view_matrix`.
        target_cam_rot.y -= ORBIT_SPEED * d.x;
        target_cam_rot.x = std::clamp(target_cam_rot.x - ORBIT_SPEED * d.y, -PITCH_LIMIT, PITCH_LIMIT);
        return true;
    }
    return false;
}

bool BenchCamera::settled() const {
    const auto near = [](float a, float b) { return std::abs(a - b) <= SETTLED; };
    return near(cur_cam_pos.x, target_cam_pos.x) && near(cur_cam_pos.y, target_cam_pos.y) &&
           near(cur_cam_pos.z, target_cam_pos.z) && near(cur_cam_rot.x, target_cam_rot.x) &&
           near(cur_cam_rot.y, target_cam_rot.y) && near(cur_cam_dist, target_cam_dist);
}

glm::vec3 BenchCamera::eye() const {
    // A negative pitch lifts the eye: the first preset has pitch -0.32 and distance 10.8, which
    // puts it 10.8 × sin 0.32 ≈ 3.4 above the pivot, at height 4.5.
    glm::mat4 pivot = glm::translate(glm::mat4(1.0f), cur_cam_pos);
    pivot = glm::rotate(pivot, cur_cam_rot.y, glm::vec3(0, 1, 0));
    pivot = glm::rotate(pivot, cur_cam_rot.x, glm::vec3(1, 0, 0));
    return glm::vec3(pivot * glm::vec4(0.0f, 0.0f, cur_cam_dist, 1.0f));
}

glm::mat4 BenchCamera::view_matrix() const { return glm::lookAt(eye(), cur_cam_pos, glm::vec3(0, 1, 0)); }

glm::mat4 BenchCamera::projection_matrix(float aspect) const {
    return glm::perspective(glm::radians(FOV_Y_DEGREES), aspect > 0.0f ? aspect : 1.0f, 0.05f, 300.0f);
}

glm::vec3 stand_position_for_preset(int preset) {
    if (preset < 0 || preset >= PRESET_COUNT) return {0.0f, 0.9f, -0.85f};
    const BenchPreset& p = PRESETS[static_cast<size_t>(preset)];
    const bool macro = std::string_view(p.name).find("Macro") != std::string_view::npos;
    // Cancels the target's x after scaling: for "Flat Slab" -0.08 × -3.8 = 0.304, and its rock at
    // -3.8 × 0.08 = -0.304 comes to x = 0.
    return {-STAND_SCALE * p.target.x, 0.9f, macro ? -0.68f : -0.85f};
}

std::optional<glm::vec2> strip_pixel(glm::vec2 local) {
    const float u = local.x / STRIP_SIZE.x + 0.5f;
    // Pixels count downward while local y points up, hence the flip: the centre gives (525, 65),
    // the top left corner (0, 0).
    const float v = 0.5f - local.y / STRIP_SIZE.y;
    if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f) return std::nullopt;
    return glm::vec2(static_cast<float>(STRIP_PIXELS.x) * u, static_cast<float>(STRIP_PIXELS.y) * v);
}

}  // namespace verdantia::game::bench
