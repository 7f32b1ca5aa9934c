#pragma once
// What the scripted runtime's files share: its objects (instances, sessions, spaces, swapchains, action
// sets and actions, each a handle the runtime checks), the one lock every entry point takes, the record,
// the world of head and hands, and the entry points the dispatch table hands to the loader (runtime.cpp
// says what the runtime is).
//
// The files: runtime_state (names, poses, profiles, the record, handles and paths), runtime_world (the
// session's states, the script's commands, where spaces and hands are), one file each for the calls of
// instances and sessions, spaces, swapchains, frames, actions and the extensions, and runtime.cpp, the
// loader's negotiation entry and the dispatch table.

#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_PLATFORM_XLIB
#define XR_USE_PLATFORM_EGL
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>
#include <openxr/openxr_reflection.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "capture.hpp"
#include "script.hpp"
#include "verdantia_xr_test.h"

namespace verdantia::xrtest {

using Clock = std::chrono::steady_clock;
constexpr float EYE_SEPARATION = 0.064f;  // metres between the eyes
constexpr float HALF_FOV = 0.80f;         // radians to each side of the view
constexpr int SWAPCHAIN_IMAGES = 3;
constexpr uint32_t MAX_LAYERS = 16;
constexpr XrTime FIRST_FRAME_TIME = 1'000'000'000;  // the virtual clock's first predicted display time
constexpr XrSystemId SYSTEM_ID = 1;

// ---------------------------------------------------------------------------------------------- names
const char* result_name(XrResult r);
bool result_from_name(const std::string& name, XrResult& out);
const char* structure_name(XrStructureType t);
const char* state_name(XrSessionState s);

// -------------------------------------------------------------------------------------------- poses
struct Pose {
    glm::quat q{1, 0, 0, 0};
    glm::vec3 p{0};
};
Pose operator*(const Pose& a, const Pose& b);
Pose inverse(const Pose& a);
Pose from_xr(const XrPosef& x);
XrPosef to_xr(const Pose& a);
// Yaw about +y, pitch about +x, roll about -z, in that order (degrees), OpenXR's axes: -z ahead.
Pose pose_of(const float (&position)[3], const float (&angles)[3]);
bool pose_valid(const XrPosef& x);
// Only the heading of `a`, about +y.
Pose yaw_only(const Pose& a);

// ------------------------------------------------------------------------------------- the profiles
struct Profile {
    const char* path;
    std::vector<std::string> both;   // components of either hand
    std::vector<std::string> left;   // of the left hand only
    std::vector<std::string> right;  // of the right hand only
};
const std::vector<Profile>& profiles();
const Profile* profile_named(const std::string& path);
// The hand (0, 1) and component ("input/trigger/value") of a binding path, or hand -1.
int split_binding(const std::string& path, std::string& component);
// A binding path is valid for a profile when it names one of the hand's components, or an identifier
// with components below it ("input/trigger" for "input/trigger/value").
bool binding_valid(const Profile& profile, const std::string& path);

// ---------------------------------------------------------------------------------------- the objects
enum class Kind : uint32_t { Instance = 0x1a57a9ce, Session, Space, Swapchain, ActionSet, Action, Foveation };
struct Object {
    Kind kind;
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
};
struct Session;
struct ActionSet;
struct Action : Object {
    Action() : Object(Kind::Action) {}
    ActionSet* set = nullptr;
    std::string name;
    XrActionType type = XR_ACTION_TYPE_BOOLEAN_INPUT;
    std::vector<XrPath> subactions;
    // The state after the last sync: index 0 for no subaction path, 1 left, 2 right.
    struct State {
        bool active = false;
        float value = 0, x = 0, y = 0;
        bool changed = false;
        XrTime changed_at = 0;
    } state[3];
};
struct ActionSet : Object {
    ActionSet() : Object(Kind::ActionSet) {}
    std::string name;
    uint32_t priority = 0;
    std::vector<Action*> actions;
    bool attached = false;
};
struct Swapchain : Object {
    Swapchain() : Object(Kind::Swapchain) {}
    Session* session = nullptr;
    int64_t format = 0;
    uint32_t width = 0, height = 0;
    std::vector<GLuint> textures;
    std::deque<uint32_t> acquired;  // acquired, not yet waited, oldest first
    std::deque<uint32_t> waited;    // waited, not yet released
    uint32_t next = 0;
    int last_released = -1;
    int foveation_level = -1;
};
struct Space : Object {
    Space() : Object(Kind::Space) {}
    Session* session = nullptr;
    XrReferenceSpaceType reference = XR_REFERENCE_SPACE_TYPE_VIEW;
    Action* action = nullptr;  // an action space when set
    XrPath subaction = XR_NULL_PATH;
    Pose offset;
};
struct FoveationProfile : Object {
    FoveationProfile() : Object(Kind::Foveation) {}
    Session* session = nullptr;
    int level = 0;
};
struct Hand {
    bool on = true;
    Pose aim;
    std::map<std::string, float> inputs;  // by component without "input/": "trigger/value"
};
struct Instance;
struct Session : Object {
    Session() : Object(Kind::Session) {}
    Instance* instance = nullptr;
    bool egl = false;
    XrSessionState state = XR_SESSION_STATE_IDLE;
    XrSessionState target = XR_SESSION_STATE_FOCUSED;  // the highest state the session climbs to
    bool running = false, lost = false, exit_after_stop = false, ready_after_stop = false;
    int waits = 0;                // frames waited, not yet begun
    bool begun = false;           // a frame is between xrBeginFrame and xrEndFrame
    XrTime predicted = 0;         // the last predicted display time handed out
    std::set<XrTime> open_times;  // predicted times of waited frames that may still be ended
    Clock::time_point next_wake{};
    std::vector<ActionSet*> attached;
    const Profile* profile = nullptr;
    Pose local;  // the LOCAL space's origin in the stage space
    std::vector<Space*> spaces;
    std::vector<Swapchain*> swapchains;
    std::vector<FoveationProfile*> foveations;
    float refresh = 72.0f;
    std::string capture;  // the prefix of the next frame to capture, or empty
};
struct Instance : Object {
    Instance() : Object(Kind::Instance) {}
    std::set<std::string> extensions;
    bool system_gotten = false;
    bool requirements_queried = false;
    std::deque<XrEventDataBuffer> events;
    std::vector<Session*> sessions;
    std::vector<ActionSet*> action_sets;
    std::map<XrPath, std::vector<std::pair<Action*, XrPath>>> suggested;  // profile -> (action, binding)
};

// --------------------------------------------------------------------------------------- the runtime
struct Runtime {
    std::recursive_mutex mutex;
    Script script;
    std::string script_error;
    FILE* record = nullptr;
    int64_t frame = 0;
    size_t next_timed = 0;
    std::unordered_set<const Object*> live;
    std::vector<std::string> paths;  // XrPath n is paths[n - 1]
    std::map<std::string, XrPath> path_ids;
    Instance* instance = nullptr;
    bool head_on = true;
    Pose head;
    Hand hands[2];
};
Runtime& rt();
void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void record(const char* format, ...);
XrResult done(const char* call, XrResult result);
// The result a `fail CALL RESULT` line makes the call return, if any.
bool injected(const char* call, XrResult& out);
#define XRT_ENTER(name)                                      \
    std::lock_guard<std::recursive_mutex> lock_(rt().mutex); \
    const char* const call_ = name;                          \
    if (XrResult injected_; injected(call_, injected_)) return done(call_, injected_)
#define XRT_RETURN(result) return done(call_, (result))
template <class T>
T* live_as(uint64_t handle, Kind kind) {
    const auto* object = reinterpret_cast<const Object*>(static_cast<uintptr_t>(handle));
    if (!object || !rt().live.count(object) || object->kind != kind) return nullptr;
    return const_cast<T*>(static_cast<const T*>(object));
}
template <class T>
uint64_t handle_of(T* object) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(static_cast<Object*>(object)));
}
template <class T>
T* make() {
    T* t = new T();
    rt().live.insert(t);
    return t;
}
void destroy(Object* o);
Instance* instance_of(XrInstance h);
Session* session_of(XrSession h);
Space* space_of(XrSpace h);
Swapchain* swapchain_of(XrSwapchain h);
ActionSet* action_set_of(XrActionSet h);
Action* action_of(XrAction h);
FoveationProfile* foveation_of(XrFoveationProfileFB h);
const std::string* path_string(XrPath p);
XrPath path_id(const std::string& s);
bool path_well_formed(const std::string& s);
bool name_well_formed(const char* s, size_t max);
int hand_of_path(XrPath p);
template <class T>
XrResult two_call(uint32_t capacity, uint32_t* count, T* out, const std::vector<T>& items) {
    if (!count) return XR_ERROR_VALIDATION_FAILURE;
    *count = static_cast<uint32_t>(items.size());
    if (capacity == 0) return XR_SUCCESS;
    if (!out) return XR_ERROR_VALIDATION_FAILURE;
    if (capacity < items.size()) return XR_ERROR_SIZE_INSUFFICIENT;
    std::copy(items.begin(), items.end(), out);
    return XR_SUCCESS;
}
XrResult two_call_string(uint32_t capacity, uint32_t* count, char* out, const std::string& s);
const void* find_next(const void* chain, XrStructureType type);
bool enabled(const Instance* in, const char* extension);

// ------------------------------------------------------------------------------------------- events
template <class T>
void push_event(Instance* in, const T& event) {
    if (!in) return;
    if (in->events.size() >= 64) in->events.pop_front();
    XrEventDataBuffer buffer{};
    static_assert(sizeof(T) <= sizeof(XrEventDataBuffer));
    std::memcpy(&buffer, &event, sizeof(T));
    in->events.push_back(buffer);
}
XrTime now_time(const Session* s);
void set_state(Session* s, XrSessionState state);
int rank(XrSessionState s);
// One step of a running session toward its target state.
void step_state(Session* s);
Session* the_session();
void recentre(Session* s);
void session_command(Session* s, const std::string& verb);
void apply(const Command& c);
// Runs the timed commands that are due at the present frame.
void run_due();
void reset_world();
// Reads the script and opens the record; called at each instance's creation.
void load_environment();

// ------------------------------------------------------------------------- poses of spaces and actions
Pose grip_from_aim(const Pose& aim);
// The component a pose action is bound to for hand h in the session's profile ("input/aim/pose"), or empty.
std::string pose_binding(const Session* s, const Action* a, int h);
// The pose of a space in the stage space; false when it cannot be located.
bool locate_in_stage(const Space* sp, Pose& out);
// The value of one component of hand h, read as the session's profile offers it.
float component_value(const Session* s, int h, const std::string& component, float* y);
void sync_action(Session* s, Action* a, bool active_set, XrTime time);
XrResult action_state_of(XrSession session, XrAction handle, XrPath subaction, XrActionType type, Action::State& out);

// Used across the calls' files.
bool context_current(const Session* s);
void destroy_swapchain(Swapchain* sc);

// ------------------------------------------------------------------------------------------ the calls

XRAPI_ATTR XrResult XRAPI_CALL EnumerateApiLayerProperties(uint32_t capacity, uint32_t* count, XrApiLayerProperties*);
XRAPI_ATTR XrResult XRAPI_CALL EnumerateInstanceExtensionProperties(const char* layer, uint32_t capacity,
                                                                    uint32_t* count, XrExtensionProperties* out);
XRAPI_ATTR XrResult XRAPI_CALL DestroyInstance(XrInstance instance);

XRAPI_ATTR XrResult XRAPI_CALL CreateInstance(const XrInstanceCreateInfo* info, XrInstance* out);
XRAPI_ATTR XrResult XRAPI_CALL DestroyInstance(XrInstance instance);
XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProperties(XrInstance instance, XrInstanceProperties* props);
XRAPI_ATTR XrResult XRAPI_CALL PollEvent(XrInstance instance, XrEventDataBuffer* event);
XRAPI_ATTR XrResult XRAPI_CALL ResultToString(XrInstance instance, XrResult value,
                                              char buffer[XR_MAX_RESULT_STRING_SIZE]);
XRAPI_ATTR XrResult XRAPI_CALL StructureTypeToString(XrInstance instance, XrStructureType value,
                                                     char buffer[XR_MAX_STRUCTURE_NAME_SIZE]);
XRAPI_ATTR XrResult XRAPI_CALL GetSystem(XrInstance instance, const XrSystemGetInfo* info, XrSystemId* out);
XRAPI_ATTR XrResult XRAPI_CALL GetSystemProperties(XrInstance instance, XrSystemId system, XrSystemProperties* props);
XRAPI_ATTR XrResult XRAPI_CALL EnumerateEnvironmentBlendModes(XrInstance instance, XrSystemId system,
                                                              XrViewConfigurationType type, uint32_t capacity,
                                                              uint32_t* count, XrEnvironmentBlendMode* out);
XRAPI_ATTR XrResult XRAPI_CALL EnumerateViewConfigurations(XrInstance instance, XrSystemId system, uint32_t capacity,
                                                           uint32_t* count, XrViewConfigurationType* out);
XRAPI_ATTR XrResult XRAPI_CALL GetViewConfigurationProperties(XrInstance instance, XrSystemId system,
                                                              XrViewConfigurationType type,
                                                              XrViewConfigurationProperties* props);
XRAPI_ATTR XrResult XRAPI_CALL EnumerateViewConfigurationViews(XrInstance instance, XrSystemId system,
                                                               XrViewConfigurationType type, uint32_t capacity,
                                                               uint32_t* count, XrViewConfigurationView* out);
XRAPI_ATTR XrResult XRAPI_CALL GetOpenGLGraphicsRequirementsKHR(XrInstance instance, XrSystemId system,
                                                                XrGraphicsRequirementsOpenGLKHR* req);
XRAPI_ATTR XrResult XRAPI_CALL CreateSession(XrInstance instance, const XrSessionCreateInfo* info, XrSession* out);
XRAPI_ATTR XrResult XRAPI_CALL DestroySession(XrSession session);
XRAPI_ATTR XrResult XRAPI_CALL EnumerateReferenceSpaces(XrSession session, uint32_t capacity, uint32_t* count,
                                                        XrReferenceSpaceType* out);
XRAPI_ATTR XrResult XRAPI_CALL CreateReferenceSpace(XrSession session, const XrReferenceSpaceCreateInfo* info,
                                                    XrSpace* out);
XRAPI_ATTR XrResult XRAPI_CALL GetReferenceSpaceBoundsRect(XrSession session, XrReferenceSpaceType type,
                                                           XrExtent2Df* out);
XRAPI_ATTR XrResult XRAPI_CALL CreateActionSpace(XrSession session, const XrActionSpaceCreateInfo* info, XrSpace* out);
XRAPI_ATTR XrResult XRAPI_CALL LocateSpace(XrSpace space, XrSpace base, XrTime time, XrSpaceLocation* location);
XRAPI_ATTR XrResult XRAPI_CALL DestroySpace(XrSpace space);
XRAPI_ATTR XrResult XRAPI_CALL EnumerateSwapchainFormats(XrSession session, uint32_t capacity, uint32_t* count,
                                                         int64_t* out);
XRAPI_ATTR XrResult XRAPI_CALL CreateSwapchain(XrSession session, const XrSwapchainCreateInfo* info, XrSwapchain* out);
XRAPI_ATTR XrResult XRAPI_CALL DestroySwapchain(XrSwapchain swapchain);
XRAPI_ATTR XrResult XRAPI_CALL EnumerateSwapchainImages(XrSwapchain swapchain, uint32_t capacity, uint32_t* count,
                                                        XrSwapchainImageBaseHeader* out);
XRAPI_ATTR XrResult XRAPI_CALL AcquireSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageAcquireInfo* info,
                                                     uint32_t* index);
XRAPI_ATTR XrResult XRAPI_CALL WaitSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageWaitInfo* info);
XRAPI_ATTR XrResult XRAPI_CALL ReleaseSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageReleaseInfo* info);
XRAPI_ATTR XrResult XRAPI_CALL BeginSession(XrSession session, const XrSessionBeginInfo* info);
XRAPI_ATTR XrResult XRAPI_CALL EndSession(XrSession session);
XRAPI_ATTR XrResult XRAPI_CALL RequestExitSession(XrSession session);
XRAPI_ATTR XrResult XRAPI_CALL WaitFrame(XrSession session, const XrFrameWaitInfo* info, XrFrameState* state);
XRAPI_ATTR XrResult XRAPI_CALL BeginFrame(XrSession session, const XrFrameBeginInfo* info);
XRAPI_ATTR XrResult XRAPI_CALL EndFrame(XrSession session, const XrFrameEndInfo* info);
XRAPI_ATTR XrResult XRAPI_CALL LocateViews(XrSession session, const XrViewLocateInfo* info, XrViewState* view_state,
                                           uint32_t capacity, uint32_t* count, XrView* views);
XRAPI_ATTR XrResult XRAPI_CALL StringToPath(XrInstance instance, const char* text, XrPath* out);
XRAPI_ATTR XrResult XRAPI_CALL PathToString(XrInstance instance, XrPath path, uint32_t capacity, uint32_t* count,
                                            char* out);
XRAPI_ATTR XrResult XRAPI_CALL CreateActionSet(XrInstance instance, const XrActionSetCreateInfo* info,
                                               XrActionSet* out);
XRAPI_ATTR XrResult XRAPI_CALL DestroyActionSet(XrActionSet handle);
XRAPI_ATTR XrResult XRAPI_CALL CreateAction(XrActionSet handle, const XrActionCreateInfo* info, XrAction* out);
XRAPI_ATTR XrResult XRAPI_CALL DestroyAction(XrAction handle);
XRAPI_ATTR XrResult XRAPI_CALL SuggestInteractionProfileBindings(XrInstance instance,
                                                                 const XrInteractionProfileSuggestedBinding* info);
XRAPI_ATTR XrResult XRAPI_CALL AttachSessionActionSets(XrSession session, const XrSessionActionSetsAttachInfo* info);
XRAPI_ATTR XrResult XRAPI_CALL GetCurrentInteractionProfile(XrSession session, XrPath top,
                                                            XrInteractionProfileState* out);
XRAPI_ATTR XrResult XRAPI_CALL GetActionStateBoolean(XrSession session, const XrActionStateGetInfo* info,
                                                     XrActionStateBoolean* out);
XRAPI_ATTR XrResult XRAPI_CALL GetActionStateFloat(XrSession session, const XrActionStateGetInfo* info,
                                                   XrActionStateFloat* out);
XRAPI_ATTR XrResult XRAPI_CALL GetActionStateVector2f(XrSession session, const XrActionStateGetInfo* info,
                                                      XrActionStateVector2f* out);
XRAPI_ATTR XrResult XRAPI_CALL GetActionStatePose(XrSession session, const XrActionStateGetInfo* info,
                                                  XrActionStatePose* out);
XRAPI_ATTR XrResult XRAPI_CALL SyncActions(XrSession session, const XrActionsSyncInfo* info);
XRAPI_ATTR XrResult XRAPI_CALL EnumerateBoundSourcesForAction(XrSession session,
                                                              const XrBoundSourcesForActionEnumerateInfo* info,
                                                              uint32_t capacity, uint32_t* count, XrPath* out);
XRAPI_ATTR XrResult XRAPI_CALL GetInputSourceLocalizedName(XrSession session,
                                                           const XrInputSourceLocalizedNameGetInfo* info,
                                                           uint32_t capacity, uint32_t* count, char* out);
XRAPI_ATTR XrResult XRAPI_CALL ApplyHapticFeedback(XrSession session, const XrHapticActionInfo* info,
                                                   const XrHapticBaseHeader* haptic);
XRAPI_ATTR XrResult XRAPI_CALL StopHapticFeedback(XrSession session, const XrHapticActionInfo* info);
XRAPI_ATTR XrResult XRAPI_CALL EnumerateDisplayRefreshRatesFB(XrSession session, uint32_t capacity, uint32_t* count,
                                                              float* out);
XRAPI_ATTR XrResult XRAPI_CALL GetDisplayRefreshRateFB(XrSession session, float* out);
XRAPI_ATTR XrResult XRAPI_CALL RequestDisplayRefreshRateFB(XrSession session, float rate);
XRAPI_ATTR XrResult XRAPI_CALL CreateFoveationProfileFB(XrSession session, const XrFoveationProfileCreateInfoFB* info,
                                                        XrFoveationProfileFB* out);
XRAPI_ATTR XrResult XRAPI_CALL DestroyFoveationProfileFB(XrFoveationProfileFB profile);
XRAPI_ATTR XrResult XRAPI_CALL UpdateSwapchainFB(XrSwapchain swapchain, const XrSwapchainStateBaseHeaderFB* state);
XRAPI_ATTR XrResult XRAPI_CALL GetSwapchainStateFB(XrSwapchain swapchain, XrSwapchainStateBaseHeaderFB* state);
XRAPI_ATTR XrResult XRAPI_CALL SetInputDeviceActiveEXT(XrSession session, XrPath, XrPath top, XrBool32 active);
XRAPI_ATTR XrResult XRAPI_CALL SetInputDeviceStateBoolEXT(XrSession session, XrPath top, XrPath source, XrBool32 state);
XRAPI_ATTR XrResult XRAPI_CALL SetInputDeviceStateFloatEXT(XrSession session, XrPath top, XrPath source, float state);
XRAPI_ATTR XrResult XRAPI_CALL SetInputDeviceStateVector2fEXT(XrSession session, XrPath top, XrPath source,
                                                              XrVector2f state);
XRAPI_ATTR XrResult XRAPI_CALL SetInputDeviceLocationEXT(XrSession session, XrPath top, XrPath source, XrSpace space,
                                                         XrPosef pose);
XRAPI_ATTR XrResult XRAPI_CALL ScriptCommandVERDANTIA(XrSession session, const char* line);
XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProcAddr(XrInstance instance, const char* name, PFN_xrVoidFunction* function);

}  // namespace verdantia::xrtest
