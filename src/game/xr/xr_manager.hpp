#pragma once
// "XRManager": decides at the main scene's start whether the game runs on a headset and, if so, turns the
// flat scene into the headset's: OpenXR started, rendering tuned for it, the rig (play space, head camera,
// two controllers), the diorama shrunk to a tabletop model at table height. Without a headset it leaves
// the flat scene as it is and says why in one line. A session lost later hands the scene back to the flat
// view, nothing of the garden lost.
//
// Owned by `MainScene`, on the main thread. Its siblings (the diorama, the orbit camera, the flat
// interface, the environment) may each be missing; every use tests for them. The floating panel and the
// controller interaction come with the palette.

#include <cstdint>
#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/renderer.hpp"
#include "engine/xr/xr_interface.hpp"

namespace verdantia::engine {
struct Environment;
struct DirectionalLight;
}  // namespace verdantia::engine

namespace verdantia::game {

class DioramaController;
class MainUI;
class OrbitCamera;

/// One tracked controller of the rig: which hand it follows, on which pose, and whether it shows.
struct XrControllerNode {
    std::string name;     // "LeftController", "RightController"
    std::string tracker;  // "left_hand", "right_hand"
    std::string pose = "aim";
    engine::XrHand hand = engine::XrHand::Left;
    bool tracked = false;  // hidden while untracked
    engine::XrRigidPose aim;
};

/// The rig: the play-space origin (the world's, metres, the floor at 0), the head camera and the hands.
struct XrRig {
    engine::XrRigidPose head;
    XrControllerNode left_controller{"LeftController", "left_hand", "aim", engine::XrHand::Left, false, {}};
    XrControllerNode right_controller{"RightController", "right_hand", "aim", engine::XrHand::Right, false, {}};
};

class XRManager {
public:
    /// The siblings it works on, each of which may be null, and where the base's top face is in the
    /// diorama's own space (none until the rock stands on it).
    struct Siblings {
        DioramaController* diorama = nullptr;
        OrbitCamera* orbit_camera = nullptr;
        MainUI* flat_interface = nullptr;
        engine::Environment* environment = nullptr;
        std::function<std::optional<glm::vec3>()> base_top_local;
    };
    /// `find_interface` is the host's lookup of its OpenXR interface (null or returning null: none).
    explicit XRManager(std::function<engine::XrInterface*()> find_interface);

    // Settings.
    int maximum_refresh_rate = 72;
    glm::vec3 tabletop_scale{0.0264f};
    glm::vec3 diorama_floating_position{0.0f, 0.9f, -0.75f};
    /// The eyes' near and far planes, in metres.
    static constexpr float NEAR_PLANE = 0.05f;
    static constexpr float FAR_PLANE = 100.0f;

    /// The start-up decision, in order: a phone or tablet stays flat; no interface, flat; an interface
    /// that does not initialise, flat; otherwise VR is set up and the result is true. Each reason and the
    /// success are one line on the console. Falling back shows the flat interface.
    bool initialize_xr(const Siblings& siblings);

    /// The session's events of a frame, in order (the loop polls them).
    void on_session_events(const std::vector<engine::XrEventKind>& events);
    /// The frame's update in VR: the controllers' tracking, the floor under the falls.
    void frame_update();
    /// The eyes' cameras of `frame` and the shadow pass's head camera; false (nothing to draw) while the
    /// head is untracked or outside VR.
    bool views(const engine::XrFrameInfo& frame, engine::StereoView& view) const;

    [[nodiscard]] bool is_vr_active() const { return is_vr_active_; }
    [[nodiscard]] engine::XrInterface* xr_interface() const { return xr_interface_; }
    [[nodiscard]] const XrRig& rig() const { return rig_; }
    /// Runtime recentres answered, and VR frame updates run, since the start (scenario commands wait on them).
    [[nodiscard]] int recentres() const { return recentres_; }
    [[nodiscard]] int64_t vr_frames() const { return vr_frames_; }
    /// The physics rate matched to the display at the start of VR, in ticks per second (0: left as it was).
    /// Kept and reported; the simulation's own tick clock is not changed by it.
    [[nodiscard]] int physics_rate() const { return physics_rate_; }
    /// The diorama's root transform before VR (the flat scene's), in which scenario points are given.
    [[nodiscard]] const glm::mat4& flat_root() const { return flat_root_; }
    /// The diorama's root transform in VR: the floating position, the tabletop scale, the rock's offset.
    [[nodiscard]] glm::mat4 tabletop_transform() const;

    /// Console lines, as they are logged (tests read them).
    static constexpr const char* MOBILE_LINE =
        "[XRManager] Mobile touch device detected (non-VR) — remaining in flat mode.";
    static constexpr const char* NOT_FOUND_LINE = "[XRManager] OpenXR interface not found — falling back to flat mode.";
    static constexpr const char* INIT_FAILED_LINE =
        "[XRManager] OpenXR initialization failed — falling back to flat mode.";
    static constexpr const char* SUCCESS_LINE =
        "[XRManager] OpenXR initialized successfully. Setting up 6-DoF VR Sanctuary.";
    static constexpr const char* LOST_LINE = "[XRManager] OpenXR session lost — continuing in flat mode.";

private:
    void _fall_back_to_flat();
    void _setup_vr();
    void _choose_refresh_rate();
    void _build_rig();
    void _place_tabletop();
    void _update_floor();
    void _update_controller(XrControllerNode& node, const char* label);
    /// A lost session: XR torn down and the flat scene back as it was before VR.
    void _return_to_flat();

    std::function<engine::XrInterface*()> find_interface_;
    Siblings siblings_;
    engine::XrInterface* xr_interface_ = nullptr;
    bool is_vr_active_ = false;
    XrRig rig_;
    int physics_rate_ = 0;
    int recentres_ = 0;
    int64_t vr_frames_ = 0;
    // What VR changed, to give back on a loss.
    glm::mat4 flat_root_{1.0f};
    bool flat_ssao_ = false;
    float flat_shadow_distance_ = 0.0f;
    std::optional<float> floor_world_y_;  // the last height handed to the water
};

}  // namespace verdantia::game
