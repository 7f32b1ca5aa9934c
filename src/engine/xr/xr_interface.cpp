/*
 * Drives a head-mounted display through OpenXR: it sets up a session, paces stereo frames, reads
 * the hand controllers and offers optional runtime extensions. After `initialize`, `poll_events`
 * follows the session's state and starts or ends it; while it runs, a frame goes `begin_frame`,
 * `acquire_eye` and `release_eye` for each eye, then `end_frame`. State is shared through `Impl`:
 * the predicted display time from `begin_frame` dates the hand poses and the submitted frame, and
 * `recentre` shifts the poses handed to the caller while layers are submitted unshifted in the
 * base space.
 */
#include "engine/xr/xr_interface.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/xr/xr_interface_impl.hpp"

namespace verdantia::engine {

using namespace xr_detail;

// The four angles are signed, so the frustum may be lopsided, as headset lenses need. Their
// tangents scaled by the near distance give the window's edges on the near plane: `angle_right` of
// 45 degrees with `n` = 0.1 puts the right edge at 0.1.
glm::mat4 XrEye::projection(float n, float f) const {
    const float l = std::tan(angle_left), r = std::tan(angle_right), u = std::tan(angle_up), d = std::tan(angle_down);
    return glm::frustum(l * n, r * n, d * n, u * n, n, f);
}

// Finds `space` at `time` relative to the base space, then undoes the recentring. `out` is written
// only on success, so callers that pass a stored pose keep its last known value while tracking is
// lost.
bool XrInterface::Impl::locate(XrSpace space, XrTime time, XrRigidPose& out) {
    auto l = typed<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
    if (!ok(xrLocateSpace(space, base, time, &l), "xrLocateSpace")) return false;
    constexpr XrSpaceLocationFlags valid =
        XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;
    // The call can succeed without a usable pose. Both flags must be set, since the fields of an
    // invalid part mean nothing.
    if ((l.locationFlags & valid) != valid) return false;
    // With `recentre` at (1, 0, 2) and no turn, a head at (1, 1.6, 2) comes out at (0, 1.6, 0).
    out = compose(invert(recentre), from_xr(l.pose));
    return true;
}

// Makes the head's present place and heading the new origin. Before the first frame there is no
// display time to locate the head at, so the offset goes back to its default; if the head cannot
// be located, the old offset stays.
void XrInterface::Impl::do_recentre() {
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
    // Keeps the turn about the vertical axis and drops pitch and roll, so the horizon stays level.
    // Looking along -Z gives atan2(0, 1) = 0; looking along -X gives atan2(1, 0), a quarter turn
    // to the left, which is the rotation that carries -Z to -X.
    const float yaw = std::atan2(-ahead.x, -ahead.z);
    // The height is left at 0 so that recentring moves the origin across the floor and the head
    // keeps its real height.
    recentre = {glm::angleAxis(yaw, glm::vec3(0, 1, 0)), {h.position.x, 0.0f, h.position.z}};
}

// Tears down in the reverse order of ownership: swapchains, spaces and actions before the session,
// the session before the instance. Each handle is tested and then nulled, so this also serves an
// `initialize` that stopped halfway and a second call in a row. `lost` is left as it is, so
// `session_lost` keeps its answer until the next `initialize`.
void XrInterface::Impl::destroy_all() {
    // A running session is destroyed as it is: xrEndSession belongs to a stopping one only.
    running = false;
    if (foveation) {
        // The destroy function belongs to an extension and is looked up through the instance, so
        // this must come before the instance goes and before `extensions` is cleared.
        if (auto destroy = function<PFN_xrDestroyFoveationProfileFB>("xrDestroyFoveationProfileFB")) destroy(foveation);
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

XrInterface::XrInterface() : impl_(std::make_unique<Impl>()) { quiet_loader_unless_asked(); }

// Runs from the constructor so that the variable is set before `initialize` makes its first OpenXR
// call. A value already in the environment wins.
void XrInterface::quiet_loader_unless_asked() {
    // The loader writes its own errors to stderr unless told otherwise; the game says why in one line.
    if (!std::getenv("XR_LOADER_DEBUG")) setenv("XR_LOADER_DEBUG", "none", 1);
}
XrInterface::~XrInterface() {
    shutdown();
}

std::string XrInterface::result_name(int result) {
    if (const char* name = known_result_name(static_cast<XrResult>(result))) return name;
    return fmt::format("XrResult {}", result);
}

// Runs the setup steps in order and stops at the first that fails, as each builds on the handles
// of those before it. A call while a session exists returns true and changes nothing, even if that
// session is lost, so recovering from a loss takes a `shutdown` first.
bool XrInterface::initialize(const std::string& application_name) {
    if (is_initialized()) return true;
    Impl& m = *impl_;
    m.lost = m.loss_reported = false;
    const bool ready = m.create_instance(application_name) && m.create_session() && m.create_spaces() &&
                       m.create_swapchains() && m.create_actions();
    if (!ready) {
        m.destroy_all();
        return false;
    }
    // This command is optional: a runtime without it leaves `script_command` null, and
    // initialization still succeeds.
    PFN_xrVoidFunction f = nullptr;
    if (XR_SUCCEEDED(xrGetInstanceProcAddr(m.instance, SCRIPT_COMMAND, &f)) && f)
        m.script_command = reinterpret_cast<PFN_ScriptCommand>(f);
    return true;
}

// Tells that a session exists, not that it is running or still usable; `session_running` answers
// that.
bool XrInterface::is_initialized() const {
    return impl_->session != XR_NULL_HANDLE;
}

void XrInterface::shutdown() {
    impl_->destroy_all();
}

// Drains the runtime's event queue, acts on session changes at once and returns what the caller
// should know, in order of arrival. It must be called regularly even when nothing is drawn,
// because the session begins and ends in here.
std::vector<XrEventKind> XrInterface::poll_events() {
    Impl& m = *impl_;
    std::vector<XrEventKind> out;
    if (!m.instance) return out;
    for (;;) {
        // A fresh buffer for each event, because the runtime overwrites `type` with that of the
        // event delivered and expects the generic one on the next call.
        auto e = typed<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
        const XrResult r = xrPollEvent(m.instance, &e);
        // An empty queue is reported by a success code of its own, so it has to be told apart
        // before `ok` judges the result.
        if (r == XR_EVENT_UNAVAILABLE || !m.ok(r, "xrPollEvent")) break;
        if (e.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED) {
            const auto& changed = reinterpret_cast<const XrEventDataSessionStateChanged&>(e);
            const XrSessionState previous = m.state;
            m.state = changed.state;
            switch (changed.state) {
                case XR_SESSION_STATE_READY: {
                    auto bi = typed<XrSessionBeginInfo>(XR_TYPE_SESSION_BEGIN_INFO);
                    bi.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
                    // Frames may be started only once the session has begun, so `running` and the
                    // event depend on the call's success.
                    if (m.ok(xrBeginSession(m.session, &bi), "xrBeginSession")) {
                        m.running = true;
                        out.push_back(XrEventKind::SessionBegun);
                    }
                    break;
                }
                case XR_SESSION_STATE_SYNCHRONIZED:
                    // This state is passed on the way up from READY as well as on the way down
                    // from VISIBLE. Only the way down means that the picture was hidden.
                    if (previous == XR_SESSION_STATE_VISIBLE) out.push_back(XrEventKind::SessionHidden);
                    break;
                case XR_SESSION_STATE_VISIBLE:
                    // Also reached on the way down from FOCUSED, so this event after
                    // `SessionFocused` means that input focus has gone while the picture still
                    // shows.
                    out.push_back(XrEventKind::SessionVisible);
                    break;
                case XR_SESSION_STATE_FOCUSED:
                    out.push_back(XrEventKind::SessionFocused);
                    break;
                case XR_SESSION_STATE_STOPPING:
                    // An open frame is closed without layers and held eye images are given back
                    // before the session ends. `xrEndSession` is allowed only in this state, so it
                    // has to be called here.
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
            // The runtime's origin is about to move, so the offset measured against the old one no
            // longer fits. It is measured again at the last frame's display time.
            m.do_recentre();
            out.push_back(XrEventKind::Recentred);
        } else if (e.type == XR_TYPE_EVENT_DATA_DISPLAY_REFRESH_RATE_CHANGED_FB) {
            out.push_back(XrEventKind::RefreshRateChanged);
        }
        // After a loss the remaining events are left unread.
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

// Waits until the runtime wants the next frame, opens it and locates head and eyes for the moment
// it will be shown. Once this returns true the frame is open and must be closed by `end_frame`,
// even if `should_render` is false or the views could not be located.
bool XrInterface::begin_frame(XrFrameInfo& frame) {
    Impl& m = *impl_;
    frame = XrFrameInfo{};
    if (!session_running()) return false;
    auto fs = typed<XrFrameState>(XR_TYPE_FRAME_STATE);
    if (!m.ok(xrWaitFrame(m.session, nullptr, &fs), "xrWaitFrame")) return false;
    if (!m.ok(xrBeginFrame(m.session, nullptr), "xrBeginFrame")) return false;
    m.frame_begun = true;
    // Kept for `end_frame`, `sync_actions` and `do_recentre`, which all need the time of this
    // frame.
    m.display_time = fs.predictedDisplayTime;
    frame.display_time = fs.predictedDisplayTime;
    // Nanoseconds to seconds: 11,111,111 becomes about 0.0111, the period of a 90 Hz display.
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
    // Without valid views the head is not located either, and `frame.head` then repeats the last
    // known pose with `head_tracked` false.
    frame.head_tracked = m.views_valid && m.locate(m.view, fs.predictedDisplayTime, m.head);
    frame.head = m.head;
    for (int eye = 0; eye < 2 && m.views_valid; ++eye) {
        XrEye& e = frame.eyes[eye];
        // The caller gets the recentred pose, while `located` keeps the raw one for `end_frame`.
        // Without valid views the eyes keep their default values.
        e.pose = compose(invert(m.recentre), from_xr(m.located[eye].pose));
        e.angle_left = m.located[eye].fov.angleLeft;
        e.angle_right = m.located[eye].fov.angleRight;
        e.angle_up = m.located[eye].fov.angleUp;
        e.angle_down = m.located[eye].fov.angleDown;
        e.view = glm::inverse(matrix_of(e.pose));
    }
    return true;
}

// Takes the eye's next swapchain image and blocks until the compositor has finished with it.
// Returns 0 when there is nothing to draw into: a bad index, no swapchain, no open frame, an image
// already held, or a failed call.
uint32_t XrInterface::acquire_eye(int eye) {
    Impl& m = *impl_;
    if (eye < 0 || eye > 1 || !m.chains[eye] || m.acquired[eye] || !m.frame_begun) return 0;
    uint32_t index = 0;
    if (!m.ok(xrAcquireSwapchainImage(m.chains[eye], nullptr, &index), "xrAcquireSwapchainImage")) return 0;
    auto wi = typed<XrSwapchainImageWaitInfo>(XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO);
    wi.timeout = XR_INFINITE_DURATION;
    if (!m.ok(xrWaitSwapchainImage(m.chains[eye], &wi), "xrWaitSwapchainImage")) return 0;
    m.acquired[eye] = true;
    // An index outside the list gives 0 too, but the image is held by then and `release_eye` still
    // has to return it.
    return index < m.images[eye].size() ? m.images[eye][index] : 0;
}

void XrInterface::release_eye(int eye) {
    Impl& m = *impl_;
    if (eye < 0 || eye > 1 || !m.acquired[eye]) return;
    // Cleared before the call, so a failed release is not tried again. An eye that is not held is
    // skipped, which lets the stopping code call this for both.
    m.acquired[eye] = false;
    m.ok(xrReleaseSwapchainImage(m.chains[eye], nullptr), "xrReleaseSwapchainImage");
}

// Closes the frame opened by `begin_frame`. With layers, the compositor shows the image last
// released in each eye's swapchain, so both eyes should be released first. Without layers or valid
// views an empty frame is submitted, since every begun frame has to be ended.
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
            // The raw pose goes with `layer.space = m.base`. Sending the recentred pose from
            // `XrFrameInfo` would make the compositor place the picture wrongly by the recentring
            // offset.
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

// Refreshes both hands from the runtime. Call it after `begin_frame`, whose display time is used
// to place the hands. If the sync fails, the hands keep their previous state.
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
        // Both readers share `gi`, which already names the hand, and change just the action. An
        // inactive action, say of a controller that is switched off, reads as false or 0 instead
        // of a stale value.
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
        // When the hand is not tracked, `aim` keeps its last pose, so check `tracked` before using
        // it.
        s.tracked = pose_active && m.display_time && m.locate(m.hand_space[h], m.display_time, s.aim);
    }
}

const XrHandState& XrInterface::hand(XrHand h) const {
    return impl_->hands[static_cast<int>(h)];
}

// Starts a vibration and returns at once. Amplitude is clamped to 0 to 1, 0.05 seconds become
// 50,000,000 nanoseconds, and a frequency of 0 or less leaves the choice to the runtime.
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

// Gives 0 when the rate is unknown: no session, no extension, or a failed call.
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
    // The first call, with no room offered, asks for the count; the second fills the list.
    if (!enumerate || !m.ok(enumerate(m.session, 0, &n, nullptr), "xrEnumerateDisplayRefreshRatesFB")) return {};
    std::vector<float> rates(n);
    if (n && !m.ok(enumerate(m.session, n, &n, rates.data()), "xrEnumerateDisplayRefreshRatesFB")) return {};
    return rates;
}

// True means that the runtime accepted the request. A change of rate is announced by
// `RefreshRateChanged` from `poll_events`.
bool XrInterface::request_refresh_rate(float hz) {
    Impl& m = *impl_;
    if (!m.session || !m.has(XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME)) return false;
    auto request = m.function<PFN_xrRequestDisplayRefreshRateFB>("xrRequestDisplayRefreshRateFB");
    return request && m.ok(request(m.session, hz), "xrRequestDisplayRefreshRateFB");
}

// Builds a fixed foveation profile and applies it to both eyes' swapchains. Levels are clamped to
// 0 to 3, so 5 acts as 3. It needs three extensions together: for foveation, for making profiles
// and for updating a swapchain.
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
    // The update stands before `&& all` so that the second eye is still updated when the first
    // fails.
    for (XrSwapchain chain : m.chains)
        all =
            m.ok(update(chain, reinterpret_cast<const XrSwapchainStateBaseHeaderFB*>(&state)), "xrUpdateSwapchainFB") &&
            all;
    // The previous profile is destroyed after the swapchains have been given the new one. The
    // level is recorded only if both eyes took it.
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

// Places a simulated controller through the conformance automation extension. `pose` is in the
// recentred space that `hand` reports, so it is composed with `recentre` to reach the base space,
// the reverse of what `locate` does.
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
