// The scripted runtime's extensions: refresh rates, foveation, conformance automation and the private command.

#include "runtime_state.hpp"

namespace verdantia::xrtest {

// ------------------------------------------------------------------------------------- XR_FB_display_refresh_rate

std::vector<float> rates() {
    // The list comes back by value, so a caller has to keep it in one local: begin() and end()
    // taken from two separate calls would belong to different vectors.
    return rt().script.rates;
}

// The rates belong to the script and not to the session, so the session serves only as a handle
// check here.
XRAPI_ATTR XrResult XRAPI_CALL EnumerateDisplayRefreshRatesFB(XrSession session, uint32_t capacity, uint32_t* count,
                                                              float* out) {
    XRT_ENTER("xrEnumerateDisplayRefreshRatesFB");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    XRT_RETURN(two_call(capacity, count, out, rates()));
}

// Reads the session's own rate, which RequestDisplayRefreshRateFB changes, and not the script's
// default.
XRAPI_ATTR XrResult XRAPI_CALL GetDisplayRefreshRateFB(XrSession session, float* out) {
    XRT_ENTER("xrGetDisplayRefreshRateFB");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!out) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    *out = s->refresh;
    XRT_RETURN(XR_SUCCESS);
}

// Changes the rate at once and queues an event when it really differs. With rates 72 and 90, a
// default of 72 and a session at 72, asking for 90 queues an event from 72 to 90, and asking for 0
// afterwards queues one back to 72. WaitFrame takes its period from the same field, so the next
// frame already uses the new rate.
XRAPI_ATTR XrResult XRAPI_CALL RequestDisplayRefreshRateFB(XrSession session, float rate) {
    XRT_ENTER("xrRequestDisplayRefreshRateFB");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    // A rate of zero means no preference and falls back to the script's default, which is not
    // looked up in the list.
    const float target = rate == 0.0f ? rt().script.refresh : rate;
    const auto list = rates();
    // The match is exact, so the application must pass a value it got from the enumeration: 89.9
    // is refused when the list holds 90.
    if (rate != 0.0f && std::find(list.begin(), list.end(), rate) == list.end())
        XRT_RETURN(XR_ERROR_DISPLAY_REFRESH_RATE_UNSUPPORTED_FB);
    // Recorded even when the rate stays the same, so the log shows every accepted request while
    // the event shows only real changes.
    record("refresh %.2f", target);
    if (target != s->refresh) {
        XrEventDataDisplayRefreshRateChangedFB e{};
        e.type = XR_TYPE_EVENT_DATA_DISPLAY_REFRESH_RATE_CHANGED_FB;
        // The old rate must go into the event before s->refresh is overwritten below, or both ends
        // of the change would read the same.
        e.fromDisplayRefreshRate = s->refresh;
        e.toDisplayRefreshRate = target;
        s->refresh = target;
        push_event(s->instance, e);
    }
    XRT_RETURN(XR_SUCCESS);
}

// ----------------------------------------------------------------- XR_FB_foveation, its configuration and update

XRAPI_ATTR XrResult XRAPI_CALL CreateFoveationProfileFB(XrSession session, const XrFoveationProfileCreateInfoFB* info,
                                                        XrFoveationProfileFB* out) {
    XRT_ENTER("xrCreateFoveationProfileFB");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !out || info->type != XR_TYPE_FOVEATION_PROFILE_CREATE_INFO_FB)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    // The profile is made only after all checks have passed, so a refused call leaves no object
    // behind.
    FoveationProfile* f = make<FoveationProfile>();
    f->session = s;
    // The level is taken only if the level structure is in the next chain and the configuration
    // extension is enabled. Otherwise the call still succeeds and the profile keeps the level it
    // was made with.
    if (const auto* level = static_cast<const XrFoveationLevelProfileCreateInfoFB*>(
            find_next(info->next, XR_TYPE_FOVEATION_LEVEL_PROFILE_CREATE_INFO_FB));
        level && enabled(s->instance, XR_FB_FOVEATION_CONFIGURATION_EXTENSION_NAME))
        f->level = static_cast<int>(level->level);
    // GetSwapchainStateFB searches this list, and DestroyFoveationProfileFB has to take the
    // profile out of it again.
    s->foveations.push_back(f);
    *out = reinterpret_cast<XrFoveationProfileFB>(handle_of(f));
    XRT_RETURN(XR_SUCCESS);
}

// Swapchains copy the level number and hold no pointer to the profile, so one that was updated
// from this profile keeps its level after the profile is gone.
XRAPI_ATTR XrResult XRAPI_CALL DestroyFoveationProfileFB(XrFoveationProfileFB profile) {
    XRT_ENTER("xrDestroyFoveationProfileFB");
    FoveationProfile* f = foveation_of(profile);
    if (!f) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    // The session's list is cleared of the profile before it is destroyed. A pointer left there
    // would be followed by the next GetSwapchainStateFB.
    auto& list = f->session->foveations;
    list.erase(std::remove(list.begin(), list.end(), f), list.end());
    destroy(f);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL UpdateSwapchainFB(XrSwapchain swapchain, const XrSwapchainStateBaseHeaderFB* state) {
    XRT_ENTER("xrUpdateSwapchainFB");
    Swapchain* sc = swapchain_of(swapchain);
    if (!sc) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!state) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    // The type must be known before the cast below, since the base header says nothing else about
    // what the structure holds. A disabled extension gets the same error as a wrong type.
    if (state->type != XR_TYPE_SWAPCHAIN_STATE_FOVEATION_FB ||
        !enabled(sc->session->instance, XR_FB_FOVEATION_EXTENSION_NAME))
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    const auto* fov = reinterpret_cast<const XrSwapchainStateFoveationFB*>(state);
    FoveationProfile* f = foveation_of(fov->profile);
    if (!f) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    // Only the number is kept, which is why GetSwapchainStateFB has to find a profile again by its
    // level.
    sc->foveation_level = f->level;
    record("foveation %d", f->level);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL GetSwapchainStateFB(XrSwapchain swapchain, XrSwapchainStateBaseHeaderFB* state) {
    XRT_ENTER("xrGetSwapchainStateFB");
    Swapchain* sc = swapchain_of(swapchain);
    if (!sc) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!state || state->type != XR_TYPE_SWAPCHAIN_STATE_FOVEATION_FB) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    auto* fov = reinterpret_cast<XrSwapchainStateFoveationFB*>(state);
    fov->flags = 0;
    fov->profile = XR_NULL_HANDLE;
    // Finds a profile by level, as the swapchain does not remember which one it was given. The
    // loop runs to the end, so of several profiles with the same level the last in the list is
    // reported, and the handle stays null when none matches.
    for (FoveationProfile* f : sc->session->foveations)
        if (f->level == sc->foveation_level) fov->profile = reinterpret_cast<XrFoveationProfileFB>(handle_of(f));
    XRT_RETURN(XR_SUCCESS);
}

// ------------------------------------------------------------------------- XR_EXT_conformance_automation

// The component of an input source path below its top-level path ("select/click"), or empty.
std::string automation_component(XrPath top, XrPath source) {
    // For top "/user/hand/left" and source "/user/hand/left/input/select/click", the first cut
    // leaves "/input/select/click" and the second leaves "select/click". A source equal to its top
    // path ends up empty, as does a path without a known string, and the callers refuse both as
    // unsupported.
    const std::string* t = path_string(top);
    const std::string* s = path_string(source);
    if (!t || !s) return {};
    std::string c = *s;
    if (c.compare(0, t->size(), *t) == 0) c = c.substr(t->size());
    // The prefix "/input/" is seven characters long. It has to be tried before the single slash,
    // or "input/" would stay in the key.
    if (c.compare(0, 7, "/input/") == 0) return c.substr(7);
    if (c.compare(0, 1, "/") == 0) return c.substr(1);
    return c;
}

// The interaction profile path is left unnamed because it is ignored: a hand is switched on or off
// whatever profile is given.
XRAPI_ATTR XrResult XRAPI_CALL SetInputDeviceActiveEXT(XrSession session, XrPath, XrPath top, XrBool32 active) {
    XRT_ENTER("xrSetInputDeviceActiveEXT");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    const int h = hand_of_path(top);
    if (h < 0) XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
    rt().hands[h].on = active == XR_TRUE;
    record("device %s %s", h == 0 ? "left" : "right", active ? "on" : "off");
    XRT_RETURN(XR_SUCCESS);
}

// Finds the hand from the top path and the key from the source path, and refuses the call if
// either is missing.
XRAPI_ATTR XrResult XRAPI_CALL SetInputDeviceStateBoolEXT(XrSession session, XrPath top, XrPath source,
                                                          XrBool32 state) {
    XRT_ENTER("xrSetInputDeviceStateBoolEXT");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    const int h = hand_of_path(top);
    const std::string c = automation_component(top, source);
    if (h < 0 || c.empty()) XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
    // Booleans are stored as 1 or 0 in the same map that holds the float inputs, so the bool and
    // float calls overwrite each other for the same component.
    rt().hands[h].inputs[c] = state ? 1.0f : 0.0f;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL SetInputDeviceStateFloatEXT(XrSession session, XrPath top, XrPath source, float state) {
    XRT_ENTER("xrSetInputDeviceStateFloatEXT");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    const int h = hand_of_path(top);
    const std::string c = automation_component(top, source);
    if (h < 0 || c.empty()) XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
    // The value is stored as given, without clamping.
    rt().hands[h].inputs[c] = state;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL SetInputDeviceStateVector2fEXT(XrSession session, XrPath top, XrPath source,
                                                              XrVector2f state) {
    XRT_ENTER("xrSetInputDeviceStateVector2fEXT");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    const int h = hand_of_path(top);
    const std::string c = automation_component(top, source);
    if (h < 0 || c.empty()) XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
    // A vector becomes two scalar entries: source ".../input/thumbstick" with (0.5, -1) sets
    // "thumbstick/x" to 0.5 and "thumbstick/y" to -1. A float call on ".../input/thumbstick/x"
    // writes the first of these too.
    rt().hands[h].inputs[c + "/x"] = state.x;
    rt().hands[h].inputs[c + "/y"] = state.y;
    XRT_RETURN(XR_SUCCESS);
}

// Takes a pose relative to any space and stores it as the hand's aim pose in the stage. The aim
// pose is the one stored, so setting the grip moves the aim with it.
XRAPI_ATTR XrResult XRAPI_CALL SetInputDeviceLocationEXT(XrSession session, XrPath top, XrPath source, XrSpace space,
                                                         XrPosef pose) {
    XRT_ENTER("xrSetInputDeviceLocationEXT");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    Space* sp = space_of(space);
    if (!sp) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!pose_valid(pose)) XRT_RETURN(XR_ERROR_POSE_INVALID);
    const int h = hand_of_path(top);
    const std::string c = automation_component(top, source);
    // Comparing with the two pose names also refuses an empty component, so no separate test is
    // needed.
    if (h < 0 || (c != "aim/pose" && c != "grip/pose")) XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
    Pose base;
    // A space that can't be placed in the stage fails here, before the hand's pose is touched.
    if (!locate_in_stage(sp, base)) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    const Pose in_stage = base * from_xr(pose);
    // A grip pose is turned into the aim pose it belongs to.
    rt().hands[h].aim = c == "grip/pose" ? in_stage * inverse(grip_from_aim(Pose{})) : in_stage;
    XRT_RETURN(XR_SUCCESS);
}

// --------------------------------------------------------------------------------- the private command

XRAPI_ATTR XrResult XRAPI_CALL ScriptCommandVERDANTIA(XrSession session, const char* line) {
    XRT_ENTER(XR_VERDANTIA_SCRIPT_COMMAND_NAME);
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!line) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    Command c;
    std::string error;
    // The line is applied only once it has parsed. The return code can't tell what was wrong, so a
    // refused line is logged with its text and the parser's reason.
    if (!parse_command(line, c, error)) {
        record("command_refused %s: %s", line, error.c_str());
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    }
    // Recorded before it is applied, so anything logged while applying it comes after the command
    // itself.
    record("command %s", line);
    apply(c);
    XRT_RETURN(XR_SUCCESS);
}

}  // namespace verdantia::xrtest
