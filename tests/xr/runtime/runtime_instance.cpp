// The scripted runtime's instance, system, view configuration and session calls.

#include "runtime_state.hpp"

namespace verdantia::xrtest {

// ------------------------------------------------------------------------------------------ the calls

const std::vector<std::pair<const char*, uint32_t>>& offered_extensions() {
    // Built once on first use and shared by reference. Each pair is a name and the version
    // reported for it, and the order here is the order the enumeration lists them in. This is the
    // full set before the script has its say, so callers go through offered() to learn what an
    // application may enable.
    static const std::vector<std::pair<const char*, uint32_t>> all = {
        {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME, 10},         {XR_MNDX_EGL_ENABLE_EXTENSION_NAME, 1},
        {XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME, 1},    {XR_FB_FOVEATION_EXTENSION_NAME, 1},
        {XR_FB_FOVEATION_CONFIGURATION_EXTENSION_NAME, 1}, {XR_FB_SWAPCHAIN_UPDATE_STATE_EXTENSION_NAME, 3},
        {XR_EXT_CONFORMANCE_AUTOMATION_EXTENSION_NAME, 3},
    };
    return all;
}
bool offered(const std::string& name) {
    // A withheld name is refused even though the table below has it, so a script can play a
    // runtime that lacks an extension. A name in neither list falls through to false.
    const auto& w = rt().script.withheld;
    if (std::find(w.begin(), w.end(), name) != w.end()) return false;
    for (const auto& [n, v] : offered_extensions())
        if (name == n) return true;
    return false;
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateApiLayerProperties(uint32_t capacity, uint32_t* count, XrApiLayerProperties*) {
    XRT_ENTER("xrEnumerateApiLayerProperties");
    // Only the count pointer is required. There are no layers, so the answer is zero whatever the
    // capacity and the array is left untouched.
    if (!count) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    *count = 0;
    (void)capacity;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateInstanceExtensionProperties(const char* layer, uint32_t capacity,
                                                                    uint32_t* count, XrExtensionProperties* out) {
    // The lock and call_ are written out by hand here, since this call may come before any
    // instance exists and the script has to be loaded first.
    std::lock_guard<std::recursive_mutex> lock(rt().mutex);
    // Loading stops once an instance exists, so the list offered to an application cannot change
    // under its live instance.
    if (!rt().instance) load_environment();  // the script decides what is offered
    const char* call_ = "xrEnumerateInstanceExtensionProperties";
    // A null or empty layer name asks for the runtime's own extensions. Any other name would mean
    // a layer, and there are none.
    if (layer && *layer) XRT_RETURN(XR_ERROR_API_LAYER_NOT_PRESENT);
    std::vector<XrExtensionProperties> items;
    for (const auto& [name, version] : offered_extensions()) {
        // The same test guards xrCreateInstance, so an extension missing from this list is also
        // refused when it is asked for there.
        if (!offered(name)) continue;
        XrExtensionProperties p{};
        p.type = XR_TYPE_EXTENSION_PROPERTIES;
        std::snprintf(p.extensionName, sizeof p.extensionName, "%s", name);
        p.extensionVersion = version;
        items.push_back(p);
    }
    // The items replace the caller's structures, so the caller's next pointers are carried over
    // first or its chains would be lost. The smaller of capacity and item count bounds the reads:
    // with capacity 3 and 7 items only three entries of out are looked at.
    if (out)
        for (uint32_t i = 0; i < std::min<size_t>(capacity, items.size()); ++i) items[i].next = out[i].next;
    XRT_RETURN(two_call(capacity, count, out, items));
}

XRAPI_ATTR XrResult XRAPI_CALL CreateInstance(const XrInstanceCreateInfo* info, XrInstance* out) {
    std::lock_guard<std::recursive_mutex> lock(rt().mutex);
    Runtime& r = rt();
    // An application may create its instance without having listed extensions, so the script is
    // loaded here as well. With a live instance it is left as it is, and the call ends in
    // XR_ERROR_LIMIT_REACHED further down unless an earlier check answers first.
    if (!r.instance) load_environment();
    const char* call_ = "xrCreateInstance";
    // A scripted failure comes before the script error and the argument checks, so it is returned
    // whatever the application passed.
    if (XrResult f; injected(call_, f)) XRT_RETURN(f);
    if (!r.script_error.empty()) {
        // Written to stderr as well as the record, because record() drops the line when no record
        // file is open.
        std::fprintf(stderr, "[scripted runtime] %s\n", r.script_error.c_str());
        record("script_error %s", r.script_error.c_str());
        XRT_RETURN(XR_ERROR_RUNTIME_FAILURE);
    }
    if (!info || !out || info->type != XR_TYPE_INSTANCE_CREATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    // Only the major version counts: 1.0 and 1.1 both pass, 2.0 is refused.
    if (XR_VERSION_MAJOR(info->applicationInfo.apiVersion) != 1) XRT_RETURN(XR_ERROR_API_VERSION_UNSUPPORTED);
    if (r.instance) XRT_RETURN(XR_ERROR_LIMIT_REACHED);
    // A set drops duplicate names and sorts the rest, so the recorded line does not depend on the
    // order in which the application listed them.
    std::set<std::string> extensions;
    for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
        // Every name is checked before the Instance is made, so a refusal leaves nothing behind to
        // free.
        if (!offered(info->enabledExtensionNames[i])) XRT_RETURN(XR_ERROR_EXTENSION_NOT_PRESENT);
        extensions.insert(info->enabledExtensionNames[i]);
    }
    Instance* in = make<Instance>();
    in->extensions = extensions;
    // From here on a second xrCreateInstance meets the limit, until DestroyInstance clears this
    // pointer.
    r.instance = in;
    std::string list;
    for (const std::string& e : extensions) list += " " + e;
    record("instance %s%s", info->applicationInfo.applicationName, list.c_str());
    *out = reinterpret_cast<XrInstance>(handle_of(in));
    XRT_RETURN(XR_SUCCESS);
}

// Declared ahead of its definition because destroying an instance first has to end its sessions.
void destroy_session(Session* s);

XRAPI_ATTR XrResult XRAPI_CALL DestroyInstance(XrInstance instance) {
    XRT_ENTER("xrDestroyInstance");
    Instance* in = instance_of(instance);
    // The loop below ends because destroy_session takes the session out of in->sessions, and the
    // front is read afresh on each round.
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    while (!in->sessions.empty()) destroy_session(in->sessions.front());
    // Action sets go after the sessions, since destroy_session still writes to the sets that were
    // attached. Within a set the actions go first, as the list naming them belongs to the set.
    for (ActionSet* set : in->action_sets) {
        for (Action* a : set->actions) destroy(a);
        destroy(set);
    }
    destroy(in);
    // Without this reset the next xrCreateInstance would be refused, and the environment would not
    // be loaded again.
    rt().instance = nullptr;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProperties(XrInstance instance, XrInstanceProperties* props) {
    XRT_ENTER("xrGetInstanceProperties");
    if (!instance_of(instance)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    // The caller has to fill in type beforehand; it is checked and not written. The other property
    // calls in these sources follow the same rule.
    if (!props || props->type != XR_TYPE_INSTANCE_PROPERTIES) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    props->runtimeVersion = XR_MAKE_VERSION(0, 1, 0);
    std::snprintf(props->runtimeName, sizeof props->runtimeName, "Verdantia scripted runtime");
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL PollEvent(XrInstance instance, XrEventDataBuffer* event) {
    XRT_ENTER("xrPollEvent");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!event) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (in->events.empty()) {
        // A frame of an application whose session does not run: time goes on for the script.
        Session* s = the_session();
        // Polling only counts as a frame when the queue is empty and no session runs. With two
        // events queued, the first two polls return them and leave the frame number alone; a third
        // poll then moves it on by one.
        if (!s || !s->running) {
            ++rt().frame;
            run_due();
        }
    }
    // Checked a second time because run_due() may have queued events, which this same poll can
    // then deliver.
    if (in->events.empty()) XRT_RETURN(XR_EVENT_UNAVAILABLE);
    // One event leaves per call, oldest first, so the application sees them in the order they were
    // queued.
    const XrEventDataBuffer e = in->events.front();
    in->events.pop_front();
    std::memcpy(event, &e, sizeof e);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL ResultToString(XrInstance instance, XrResult value,
                                              char buffer[XR_MAX_RESULT_STRING_SIZE]) {
    std::lock_guard<std::recursive_mutex> lock(rt().mutex);  // not recorded: called freely while logging
    // Plain returns are used in place of XRT_RETURN, which keeps this call out of the record.
    if (!instance_of(instance)) return XR_ERROR_HANDLE_INVALID;
    // A value without a name is spelled out by its sign and number: 123456 becomes
    // XR_UNKNOWN_SUCCESS_123456 and -123456 becomes XR_UNKNOWN_FAILURE_-123456. The size limit in
    // snprintf keeps the text terminated inside the caller's buffer.
    if (const char* name = result_name(value))
        std::snprintf(buffer, XR_MAX_RESULT_STRING_SIZE, "%s", name);
    else
        std::snprintf(buffer, XR_MAX_RESULT_STRING_SIZE, "XR_UNKNOWN_%s_%d", value >= 0 ? "SUCCESS" : "FAILURE",
                      static_cast<int>(value));
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL StructureTypeToString(XrInstance instance, XrStructureType value,
                                                     char buffer[XR_MAX_STRUCTURE_NAME_SIZE]) {
    // Locks and returns the way ResultToString does, so it leaves no record line either.
    std::lock_guard<std::recursive_mutex> lock(rt().mutex);
    if (!instance_of(instance)) return XR_ERROR_HANDLE_INVALID;
    if (const char* name = structure_name(value))
        std::snprintf(buffer, XR_MAX_STRUCTURE_NAME_SIZE, "%s", name);
    else
        std::snprintf(buffer, XR_MAX_STRUCTURE_NAME_SIZE, "XR_UNKNOWN_STRUCTURE_TYPE_%d", static_cast<int>(value));
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetSystem(XrInstance instance, const XrSystemGetInfo* info, XrSystemId* out) {
    XRT_ENTER("xrGetSystem");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !out || info->type != XR_TYPE_SYSTEM_GET_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    // The form factor is judged before the headset, so a handheld request is unsupported even when
    // the script has no headset. Unavailable is kept for the right form factor with nothing
    // connected.
    if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY) XRT_RETURN(XR_ERROR_FORM_FACTOR_UNSUPPORTED);
    if (!rt().script.headset) XRT_RETURN(XR_ERROR_FORM_FACTOR_UNAVAILABLE);
    // system_ok() relies on this flag. An application that uses the id without a successful
    // xrGetSystem on this instance gets XR_ERROR_SYSTEM_INVALID.
    in->system_gotten = true;
    *out = SYSTEM_ID;
    XRT_RETURN(XR_SUCCESS);
}

// The id is one constant for all instances, so comparing it is not enough: the instance must also
// have handed it out. A null instance gives false.
bool system_ok(const Instance* in, XrSystemId id) {
    return in && in->system_gotten && id == SYSTEM_ID;
}

XRAPI_ATTR XrResult XRAPI_CALL GetSystemProperties(XrInstance instance, XrSystemId system, XrSystemProperties* props) {
    XRT_ENTER("xrGetSystemProperties");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!system_ok(in, system)) XRT_RETURN(XR_ERROR_SYSTEM_INVALID);
    if (!props || props->type != XR_TYPE_SYSTEM_PROPERTIES) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    props->systemId = SYSTEM_ID;
    props->vendorId = 0x5644;
    std::snprintf(props->systemName, sizeof props->systemName, "Verdantia scripted headset");
    props->graphicsProperties.maxLayerCount = MAX_LAYERS;
    // The same 4096 is given as the largest image rect in EnumerateViewConfigurationViews. Change
    // the two together, or a view could claim a size the system does not.
    props->graphicsProperties.maxSwapchainImageWidth = 4096;
    props->graphicsProperties.maxSwapchainImageHeight = 4096;
    props->trackingProperties.orientationTracking = XR_TRUE;
    props->trackingProperties.positionTracking = XR_TRUE;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateEnvironmentBlendModes(XrInstance instance, XrSystemId system,
                                                              XrViewConfigurationType type, uint32_t capacity,
                                                              uint32_t* count, XrEnvironmentBlendMode* out) {
    XRT_ENTER("xrEnumerateEnvironmentBlendModes");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!system_ok(in, system)) XRT_RETURN(XR_ERROR_SYSTEM_INVALID);
    if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) XRT_RETURN(XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED);
    // Opaque is the one mode offered. The shared two-call helper deals with capacity and count, as
    // in the other enumerations.
    XRT_RETURN(two_call(capacity, count, out, std::vector<XrEnvironmentBlendMode>{XR_ENVIRONMENT_BLEND_MODE_OPAQUE}));
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateViewConfigurations(XrInstance instance, XrSystemId system, uint32_t capacity,
                                                           uint32_t* count, XrViewConfigurationType* out) {
    XRT_ENTER("xrEnumerateViewConfigurations");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!system_ok(in, system)) XRT_RETURN(XR_ERROR_SYSTEM_INVALID);
    // Stereo is the one configuration listed. The calls that take a type test for exactly this
    // value, so another entry here would need those tests widened too.
    XRT_RETURN(two_call(capacity, count, out,
                        std::vector<XrViewConfigurationType>{XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO}));
}

XRAPI_ATTR XrResult XRAPI_CALL GetViewConfigurationProperties(XrInstance instance, XrSystemId system,
                                                              XrViewConfigurationType type,
                                                              XrViewConfigurationProperties* props) {
    XRT_ENTER("xrGetViewConfigurationProperties");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!system_ok(in, system)) XRT_RETURN(XR_ERROR_SYSTEM_INVALID);
    if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) XRT_RETURN(XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED);
    if (!props || props->type != XR_TYPE_VIEW_CONFIGURATION_PROPERTIES) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    props->viewConfigurationType = type;
    // Tells the application that it may not submit a field of view of its own choosing.
    props->fovMutable = XR_FALSE;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateViewConfigurationViews(XrInstance instance, XrSystemId system,
                                                               XrViewConfigurationType type, uint32_t capacity,
                                                               uint32_t* count, XrViewConfigurationView* out) {
    XRT_ENTER("xrEnumerateViewConfigurationViews");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!system_ok(in, system)) XRT_RETURN(XR_ERROR_SYSTEM_INVALID);
    if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) XRT_RETURN(XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED);
    XrViewConfigurationView v{};
    v.type = XR_TYPE_VIEW_CONFIGURATION_VIEW;
    // The recommended size comes from the script, so a test can pick the eye resolution, while the
    // maximum stays fixed.
    v.recommendedImageRectWidth = static_cast<uint32_t>(rt().script.eye_width);
    v.recommendedImageRectHeight = static_cast<uint32_t>(rt().script.eye_height);
    v.maxImageRectWidth = v.maxImageRectHeight = 4096;
    v.recommendedSwapchainSampleCount = v.maxSwapchainSampleCount = 1;
    // Both eyes get the same description; stereo means exactly two entries.
    std::vector<XrViewConfigurationView> items{v, v};
    // The caller's next pointers are kept, as in the extension list. Two entries of out are read,
    // so this waits for a capacity of at least 2; a first call with capacity 0 skips it.
    if (out && capacity >= 2)
        for (int i = 0; i < 2; ++i) items[i].next = out[i].next;
    XRT_RETURN(two_call(capacity, count, out, items));
}

XRAPI_ATTR XrResult XRAPI_CALL GetOpenGLGraphicsRequirementsKHR(XrInstance instance, XrSystemId system,
                                                                XrGraphicsRequirementsOpenGLKHR* req) {
    XRT_ENTER("xrGetOpenGLGraphicsRequirementsKHR");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!system_ok(in, system)) XRT_RETURN(XR_ERROR_SYSTEM_INVALID);
    if (!req || req->type != XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    // The script sets the lowest accepted GL version, and CreateSession compares the real context
    // against the same two numbers.
    req->minApiVersionSupported = XR_MAKE_VERSION(rt().script.gl_min_major, rt().script.gl_min_minor, 0);
    req->maxApiVersionSupported = XR_MAKE_VERSION(4, 6, 0);
    // CreateSession refuses to go on until this is set, which enforces the order OpenXR demands.
    // It is set only on success, so a call with a wrong type does not count.
    in->requirements_queried = true;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL CreateSession(XrInstance instance, const XrSessionCreateInfo* info, XrSession* out) {
    XRT_ENTER("xrCreateSession");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !out || info->type != XR_TYPE_SESSION_CREATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    // Comes after the check of info, because the id is read from it.
    if (!system_ok(in, info->systemId)) XRT_RETURN(XR_ERROR_SYSTEM_INVALID);
    if (!in->requirements_queried) XRT_RETURN(XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING);
    // One session at a time. The application has to destroy the old one before it can create
    // another.
    if (!in->sessions.empty()) XRT_RETURN(XR_ERROR_LIMIT_REACHED);
    const auto* glx = static_cast<const XrGraphicsBindingOpenGLXlibKHR*>(
        find_next(info->next, XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR));
    const auto* egl =
        static_cast<const XrGraphicsBindingEGLMNDX*>(find_next(info->next, XR_TYPE_GRAPHICS_BINDING_EGL_MNDX));
    bool current = false;
    // The EGL binding is tried first, so it wins when both are chained and its extension is
    // enabled. A binding whose extension was not enabled is passed over, and if neither can be
    // used the session is refused.
    if (egl && enabled(in, XR_MNDX_EGL_ENABLE_EXTENSION_NAME)) {
        // The context must be current on the calling thread, not merely exist. The GL version
        // queries below depend on that, and a null context in the binding fails here too.
        current = egl->context && eglGetCurrentContext() == egl->context;
    } else if (glx && enabled(in, XR_KHR_OPENGL_ENABLE_EXTENSION_NAME)) {
        current = glx->glxContext && glXGetCurrentContext() == glx->glxContext;
    } else {
        XRT_RETURN(XR_ERROR_GRAPHICS_DEVICE_INVALID);
    }
    if (!current) {
        record("session refused: the binding's context is not current");
        XRT_RETURN(XR_ERROR_GRAPHICS_DEVICE_INVALID);
    }
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Versions are compared as two-digit numbers, which holds while the minor stays below 10. A
    // 4.5 context gives 45 and is refused when the script asks for 4.6, which gives 46.
    if (major * 10 + minor < rt().script.gl_min_major * 10 + rt().script.gl_min_minor) {
        record("session refused: GL %d.%d below %d.%d", major, minor, rt().script.gl_min_major,
               rt().script.gl_min_minor);
        XRT_RETURN(XR_ERROR_GRAPHICS_DEVICE_INVALID);
    }
    Session* s = make<Session>();
    s->instance = in;
    s->egl = egl != nullptr;
    s->refresh = rt().script.refresh;
    // The origin of the local space is fixed from where the head is now. Only the heading is taken
    // over, so the space stays level even if the head is tilted at this moment.
    s->local = yaw_only(rt().head);
    in->sessions.push_back(s);
    *out = reinterpret_cast<XrSession>(handle_of(s));
    record("session %s GL %d.%d", s->egl ? "egl" : "xlib", major, minor);
    // The session is linked and its handle written before the first state change. The two states
    // follow the order OpenXR prescribes: IDLE comes before READY, and READY tells the application
    // that it may begin.
    set_state(s, XR_SESSION_STATE_IDLE);
    set_state(s, XR_SESSION_STATE_READY);
    XRT_RETURN(XR_SUCCESS);
}

bool context_current(const Session* s) {
    // Any current context is enough here, not just the one from the binding. The API to ask
    // depends on how the session was created.
    return s->egl ? eglGetCurrentContext() != EGL_NO_CONTEXT : glXGetCurrentContext() != nullptr;
}

void destroy_swapchain(Swapchain* sc) {
    Session* s = sc->session;
    // GL calls need a current context, so the texture names are deleted only when there is one.
    // The rest of the teardown happens either way.
    if (context_current(s) && !sc->textures.empty())
        glDeleteTextures(static_cast<GLsizei>(sc->textures.size()), sc->textures.data());
    // destroy_session loops until this list is empty, so the swapchain must leave it here.
    s->swapchains.erase(std::remove(s->swapchains.begin(), s->swapchains.end(), sc), s->swapchains.end());
    destroy(sc);
}

void destroy_session(Session* s) {
    while (!s->swapchains.empty()) destroy_swapchain(s->swapchains.front());
    // Swapchains went first, while the session they read and unlink from is still whole. Spaces
    // and foveation profiles are deleted straight from their lists, which die with the session.
    for (Space* sp : s->spaces) destroy(sp);
    for (FoveationProfile* f : s->foveations) destroy(f);
    // Action sets belong to the instance and outlive the session, so they are only marked as
    // detached.
    for (ActionSet* set : s->attached) set->attached = false;
    Instance* in = s->instance;
    in->sessions.erase(std::remove(in->sessions.begin(), in->sessions.end(), s), in->sessions.end());
    // Events of a destroyed session are dropped.
    const XrSession h = reinterpret_cast<XrSession>(handle_of(s));
    std::deque<XrEventDataBuffer> kept;
    for (const XrEventDataBuffer& e : in->events) {
        const auto* base = reinterpret_cast<const XrEventDataBaseHeader*>(&e);
        // The owner stays null for event types not tied to a session, and those events are kept.
        // Only the types tested below carry a session handle that can be compared.
        XrSession owner = XR_NULL_HANDLE;
        if (base->type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED)
            owner = reinterpret_cast<const XrEventDataSessionStateChanged*>(&e)->session;
        else if (base->type == XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING)
            owner = reinterpret_cast<const XrEventDataReferenceSpaceChangePending*>(&e)->session;
        else if (base->type == XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED)
            owner = reinterpret_cast<const XrEventDataInteractionProfileChanged*>(&e)->session;
        if (owner != h) kept.push_back(e);
    }
    in->events = kept;
    // Comes last, because the instance pointer and the handle used for filtering are both taken
    // from the session.
    destroy(s);
}

XRAPI_ATTR XrResult XRAPI_CALL DestroySession(XrSession session) {
    XRT_ENTER("xrDestroySession");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    destroy_session(s);
    XRT_RETURN(XR_SUCCESS);
}

}  // namespace verdantia::xrtest
