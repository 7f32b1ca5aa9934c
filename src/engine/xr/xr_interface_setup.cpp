// XrInterface's set-up: instance, system, GL binding, session, play space, swapchains and actions. Each step
// logs the one line that names its failure and returns false; `initialize` then frees what was made.

#include <algorithm>
#include <cstdio>
#include <set>

#include "engine/xr/xr_interface_impl.hpp"

namespace verdantia::engine {

using namespace xr_detail;

// Builds the OpenXR objects step by step, each method leaving its handles in Impl for the next.
// The extensions recorded with the instance decide how the session is bound to the GL context, so
// the same context must be current through both steps. Spaces and swapchains hang off that
// session, while actions are created on the instance and only their hand spaces and final
// attachment need the session. A method that returns false keeps the handles it already stored, so
// the caller must release them before another attempt.
bool XrInterface::Impl::create_instance(const std::string& name) {
    uint32_t count = 0;
    XrResult r = xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr);
    // These three results are caught before ok() because they are the ordinary case of a machine
    // without a working runtime. They get a plainer line, and an instance-lost answer here does
    // not set the lost flag.
    if (r == XR_ERROR_RUNTIME_UNAVAILABLE || r == XR_ERROR_RUNTIME_FAILURE || r == XR_ERROR_INSTANCE_LOST) {
        log_info("[XR] no OpenXR runtime: xrEnumerateInstanceExtensionProperties: {}", result_name(r));
        return false;
    }
    if (!ok(r, "xrEnumerateInstanceExtensionProperties")) return false;
    // The usual OpenXR two-call pattern: the call with capacity 0 gives the count, the second
    // fills the array. Each element must carry its type before the runtime writes to it, hence
    // typed() as the fill value.
    std::vector<XrExtensionProperties> props(count, typed<XrExtensionProperties>(XR_TYPE_EXTENSION_PROPERTIES));
    if (!ok(xrEnumerateInstanceExtensionProperties(nullptr, count, &count, props.data()),
            "xrEnumerateInstanceExtensionProperties"))
        return false;
    std::set<std::string> offered;
    for (const auto& p : props) offered.insert(p.extensionName);
    // Whichever API owns the current context picks the binding. With no EGL context current, GLX
    // is assumed here without a check; create_session makes that check.
    const bool egl = eglGetCurrentContext() != EGL_NO_CONTEXT;
    const char* binding = egl ? XR_MNDX_EGL_ENABLE_EXTENSION_NAME : XR_KHR_OPENGL_ENABLE_EXTENSION_NAME;
    // Under GLX both tests look for the same name. Under EGL the KHR extension is still required
    // beside the MNDX one, because it supplies the graphics requirements function that
    // create_session calls.
    if (!offered.count(XR_KHR_OPENGL_ENABLE_EXTENSION_NAME) || !offered.count(binding)) {
        log_info("[XR] the runtime offers no OpenGL binding for this context ({})", binding);
        return false;
    }
    std::vector<const char*> wanted = {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME};
    if (egl) wanted.push_back(XR_MNDX_EGL_ENABLE_EXTENSION_NAME);
    // Optional extensions are requested only when offered, since xrCreateInstance refuses the
    // whole instance over one unsupported name.
    for (const char* optional :
         {XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME, XR_EXT_CONFORMANCE_AUTOMATION_EXTENSION_NAME})
        if (offered.count(optional)) wanted.push_back(optional);
    // Foveation levels need all three: the profile, its level and the swapchain update that applies it.
    const char* foveation_set[] = {XR_FB_FOVEATION_EXTENSION_NAME, XR_FB_FOVEATION_CONFIGURATION_EXTENSION_NAME,
                                   XR_FB_SWAPCHAIN_UPDATE_STATE_EXTENSION_NAME};
    // All or nothing: with two of the three offered, none is enabled. Finding one of them through
    // has() therefore implies the other two.
    if (std::all_of(std::begin(foveation_set), std::end(foveation_set),
                    [&](const char* e) { return offered.count(e) > 0; }))
        wanted.insert(wanted.end(), std::begin(foveation_set), std::end(foveation_set));
    auto ci = typed<XrInstanceCreateInfo>(XR_TYPE_INSTANCE_CREATE_INFO);
    // The name goes into a fixed-size array, so snprintf cuts a long one short and still ends it
    // with a null.
    std::snprintf(ci.applicationInfo.applicationName, sizeof ci.applicationInfo.applicationName, "%s", name.c_str());
    std::snprintf(ci.applicationInfo.engineName, sizeof ci.applicationInfo.engineName, "Verdantia");
    ci.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
    ci.enabledExtensionCount = static_cast<uint32_t>(wanted.size());
    ci.enabledExtensionNames = wanted.data();
    if (!ok(xrCreateInstance(&ci, &instance), "xrCreateInstance")) return false;
    // Filled only once the instance exists, so has() answers for what is enabled and not for what
    // the runtime merely offers.
    extensions.insert(wanted.begin(), wanted.end());
    return true;
}

// Finds the headset, checks the GL version against the runtime's minimum, then describes the
// current context in a binding structure chained to the session's create info. Needs the instance
// and the extensions set by create_instance.
bool XrInterface::Impl::create_session() {
    auto gi = typed<XrSystemGetInfo>(XR_TYPE_SYSTEM_GET_INFO);
    gi.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    const XrResult sr = xrGetSystem(instance, &gi, &system);
    // The runtime knows head-mounted displays but none is available now, for instance because it
    // is unplugged. That gets its own line; other failures go through ok().
    if (sr == XR_ERROR_FORM_FACTOR_UNAVAILABLE) {
        log_info("[XR] no headset: xrGetSystem: {}", result_name(sr));
        return false;
    }
    if (!ok(sr, "xrGetSystem")) return false;
    // Extension functions are looked up through the instance, and function() gives null when the
    // lookup fails.
    auto requirements_fn = function<PFN_xrGetOpenGLGraphicsRequirementsKHR>("xrGetOpenGLGraphicsRequirementsKHR");
    auto req = typed<XrGraphicsRequirementsOpenGLKHR>(XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR);
    if (!requirements_fn) {
        log_info("[XR] xrGetOpenGLGraphicsRequirementsKHR: not offered");
        return false;
    }
    // This call is mandatory even apart from the version check below: OpenXR makes xrCreateSession
    // fail if the graphics requirements were never queried for this system.
    if (!ok(requirements_fn(instance, system, &req), "xrGetOpenGLGraphicsRequirementsKHR")) return false;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // XR_MAKE_VERSION puts the major number in the highest bits, then the minor, so a plain
    // integer comparison orders versions: 3.3 is below 4.0, and 4.6 is above 4.5.
    const XrVersion have = XR_MAKE_VERSION(major, minor, 0);
    if (have < req.minApiVersionSupported) {
        log_info("[XR] OpenGL {}.{} is older than the runtime's minimum {}.{}", major, minor,
                 XR_VERSION_MAJOR(req.minApiVersionSupported), XR_VERSION_MINOR(req.minApiVersionSupported));
        return false;
    }
    auto si = typed<XrSessionCreateInfo>(XR_TYPE_SESSION_CREATE_INFO);
    si.systemId = system;
    // Both binding structures are declared outside the branches because si.next points at one of
    // them until xrCreateSession has returned.
    auto egl = typed<XrGraphicsBindingEGLMNDX>(XR_TYPE_GRAPHICS_BINDING_EGL_MNDX);
    auto xlib = typed<XrGraphicsBindingOpenGLXlibKHR>(XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR);
    if (has(XR_MNDX_EGL_ENABLE_EXTENSION_NAME)) {
        egl.getProcAddress = eglGetProcAddress;
        egl.display = eglGetCurrentDisplay();
        egl.context = eglGetCurrentContext();
        // The context reveals only the id of its config, while the binding wants the config's
        // handle. Choosing by EGL_CONFIG_ID makes EGL ignore other criteria, so at most one config
        // matches.
        EGLint id = 0, n = 0;
        eglQueryContext(egl.display, egl.context, EGL_CONFIG_ID, &id);
        const EGLint attributes[] = {EGL_CONFIG_ID, id, EGL_NONE};
        eglChooseConfig(egl.display, attributes, &egl.config, 1, &n);
        si.next = &egl;
    } else {
        xlib.xDisplay = glXGetCurrentDisplay();
        xlib.glxContext = glXGetCurrentContext();
        xlib.glxDrawable = glXGetCurrentDrawable();
        // A program with no current context at all also ends up here, because the lack of an EGL
        // context led to the GLX branch.
        if (!xlib.xDisplay || !xlib.glxContext) {
            log_info("[XR] no current EGL or GLX context to bind the session to");
            return false;
        }
        int id = 0, n = 0;
        glXQueryContext(xlib.xDisplay, xlib.glxContext, GLX_FBCONFIG_ID, &id);
        // The same way from id to handle as under EGL, with the attribute list ended by None. The
        // binding also wants the X visual's id, which is read from the config found.
        const int attributes[] = {GLX_FBCONFIG_ID, id, None};
        if (GLXFBConfig* configs = glXChooseFBConfig(xlib.xDisplay, DefaultScreen(xlib.xDisplay), attributes, &n)) {
            if (n > 0) {
                xlib.glxFBConfig = configs[0];
                if (XVisualInfo* vi = glXGetVisualFromFBConfig(xlib.xDisplay, configs[0])) {
                    xlib.visualid = static_cast<uint32_t>(vi->visualid);
                    XFree(vi);
                }
            }
            // GLX allocates both the config array and the visual info, and the caller frees them
            // with XFree. The array goes even when it is empty; the config handle copied from it
            // stays usable.
            XFree(configs);
        }
        si.next = &xlib;
    }
    return ok(xrCreateSession(instance, &si, &session), "xrCreateSession");
}

// Creates the base space that the play space is measured in, and the view space that follows the
// head. Both need the session.
bool XrInterface::Impl::create_spaces() {
    uint32_t count = 0;
    if (!ok(xrEnumerateReferenceSpaces(session, 0, &count, nullptr), "xrEnumerateReferenceSpaces")) return false;
    std::vector<XrReferenceSpaceType> types(count);
    if (!ok(xrEnumerateReferenceSpaces(session, count, &count, types.data()), "xrEnumerateReferenceSpaces"))
        return false;
    // STAGE is preferred because its origin already lies on the floor. A runtime need not offer
    // it, whereas LOCAL is one that every runtime must support.
    const bool stage = std::find(types.begin(), types.end(), XR_REFERENCE_SPACE_TYPE_STAGE) != types.end();
    auto ci = typed<XrReferenceSpaceCreateInfo>(XR_TYPE_REFERENCE_SPACE_CREATE_INFO);
    ci.referenceSpaceType = stage ? XR_REFERENCE_SPACE_TYPE_STAGE : XR_REFERENCE_SPACE_TYPE_LOCAL;
    // typed() zeroes the structure, and an all-zero quaternion is no rotation: the runtime would
    // reject the pose. With w = 1 it is the identity.
    ci.poseInReferenceSpace.orientation.w = 1.0f;
    // LOCAL starts at the head: its floor is taken to be 1.6 m below.
    if (!stage) ci.poseInReferenceSpace.position.y = -LOCAL_EYE_HEIGHT;
    if (!ok(xrCreateReferenceSpace(session, &ci, &base), "xrCreateReferenceSpace")) return false;
    ci.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
    // The create info is reused, so the LOCAL offset must be cleared or the view space would sit
    // 1.6 m below the head. In the base space that offset works as intended: a head at y = 0 in
    // LOCAL reads as y = 1.6.
    ci.poseInReferenceSpace.position.y = 0.0f;
    return ok(xrCreateReferenceSpace(session, &ci, &view), "xrCreateReferenceSpace");
}

// Picks a format and a size, then makes one swapchain per eye and collects its GL textures. Images
// are appended, so images[eye] must be empty on entry.
bool XrInterface::Impl::create_swapchains() {
    uint32_t count = 0;
    if (!ok(xrEnumerateViewConfigurationViews(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 0, &count,
                                              nullptr),
            "xrEnumerateViewConfigurationViews"))
        return false;
    std::vector<XrViewConfigurationView> views(count, typed<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW));
    if (!ok(xrEnumerateViewConfigurationViews(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, count,
                                              &count, views.data()),
            "xrEnumerateViewConfigurationViews"))
        return false;
    // The per-eye arrays in Impl hold exactly two entries, so another view count cannot be served.
    if (count != 2) {
        log_info("[XR] the headset has {} views, not two", count);
        return false;
    }
    if (!ok(xrEnumerateSwapchainFormats(session, 0, &count, nullptr), "xrEnumerateSwapchainFormats")) return false;
    std::vector<int64_t> formats(count);
    if (!ok(xrEnumerateSwapchainFormats(session, count, &count, formats.data()), "xrEnumerateSwapchainFormats"))
        return false;
    auto offered = [&](int64_t f) { return std::find(formats.begin(), formats.end(), f) != formats.end(); };
    // The choice follows this fixed preference, not the order in which the runtime lists its
    // formats. Zero marks that neither was found.
    format = offered(FORMAT_SRGB8_ALPHA8) ? FORMAT_SRGB8_ALPHA8 : offered(FORMAT_RGBA8) ? FORMAT_RGBA8 : 0;
    if (format == 0) {
        std::string list;
        // Joins the formats in hexadecimal with spaces: 26 and 43 would give "0x1A 0x2B".
        for (int64_t f : formats) list += fmt::format("{}0x{:X}", list.empty() ? "" : " ", f);
        log_info("[XR] the runtime offers neither GL_SRGB8_ALPHA8 nor GL_RGBA8 swapchains (only {})", list);
        return false;
    }
    // The first view's recommended size serves both eyes, which is why a single size is enough for
    // the whole class.
    size = {static_cast<int>(views[0].recommendedImageRectWidth),
            static_cast<int>(views[0].recommendedImageRectHeight)};
    for (int eye = 0; eye < 2; ++eye) {
        auto ci = typed<XrSwapchainCreateInfo>(XR_TYPE_SWAPCHAIN_CREATE_INFO);
        ci.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
        ci.format = format;
        ci.width = static_cast<uint32_t>(size.x);
        ci.height = static_cast<uint32_t>(size.y);
        // One sample, face, layer and mip level: each image is a plain 2D texture.
        ci.sampleCount = ci.faceCount = ci.arraySize = ci.mipCount = 1;
        if (!ok(xrCreateSwapchain(session, &ci, &chains[eye]), "xrCreateSwapchain")) return false;
        uint32_t n = 0;
        if (!ok(xrEnumerateSwapchainImages(chains[eye], 0, &n, nullptr), "xrEnumerateSwapchainImages")) return false;
        std::vector<XrSwapchainImageOpenGLKHR> gl(n,
                                                  typed<XrSwapchainImageOpenGLKHR>(XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR));
        // The API takes an array of the generic header type; the type field set in each element
        // tells the runtime that these are OpenGL images.
        if (!ok(xrEnumerateSwapchainImages(chains[eye], n, &n,
                                           reinterpret_cast<XrSwapchainImageBaseHeader*>(gl.data())),
                "xrEnumerateSwapchainImages"))
            return false;
        // Kept in the runtime's order, because acquiring a swapchain image yields an index into
        // this list. The textures belong to the swapchain and go away with it, so they must not be
        // deleted through GL.
        for (const auto& image : gl) images[eye].push_back(image.image);
    }
    return true;
}

// Every action is declared for both hands, so one handle can be read or bound per hand through its
// subaction path. action_set and hand_path must be filled before the call. Returns a null handle
// on failure, after ok() has logged it.
XrAction XrInterface::Impl::make_action(const char* name, const char* label, XrActionType type) {
    auto ci = typed<XrActionCreateInfo>(XR_TYPE_ACTION_CREATE_INFO);
    std::snprintf(ci.actionName, sizeof ci.actionName, "%s", name);
    std::snprintf(ci.localizedActionName, sizeof ci.localizedActionName, "%s", label);
    ci.actionType = type;
    ci.countSubactionPaths = 2;
    ci.subactionPaths = hand_path;
    XrAction a = XR_NULL_HANDLE;
    return ok(xrCreateAction(action_set, &ci, &a), "xrCreateAction") ? a : XR_NULL_HANDLE;
}

// Creates the actions, suggests bindings for each known controller type, makes an aim space per
// hand and attaches the set to the session. The order matters: OpenXR takes no further suggestions
// or new actions for a set once it is attached.
bool XrInterface::Impl::create_actions() {
    auto si = typed<XrActionSetCreateInfo>(XR_TYPE_ACTION_SET_CREATE_INFO);
    std::snprintf(si.actionSetName, sizeof si.actionSetName, "diorama");
    std::snprintf(si.localizedActionSetName, sizeof si.localizedActionSetName, "Diorama");
    if (!ok(xrCreateActionSet(instance, &si, &action_set), "xrCreateActionSet")) return false;
    // Set before the first make_action, which passes these paths on as the subaction paths.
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
    // Expands each entry into one full path per hand in its mask, then submits them for one
    // controller profile. Mask 1 with "input/x/click" yields only /user/hand/left/input/x/click;
    // mask 2 passes only at h = 1; mask 3 yields both paths.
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
    // The chain stops at the first profile refused, and that fails the whole set-up, so a mistyped
    // path in one profile disables XR for all controllers. Types may differ from the component's:
    // where select is bound to a trigger value the runtime applies a threshold, and squeeze bound
    // to a click reads 0 or 1. The simple controller leaves trigger, squeeze, the two buttons and
    // the thumbstick unbound. Touch names its face buttons differently per hand, so primary and
    // secondary take two entries each.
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
    // One aim action serves both hands; the subaction path ties each space to its own controller.
    // The identity orientation keeps the space exactly on the aim pose.
    for (int h = 0; h < 2; ++h) {
        auto ci = typed<XrActionSpaceCreateInfo>(XR_TYPE_ACTION_SPACE_CREATE_INFO);
        ci.action = aim;
        ci.subactionPath = hand_path[h];
        ci.poseInActionSpace.orientation.w = 1.0f;
        if (!ok(xrCreateActionSpace(session, &ci, &hand_space[h]), "xrCreateActionSpace")) return false;
    }
    // Comes last because a session accepts this call only once, and the attached set can no longer
    // be changed.
    auto ai = typed<XrSessionActionSetsAttachInfo>(XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO);
    ai.countActionSets = 1;
    ai.actionSets = &action_set;
    return ok(xrAttachSessionActionSets(session, &ai), "xrAttachSessionActionSets");
}

}  // namespace verdantia::engine
