#pragma once
// The headset, through OpenXR and the Khronos loader: one instance, one session bound to the game's GL
// context, a play space on the floor, one swapchain per eye and one action set for both hands.
//
// Owned by the app; every call happens on the main thread with the game's GL context current. Each OpenXR
// call is checked; a failure is logged once, with the call and its result's name ("[XR] xrCreateSession:
// XR_ERROR_GRAPHICS_DEVICE_INVALID"). The loader's own messages stay silent unless XR_LOADER_DEBUG is set.

#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

namespace verdantia::engine {

enum class XrHand { Left = 0, Right = 1 };

/// A rigid pose in the play space: metres, the floor at y = 0, -z ahead after a recentre.
struct XrRigidPose {
    glm::quat orientation{1, 0, 0, 0};
    glm::vec3 position{0};
};

/// One controller after the last action sync.
struct XrHandState {
    bool tracked = false;  // the aim pose is valid
    XrRigidPose aim;
    float trigger = 0;       // 0..1
    bool select = false;     // trigger pressed (or the simple controller's select)
    float squeeze = 0;       // 0..1
    bool primary = false;    // A or X
    bool secondary = false;  // B or Y
    bool menu = false;
    glm::vec2 thumbstick{0};
};

/// One eye of a frame: where it is and how it sees, in the play space.
struct XrEye {
    XrRigidPose pose;
    float angle_left = 0, angle_right = 0, angle_up = 0, angle_down = 0;  // radians, left and down negative
    glm::mat4 view{1};
    /// GL clip space (depth -1..1) for the given planes.
    [[nodiscard]] glm::mat4 projection(float near_plane, float far_plane) const;
};

/// What the session did, in the order polled.
enum class XrEventKind {
    SessionBegun,     // READY answered: the session runs, the play space was recentred on the head
    SessionVisible,   // VISIBLE, from SYNCHRONIZED or from FOCUSED
    SessionFocused,   // FOCUSED
    SessionHidden,    // SYNCHRONIZED again
    SessionStopping,  // STOPPING answered: the session ended, it may become ready again
    SessionExiting,   // the runtime asks the program to end
    SessionLost,      // LOSS_PENDING or any call answered XR_ERROR_SESSION_LOST / XR_ERROR_INSTANCE_LOST
    Recentred,        // the runtime recentred; the play space followed
    RefreshRateChanged,
};

struct XrFrameInfo {
    bool should_render = false;
    bool head_tracked = false;
    int64_t display_time = 0;  // ns, the runtime's clock
    double period = 0;         // seconds between frames as the runtime predicts them
    XrEye eyes[2];
    XrRigidPose head;
};

class XrInterface {
public:
    XrInterface();
    ~XrInterface();
    XrInterface(const XrInterface&) = delete;
    XrInterface& operator=(const XrInterface&) = delete;

    /// Everything up to a session waiting to run: instance, system, GL binding (XR_MNDX_egl_enable under
    /// EGL, the Xlib binding under GLX), session, play space, swapchains of a format the game draws into
    /// (GL_SRGB8_ALPHA8, else GL_RGBA8) and the action set. The GL context must be current. False after one
    /// line naming the cause; nothing is left behind.
    bool initialize(const std::string& application_name = "Verdantia");
    [[nodiscard]] bool is_initialized() const;
    /// Ends the session and frees everything (the GL context must still be current). Safe to repeat.
    void shutdown();

    /// Polls the runtime's events, begins and ends the session as it asks. Call once a frame.
    std::vector<XrEventKind> poll_events();
    [[nodiscard]] bool session_running() const;
    [[nodiscard]] bool session_lost() const;
    /// The session's state by its OpenXR name without the prefix: "FOCUSED", "IDLE", ...; "none" without one.
    [[nodiscard]] std::string session_state_name() const;

    /// Waits for the runtime's next frame and begins it; false when no session runs (or on failure).
    bool begin_frame(XrFrameInfo& frame);
    /// The texture of `eye` (0 left, 1 right) to draw into this frame, acquired and waited; 0 on failure.
    uint32_t acquire_eye(int eye);
    void release_eye(int eye);
    /// Ends the begun frame, with the projection layer of both eyes when `with_layers` (both eyes must have
    /// been drawn and released), without any layer otherwise.
    bool end_frame(bool with_layers);

    /// Reads the actions; the hands' states below hold until the next sync.
    void sync_actions();
    [[nodiscard]] const XrHandState& hand(XrHand h) const;
    /// A haptic pulse on one controller: amplitude 0..1, duration in seconds, frequency in Hz (0: the default).
    bool pulse(XrHand h, float amplitude, double seconds, float frequency = 0.0f);

    /// The eye images' size in pixels and the swapchains' GL internal format.
    [[nodiscard]] glm::ivec2 eye_size() const;
    [[nodiscard]] int64_t swapchain_format() const;
    /// True when the swapchains are GL_SRGB8_ALPHA8 (the post stage's values go in as they are).
    [[nodiscard]] bool srgb_swapchains() const;

    /// The display's refresh rate in Hz (0 unknown) and the rates it supports (empty without
    /// XR_FB_display_refresh_rate).
    [[nodiscard]] float refresh_rate() const;
    [[nodiscard]] std::vector<float> refresh_rates() const;
    bool request_refresh_rate(float hz);
    /// Foveated rendering 0 (none) .. 3 (high) on both eyes' swapchains; false without XR_FB_foveation.
    bool set_foveation_level(int level);
    [[nodiscard]] int foveation_level() const;

    /// Recentres the play space on the head: its floor point becomes the origin, its heading straight ahead.
    void recentre();
    /// The head in the play space at the last frame.
    [[nodiscard]] const XrRigidPose& head() const;

    /// Test runtimes only. A controller's pose in the play space or its presence, through
    /// XR_EXT_conformance_automation; false when the runtime does not offer it.
    bool set_controller_pose(XrHand h, const XrRigidPose& pose);
    bool set_controller_active(XrHand h, bool active);
    /// A command line for the scripted test runtime's private function ("session lose"); false when the
    /// runtime has no such function or refuses the line.
    bool run_test_command(const std::string& line);
    [[nodiscard]] bool has_test_commands() const;

    /// The name of an OpenXR result ("XR_ERROR_SESSION_LOST"), or its number.
    static std::string result_name(int result);
    /// Sets XR_LOADER_DEBUG to "none" unless it is set. It changes the environment, which another thread
    /// reading it (SDL's audio thread does) would crash on: the constructor calls it, and the program
    /// calls it before it starts any thread.
    static void quiet_loader_unless_asked();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace verdantia::engine
