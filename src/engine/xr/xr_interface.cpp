#include "engine/xr/xr_interface.hpp"

#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_PLATFORM_EGL
#define XR_USE_PLATFORM_XLIB
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>
#include <openxr/openxr_reflection.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <set>

#include "engine/core/log.hpp"

namespace verdantia::engine {
namespace {

constexpr int64_t FORMAT_SRGB8_ALPHA8 = 0x8C43;  // GL_SRGB8_ALPHA8
constexpr int64_t FORMAT_RGBA8 = 0x8058;         // GL_RGBA8
constexpr float LOCAL_EYE_HEIGHT = 1.6f;         // where LOCAL's origin is taken to stand above the floor
constexpr const char* SCRIPT_COMMAND = "xrScriptCommandVERDANTIA";
using PFN_ScriptCommand = XrResult(XRAPI_PTR*)(XrSession, const char*);

const char* known_result_name(XrResult r) {
    switch (r) {
#define XRI_RESULT_CASE(name, value) \
    case name:                       \
        return #name;
        XR_LIST_ENUM_XrResult(XRI_RESULT_CASE)
#undef XRI_RESULT_CASE
            default : return nullptr;
    }
}

const char* state_name(XrSessionState s) {
    switch (s) {
        case XR_SESSION_STATE_IDLE:
            return "IDLE";
        case XR_SESSION_STATE_READY:
            return "READY";
        case XR_SESSION_STATE_SYNCHRONIZED:
            return "SYNCHRONIZED";
        case XR_SESSION_STATE_VISIBLE:
            return "VISIBLE";
        case XR_SESSION_STATE_FOCUSED:
            return "FOCUSED";
        case XR_SESSION_STATE_STOPPING:
            return "STOPPING";
        case XR_SESSION_STATE_LOSS_PENDING:
            return "LOSS_PENDING";
        case XR_SESSION_STATE_EXITING:
            return "EXITING";
        default:
            return "UNKNOWN";
    }
}

XrRigidPose from_xr(const XrPosef& p) {
    return {glm::quat(p.orientation.w, p.orientation.x, p.orientation.y, p.orientation.z),
            {p.position.x, p.position.y, p.position.z}};
}
XrPosef to_xr(const XrRigidPose& p) {
    const glm::quat q = glm::normalize(p.orientation);
    return {{q.x, q.y, q.z, q.w}, {p.position.x, p.position.y, p.position.z}};
}
XrRigidPose compose(const XrRigidPose& a, const XrRigidPose& b) {
    return {a.orientation * b.orientation, a.position + a.orientation * b.position};
}
XrRigidPose invert(const XrRigidPose& a) {
    const glm::quat qi = glm::conjugate(a.orientation);
    return {qi, -(qi * a.position)};
}
glm::mat4 matrix_of(const XrRigidPose& p) {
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

}  // namespace

glm::mat4 XrEye::projection(float n, float f) const {
    const float l = std::tan(angle_left), r = std::tan(angle_right), u = std::tan(angle_up), d = std::tan(angle_down);
    return glm::frustum(l * n, r * n, d * n, u * n, n, f);
}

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
    XrView located[2] = {typed<XrView>(XR_TYPE_VIEW), typed<XrView>(XR_TYPE_VIEW)};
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
    PFN_ScriptCommand script_command = nullptr;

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

    bool create_instance(const std::string& name) {
        uint32_t count = 0;
        XrResult r = xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr);
        if (r == XR_ERROR_RUNTIME_UNAVAILABLE || r == XR_ERROR_RUNTIME_FAILURE || r == XR_ERROR_INSTANCE_LOST) {
            log_info("[XR] no OpenXR runtime: xrEnumerateInstanceExtensionProperties: {}", result_name(r));
            return false;
        }
        if (!ok(r, "xrEnumerateInstanceExtensionProperties")) return false;
        std::vector<XrExtensionProperties> props(count, typed<XrExtensionProperties>(XR_TYPE_EXTENSION_PROPERTIES));
        if (!ok(xrEnumerateInstanceExtensionProperties(nullptr, count, &count, props.data()),
                "xrEnumerateInstanceExtensionProperties"))
            return false;
        std::set<std::string> offered;
        for (const auto& p : props) offered.insert(p.extensionName);
        const bool egl = eglGetCurrentContext() != EGL_NO_CONTEXT;
        const char* binding = egl ? XR_MNDX_EGL_ENABLE_EXTENSION_NAME : XR_KHR_OPENGL_ENABLE_EXTENSION_NAME;
        if (!offered.count(XR_KHR_OPENGL_ENABLE_EXTENSION_NAME) || !offered.count(binding)) {
            log_info("[XR] the runtime offers no OpenGL binding for this context ({})", binding);
            return false;
        }
        std::vector<const char*> wanted = {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME};
        if (egl) wanted.push_back(XR_MNDX_EGL_ENABLE_EXTENSION_NAME);
        for (const char* optional :
             {XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME, XR_EXT_CONFORMANCE_AUTOMATION_EXTENSION_NAME})
            if (offered.count(optional)) wanted.push_back(optional);
        // Foveation levels need all three: the profile, its level and the swapchain update that applies it.
        const char* foveation_set[] = {XR_FB_FOVEATION_EXTENSION_NAME, XR_FB_FOVEATION_CONFIGURATION_EXTENSION_NAME,
                                       XR_FB_SWAPCHAIN_UPDATE_STATE_EXTENSION_NAME};
        if (std::all_of(std::begin(foveation_set), std::end(foveation_set),
                        [&](const char* e) { return offered.count(e) > 0; }))
            wanted.insert(wanted.end(), std::begin(foveation_set), std::end(foveation_set));
        auto ci = typed<XrInstanceCreateInfo>(XR_TYPE_INSTANCE_CREATE_INFO);
        std::snprintf(ci.applicationInfo.applicationName, sizeof ci.applicationInfo.applicationName, "%s",
                      name.c_str());
        std::snprintf(ci.applicationInfo.engineName, sizeof ci.applicationInfo.engineName, "Verdantia");
        ci.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
        ci.enabledExtensionCount = static_cast<uint32_t>(wanted.size());
        ci.enabledExtensionNames = wanted.data();
        if (!ok(xrCreateInstance(&ci, &instance), "xrCreateInstance")) return false;
        extensions.insert(wanted.begin(), wanted.end());
        return true;
    }

    bool create_session() {
        auto gi = typed<XrSystemGetInfo>(XR_TYPE_SYSTEM_GET_INFO);
        gi.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
        const XrResult sr = xrGetSystem(instance, &gi, &system);
        if (sr == XR_ERROR_FORM_FACTOR_UNAVAILABLE) {
            log_info("[XR] no headset: xrGetSystem: {}", result_name(sr));
            return false;
        }
        if (!ok(sr, "xrGetSystem")) return false;
        auto requirements_fn = function<PFN_xrGetOpenGLGraphicsRequirementsKHR>("xrGetOpenGLGraphicsRequirementsKHR");
        auto req = typed<XrGraphicsRequirementsOpenGLKHR>(XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR);
        if (!requirements_fn) {
            log_info("[XR] xrGetOpenGLGraphicsRequirementsKHR: not offered");
            return false;
        }
        if (!ok(requirements_fn(instance, system, &req), "xrGetOpenGLGraphicsRequirementsKHR")) return false;
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        const XrVersion have = XR_MAKE_VERSION(major, minor, 0);
        if (have < req.minApiVersionSupported) {
            log_info("[XR] OpenGL {}.{} is older than the runtime's minimum {}.{}", major, minor,
                     XR_VERSION_MAJOR(req.minApiVersionSupported), XR_VERSION_MINOR(req.minApiVersionSupported));
            return false;
        }
        auto si = typed<XrSessionCreateInfo>(XR_TYPE_SESSION_CREATE_INFO);
        si.systemId = system;
        auto egl = typed<XrGraphicsBindingEGLMNDX>(XR_TYPE_GRAPHICS_BINDING_EGL_MNDX);
        auto xlib = typed<XrGraphicsBindingOpenGLXlibKHR>(XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR);
        if (has(XR_MNDX_EGL_ENABLE_EXTENSION_NAME)) {
            egl.getProcAddress = eglGetProcAddress;
            egl.display = eglGetCurrentDisplay();
            egl.context = eglGetCurrentContext();
            EGLint id = 0, n = 0;
            eglQueryContext(egl.display, egl.context, EGL_CONFIG_ID, &id);
            const EGLint attributes[] = {EGL_CONFIG_ID, id, EGL_NONE};
            eglChooseConfig(egl.display, attributes, &egl.config, 1, &n);
            si.next = &egl;
        } else {
            xlib.xDisplay = glXGetCurrentDisplay();
            xlib.glxContext = glXGetCurrentContext();
            xlib.glxDrawable = glXGetCurrentDrawable();
            if (!xlib.xDisplay || !xlib.glxContext) {
                log_info("[XR] no current EGL or GLX context to bind the session to");
                return false;
            }
            int id = 0, n = 0;
            glXQueryContext(xlib.xDisplay, xlib.glxContext, GLX_FBCONFIG_ID, &id);
            const int attributes[] = {GLX_FBCONFIG_ID, id, None};
            if (GLXFBConfig* configs = glXChooseFBConfig(xlib.xDisplay, DefaultScreen(xlib.xDisplay), attributes, &n)) {
                if (n > 0) {
                    xlib.glxFBConfig = configs[0];
                    if (XVisualInfo* vi = glXGetVisualFromFBConfig(xlib.xDisplay, configs[0])) {
                        xlib.visualid = static_cast<uint32_t>(vi->visualid);
                        XFree(vi);
                    }
                }
                XFree(configs);
            }
            si.next = &xlib;
        }
        return ok(xrCreateSession(instance, &si, &session), "xrCreateSession");
    }

    bool create_spaces() {
        uint32_t count = 0;
        if (!ok(xrEnumerateReferenceSpaces(session, 0, &count, nullptr), "xrEnumerateReferenceSpaces")) return false;
        std::vector<XrReferenceSpaceType> types(count);
        if (!ok(xrEnumerateReferenceSpaces(session, count, &count, types.data()), "xrEnumerateReferenceSpaces"))
            return false;
        const bool stage = std::find(types.begin(), types.end(), XR_REFERENCE_SPACE_TYPE_STAGE) != types.end();
        auto ci = typed<XrReferenceSpaceCreateInfo>(XR_TYPE_REFERENCE_SPACE_CREATE_INFO);
        ci.referenceSpaceType = stage ? XR_REFERENCE_SPACE_TYPE_STAGE : XR_REFERENCE_SPACE_TYPE_LOCAL;
        ci.poseInReferenceSpace.orientation.w = 1.0f;
        // LOCAL starts at the head: its floor is taken to be 1.6 m below.
        if (!stage) ci.poseInReferenceSpace.position.y = -LOCAL_EYE_HEIGHT;
        if (!ok(xrCreateReferenceSpace(session, &ci, &base), "xrCreateReferenceSpace")) return false;
        ci.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
        ci.poseInReferenceSpace.position.y = 0.0f;
        return ok(xrCreateReferenceSpace(session, &ci, &view), "xrCreateReferenceSpace");
    }

    bool create_swapchains() {
        uint32_t count = 0;
        if (!ok(xrEnumerateViewConfigurationViews(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 0,
                                                  &count, nullptr),
                "xrEnumerateViewConfigurationViews"))
            return false;
        std::vector<XrViewConfigurationView> views(count,
                                                   typed<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW));
        if (!ok(xrEnumerateViewConfigurationViews(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, count,
                                                  &count, views.data()),
                "xrEnumerateViewConfigurationViews"))
            return false;
        if (count != 2) {
            log_info("[XR] the headset has {} views, not two", count);
            return false;
        }
        if (!ok(xrEnumerateSwapchainFormats(session, 0, &count, nullptr), "xrEnumerateSwapchainFormats")) return false;
        std::vector<int64_t> formats(count);
        if (!ok(xrEnumerateSwapchainFormats(session, count, &count, formats.data()), "xrEnumerateSwapchainFormats"))
            return false;
        auto offered = [&](int64_t f) { return std::find(formats.begin(), formats.end(), f) != formats.end(); };
        format = offered(FORMAT_SRGB8_ALPHA8) ? FORMAT_SRGB8_ALPHA8 : offered(FORMAT_RGBA8) ? FORMAT_RGBA8 : 0;
        if (format == 0) {
            std::string list;
            for (int64_t f : formats) list += fmt::format("{}0x{:X}", list.empty() ? "" : " ", f);
            log_info("[XR] the runtime offers neither GL_SRGB8_ALPHA8 nor GL_RGBA8 swapchains (only {})", list);
            return false;
        }
        size = {static_cast<int>(views[0].recommendedImageRectWidth),
                static_cast<int>(views[0].recommendedImageRectHeight)};
        for (int eye = 0; eye < 2; ++eye) {
            auto ci = typed<XrSwapchainCreateInfo>(XR_TYPE_SWAPCHAIN_CREATE_INFO);
            ci.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
            ci.format = format;
            ci.width = static_cast<uint32_t>(size.x);
            ci.height = static_cast<uint32_t>(size.y);
            ci.sampleCount = ci.faceCount = ci.arraySize = ci.mipCount = 1;
            if (!ok(xrCreateSwapchain(session, &ci, &chains[eye]), "xrCreateSwapchain")) return false;
            uint32_t n = 0;
            if (!ok(xrEnumerateSwapchainImages(chains[eye], 0, &n, nullptr), "xrEnumerateSwapchainImages"))
                return false;
            std::vector<XrSwapchainImageOpenGLKHR> gl(
                n, typed<XrSwapchainImageOpenGLKHR>(XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR));
            if (!ok(xrEnumerateSwapchainImages(chains[eye], n, &n,
                                               reinterpret_cast<XrSwapchainImageBaseHeader*>(gl.data())),
                    "xrEnumerateSwapchainImages"))
                return false;
            for (const auto& image : gl) images[eye].push_back(image.image);
        }
        return true;
    }

    XrAction make_action(const char* name, const char* label, XrActionType type) {
        auto ci = typed<XrActionCreateInfo>(XR_TYPE_ACTION_CREATE_INFO);
        std::snprintf(ci.actionName, sizeof ci.actionName, "%s", name);
        std::snprintf(ci.localizedActionName, sizeof ci.localizedActionName, "%s", label);
        ci.actionType = type;
        ci.countSubactionPaths = 2;
        ci.subactionPaths = hand_path;
        XrAction a = XR_NULL_HANDLE;
        return ok(xrCreateAction(action_set, &ci, &a), "xrCreateAction") ? a : XR_NULL_HANDLE;
    }

    bool create_actions() {
        auto si = typed<XrActionSetCreateInfo>(XR_TYPE_ACTION_SET_CREATE_INFO);
        std::snprintf(si.actionSetName, sizeof si.actionSetName, "diorama");
        std::snprintf(si.localizedActionSetName, sizeof si.localizedActionSetName, "Diorama");
        if (!ok(xrCreateActionSet(instance, &si, &action_set), "xrCreateActionSet")) return false;
        hand_path[0] = path("/user/hand/left");
        hand_path[1] = path("/user/hand/right");
        aim = make_action("aim", "Aim", XR_ACTION_TYPE_POSE_INPUT);
        trigger = make_action("trigger", "Trigger", XR_ACTION_TYPE_FLOAT_INPUT);
        select = make_action("select", "Select", XR_ACTION_TYPE_BOOLEAN_INPUT);
        squeeze = make_action("squeeze", "Squeeze", XR_ACTION_TYPE_FLOAT_INPUT);
        primary = make_action("primary", "Primary button", XR_ACTION_TYPE_BOOLEAN_INPUT);
        secondary = make_action("secondary", "Secondary button", XR_ACTION_TYPE_BOOLEAN_INPUT);
        menu = make_action("menu", "Menu", XR_ACTION_TYPE_BOOLEAN_INPUT);
        thumbstick = make_action("thumbstick", "Thumbstick", XR_ACTION_TYPE_VECTOR2F_INPUT);
        haptic = make_action("haptic", "Haptic", XR_ACTION_TYPE_VIBRATION_OUTPUT);
        for (XrAction a : {aim, trigger, select, squeeze, primary, secondary, menu, thumbstick, haptic})
            if (a == XR_NULL_HANDLE) return false;

        struct Binding {
            XrAction action;
            const char* component;  // below /user/hand/{left,right}/
            int hands;              // 1 left, 2 right, 3 both
        };
        auto suggest = [&](const char* profile, const std::vector<Binding>& list) {
            std::vector<XrActionSuggestedBinding> bindings;
            for (const Binding& b : list)
                for (int h = 0; h < 2; ++h)
                    if (b.hands & (1 << h))
                        bindings.push_back(
                            {b.action,
                             path(fmt::format("/user/hand/{}/{}", h == 0 ? "left" : "right", b.component).c_str())});
            auto sb = typed<XrInteractionProfileSuggestedBinding>(XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING);
            sb.interactionProfile = path(profile);
            sb.countSuggestedBindings = static_cast<uint32_t>(bindings.size());
            sb.suggestedBindings = bindings.data();
            return ok(xrSuggestInteractionProfileBindings(instance, &sb), "xrSuggestInteractionProfileBindings");
        };
        const bool bound =
            suggest("/interaction_profiles/khr/simple_controller", {{aim, "input/aim/pose", 3},
                                                                    {select, "input/select/click", 3},
                                                                    {menu, "input/menu/click", 3},
                                                                    {haptic, "output/haptic", 3}}) &&
            suggest("/interaction_profiles/oculus/touch_controller", {{aim, "input/aim/pose", 3},
                                                                      {trigger, "input/trigger/value", 3},
                                                                      {select, "input/trigger/value", 3},
                                                                      {squeeze, "input/squeeze/value", 3},
                                                                      {primary, "input/x/click", 1},
                                                                      {primary, "input/a/click", 2},
                                                                      {secondary, "input/y/click", 1},
                                                                      {secondary, "input/b/click", 2},
                                                                      {menu, "input/menu/click", 1},
                                                                      {thumbstick, "input/thumbstick", 3},
                                                                      {haptic, "output/haptic", 3}}) &&
            suggest("/interaction_profiles/valve/index_controller", {{aim, "input/aim/pose", 3},
                                                                     {trigger, "input/trigger/value", 3},
                                                                     {select, "input/trigger/click", 3},
                                                                     {squeeze, "input/squeeze/value", 3},
                                                                     {primary, "input/a/click", 3},
                                                                     {secondary, "input/b/click", 3},
                                                                     {thumbstick, "input/thumbstick", 3},
                                                                     {haptic, "output/haptic", 3}}) &&
            suggest("/interaction_profiles/microsoft/motion_controller", {{aim, "input/aim/pose", 3},
                                                                          {trigger, "input/trigger/value", 3},
                                                                          {select, "input/trigger/value", 3},
                                                                          {squeeze, "input/squeeze/click", 3},
                                                                          {menu, "input/menu/click", 3},
                                                                          {thumbstick, "input/thumbstick", 3},
                                                                          {haptic, "output/haptic", 3}});
        if (!bound) return false;
        for (int h = 0; h < 2; ++h) {
            auto ci = typed<XrActionSpaceCreateInfo>(XR_TYPE_ACTION_SPACE_CREATE_INFO);
            ci.action = aim;
            ci.subactionPath = hand_path[h];
            ci.poseInActionSpace.orientation.w = 1.0f;
            if (!ok(xrCreateActionSpace(session, &ci, &hand_space[h]), "xrCreateActionSpace")) return false;
        }
        auto ai = typed<XrSessionActionSetsAttachInfo>(XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO);
        ai.countActionSets = 1;
        ai.actionSets = &action_set;
        return ok(xrAttachSessionActionSets(session, &ai), "xrAttachSessionActionSets");
    }

    // The pose of `space` in the play space at `time`; false when it is not located.
    bool locate(XrSpace space, XrTime time, XrRigidPose& out) {
        auto l = typed<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
        if (!ok(xrLocateSpace(space, base, time, &l), "xrLocateSpace")) return false;
        constexpr XrSpaceLocationFlags valid =
            XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;
        if ((l.locationFlags & valid) != valid) return false;
        out = compose(invert(recentre), from_xr(l.pose));
        return true;
    }

    void do_recentre() {
        if (!session || !display_time) {
            recentre = {};
            return;
        }
        auto l = typed<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
        if (!ok(xrLocateSpace(view, base, display_time, &l), "xrLocateSpace") ||
            !(l.locationFlags & XR_SPACE_LOCATION_POSITION_VALID_BIT))
            return;
        const XrRigidPose h = from_xr(l.pose);
        const glm::vec3 ahead = h.orientation * glm::vec3(0, 0, -1);
        const float yaw = std::atan2(-ahead.x, -ahead.z);
        recentre = {glm::angleAxis(yaw, glm::vec3(0, 1, 0)), {h.position.x, 0.0f, h.position.z}};
    }

    void destroy_all() {
        // A running session is destroyed as it is: xrEndSession belongs to a stopping one only.
        running = false;
        if (foveation) {
            if (auto destroy = function<PFN_xrDestroyFoveationProfileFB>("xrDestroyFoveationProfileFB"))
                destroy(foveation);
            foveation = XR_NULL_HANDLE;
        }
        for (int eye = 0; eye < 2; ++eye) {
            if (chains[eye]) xrDestroySwapchain(chains[eye]);
            chains[eye] = XR_NULL_HANDLE;
            images[eye].clear();
            acquired[eye] = false;
        }
        for (XrSpace* s : {&hand_space[0], &hand_space[1], &view, &base}) {
            if (*s) xrDestroySpace(*s);
            *s = XR_NULL_HANDLE;
        }
        if (action_set) xrDestroyActionSet(action_set);
        action_set = XR_NULL_HANDLE;
        if (session) xrDestroySession(session);
        session = XR_NULL_HANDLE;
        if (instance) xrDestroyInstance(instance);
        instance = XR_NULL_HANDLE;
        extensions.clear();
        script_command = nullptr;
        state = XR_SESSION_STATE_UNKNOWN;
        frame_begun = false;
        display_time = 0;
        recentre = {};
        hands[0] = hands[1] = XrHandState{};
    }
};

XrInterface::XrInterface() : impl_(std::make_unique<Impl>()) {}
XrInterface::~XrInterface() {
    shutdown();
}

std::string XrInterface::result_name(int result) {
    if (const char* name = known_result_name(static_cast<XrResult>(result))) return name;
    return fmt::format("XrResult {}", result);
}

bool XrInterface::initialize(const std::string& application_name) {
    if (is_initialized()) return true;
    // The loader writes its own errors to stderr unless told otherwise; the game says why in one line.
    if (!std::getenv("XR_LOADER_DEBUG")) setenv("XR_LOADER_DEBUG", "none", 1);
    Impl& m = *impl_;
    m.lost = m.loss_reported = false;
    const bool ready = m.create_instance(application_name) && m.create_session() && m.create_spaces() &&
                       m.create_swapchains() && m.create_actions();
    if (!ready) {
        m.destroy_all();
        return false;
    }
    PFN_xrVoidFunction f = nullptr;
    if (XR_SUCCEEDED(xrGetInstanceProcAddr(m.instance, SCRIPT_COMMAND, &f)) && f)
        m.script_command = reinterpret_cast<PFN_ScriptCommand>(f);
    return true;
}

bool XrInterface::is_initialized() const {
    return impl_->session != XR_NULL_HANDLE;
}

void XrInterface::shutdown() {
    impl_->destroy_all();
}

std::vector<XrEventKind> XrInterface::poll_events() {
    Impl& m = *impl_;
    std::vector<XrEventKind> out;
    if (!m.instance) return out;
    for (;;) {
        auto e = typed<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
        const XrResult r = xrPollEvent(m.instance, &e);
        if (r == XR_EVENT_UNAVAILABLE || !m.ok(r, "xrPollEvent")) break;
        if (e.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED) {
            const auto& changed = reinterpret_cast<const XrEventDataSessionStateChanged&>(e);
            const XrSessionState previous = m.state;
            m.state = changed.state;
            switch (changed.state) {
                case XR_SESSION_STATE_READY: {
                    auto bi = typed<XrSessionBeginInfo>(XR_TYPE_SESSION_BEGIN_INFO);
                    bi.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
                    if (m.ok(xrBeginSession(m.session, &bi), "xrBeginSession")) {
                        m.running = true;
                        out.push_back(XrEventKind::SessionBegun);
                    }
                    break;
                }
                case XR_SESSION_STATE_SYNCHRONIZED:
                    if (previous == XR_SESSION_STATE_VISIBLE) out.push_back(XrEventKind::SessionHidden);
                    break;
                case XR_SESSION_STATE_VISIBLE:
                    out.push_back(XrEventKind::SessionVisible);
                    break;
                case XR_SESSION_STATE_FOCUSED:
                    out.push_back(XrEventKind::SessionFocused);
                    break;
                case XR_SESSION_STATE_STOPPING:
                    if (m.frame_begun) end_frame(false);
                    for (int eye = 0; eye < 2; ++eye) release_eye(eye);
                    m.ok(xrEndSession(m.session), "xrEndSession");
                    m.running = false;
                    out.push_back(XrEventKind::SessionStopping);
                    break;
                case XR_SESSION_STATE_EXITING:
                    out.push_back(XrEventKind::SessionExiting);
                    break;
                case XR_SESSION_STATE_LOSS_PENDING:
                    m.lost = true;
                    break;
                default:
                    break;
            }
        } else if (e.type == XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING) {
            m.lost = true;
        } else if (e.type == XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING) {
            m.do_recentre();
            out.push_back(XrEventKind::Recentred);
        } else if (e.type == XR_TYPE_EVENT_DATA_DISPLAY_REFRESH_RATE_CHANGED_FB) {
            out.push_back(XrEventKind::RefreshRateChanged);
        }
        if (m.lost) break;
    }
    // Lost by an event or by any call's result since the last poll: said once.
    if (m.lost && !m.loss_reported) {
        m.loss_reported = true;
        out.push_back(XrEventKind::SessionLost);
    }
    if (m.lost) m.running = false;
    return out;
}

bool XrInterface::session_running() const {
    return impl_->running && !impl_->lost;
}
bool XrInterface::session_lost() const {
    return impl_->lost;
}
std::string XrInterface::session_state_name() const {
    return impl_->session ? state_name(impl_->state) : "none";
}

bool XrInterface::begin_frame(XrFrameInfo& frame) {
    Impl& m = *impl_;
    frame = XrFrameInfo{};
    if (!session_running()) return false;
    auto fs = typed<XrFrameState>(XR_TYPE_FRAME_STATE);
    if (!m.ok(xrWaitFrame(m.session, nullptr, &fs), "xrWaitFrame")) return false;
    if (!m.ok(xrBeginFrame(m.session, nullptr), "xrBeginFrame")) return false;
    m.frame_begun = true;
    m.display_time = fs.predictedDisplayTime;
    frame.display_time = fs.predictedDisplayTime;
    frame.period = static_cast<double>(fs.predictedDisplayPeriod) * 1e-9;
    frame.should_render = fs.shouldRender == XR_TRUE;
    auto vi = typed<XrViewLocateInfo>(XR_TYPE_VIEW_LOCATE_INFO);
    vi.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    vi.displayTime = fs.predictedDisplayTime;
    vi.space = m.base;
    auto vs = typed<XrViewState>(XR_TYPE_VIEW_STATE);
    uint32_t count = 0;
    m.views_valid = false;
    if (m.ok(xrLocateViews(m.session, &vi, &vs, 2, &count, m.located), "xrLocateViews") && count == 2) {
        constexpr XrViewStateFlags valid = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT;
        m.views_valid = (vs.viewStateFlags & valid) == valid;
    }
    frame.head_tracked = m.views_valid && m.locate(m.view, fs.predictedDisplayTime, m.head);
    frame.head = m.head;
    for (int eye = 0; eye < 2 && m.views_valid; ++eye) {
        XrEye& e = frame.eyes[eye];
        e.pose = compose(invert(m.recentre), from_xr(m.located[eye].pose));
        e.angle_left = m.located[eye].fov.angleLeft;
        e.angle_right = m.located[eye].fov.angleRight;
        e.angle_up = m.located[eye].fov.angleUp;
        e.angle_down = m.located[eye].fov.angleDown;
        e.view = glm::inverse(matrix_of(e.pose));
    }
    return true;
}

uint32_t XrInterface::acquire_eye(int eye) {
    Impl& m = *impl_;
    if (eye < 0 || eye > 1 || !m.chains[eye] || m.acquired[eye] || !m.frame_begun) return 0;
    uint32_t index = 0;
    if (!m.ok(xrAcquireSwapchainImage(m.chains[eye], nullptr, &index), "xrAcquireSwapchainImage")) return 0;
    auto wi = typed<XrSwapchainImageWaitInfo>(XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO);
    wi.timeout = XR_INFINITE_DURATION;
    if (!m.ok(xrWaitSwapchainImage(m.chains[eye], &wi), "xrWaitSwapchainImage")) return 0;
    m.acquired[eye] = true;
    return index < m.images[eye].size() ? m.images[eye][index] : 0;
}

void XrInterface::release_eye(int eye) {
    Impl& m = *impl_;
    if (eye < 0 || eye > 1 || !m.acquired[eye]) return;
    m.acquired[eye] = false;
    m.ok(xrReleaseSwapchainImage(m.chains[eye], nullptr), "xrReleaseSwapchainImage");
}

bool XrInterface::end_frame(bool with_layers) {
    Impl& m = *impl_;
    if (!m.frame_begun) return false;
    m.frame_begun = false;
    XrCompositionLayerProjectionView views[2] = {
        typed<XrCompositionLayerProjectionView>(XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW),
        typed<XrCompositionLayerProjectionView>(XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW)};
    auto layer = typed<XrCompositionLayerProjection>(XR_TYPE_COMPOSITION_LAYER_PROJECTION);
    const XrCompositionLayerBaseHeader* layers[] = {reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer)};
    const bool show = with_layers && m.views_valid;
    if (show) {
        for (int eye = 0; eye < 2; ++eye) {
            views[eye].pose = m.located[eye].pose;
            views[eye].fov = m.located[eye].fov;
            views[eye].subImage.swapchain = m.chains[eye];
            views[eye].subImage.imageRect = {{0, 0}, {m.size.x, m.size.y}};
        }
        layer.space = m.base;
        layer.viewCount = 2;
        layer.views = views;
    }
    auto ei = typed<XrFrameEndInfo>(XR_TYPE_FRAME_END_INFO);
    ei.displayTime = m.display_time;
    ei.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    ei.layerCount = show ? 1 : 0;
    ei.layers = show ? layers : nullptr;
    return m.ok(xrEndFrame(m.session, &ei), "xrEndFrame");
}

void XrInterface::sync_actions() {
    Impl& m = *impl_;
    if (!session_running() || !m.action_set) return;
    const XrActiveActionSet active{m.action_set, XR_NULL_PATH};
    auto si = typed<XrActionsSyncInfo>(XR_TYPE_ACTIONS_SYNC_INFO);
    si.countActiveActionSets = 1;
    si.activeActionSets = &active;
    const XrResult r = xrSyncActions(m.session, &si);
    if (!m.ok(r, "xrSyncActions")) return;
    for (int h = 0; h < 2; ++h) {
        XrHandState& s = m.hands[h];
        auto gi = typed<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
        gi.subactionPath = m.hand_path[h];
        auto read_bool = [&](XrAction a) {
            auto st = typed<XrActionStateBoolean>(XR_TYPE_ACTION_STATE_BOOLEAN);
            gi.action = a;
            return m.ok(xrGetActionStateBoolean(m.session, &gi, &st), "xrGetActionStateBoolean") && st.isActive &&
                   st.currentState;
        };
        auto read_float = [&](XrAction a) {
            auto st = typed<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
            gi.action = a;
            return m.ok(xrGetActionStateFloat(m.session, &gi, &st), "xrGetActionStateFloat") && st.isActive
                       ? st.currentState
                       : 0.0f;
        };
        s.trigger = read_float(m.trigger);
        s.squeeze = read_float(m.squeeze);
        s.select = read_bool(m.select);
        s.primary = read_bool(m.primary);
        s.secondary = read_bool(m.secondary);
        s.menu = read_bool(m.menu);
        auto v2 = typed<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F);
        gi.action = m.thumbstick;
        s.thumbstick = m.ok(xrGetActionStateVector2f(m.session, &gi, &v2), "xrGetActionStateVector2f") && v2.isActive
                           ? glm::vec2(v2.currentState.x, v2.currentState.y)
                           : glm::vec2(0);
        auto pose = typed<XrActionStatePose>(XR_TYPE_ACTION_STATE_POSE);
        gi.action = m.aim;
        const bool pose_active =
            m.ok(xrGetActionStatePose(m.session, &gi, &pose), "xrGetActionStatePose") && pose.isActive;
        s.tracked = pose_active && m.display_time && m.locate(m.hand_space[h], m.display_time, s.aim);
    }
}

const XrHandState& XrInterface::hand(XrHand h) const {
    return impl_->hands[static_cast<int>(h)];
}

bool XrInterface::pulse(XrHand h, float amplitude, double seconds, float frequency) {
    Impl& m = *impl_;
    if (!session_running()) return false;
    auto v = typed<XrHapticVibration>(XR_TYPE_HAPTIC_VIBRATION);
    v.amplitude = std::clamp(amplitude, 0.0f, 1.0f);
    v.duration = static_cast<XrDuration>(std::llround(seconds * 1e9));
    v.frequency = frequency > 0.0f ? frequency : XR_FREQUENCY_UNSPECIFIED;
    auto hi = typed<XrHapticActionInfo>(XR_TYPE_HAPTIC_ACTION_INFO);
    hi.action = m.haptic;
    hi.subactionPath = m.hand_path[static_cast<int>(h)];
    return m.ok(xrApplyHapticFeedback(m.session, &hi, reinterpret_cast<const XrHapticBaseHeader*>(&v)),
                "xrApplyHapticFeedback");
}

glm::ivec2 XrInterface::eye_size() const {
    return impl_->size;
}
int64_t XrInterface::swapchain_format() const {
    return impl_->format;
}
bool XrInterface::srgb_swapchains() const {
    return impl_->format == FORMAT_SRGB8_ALPHA8;
}

float XrInterface::refresh_rate() const {
    Impl& m = *impl_;
    if (!m.session || !m.has(XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME)) return 0.0f;
    auto get = m.function<PFN_xrGetDisplayRefreshRateFB>("xrGetDisplayRefreshRateFB");
    float hz = 0.0f;
    return get && m.ok(get(m.session, &hz), "xrGetDisplayRefreshRateFB") ? hz : 0.0f;
}

std::vector<float> XrInterface::refresh_rates() const {
    Impl& m = *impl_;
    if (!m.session || !m.has(XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME)) return {};
    auto enumerate = m.function<PFN_xrEnumerateDisplayRefreshRatesFB>("xrEnumerateDisplayRefreshRatesFB");
    uint32_t n = 0;
    if (!enumerate || !m.ok(enumerate(m.session, 0, &n, nullptr), "xrEnumerateDisplayRefreshRatesFB")) return {};
    std::vector<float> rates(n);
    if (n && !m.ok(enumerate(m.session, n, &n, rates.data()), "xrEnumerateDisplayRefreshRatesFB")) return {};
    return rates;
}

bool XrInterface::request_refresh_rate(float hz) {
    Impl& m = *impl_;
    if (!m.session || !m.has(XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME)) return false;
    auto request = m.function<PFN_xrRequestDisplayRefreshRateFB>("xrRequestDisplayRefreshRateFB");
    return request && m.ok(request(m.session, hz), "xrRequestDisplayRefreshRateFB");
}

bool XrInterface::set_foveation_level(int level) {
    Impl& m = *impl_;
    if (!m.session || !m.has(XR_FB_FOVEATION_EXTENSION_NAME) || !m.has(XR_FB_FOVEATION_CONFIGURATION_EXTENSION_NAME) ||
        !m.has(XR_FB_SWAPCHAIN_UPDATE_STATE_EXTENSION_NAME))
        return false;
    auto create = m.function<PFN_xrCreateFoveationProfileFB>("xrCreateFoveationProfileFB");
    auto destroy = m.function<PFN_xrDestroyFoveationProfileFB>("xrDestroyFoveationProfileFB");
    auto update = m.function<PFN_xrUpdateSwapchainFB>("xrUpdateSwapchainFB");
    if (!create || !destroy || !update) return false;
    auto li = typed<XrFoveationLevelProfileCreateInfoFB>(XR_TYPE_FOVEATION_LEVEL_PROFILE_CREATE_INFO_FB);
    li.level = static_cast<XrFoveationLevelFB>(std::clamp(level, 0, 3));
    li.dynamic = XR_FOVEATION_DYNAMIC_DISABLED_FB;
    auto pi = typed<XrFoveationProfileCreateInfoFB>(XR_TYPE_FOVEATION_PROFILE_CREATE_INFO_FB);
    pi.next = &li;
    XrFoveationProfileFB profile = XR_NULL_HANDLE;
    if (!m.ok(create(m.session, &pi, &profile), "xrCreateFoveationProfileFB")) return false;
    auto state = typed<XrSwapchainStateFoveationFB>(XR_TYPE_SWAPCHAIN_STATE_FOVEATION_FB);
    state.profile = profile;
    bool all = true;
    for (XrSwapchain chain : m.chains)
        all =
            m.ok(update(chain, reinterpret_cast<const XrSwapchainStateBaseHeaderFB*>(&state)), "xrUpdateSwapchainFB") &&
            all;
    if (m.foveation) destroy(m.foveation);
    m.foveation = profile;
    if (all) m.foveation_level = std::clamp(level, 0, 3);
    return all;
}

int XrInterface::foveation_level() const {
    return impl_->foveation_level;
}

void XrInterface::recentre() {
    impl_->do_recentre();
}
const XrRigidPose& XrInterface::head() const {
    return impl_->head;
}

bool XrInterface::set_controller_pose(XrHand h, const XrRigidPose& pose) {
    Impl& m = *impl_;
    if (!m.session || !m.has(XR_EXT_CONFORMANCE_AUTOMATION_EXTENSION_NAME)) return false;
    auto location = m.function<PFN_xrSetInputDeviceLocationEXT>("xrSetInputDeviceLocationEXT");
    if (!location) return false;
    const int i = static_cast<int>(h);
    const XrPath source = m.path(i == 0 ? "/user/hand/left/input/aim/pose" : "/user/hand/right/input/aim/pose");
    return m.ok(location(m.session, m.hand_path[i], source, m.base, to_xr(compose(m.recentre, pose))),
                "xrSetInputDeviceLocationEXT");
}

bool XrInterface::set_controller_active(XrHand h, bool active) {
    Impl& m = *impl_;
    if (!m.session || !m.has(XR_EXT_CONFORMANCE_AUTOMATION_EXTENSION_NAME)) return false;
    auto set_active = m.function<PFN_xrSetInputDeviceActiveEXT>("xrSetInputDeviceActiveEXT");
    if (!set_active) return false;
    return m.ok(set_active(m.session, m.path("/interaction_profiles/oculus/touch_controller"),
                           m.hand_path[static_cast<int>(h)], active ? XR_TRUE : XR_FALSE),
                "xrSetInputDeviceActiveEXT");
}

bool XrInterface::run_test_command(const std::string& line) {
    Impl& m = *impl_;
    return m.session && m.script_command && m.ok(m.script_command(m.session, line.c_str()), SCRIPT_COMMAND);
}

bool XrInterface::has_test_commands() const {
    return impl_->session && impl_->script_command;
}

}  // namespace verdantia::engine
