#pragma once
// XrInterface's inside, shared by its files: xr_interface.cpp (the session's life, frames, actions, the
// display) and xr_interface_setup.cpp (everything up to a session waiting to run). Not for other users.

#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_PLATFORM_EGL
#define XR_USE_PLATFORM_XLIB
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>
#include <openxr/openxr_reflection.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/xr/xr_interface.hpp"
#include "engine/xr/xr_state_names.hpp"

namespace verdantia::engine::xr_detail {

inline constexpr int64_t FORMAT_SRGB8_ALPHA8 = 0x8C43;  // GL_SRGB8_ALPHA8
inline constexpr int64_t FORMAT_RGBA8 = 0x8058;         // GL_RGBA8
inline constexpr float LOCAL_EYE_HEIGHT = 1.6f;         // where LOCAL's origin is taken to stand above the floor
inline constexpr const char* SCRIPT_COMMAND = "xrScriptCommandVERDANTIA";
using PFN_ScriptCommand = XrResult(XRAPI_PTR*)(XrSession, const char*);

inline const char* known_result_name(XrResult r) {
    switch (r) {
#define XRI_RESULT_CASE(name, value) \
    case name:                       \
        return #name;
        XR_LIST_ENUM_XrResult(XRI_RESULT_CASE)
#undef XRI_RESULT_CASE
            default : return nullptr;
    }
}

inline const char* state_name(XrSessionState s) {
    return xr_session_state_name(s);
}

inline XrRigidPose from_xr(const XrPosef& p) {
    return {glm::quat(p.orientation.w, p.orientation.x, p.orientation.y, p.orientation.z),
            {p.position.x, p.position.y, p.position.z}};
}
inline XrPosef to_xr(const XrRigidPose& p) {
    const glm::quat q = glm::normalize(p.orientation);
    return {{q.x, q.y, q.z, q.w}, {p.position.x, p.position.y, p.position.z}};
}
inline XrRigidPose compose(const XrRigidPose& a, const XrRigidPose& b) {
    return {a.orientation * b.orientation, a.position + a.orientation * b.position};
}
inline XrRigidPose invert(const XrRigidPose& a) {
    const glm::quat qi = glm::conjugate(a.orientation);
    return {qi, -(qi * a.position)};
}
inline glm::mat4 matrix_of(const XrRigidPose& p) {
    glm::mat4 m = glm::mat4_cast(glm::normalize(p.orientation));
    m[3] = glm::vec4(p.position, 1.0f);
    return m;
}

template <class T>
T typed(XrStructureType type) {
    T t{};
    t.type = type;
    return t;
}

}  // namespace verdantia::engine::xr_detail

namespace verdantia::engine {

struct XrInterface::Impl {
    XrInstance instance = XR_NULL_HANDLE;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    XrSession session = XR_NULL_HANDLE;
    XrSpace base = XR_NULL_HANDLE;  // STAGE, or LOCAL moved down to the floor
    XrSpace view = XR_NULL_HANDLE;
    XrSpace hand_space[2] = {XR_NULL_HANDLE, XR_NULL_HANDLE};
    XrSwapchain chains[2] = {XR_NULL_HANDLE, XR_NULL_HANDLE};
    std::vector<uint32_t> images[2];
    bool acquired[2] = {false, false};
    glm::ivec2 size{0};
    int64_t format = 0;
    XrSessionState state = XR_SESSION_STATE_UNKNOWN;
    bool running = false, lost = false, loss_reported = false, frame_begun = false;
    XrTime display_time = 0;
    XrView located[2] = {xr_detail::typed<XrView>(XR_TYPE_VIEW), xr_detail::typed<XrView>(XR_TYPE_VIEW)};
    bool views_valid = false;
    std::set<std::string> extensions;  // enabled
    XrRigidPose recentre;              // the play space's origin in the base space
    XrRigidPose head;
    XrActionSet action_set = XR_NULL_HANDLE;
    XrAction aim = XR_NULL_HANDLE, trigger = XR_NULL_HANDLE, select = XR_NULL_HANDLE, squeeze = XR_NULL_HANDLE,
             primary = XR_NULL_HANDLE, secondary = XR_NULL_HANDLE, menu = XR_NULL_HANDLE, thumbstick = XR_NULL_HANDLE,
             haptic = XR_NULL_HANDLE;
    XrPath hand_path[2] = {XR_NULL_PATH, XR_NULL_PATH};
    XrHandState hands[2];
    XrFoveationProfileFB foveation = XR_NULL_HANDLE;
    int foveation_level = 0;
    xr_detail::PFN_ScriptCommand script_command = nullptr;

    // Checks a result: true on success; otherwise logs "[XR] CALL: NAME" once and marks a lost session.
    bool ok(XrResult r, const char* call) {
        if (XR_SUCCEEDED(r)) return true;
        if (r == XR_ERROR_SESSION_LOST || r == XR_ERROR_INSTANCE_LOST) {
            if (!lost) log_info("[XR] {}: {}", call, result_name(r));
            lost = true;
            return false;
        }
        log_info("[XR] {}: {}", call, result_name(r));
        return false;
    }

    template <class F>
    F function(const char* name) {
        PFN_xrVoidFunction f = nullptr;
        if (XR_FAILED(xrGetInstanceProcAddr(instance, name, &f))) return nullptr;
        return reinterpret_cast<F>(f);
    }

    bool has(const char* extension) const { return extensions.count(extension) > 0; }

    XrPath path(const char* text) {
        XrPath p = XR_NULL_PATH;
        xrStringToPath(instance, text, &p);
        return p;
    }

    // The set-up's steps, in order (xr_interface_setup.cpp); each logs its failure's one line.
    bool create_instance(const std::string& name);
    bool create_session();
    bool create_spaces();
    bool create_swapchains();
    XrAction make_action(const char* name, const char* label, XrActionType type);
    bool create_actions();

    // The pose of `space` in the play space at `time`; false when it is not located.
    bool locate(XrSpace space, XrTime time, XrRigidPose& out);
    // Moves the play space's origin to the head's floor point, its heading ahead.
    void do_recentre();
    // Frees everything, a running session included (destroyed, not ended), and forgets the state.
    void destroy_all();
};

}  // namespace verdantia::engine
