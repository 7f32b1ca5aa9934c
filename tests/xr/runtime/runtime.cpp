// The scripted OpenXR runtime: a headset that exists only for the tests. The Khronos loader finds it
// through the manifest beside this library when XR_RUNTIME_JSON names that manifest, and talks to it
// through the loader's negotiation entry. It answers every core 1.0 function, plays the script of
// VERDANTIA_TEST_XR_SCRIPT and writes what the application did to VERDANTIA_TEST_XR_RECORD/record.txt,
// one line each: "FRAME WHAT ...". See script.hpp for the script's commands.
//
// Without a script it is a headset on a still head 1.6 m above the stage floor, both controllers
// tracked at rest, the session running up to FOCUSED one state a frame. The frame count advances with
// each xrWaitFrame, and while no session runs with each xrPollEvent that finds the queue empty (an
// application polls once a frame), so timed commands also reach a stopped session.
//
// Every entry point takes one lock; swapchain textures are made, read and deleted in the caller's GL
// context, which must be current on the calling thread for xrCreateSession, xrCreateSwapchain,
// xrEndFrame (when capturing) and the destroy calls.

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

// The loader's negotiation structures (the loader's runtime interface, version 1). Debian's headers do
// not ship loader_interfaces.h, so they are declared here as the loader defines them.
extern "C" {
typedef enum XrLoaderInterfaceStructs {
    XR_LOADER_INTERFACE_STRUCT_UNINTIALIZED = 0,
    XR_LOADER_INTERFACE_STRUCT_LOADER_INFO,
    XR_LOADER_INTERFACE_STRUCT_API_LAYER_REQUEST,
    XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST,
    XR_LOADER_INTERFACE_STRUCT_API_LAYER_CREATE_INFO,
    XR_LOADER_INTERFACE_STRUCT_API_LAYER_NEXT_INFO,
} XrLoaderInterfaceStructs;
#define XR_LOADER_INFO_STRUCT_VERSION 1
typedef struct XrNegotiateLoaderInfo {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    uint32_t minInterfaceVersion;
    uint32_t maxInterfaceVersion;
    XrVersion minApiVersion;
    XrVersion maxApiVersion;
} XrNegotiateLoaderInfo;
#define XR_RUNTIME_INFO_STRUCT_VERSION 1
typedef struct XrNegotiateRuntimeRequest {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    uint32_t runtimeInterfaceVersion;
    XrVersion runtimeApiVersion;
    PFN_xrGetInstanceProcAddr getInstanceProcAddr;
} XrNegotiateRuntimeRequest;
__attribute__((visibility("default"))) XrResult xrNegotiateLoaderRuntimeInterface(
    const XrNegotiateLoaderInfo* loaderInfo, XrNegotiateRuntimeRequest* runtimeRequest);
}

namespace verdantia::xrtest {
namespace {

using Clock = std::chrono::steady_clock;
constexpr float EYE_SEPARATION = 0.064f;  // metres between the eyes
constexpr float HALF_FOV = 0.80f;         // radians to each side of the view
constexpr int SWAPCHAIN_IMAGES = 3;
constexpr uint32_t MAX_LAYERS = 16;
constexpr XrTime FIRST_FRAME_TIME = 1'000'000'000;  // the virtual clock's first predicted display time
constexpr XrSystemId SYSTEM_ID = 1;

// ---------------------------------------------------------------------------------------------- names

const char* result_name(XrResult r) {
    switch (r) {
#define XRT_RESULT_CASE(name, value) \
    case name:                       \
        return #name;
        XR_LIST_ENUM_XrResult(XRT_RESULT_CASE)
#undef XRT_RESULT_CASE
            default : return nullptr;
    }
}

bool result_from_name(const std::string& name, XrResult& out) {
#define XRT_RESULT_IF(n, value) \
    if (name == #n) {           \
        out = n;                \
        return true;            \
    }
    XR_LIST_ENUM_XrResult(XRT_RESULT_IF)
#undef XRT_RESULT_IF
        return false;
}

const char* structure_name(XrStructureType t) {
    switch (t) {
#define XRT_STRUCT_CASE(name, value) \
    case name:                       \
        return #name;
        XR_LIST_ENUM_XrStructureType(XRT_STRUCT_CASE)
#undef XRT_STRUCT_CASE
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

// -------------------------------------------------------------------------------------------- poses

struct Pose {
    glm::quat q{1, 0, 0, 0};
    glm::vec3 p{0};
};
Pose operator*(const Pose& a, const Pose& b) {
    return {a.q * b.q, a.p + a.q * b.p};
}
Pose inverse(const Pose& a) {
    const glm::quat qi = glm::conjugate(a.q);
    return {qi, -(qi * a.p)};
}
Pose from_xr(const XrPosef& x) {
    return {glm::quat(x.orientation.w, x.orientation.x, x.orientation.y, x.orientation.z),
            {x.position.x, x.position.y, x.position.z}};
}
XrPosef to_xr(const Pose& a) {
    const glm::quat q = glm::normalize(a.q);
    return {{q.x, q.y, q.z, q.w}, {a.p.x, a.p.y, a.p.z}};
}
// Yaw about +y, pitch about +x, roll about -z, in that order (degrees), OpenXR's axes: -z ahead.
Pose pose_of(const float (&position)[3], const float (&angles)[3]) {
    const glm::quat yaw = glm::angleAxis(glm::radians(angles[0]), glm::vec3(0, 1, 0));
    const glm::quat pitch = glm::angleAxis(glm::radians(angles[1]), glm::vec3(1, 0, 0));
    const glm::quat roll = glm::angleAxis(glm::radians(angles[2]), glm::vec3(0, 0, -1));
    return {yaw * pitch * roll, {position[0], position[1], position[2]}};
}
bool pose_valid(const XrPosef& x) {
    const float n = x.orientation.x * x.orientation.x + x.orientation.y * x.orientation.y +
                    x.orientation.z * x.orientation.z + x.orientation.w * x.orientation.w;
    return std::fabs(n - 1.0f) < 0.01f && std::isfinite(x.position.x) && std::isfinite(x.position.y) &&
           std::isfinite(x.position.z);
}
// Only the heading of `a`, about +y.
Pose yaw_only(const Pose& a) {
    const glm::vec3 ahead = a.q * glm::vec3(0, 0, -1);
    const float yaw = std::atan2(-ahead.x, -ahead.z);
    return {glm::angleAxis(yaw, glm::vec3(0, 1, 0)), a.p};
}

// ------------------------------------------------------------------------------------- the profiles

struct Profile {
    const char* path;
    std::vector<std::string> both;   // components of either hand
    std::vector<std::string> left;   // of the left hand only
    std::vector<std::string> right;  // of the right hand only
};

const std::vector<Profile>& profiles() {
    static const std::vector<Profile> all = {
        {"/interaction_profiles/oculus/touch_controller",
         {"input/squeeze/value", "input/trigger/value", "input/trigger/touch", "input/thumbstick/x",
          "input/thumbstick/y", "input/thumbstick/click", "input/thumbstick/touch", "input/thumbstick",
          "input/thumbrest/touch", "input/grip/pose", "input/aim/pose", "output/haptic"},
         {"input/x/click", "input/x/touch", "input/y/click", "input/y/touch", "input/menu/click"},
         {"input/a/click", "input/a/touch", "input/b/click", "input/b/touch", "input/system/click"}},
        {"/interaction_profiles/valve/index_controller",
         {"input/system/click",  "input/system/touch",     "input/a/click",          "input/a/touch",
          "input/b/click",       "input/b/touch",          "input/squeeze/value",    "input/squeeze/force",
          "input/trigger/click", "input/trigger/value",    "input/trigger/touch",    "input/thumbstick/x",
          "input/thumbstick/y",  "input/thumbstick/click", "input/thumbstick/touch", "input/thumbstick",
          "input/trackpad/x",    "input/trackpad/y",       "input/trackpad/force",   "input/trackpad/touch",
          "input/trackpad",      "input/grip/pose",        "input/aim/pose",         "output/haptic"},
         {},
         {}},
        {"/interaction_profiles/microsoft/motion_controller",
         {"input/menu/click", "input/squeeze/click", "input/trigger/value", "input/thumbstick/x", "input/thumbstick/y",
          "input/thumbstick/click", "input/thumbstick", "input/trackpad/x", "input/trackpad/y", "input/trackpad/click",
          "input/trackpad/touch", "input/trackpad", "input/grip/pose", "input/aim/pose", "output/haptic"},
         {},
         {}},
        {"/interaction_profiles/htc/vive_controller",
         {"input/system/click", "input/squeeze/click", "input/menu/click", "input/trigger/click", "input/trigger/value",
          "input/trackpad/x", "input/trackpad/y", "input/trackpad/click", "input/trackpad/touch", "input/trackpad",
          "input/grip/pose", "input/aim/pose", "output/haptic"},
         {},
         {}},
        {"/interaction_profiles/khr/simple_controller",
         {"input/select/click", "input/menu/click", "input/grip/pose", "input/aim/pose", "output/haptic"},
         {},
         {}},
    };
    return all;
}

const Profile* profile_named(const std::string& path) {
    for (const Profile& p : profiles())
        if (path == p.path) return &p;
    return nullptr;
}

// The hand (0, 1) and component ("input/trigger/value") of a binding path, or hand -1.
int split_binding(const std::string& path, std::string& component) {
    static const std::string prefixes[2] = {"/user/hand/left/", "/user/hand/right/"};
    for (int h = 0; h < 2; ++h)
        if (path.compare(0, prefixes[h].size(), prefixes[h]) == 0) {
            component = path.substr(prefixes[h].size());
            return h;
        }
    return -1;
}

// A binding path is valid for a profile when it names one of the hand's components, or an identifier
// with components below it ("input/trigger" for "input/trigger/value").
bool binding_valid(const Profile& profile, const std::string& path) {
    std::string component;
    const int hand = split_binding(path, component);
    if (hand < 0) return false;
    auto matches = [&](const std::vector<std::string>& list) {
        return std::any_of(list.begin(), list.end(), [&](const std::string& c) {
            return c == component || (c.size() > component.size() && c.compare(0, component.size(), component) == 0 &&
                                      c[component.size()] == '/');
        });
    };
    return matches(profile.both) || matches(hand == 0 ? profile.left : profile.right);
}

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

Runtime& rt() {
    static Runtime r;
    return r;
}

void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void record(const char* format, ...) {
    Runtime& r = rt();
    if (!r.record) return;
    std::fprintf(r.record, "%lld ", static_cast<long long>(r.frame));
    va_list args;
    va_start(args, format);
    std::vfprintf(r.record, format, args);
    va_end(args);
    std::fputc('\n', r.record);
    std::fflush(r.record);
}

XrResult done(const char* call, XrResult result) {
    const char* name = result_name(result);
    if (name)
        record("%s %s", call, name);
    else
        record("%s %d", call, static_cast<int>(result));
    return result;
}

// The result a `fail CALL RESULT` line makes the call return, if any.
bool injected(const char* call, XrResult& out) {
    const auto it = rt().script.failures.find(call);
    return it != rt().script.failures.end() && result_from_name(it->second, out);
}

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
void destroy(Object* o) {
    rt().live.erase(o);
    delete o;
}

Instance* instance_of(XrInstance h) {
    return live_as<Instance>(reinterpret_cast<uint64_t>(h), Kind::Instance);
}
Session* session_of(XrSession h) {
    return live_as<Session>(reinterpret_cast<uint64_t>(h), Kind::Session);
}
Space* space_of(XrSpace h) {
    return live_as<Space>(reinterpret_cast<uint64_t>(h), Kind::Space);
}
Swapchain* swapchain_of(XrSwapchain h) {
    return live_as<Swapchain>(reinterpret_cast<uint64_t>(h), Kind::Swapchain);
}
ActionSet* action_set_of(XrActionSet h) {
    return live_as<ActionSet>(reinterpret_cast<uint64_t>(h), Kind::ActionSet);
}
Action* action_of(XrAction h) {
    return live_as<Action>(reinterpret_cast<uint64_t>(h), Kind::Action);
}
FoveationProfile* foveation_of(XrFoveationProfileFB h) {
    return live_as<FoveationProfile>(reinterpret_cast<uint64_t>(h), Kind::Foveation);
}

const std::string* path_string(XrPath p) {
    if (p == XR_NULL_PATH || p > rt().paths.size()) return nullptr;
    return &rt().paths[p - 1];
}
XrPath path_id(const std::string& s) {
    Runtime& r = rt();
    const auto it = r.path_ids.find(s);
    if (it != r.path_ids.end()) return it->second;
    r.paths.push_back(s);
    return r.path_ids[s] = r.paths.size();
}
bool path_well_formed(const std::string& s) {
    if (s.size() < 2 || s[0] != '/' || s.back() == '/' || s.size() >= XR_MAX_PATH_LENGTH) return false;
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '/') {
            if (s[i - 1] == '/') return false;
        } else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')) {
            return false;
        }
    }
    return true;
}
bool name_well_formed(const char* s, size_t max) {
    const size_t n = strnlen(s, max);
    if (n == 0 || n >= max) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = s[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')) return false;
    }
    return true;
}
int hand_of_path(XrPath p) {
    const std::string* s = path_string(p);
    if (!s) return -1;
    return *s == "/user/hand/left" ? 0 : *s == "/user/hand/right" ? 1 : -1;
}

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
XrResult two_call_string(uint32_t capacity, uint32_t* count, char* out, const std::string& s) {
    if (!count) return XR_ERROR_VALIDATION_FAILURE;
    *count = static_cast<uint32_t>(s.size() + 1);
    if (capacity == 0) return XR_SUCCESS;
    if (!out) return XR_ERROR_VALIDATION_FAILURE;
    if (capacity < s.size() + 1) return XR_ERROR_SIZE_INSUFFICIENT;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return XR_SUCCESS;
}

const void* find_next(const void* chain, XrStructureType type) {
    for (auto* b = static_cast<const XrBaseInStructure*>(chain); b; b = b->next)
        if (b->type == type) return b;
    return nullptr;
}

bool enabled(const Instance* in, const char* extension) {
    return in && in->extensions.count(extension) > 0;
}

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

XrTime now_time(const Session* s) {
    return s && s->predicted ? s->predicted : FIRST_FRAME_TIME;
}

void set_state(Session* s, XrSessionState state) {
    s->state = state;
    record("state %s", state_name(state));
    XrEventDataSessionStateChanged e{};
    e.type = XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED;
    e.session = reinterpret_cast<XrSession>(handle_of(s));
    e.state = state;
    e.time = now_time(s);
    push_event(s->instance, e);
}

int rank(XrSessionState s) {
    return s == XR_SESSION_STATE_FOCUSED        ? 3
           : s == XR_SESSION_STATE_VISIBLE      ? 2
           : s == XR_SESSION_STATE_SYNCHRONIZED ? 1
                                                : 0;
}

// One step of a running session toward its target state.
void step_state(Session* s) {
    if (!s->running || s->lost) return;
    const int here = rank(s->state), there = rank(s->target);
    if (here == 0 || here == there) return;
    static const XrSessionState by_rank[] = {XR_SESSION_STATE_IDLE, XR_SESSION_STATE_SYNCHRONIZED,
                                             XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_FOCUSED};
    set_state(s, by_rank[here < there ? here + 1 : here - 1]);
}

Session* the_session() {
    Instance* in = rt().instance;
    return in && !in->sessions.empty() ? in->sessions.front() : nullptr;
}

void recentre(Session* s) {
    if (!s) return;
    const Pose previous = s->local;
    s->local = yaw_only(rt().head);
    record("recentre %.3f %.3f %.3f", s->local.p.x, s->local.p.y, s->local.p.z);
    XrEventDataReferenceSpaceChangePending e{};
    e.type = XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING;
    e.session = reinterpret_cast<XrSession>(handle_of(s));
    e.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
    e.changeTime = now_time(s);
    e.poseValid = XR_TRUE;
    e.poseInPreviousSpace = to_xr(inverse(previous) * s->local);
    push_event(s->instance, e);
}

void session_command(Session* s, const std::string& verb) {
    if (!s) {
        record("session %s ignored: no session", verb.c_str());
        return;
    }
    if (s->lost) return;
    if (verb == "focus") {
        s->target = XR_SESSION_STATE_FOCUSED;
    } else if (verb == "unfocus") {
        s->target = XR_SESSION_STATE_VISIBLE;
    } else if (verb == "hide") {
        s->target = XR_SESSION_STATE_SYNCHRONIZED;
    } else if (verb == "stop" || verb == "exit" || verb == "restart") {
        if (s->running) {
            if (s->state != XR_SESSION_STATE_STOPPING) set_state(s, XR_SESSION_STATE_STOPPING);
            s->exit_after_stop = s->exit_after_stop || verb == "exit";
            s->ready_after_stop = verb == "restart";
        } else if (s->state == XR_SESSION_STATE_IDLE && verb == "restart") {
            set_state(s, XR_SESSION_STATE_READY);
        } else if (s->state == XR_SESSION_STATE_IDLE && verb == "exit") {
            set_state(s, XR_SESSION_STATE_EXITING);
        }
    } else if (verb == "lose") {
        s->lost = true;
        set_state(s, XR_SESSION_STATE_LOSS_PENDING);
    }
}

void apply(const Command& c) {
    Runtime& r = rt();
    Session* s = the_session();
    switch (c.kind) {
        case CommandKind::Head:
            r.head = pose_of(c.position, c.angles);
            break;
        case CommandKind::HeadTracking:
            r.head_on = c.on;
            break;
        case CommandKind::Hand:
            r.hands[c.hand].aim = pose_of(c.position, c.angles);
            break;
        case CommandKind::HandTracking:
            r.hands[c.hand].on = c.on;
            break;
        case CommandKind::Input: {
            std::string component = c.text;
            if (component.compare(0, 6, "input/") == 0) component = component.substr(6);
            r.hands[c.hand].inputs[component] = c.value;
            break;
        }
        case CommandKind::Session:
            session_command(s, c.text);
            break;
        case CommandKind::Recentre:
            recentre(s);
            break;
        case CommandKind::Capture:
            if (s) s->capture = c.text;
            break;
    }
}

// Runs the timed commands that are due at the present frame.
void run_due() {
    Runtime& r = rt();
    while (r.next_timed < r.script.timed.size() && r.script.timed[r.next_timed].frame <= r.frame)
        apply(r.script.timed[r.next_timed++].command);
}

void reset_world() {
    Runtime& r = rt();
    r.head_on = true;
    r.head = Pose{{1, 0, 0, 0}, {0.0f, 1.6f, 0.0f}};
    r.hands[0] = Hand{true, Pose{{1, 0, 0, 0}, {-0.2f, 1.0f, -0.3f}}, {}};
    r.hands[1] = Hand{true, Pose{{1, 0, 0, 0}, {0.2f, 1.0f, -0.3f}}, {}};
    r.frame = 0;
    r.next_timed = 0;
}

// Reads the script and opens the record; called at each instance's creation.
void load_environment() {
    Runtime& r = rt();
    r.script = Script{};
    r.script_error.clear();
    if (const char* path = std::getenv("VERDANTIA_TEST_XR_SCRIPT"); path && *path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        if (!in)
            r.script_error = std::string("cannot read the script ") + path;
        else if (!parse_script(text.str(), r.script, r.script_error))
            r.script = Script{};
    }
    if (r.script.formats.empty()) r.script.formats = {GL_SRGB8_ALPHA8, GL_RGBA8, GL_RGBA16F};
    if (r.record) std::fclose(r.record);
    r.record = nullptr;
    if (const char* folder = std::getenv("VERDANTIA_TEST_XR_RECORD"); folder && *folder) {
        mkdir(folder, 0755);
        r.record = std::fopen((std::string(folder) + "/record.txt").c_str(), "a");
    }
    reset_world();
}

// ------------------------------------------------------------------------- poses of spaces and actions

Pose grip_from_aim(const Pose& aim) {
    return aim * Pose{glm::angleAxis(glm::radians(40.0f), glm::vec3(1, 0, 0)), {0, -0.02f, 0.06f}};
}

// The component a pose action is bound to for hand h in the session's profile ("input/aim/pose"), or empty.
std::string pose_binding(const Session* s, const Action* a, int h) {
    if (!s->profile || !s->instance) return {};
    const auto it = s->instance->suggested.find(path_id(s->profile->path));
    if (it == s->instance->suggested.end()) return {};
    for (const auto& [action, binding] : it->second) {
        std::string component;
        if (action == a && split_binding(*path_string(binding), component) == h) return component;
    }
    return {};
}

// The pose of a space in the stage space; false when it cannot be located.
bool locate_in_stage(const Space* sp, Pose& out) {
    Runtime& r = rt();
    const Session* s = sp->session;
    if (!sp->action) {
        switch (sp->reference) {
            case XR_REFERENCE_SPACE_TYPE_VIEW:
                if (!r.head_on) return false;
                out = r.head * sp->offset;
                return true;
            case XR_REFERENCE_SPACE_TYPE_LOCAL:
                out = s->local * sp->offset;
                return true;
            default:
                out = sp->offset;
                return true;
        }
    }
    const bool attached = sp->action->set && sp->action->set->attached;
    for (int h = 0; h < 2 && attached; ++h) {
        if (sp->subaction != XR_NULL_PATH && hand_of_path(sp->subaction) != h) continue;
        const std::string component = pose_binding(s, sp->action, h);
        if (component.empty() || !r.hands[h].on) continue;
        const Pose base = component.find("grip") != std::string::npos ? grip_from_aim(r.hands[h].aim) : r.hands[h].aim;
        out = base * sp->offset;
        return true;
    }
    return false;
}

// The value of one component of hand h, read as the session's profile offers it.
float component_value(const Session* s, int h, const std::string& component, float* y) {
    const Hand& hand = rt().hands[h];
    std::string c = component.compare(0, 6, "input/") == 0 ? component.substr(6) : component;
    auto get = [&](const std::string& name) {
        const auto it = hand.inputs.find(name);
        return it == hand.inputs.end() ? 0.0f : it->second;
    };
    if (s->profile && std::strcmp(s->profile->path, "/interaction_profiles/khr/simple_controller") == 0) {
        if (c == "select/click") return std::max(get("select/click"), get("trigger/value") > 0.5f ? 1.0f : 0.0f);
    }
    const bool identifier_only = c.find('/') == std::string::npos;
    if (identifier_only) {  // "thumbstick": x and y; "trigger": its value or click
        if (y) *y = get(c + "/y");
        if (hand.inputs.count(c + "/x")) return get(c + "/x");
        if (hand.inputs.count(c + "/value")) return get(c + "/value");
        return get(c + "/click");
    }
    if (y) *y = 0.0f;
    return get(c);
}

void sync_action(Session* s, Action* a, bool active_set, XrTime time) {
    Action::State fresh[3];
    const Profile* profile = s->profile;
    const auto it = profile ? s->instance->suggested.find(path_id(profile->path)) : s->instance->suggested.end();
    for (int h = 0; h < 2; ++h) {
        if (!rt().hands[h].on || !active_set || it == s->instance->suggested.end()) continue;
        for (const auto& [action, binding] : it->second) {
            std::string component;
            if (action != a || split_binding(*path_string(binding), component) != h) continue;
            Action::State& st = fresh[1 + h];
            st.active = true;
            float y = 0.0f;
            const bool is_vector = a->type == XR_ACTION_TYPE_VECTOR2F_INPUT;
            const float v = a->type == XR_ACTION_TYPE_POSE_INPUT || a->type == XR_ACTION_TYPE_VIBRATION_OUTPUT
                                ? 0.0f
                                : component_value(s, h, component, is_vector ? &y : nullptr);
            if (a->type == XR_ACTION_TYPE_BOOLEAN_INPUT) {
                st.value = std::max(st.value, v > 0.5f ? 1.0f : 0.0f);
            } else if (is_vector) {
                if (v * v + y * y > st.x * st.x + st.y * st.y) {
                    st.x = v;
                    st.y = y;
                }
            } else if (std::fabs(v) > std::fabs(st.value)) {
                st.value = v;
            }
        }
    }
    // No subaction path: the hands combined.
    for (int h = 1; h <= 2; ++h) {
        Action::State& all = fresh[0];
        const Action::State& one = fresh[h];
        if (!one.active) continue;
        all.active = true;
        if (std::fabs(one.value) > std::fabs(all.value)) all.value = one.value;
        if (one.x * one.x + one.y * one.y > all.x * all.x + all.y * all.y) {
            all.x = one.x;
            all.y = one.y;
        }
    }
    for (int i = 0; i < 3; ++i) {
        Action::State& old = a->state[i];
        const bool changed = fresh[i].active && old.active &&
                             (fresh[i].value != old.value || fresh[i].x != old.x || fresh[i].y != old.y);
        fresh[i].changed = changed;
        fresh[i].changed_at = changed ? time : (fresh[i].active ? old.changed_at : 0);
        if (fresh[i].active && !old.active) fresh[i].changed_at = time;
        old = fresh[i];
    }
}

XrResult action_state_of(XrSession session, XrAction handle, XrPath subaction, XrActionType type, Action::State& out) {
    Session* s = session_of(session);
    Action* a = action_of(handle);
    if (!s || !a) return XR_ERROR_HANDLE_INVALID;
    if (std::find(s->attached.begin(), s->attached.end(), a->set) == s->attached.end())
        return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    if (a->type != type) return XR_ERROR_ACTION_TYPE_MISMATCH;
    int index = 0;
    if (subaction != XR_NULL_PATH) {
        if (std::find(a->subactions.begin(), a->subactions.end(), subaction) == a->subactions.end())
            return XR_ERROR_PATH_UNSUPPORTED;
        index = 1 + hand_of_path(subaction);
        if (index == 0) {
            out = Action::State{};
            return XR_SUCCESS;
        }
    }
    out = a->state[index];
    return XR_SUCCESS;
}

// ------------------------------------------------------------------------------------------ the calls

const std::vector<std::pair<const char*, uint32_t>>& offered_extensions() {
    static const std::vector<std::pair<const char*, uint32_t>> all = {
        {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME, 10},         {XR_MNDX_EGL_ENABLE_EXTENSION_NAME, 1},
        {XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME, 1},    {XR_FB_FOVEATION_EXTENSION_NAME, 1},
        {XR_FB_FOVEATION_CONFIGURATION_EXTENSION_NAME, 1}, {XR_FB_SWAPCHAIN_UPDATE_STATE_EXTENSION_NAME, 3},
        {XR_EXT_CONFORMANCE_AUTOMATION_EXTENSION_NAME, 3},
    };
    return all;
}
bool offered(const std::string& name) {
    const auto& w = rt().script.withheld;
    if (std::find(w.begin(), w.end(), name) != w.end()) return false;
    for (const auto& [n, v] : offered_extensions())
        if (name == n) return true;
    return false;
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateApiLayerProperties(uint32_t capacity, uint32_t* count, XrApiLayerProperties*) {
    XRT_ENTER("xrEnumerateApiLayerProperties");
    if (!count) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    *count = 0;
    (void)capacity;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateInstanceExtensionProperties(const char* layer, uint32_t capacity,
                                                                    uint32_t* count, XrExtensionProperties* out) {
    std::lock_guard<std::recursive_mutex> lock(rt().mutex);
    if (!rt().instance) load_environment();  // the script decides what is offered
    const char* call_ = "xrEnumerateInstanceExtensionProperties";
    if (layer && *layer) XRT_RETURN(XR_ERROR_API_LAYER_NOT_PRESENT);
    std::vector<XrExtensionProperties> items;
    for (const auto& [name, version] : offered_extensions()) {
        if (!offered(name)) continue;
        XrExtensionProperties p{};
        p.type = XR_TYPE_EXTENSION_PROPERTIES;
        std::snprintf(p.extensionName, sizeof p.extensionName, "%s", name);
        p.extensionVersion = version;
        items.push_back(p);
    }
    if (out)
        for (uint32_t i = 0; i < std::min<size_t>(capacity, items.size()); ++i) items[i].next = out[i].next;
    XRT_RETURN(two_call(capacity, count, out, items));
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyInstance(XrInstance instance);

XRAPI_ATTR XrResult XRAPI_CALL CreateInstance(const XrInstanceCreateInfo* info, XrInstance* out) {
    std::lock_guard<std::recursive_mutex> lock(rt().mutex);
    Runtime& r = rt();
    if (!r.instance) load_environment();
    const char* call_ = "xrCreateInstance";
    if (XrResult f; injected(call_, f)) XRT_RETURN(f);
    if (!r.script_error.empty()) {
        std::fprintf(stderr, "[scripted runtime] %s\n", r.script_error.c_str());
        record("script_error %s", r.script_error.c_str());
        XRT_RETURN(XR_ERROR_RUNTIME_FAILURE);
    }
    if (!info || !out || info->type != XR_TYPE_INSTANCE_CREATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (XR_VERSION_MAJOR(info->applicationInfo.apiVersion) != 1) XRT_RETURN(XR_ERROR_API_VERSION_UNSUPPORTED);
    if (r.instance) XRT_RETURN(XR_ERROR_LIMIT_REACHED);
    std::set<std::string> extensions;
    for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
        if (!offered(info->enabledExtensionNames[i])) XRT_RETURN(XR_ERROR_EXTENSION_NOT_PRESENT);
        extensions.insert(info->enabledExtensionNames[i]);
    }
    Instance* in = make<Instance>();
    in->extensions = extensions;
    r.instance = in;
    std::string list;
    for (const std::string& e : extensions) list += " " + e;
    record("instance %s%s", info->applicationInfo.applicationName, list.c_str());
    *out = reinterpret_cast<XrInstance>(handle_of(in));
    XRT_RETURN(XR_SUCCESS);
}

void destroy_session(Session* s);

XRAPI_ATTR XrResult XRAPI_CALL DestroyInstance(XrInstance instance) {
    XRT_ENTER("xrDestroyInstance");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    while (!in->sessions.empty()) destroy_session(in->sessions.front());
    for (ActionSet* set : in->action_sets) {
        for (Action* a : set->actions) destroy(a);
        destroy(set);
    }
    destroy(in);
    rt().instance = nullptr;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProperties(XrInstance instance, XrInstanceProperties* props) {
    XRT_ENTER("xrGetInstanceProperties");
    if (!instance_of(instance)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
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
        if (!s || !s->running) {
            ++rt().frame;
            run_due();
        }
    }
    if (in->events.empty()) XRT_RETURN(XR_EVENT_UNAVAILABLE);
    const XrEventDataBuffer e = in->events.front();
    in->events.pop_front();
    std::memcpy(event, &e, sizeof e);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL ResultToString(XrInstance instance, XrResult value,
                                              char buffer[XR_MAX_RESULT_STRING_SIZE]) {
    std::lock_guard<std::recursive_mutex> lock(rt().mutex);  // not recorded: called freely while logging
    if (!instance_of(instance)) return XR_ERROR_HANDLE_INVALID;
    if (const char* name = result_name(value))
        std::snprintf(buffer, XR_MAX_RESULT_STRING_SIZE, "%s", name);
    else
        std::snprintf(buffer, XR_MAX_RESULT_STRING_SIZE, "XR_UNKNOWN_%s_%d", value >= 0 ? "SUCCESS" : "FAILURE",
                      static_cast<int>(value));
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL StructureTypeToString(XrInstance instance, XrStructureType value,
                                                     char buffer[XR_MAX_STRUCTURE_NAME_SIZE]) {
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
    if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY) XRT_RETURN(XR_ERROR_FORM_FACTOR_UNSUPPORTED);
    if (!rt().script.headset) XRT_RETURN(XR_ERROR_FORM_FACTOR_UNAVAILABLE);
    in->system_gotten = true;
    *out = SYSTEM_ID;
    XRT_RETURN(XR_SUCCESS);
}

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
    XRT_RETURN(two_call(capacity, count, out, std::vector<XrEnvironmentBlendMode>{XR_ENVIRONMENT_BLEND_MODE_OPAQUE}));
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateViewConfigurations(XrInstance instance, XrSystemId system, uint32_t capacity,
                                                           uint32_t* count, XrViewConfigurationType* out) {
    XRT_ENTER("xrEnumerateViewConfigurations");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!system_ok(in, system)) XRT_RETURN(XR_ERROR_SYSTEM_INVALID);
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
    v.recommendedImageRectWidth = static_cast<uint32_t>(rt().script.eye_width);
    v.recommendedImageRectHeight = static_cast<uint32_t>(rt().script.eye_height);
    v.maxImageRectWidth = v.maxImageRectHeight = 4096;
    v.recommendedSwapchainSampleCount = v.maxSwapchainSampleCount = 1;
    std::vector<XrViewConfigurationView> items{v, v};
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
    req->minApiVersionSupported = XR_MAKE_VERSION(rt().script.gl_min_major, rt().script.gl_min_minor, 0);
    req->maxApiVersionSupported = XR_MAKE_VERSION(4, 6, 0);
    in->requirements_queried = true;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL CreateSession(XrInstance instance, const XrSessionCreateInfo* info, XrSession* out) {
    XRT_ENTER("xrCreateSession");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !out || info->type != XR_TYPE_SESSION_CREATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (!system_ok(in, info->systemId)) XRT_RETURN(XR_ERROR_SYSTEM_INVALID);
    if (!in->requirements_queried) XRT_RETURN(XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING);
    if (!in->sessions.empty()) XRT_RETURN(XR_ERROR_LIMIT_REACHED);
    const auto* glx = static_cast<const XrGraphicsBindingOpenGLXlibKHR*>(
        find_next(info->next, XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR));
    const auto* egl =
        static_cast<const XrGraphicsBindingEGLMNDX*>(find_next(info->next, XR_TYPE_GRAPHICS_BINDING_EGL_MNDX));
    bool current = false;
    if (egl && enabled(in, XR_MNDX_EGL_ENABLE_EXTENSION_NAME)) {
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
    if (major * 10 + minor < rt().script.gl_min_major * 10 + rt().script.gl_min_minor) {
        record("session refused: GL %d.%d below %d.%d", major, minor, rt().script.gl_min_major,
               rt().script.gl_min_minor);
        XRT_RETURN(XR_ERROR_GRAPHICS_DEVICE_INVALID);
    }
    Session* s = make<Session>();
    s->instance = in;
    s->egl = egl != nullptr;
    s->refresh = rt().script.refresh;
    s->local = yaw_only(rt().head);
    in->sessions.push_back(s);
    *out = reinterpret_cast<XrSession>(handle_of(s));
    record("session %s GL %d.%d", s->egl ? "egl" : "xlib", major, minor);
    set_state(s, XR_SESSION_STATE_IDLE);
    set_state(s, XR_SESSION_STATE_READY);
    XRT_RETURN(XR_SUCCESS);
}

bool context_current(const Session* s) {
    return s->egl ? eglGetCurrentContext() != EGL_NO_CONTEXT : glXGetCurrentContext() != nullptr;
}

void destroy_swapchain(Swapchain* sc) {
    Session* s = sc->session;
    if (context_current(s) && !sc->textures.empty())
        glDeleteTextures(static_cast<GLsizei>(sc->textures.size()), sc->textures.data());
    s->swapchains.erase(std::remove(s->swapchains.begin(), s->swapchains.end(), sc), s->swapchains.end());
    destroy(sc);
}

void destroy_session(Session* s) {
    while (!s->swapchains.empty()) destroy_swapchain(s->swapchains.front());
    for (Space* sp : s->spaces) destroy(sp);
    for (FoveationProfile* f : s->foveations) destroy(f);
    for (ActionSet* set : s->attached) set->attached = false;
    Instance* in = s->instance;
    in->sessions.erase(std::remove(in->sessions.begin(), in->sessions.end(), s), in->sessions.end());
    // Events of a destroyed session are dropped.
    const XrSession h = reinterpret_cast<XrSession>(handle_of(s));
    std::deque<XrEventDataBuffer> kept;
    for (const XrEventDataBuffer& e : in->events) {
        const auto* base = reinterpret_cast<const XrEventDataBaseHeader*>(&e);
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
    destroy(s);
}

XRAPI_ATTR XrResult XRAPI_CALL DestroySession(XrSession session) {
    XRT_ENTER("xrDestroySession");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    destroy_session(s);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateReferenceSpaces(XrSession session, uint32_t capacity, uint32_t* count,
                                                        XrReferenceSpaceType* out) {
    XRT_ENTER("xrEnumerateReferenceSpaces");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    std::vector<XrReferenceSpaceType> items{XR_REFERENCE_SPACE_TYPE_VIEW, XR_REFERENCE_SPACE_TYPE_LOCAL};
    if (rt().script.stage) items.push_back(XR_REFERENCE_SPACE_TYPE_STAGE);
    XRT_RETURN(two_call(capacity, count, out, items));
}

XRAPI_ATTR XrResult XRAPI_CALL CreateReferenceSpace(XrSession session, const XrReferenceSpaceCreateInfo* info,
                                                    XrSpace* out) {
    XRT_ENTER("xrCreateReferenceSpace");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !out || info->type != XR_TYPE_REFERENCE_SPACE_CREATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    const XrReferenceSpaceType t = info->referenceSpaceType;
    if (t != XR_REFERENCE_SPACE_TYPE_VIEW && t != XR_REFERENCE_SPACE_TYPE_LOCAL &&
        !(t == XR_REFERENCE_SPACE_TYPE_STAGE && rt().script.stage))
        XRT_RETURN(XR_ERROR_REFERENCE_SPACE_UNSUPPORTED);
    if (!pose_valid(info->poseInReferenceSpace)) XRT_RETURN(XR_ERROR_POSE_INVALID);
    Space* sp = make<Space>();
    sp->session = s;
    sp->reference = t;
    sp->offset = from_xr(info->poseInReferenceSpace);
    s->spaces.push_back(sp);
    *out = reinterpret_cast<XrSpace>(handle_of(sp));
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL GetReferenceSpaceBoundsRect(XrSession session, XrReferenceSpaceType type,
                                                           XrExtent2Df* out) {
    XRT_ENTER("xrGetReferenceSpaceBoundsRect");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!out) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (type != XR_REFERENCE_SPACE_TYPE_VIEW && type != XR_REFERENCE_SPACE_TYPE_LOCAL &&
        !(type == XR_REFERENCE_SPACE_TYPE_STAGE && rt().script.stage))
        XRT_RETURN(XR_ERROR_REFERENCE_SPACE_UNSUPPORTED);
    if (type == XR_REFERENCE_SPACE_TYPE_STAGE) {
        *out = {2.0f, 2.0f};
        XRT_RETURN(XR_SUCCESS);
    }
    *out = {0.0f, 0.0f};
    XRT_RETURN(XR_SPACE_BOUNDS_UNAVAILABLE);
}

XRAPI_ATTR XrResult XRAPI_CALL CreateActionSpace(XrSession session, const XrActionSpaceCreateInfo* info, XrSpace* out) {
    XRT_ENTER("xrCreateActionSpace");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !out || info->type != XR_TYPE_ACTION_SPACE_CREATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    Action* a = action_of(info->action);
    if (!a) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (a->type != XR_ACTION_TYPE_POSE_INPUT) XRT_RETURN(XR_ERROR_ACTION_TYPE_MISMATCH);
    if (info->subactionPath != XR_NULL_PATH &&
        std::find(a->subactions.begin(), a->subactions.end(), info->subactionPath) == a->subactions.end())
        XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
    if (!pose_valid(info->poseInActionSpace)) XRT_RETURN(XR_ERROR_POSE_INVALID);
    Space* sp = make<Space>();
    sp->session = s;
    sp->action = a;
    sp->subaction = info->subactionPath;
    sp->offset = from_xr(info->poseInActionSpace);
    s->spaces.push_back(sp);
    *out = reinterpret_cast<XrSpace>(handle_of(sp));
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL LocateSpace(XrSpace space, XrSpace base, XrTime time, XrSpaceLocation* location) {
    XRT_ENTER("xrLocateSpace");
    Space* sp = space_of(space);
    Space* bs = space_of(base);
    if (!sp || !bs) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!location || location->type != XR_TYPE_SPACE_LOCATION) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (time <= 0) XRT_RETURN(XR_ERROR_TIME_INVALID);
    Pose a, b;
    auto* velocity =
        static_cast<XrSpaceVelocity*>(const_cast<void*>(find_next(location->next, XR_TYPE_SPACE_VELOCITY)));
    if (locate_in_stage(sp, a) && locate_in_stage(bs, b)) {
        location->locationFlags = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
                                  XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;
        location->pose = to_xr(inverse(b) * a);
        if (velocity) {
            velocity->velocityFlags = XR_SPACE_VELOCITY_LINEAR_VALID_BIT | XR_SPACE_VELOCITY_ANGULAR_VALID_BIT;
            velocity->linearVelocity = {0, 0, 0};
            velocity->angularVelocity = {0, 0, 0};
        }
    } else {
        location->locationFlags = 0;
        location->pose = XrPosef{{0, 0, 0, 1}, {0, 0, 0}};
        if (velocity) velocity->velocityFlags = 0;
    }
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL DestroySpace(XrSpace space) {
    XRT_ENTER("xrDestroySpace");
    Space* sp = space_of(space);
    if (!sp) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    auto& list = sp->session->spaces;
    list.erase(std::remove(list.begin(), list.end(), sp), list.end());
    destroy(sp);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateSwapchainFormats(XrSession session, uint32_t capacity, uint32_t* count,
                                                         int64_t* out) {
    XRT_ENTER("xrEnumerateSwapchainFormats");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    XRT_RETURN(two_call(capacity, count, out, rt().script.formats));
}

XRAPI_ATTR XrResult XRAPI_CALL CreateSwapchain(XrSession session, const XrSwapchainCreateInfo* info, XrSwapchain* out) {
    XRT_ENTER("xrCreateSwapchain");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !out || info->type != XR_TYPE_SWAPCHAIN_CREATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    const auto& formats = rt().script.formats;
    if (std::find(formats.begin(), formats.end(), info->format) == formats.end())
        XRT_RETURN(XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED);
    if (info->faceCount != 1 || info->arraySize != 1 || info->mipCount != 1 || info->sampleCount != 1)
        XRT_RETURN(XR_ERROR_FEATURE_UNSUPPORTED);
    if (info->width == 0 || info->height == 0 || info->width > 4096 || info->height > 4096)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (!context_current(s)) XRT_RETURN(XR_ERROR_GRAPHICS_DEVICE_INVALID);
    Swapchain* sc = make<Swapchain>();
    sc->session = s;
    sc->format = info->format;
    sc->width = info->width;
    sc->height = info->height;
    sc->textures.resize(SWAPCHAIN_IMAGES);
    GLint old = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &old);
    glGenTextures(SWAPCHAIN_IMAGES, sc->textures.data());
    for (GLuint t : sc->textures) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexStorage2D(GL_TEXTURE_2D, 1, static_cast<GLenum>(info->format), static_cast<GLsizei>(info->width),
                       static_cast<GLsizei>(info->height));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(old));
    s->swapchains.push_back(sc);
    record("swapchain %s %ux%u", gl_format_name(info->format).c_str(), info->width, info->height);
    *out = reinterpret_cast<XrSwapchain>(handle_of(sc));
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL DestroySwapchain(XrSwapchain swapchain) {
    XRT_ENTER("xrDestroySwapchain");
    Swapchain* sc = swapchain_of(swapchain);
    if (!sc) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    destroy_swapchain(sc);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateSwapchainImages(XrSwapchain swapchain, uint32_t capacity, uint32_t* count,
                                                        XrSwapchainImageBaseHeader* out) {
    XRT_ENTER("xrEnumerateSwapchainImages");
    Swapchain* sc = swapchain_of(swapchain);
    if (!sc) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!count) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    *count = SWAPCHAIN_IMAGES;
    if (capacity == 0) XRT_RETURN(XR_SUCCESS);
    if (!out) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (capacity < SWAPCHAIN_IMAGES) XRT_RETURN(XR_ERROR_SIZE_INSUFFICIENT);
    auto* images = reinterpret_cast<XrSwapchainImageOpenGLKHR*>(out);
    for (int i = 0; i < SWAPCHAIN_IMAGES; ++i) {
        if (images[i].type != XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
        images[i].image = sc->textures[i];
    }
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL AcquireSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageAcquireInfo* info,
                                                     uint32_t* index) {
    XRT_ENTER("xrAcquireSwapchainImage");
    Swapchain* sc = swapchain_of(swapchain);
    if (!sc) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!index || (info && info->type != XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO)) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (sc->session->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (sc->acquired.size() + sc->waited.size() >= SWAPCHAIN_IMAGES) XRT_RETURN(XR_ERROR_CALL_ORDER_INVALID);
    *index = sc->next;
    sc->acquired.push_back(sc->next);
    sc->next = (sc->next + 1) % SWAPCHAIN_IMAGES;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL WaitSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageWaitInfo* info) {
    XRT_ENTER("xrWaitSwapchainImage");
    Swapchain* sc = swapchain_of(swapchain);
    if (!sc) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (sc->session->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (sc->acquired.empty() || !sc->waited.empty()) XRT_RETURN(XR_ERROR_CALL_ORDER_INVALID);
    sc->waited.push_back(sc->acquired.front());
    sc->acquired.pop_front();
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL ReleaseSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageReleaseInfo* info) {
    XRT_ENTER("xrReleaseSwapchainImage");
    Swapchain* sc = swapchain_of(swapchain);
    if (!sc) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (info && info->type != XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (sc->session->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (sc->waited.empty()) XRT_RETURN(XR_ERROR_CALL_ORDER_INVALID);
    sc->last_released = static_cast<int>(sc->waited.front());
    sc->waited.pop_front();
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL BeginSession(XrSession session, const XrSessionBeginInfo* info) {
    XRT_ENTER("xrBeginSession");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_SESSION_BEGIN_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (info->primaryViewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        XRT_RETURN(XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED);
    if (s->running) XRT_RETURN(XR_ERROR_SESSION_RUNNING);
    if (s->state != XR_SESSION_STATE_READY) XRT_RETURN(XR_ERROR_SESSION_NOT_READY);
    s->running = true;
    s->waits = 0;
    s->begun = false;
    s->open_times.clear();
    s->exit_after_stop = s->ready_after_stop = false;
    s->next_wake = Clock::now();
    set_state(s, XR_SESSION_STATE_SYNCHRONIZED);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL EndSession(XrSession session) {
    XRT_ENTER("xrEndSession");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (!s->running) XRT_RETURN(XR_ERROR_SESSION_NOT_RUNNING);
    if (s->state != XR_SESSION_STATE_STOPPING) XRT_RETURN(XR_ERROR_SESSION_NOT_STOPPING);
    s->running = false;
    set_state(s, XR_SESSION_STATE_IDLE);
    if (s->exit_after_stop)
        set_state(s, XR_SESSION_STATE_EXITING);
    else if (s->ready_after_stop)
        set_state(s, XR_SESSION_STATE_READY);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL RequestExitSession(XrSession session) {
    XRT_ENTER("xrRequestExitSession");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (!s->running) XRT_RETURN(XR_ERROR_SESSION_NOT_RUNNING);
    session_command(s, "exit");
    XRT_RETURN(XR_SUCCESS);
}

int64_t period_of(const Session* s) {
    const float hz = s->refresh > 0.0f ? s->refresh : 72.0f;
    return static_cast<int64_t>(std::llround(1e9 / hz));
}

XRAPI_ATTR XrResult XRAPI_CALL WaitFrame(XrSession session, const XrFrameWaitInfo* info, XrFrameState* state) {
    Clock::time_point wake{};
    {
        XRT_ENTER("xrWaitFrame");
        Session* s = session_of(session);
        if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
        if ((info && info->type != XR_TYPE_FRAME_WAIT_INFO) || !state || state->type != XR_TYPE_FRAME_STATE)
            XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
        if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
        if (!s->running) XRT_RETURN(XR_ERROR_SESSION_NOT_RUNNING);
        ++rt().frame;
        run_due();
        if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
        step_state(s);
        const int64_t period = period_of(s);
        if (rt().script.realtime) {
            s->next_wake = std::max(s->next_wake + std::chrono::nanoseconds(period), Clock::now());
            wake = s->next_wake;
            s->predicted = FIRST_FRAME_TIME +
                           std::chrono::duration_cast<std::chrono::nanoseconds>(wake.time_since_epoch()).count() +
                           period;
        } else {
            s->predicted = s->predicted ? s->predicted + period : FIRST_FRAME_TIME;
        }
        state->predictedDisplayTime = s->predicted;
        state->predictedDisplayPeriod = period;
        state->shouldRender = s->state == XR_SESSION_STATE_VISIBLE || s->state == XR_SESSION_STATE_FOCUSED;
        ++s->waits;
        s->open_times.insert(s->predicted);
        while (s->open_times.size() > 4) s->open_times.erase(s->open_times.begin());
        done(call_, XR_SUCCESS);
    }
    if (wake != Clock::time_point{}) std::this_thread::sleep_until(wake);
    return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL BeginFrame(XrSession session, const XrFrameBeginInfo* info) {
    XRT_ENTER("xrBeginFrame");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (info && info->type != XR_TYPE_FRAME_BEGIN_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (!s->running) XRT_RETURN(XR_ERROR_SESSION_NOT_RUNNING);
    if (s->waits == 0) XRT_RETURN(XR_ERROR_CALL_ORDER_INVALID);
    --s->waits;
    const bool discarded = s->begun;
    s->begun = true;
    XRT_RETURN(discarded ? XR_FRAME_DISCARDED : XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL EndFrame(XrSession session, const XrFrameEndInfo* info) {
    XRT_ENTER("xrEndFrame");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_FRAME_END_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (!s->running) XRT_RETURN(XR_ERROR_SESSION_NOT_RUNNING);
    if (!s->begun) XRT_RETURN(XR_ERROR_CALL_ORDER_INVALID);
    if (!s->open_times.count(info->displayTime)) XRT_RETURN(XR_ERROR_TIME_INVALID);
    if (info->environmentBlendMode != XR_ENVIRONMENT_BLEND_MODE_OPAQUE)
        XRT_RETURN(XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED);
    if (info->layerCount > MAX_LAYERS) XRT_RETURN(XR_ERROR_LAYER_LIMIT_EXCEEDED);
    if (info->layerCount > 0 && !info->layers) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    auto sub_image_ok = [&](const XrSwapchainSubImage& sub, XrResult& why) {
        Swapchain* sc = swapchain_of(sub.swapchain);
        if (!sc || sc->session != s || sc->last_released < 0 || sub.imageArrayIndex != 0) {
            why = XR_ERROR_LAYER_INVALID;
            return false;
        }
        const XrRect2Di& r = sub.imageRect;
        if (r.offset.x < 0 || r.offset.y < 0 || r.extent.width <= 0 || r.extent.height <= 0 ||
            static_cast<uint32_t>(r.offset.x + r.extent.width) > sc->width ||
            static_cast<uint32_t>(r.offset.y + r.extent.height) > sc->height) {
            why = XR_ERROR_SWAPCHAIN_RECT_INVALID;
            return false;
        }
        return true;
    };
    std::string kinds;
    const XrCompositionLayerProjection* projection = nullptr;
    for (uint32_t i = 0; i < info->layerCount; ++i) {
        const XrCompositionLayerBaseHeader* layer = info->layers[i];
        if (!layer) XRT_RETURN(XR_ERROR_LAYER_INVALID);
        if (!space_of(layer->space)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
        XrResult why = XR_SUCCESS;
        if (layer->type == XR_TYPE_COMPOSITION_LAYER_PROJECTION) {
            const auto* p = reinterpret_cast<const XrCompositionLayerProjection*>(layer);
            if (p->viewCount != 2 || !p->views) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
            for (uint32_t v = 0; v < 2; ++v)
                if (!sub_image_ok(p->views[v].subImage, why)) XRT_RETURN(why);
            if (!projection) projection = p;
            kinds += " projection";
        } else if (layer->type == XR_TYPE_COMPOSITION_LAYER_QUAD) {
            if (!sub_image_ok(reinterpret_cast<const XrCompositionLayerQuad*>(layer)->subImage, why)) XRT_RETURN(why);
            kinds += " quad";
        } else {
            XRT_RETURN(XR_ERROR_LAYER_INVALID);
        }
    }
    s->begun = false;
    s->open_times.erase(info->displayTime);
    record("layers %u%s", info->layerCount, kinds.c_str());
    if (projection && !s->capture.empty()) {
        static const char* eyes[2] = {"left", "right"};
        for (int v = 0; v < 2; ++v) {
            const XrSwapchainSubImage& sub = projection->views[v].subImage;
            Swapchain* sc = swapchain_of(sub.swapchain);
            const std::string path = s->capture + "-" + eyes[v] + ".png";
            std::string error;
            if (capture_texture(sc->textures[static_cast<size_t>(sc->last_released)], sc->format,
                                sub.imageRect.offset.x, sub.imageRect.offset.y, sub.imageRect.extent.width,
                                sub.imageRect.extent.height, path, error))
                record("capture %s %dx%d", path.c_str(), sub.imageRect.extent.width, sub.imageRect.extent.height);
            else
                record("capture_failed %s %s", path.c_str(), error.c_str());
        }
        s->capture.clear();
    }
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL LocateViews(XrSession session, const XrViewLocateInfo* info, XrViewState* view_state,
                                           uint32_t capacity, uint32_t* count, XrView* views) {
    XRT_ENTER("xrLocateViews");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_VIEW_LOCATE_INFO || !view_state || view_state->type != XR_TYPE_VIEW_STATE ||
        !count)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (info->viewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        XRT_RETURN(XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED);
    if (info->displayTime <= 0) XRT_RETURN(XR_ERROR_TIME_INVALID);
    Space* base = space_of(info->space);
    if (!base) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    *count = 2;
    if (capacity == 0) XRT_RETURN(XR_SUCCESS);
    if (!views) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (capacity < 2) XRT_RETURN(XR_ERROR_SIZE_INSUFFICIENT);
    Pose b;
    const bool located = rt().head_on && locate_in_stage(base, b);
    view_state->viewStateFlags = located
                                     ? XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT |
                                           XR_VIEW_STATE_ORIENTATION_TRACKED_BIT | XR_VIEW_STATE_POSITION_TRACKED_BIT
                                     : 0;
    for (int v = 0; v < 2; ++v) {
        if (views[v].type != XR_TYPE_VIEW) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
        const Pose eye = rt().head * Pose{{1, 0, 0, 0}, {(v == 0 ? -0.5f : 0.5f) * EYE_SEPARATION, 0, 0}};
        views[v].pose = located ? to_xr(inverse(b) * eye) : XrPosef{{0, 0, 0, 1}, {0, 0, 0}};
        views[v].fov = {-HALF_FOV, HALF_FOV, HALF_FOV, -HALF_FOV};
    }
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL StringToPath(XrInstance instance, const char* text, XrPath* out) {
    XRT_ENTER("xrStringToPath");
    if (!instance_of(instance)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!text || !out) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (!path_well_formed(text)) XRT_RETURN(XR_ERROR_PATH_FORMAT_INVALID);
    *out = path_id(text);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL PathToString(XrInstance instance, XrPath path, uint32_t capacity, uint32_t* count,
                                            char* out) {
    XRT_ENTER("xrPathToString");
    if (!instance_of(instance)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    const std::string* s = path_string(path);
    if (!s) XRT_RETURN(XR_ERROR_PATH_INVALID);
    XRT_RETURN(two_call_string(capacity, count, out, *s));
}

XRAPI_ATTR XrResult XRAPI_CALL CreateActionSet(XrInstance instance, const XrActionSetCreateInfo* info,
                                               XrActionSet* out) {
    XRT_ENTER("xrCreateActionSet");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !out || info->type != XR_TYPE_ACTION_SET_CREATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (!name_well_formed(info->actionSetName, XR_MAX_ACTION_SET_NAME_SIZE)) XRT_RETURN(XR_ERROR_PATH_FORMAT_INVALID);
    if (strnlen(info->localizedActionSetName, XR_MAX_LOCALIZED_ACTION_SET_NAME_SIZE) == 0)
        XRT_RETURN(XR_ERROR_LOCALIZED_NAME_INVALID);
    for (const ActionSet* set : in->action_sets)
        if (set->name == info->actionSetName) XRT_RETURN(XR_ERROR_NAME_DUPLICATED);
    ActionSet* set = make<ActionSet>();
    set->name = info->actionSetName;
    set->priority = info->priority;
    in->action_sets.push_back(set);
    *out = reinterpret_cast<XrActionSet>(handle_of(set));
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyActionSet(XrActionSet handle) {
    XRT_ENTER("xrDestroyActionSet");
    ActionSet* set = action_set_of(handle);
    if (!set) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    Instance* in = rt().instance;
    if (in) {
        in->action_sets.erase(std::remove(in->action_sets.begin(), in->action_sets.end(), set), in->action_sets.end());
        for (auto& [profile, list] : in->suggested)
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& b) { return b.first->set == set; }),
                       list.end());
        for (Session* s : in->sessions)
            s->attached.erase(std::remove(s->attached.begin(), s->attached.end(), set), s->attached.end());
    }
    for (Action* a : set->actions) destroy(a);
    destroy(set);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL CreateAction(XrActionSet handle, const XrActionCreateInfo* info, XrAction* out) {
    XRT_ENTER("xrCreateAction");
    ActionSet* set = action_set_of(handle);
    if (!set) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !out || info->type != XR_TYPE_ACTION_CREATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (set->attached) XRT_RETURN(XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);
    if (!name_well_formed(info->actionName, XR_MAX_ACTION_NAME_SIZE)) XRT_RETURN(XR_ERROR_PATH_FORMAT_INVALID);
    if (strnlen(info->localizedActionName, XR_MAX_LOCALIZED_ACTION_NAME_SIZE) == 0)
        XRT_RETURN(XR_ERROR_LOCALIZED_NAME_INVALID);
    for (const Action* a : set->actions)
        if (a->name == info->actionName) XRT_RETURN(XR_ERROR_NAME_DUPLICATED);
    std::vector<XrPath> subactions;
    for (uint32_t i = 0; i < info->countSubactionPaths; ++i) {
        const std::string* p = path_string(info->subactionPaths[i]);
        if (!p) XRT_RETURN(XR_ERROR_PATH_INVALID);
        if (*p != "/user/hand/left" && *p != "/user/hand/right" && *p != "/user/head" && *p != "/user/gamepad")
            XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
        if (std::find(subactions.begin(), subactions.end(), info->subactionPaths[i]) != subactions.end())
            XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
        subactions.push_back(info->subactionPaths[i]);
    }
    switch (info->actionType) {
        case XR_ACTION_TYPE_BOOLEAN_INPUT:
        case XR_ACTION_TYPE_FLOAT_INPUT:
        case XR_ACTION_TYPE_VECTOR2F_INPUT:
        case XR_ACTION_TYPE_POSE_INPUT:
        case XR_ACTION_TYPE_VIBRATION_OUTPUT:
            break;
        default:
            XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    }
    Action* a = make<Action>();
    a->set = set;
    a->name = info->actionName;
    a->type = info->actionType;
    a->subactions = subactions;
    set->actions.push_back(a);
    *out = reinterpret_cast<XrAction>(handle_of(a));
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyAction(XrAction handle) {
    XRT_ENTER("xrDestroyAction");
    Action* a = action_of(handle);
    if (!a) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (Instance* in = rt().instance)
        for (auto& [profile, list] : in->suggested)
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& b) { return b.first == a; }),
                       list.end());
    auto& list = a->set->actions;
    list.erase(std::remove(list.begin(), list.end(), a), list.end());
    destroy(a);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL SuggestInteractionProfileBindings(XrInstance instance,
                                                                 const XrInteractionProfileSuggestedBinding* info) {
    XRT_ENTER("xrSuggestInteractionProfileBindings");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING || info->countSuggestedBindings == 0 ||
        !info->suggestedBindings)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    const std::string* name = path_string(info->interactionProfile);
    if (!name) XRT_RETURN(XR_ERROR_PATH_INVALID);
    const Profile* profile = profile_named(*name);
    if (!profile) XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
    std::vector<std::pair<Action*, XrPath>> list;
    for (uint32_t i = 0; i < info->countSuggestedBindings; ++i) {
        Action* a = action_of(info->suggestedBindings[i].action);
        if (!a) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
        if (a->set->attached) XRT_RETURN(XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);
        const std::string* binding = path_string(info->suggestedBindings[i].binding);
        if (!binding) XRT_RETURN(XR_ERROR_PATH_INVALID);
        if (!binding_valid(*profile, *binding)) {
            record("binding refused %s %s", name->c_str(), binding->c_str());
            XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
        }
        list.emplace_back(a, info->suggestedBindings[i].binding);
    }
    in->suggested[info->interactionProfile] = list;
    record("bindings %s %u", name->c_str(), info->countSuggestedBindings);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL AttachSessionActionSets(XrSession session, const XrSessionActionSetsAttachInfo* info) {
    XRT_ENTER("xrAttachSessionActionSets");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO || info->countActionSets == 0 ||
        !info->actionSets)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (!s->attached.empty()) XRT_RETURN(XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);
    std::vector<ActionSet*> sets;
    for (uint32_t i = 0; i < info->countActionSets; ++i) {
        ActionSet* set = action_set_of(info->actionSets[i]);
        if (!set) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
        sets.push_back(set);
    }
    for (ActionSet* set : sets) set->attached = true;
    s->attached = sets;
    // The emulated controllers take the first profile the application suggested bindings for.
    s->profile = nullptr;
    for (const Profile& p : profiles()) {
        const auto it = s->instance->suggested.find(path_id(p.path));
        if (it == s->instance->suggested.end()) continue;
        if (std::any_of(it->second.begin(), it->second.end(), [&](const auto& b) {
                return std::find(sets.begin(), sets.end(), b.first->set) != sets.end();
            })) {
            s->profile = &p;
            break;
        }
    }
    record("profile %s", s->profile ? s->profile->path : "none");
    if (s->profile) {
        XrEventDataInteractionProfileChanged e{};
        e.type = XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED;
        e.session = session;
        push_event(s->instance, e);
    }
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL GetCurrentInteractionProfile(XrSession session, XrPath top,
                                                            XrInteractionProfileState* out) {
    XRT_ENTER("xrGetCurrentInteractionProfile");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!out || out->type != XR_TYPE_INTERACTION_PROFILE_STATE) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (s->attached.empty()) XRT_RETURN(XR_ERROR_ACTIONSET_NOT_ATTACHED);
    const std::string* p = path_string(top);
    if (!p) XRT_RETURN(XR_ERROR_PATH_INVALID);
    if (*p != "/user/hand/left" && *p != "/user/hand/right" && *p != "/user/head" && *p != "/user/gamepad")
        XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
    const int h = hand_of_path(top);
    out->interactionProfile = h >= 0 && s->profile ? path_id(s->profile->path) : XR_NULL_PATH;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL GetActionStateBoolean(XrSession session, const XrActionStateGetInfo* info,
                                                     XrActionStateBoolean* out) {
    XRT_ENTER("xrGetActionStateBoolean");
    if (!info || !out || info->type != XR_TYPE_ACTION_STATE_GET_INFO || out->type != XR_TYPE_ACTION_STATE_BOOLEAN)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    Action::State st;
    const XrResult r = action_state_of(session, info->action, info->subactionPath, XR_ACTION_TYPE_BOOLEAN_INPUT, st);
    if (r != XR_SUCCESS) XRT_RETURN(r);
    out->currentState = st.value > 0.5f;
    out->changedSinceLastSync = st.changed;
    out->lastChangeTime = st.changed_at;
    out->isActive = st.active;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL GetActionStateFloat(XrSession session, const XrActionStateGetInfo* info,
                                                   XrActionStateFloat* out) {
    XRT_ENTER("xrGetActionStateFloat");
    if (!info || !out || info->type != XR_TYPE_ACTION_STATE_GET_INFO || out->type != XR_TYPE_ACTION_STATE_FLOAT)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    Action::State st;
    const XrResult r = action_state_of(session, info->action, info->subactionPath, XR_ACTION_TYPE_FLOAT_INPUT, st);
    if (r != XR_SUCCESS) XRT_RETURN(r);
    out->currentState = st.value;
    out->changedSinceLastSync = st.changed;
    out->lastChangeTime = st.changed_at;
    out->isActive = st.active;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL GetActionStateVector2f(XrSession session, const XrActionStateGetInfo* info,
                                                      XrActionStateVector2f* out) {
    XRT_ENTER("xrGetActionStateVector2f");
    if (!info || !out || info->type != XR_TYPE_ACTION_STATE_GET_INFO || out->type != XR_TYPE_ACTION_STATE_VECTOR2F)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    Action::State st;
    const XrResult r = action_state_of(session, info->action, info->subactionPath, XR_ACTION_TYPE_VECTOR2F_INPUT, st);
    if (r != XR_SUCCESS) XRT_RETURN(r);
    out->currentState = {st.x, st.y};
    out->changedSinceLastSync = st.changed;
    out->lastChangeTime = st.changed_at;
    out->isActive = st.active;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL GetActionStatePose(XrSession session, const XrActionStateGetInfo* info,
                                                  XrActionStatePose* out) {
    XRT_ENTER("xrGetActionStatePose");
    if (!info || !out || info->type != XR_TYPE_ACTION_STATE_GET_INFO || out->type != XR_TYPE_ACTION_STATE_POSE)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    Action::State st;
    const XrResult r = action_state_of(session, info->action, info->subactionPath, XR_ACTION_TYPE_POSE_INPUT, st);
    if (r != XR_SUCCESS) XRT_RETURN(r);
    out->isActive = st.active;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL SyncActions(XrSession session, const XrActionsSyncInfo* info) {
    XRT_ENTER("xrSyncActions");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_ACTIONS_SYNC_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    std::vector<ActionSet*> active;
    for (uint32_t i = 0; i < info->countActiveActionSets; ++i) {
        ActionSet* set = action_set_of(info->activeActionSets[i].actionSet);
        if (!set) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
        if (std::find(s->attached.begin(), s->attached.end(), set) == s->attached.end())
            XRT_RETURN(XR_ERROR_ACTIONSET_NOT_ATTACHED);
        active.push_back(set);
    }
    if (s->attached.empty()) XRT_RETURN(XR_ERROR_ACTIONSET_NOT_ATTACHED);
    const bool focused = s->state == XR_SESSION_STATE_FOCUSED;
    for (ActionSet* set : s->attached) {
        const bool on = focused && std::find(active.begin(), active.end(), set) != active.end();
        for (Action* a : set->actions) sync_action(s, a, on, now_time(s));
    }
    XRT_RETURN(focused ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED);
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateBoundSourcesForAction(XrSession session,
                                                              const XrBoundSourcesForActionEnumerateInfo* info,
                                                              uint32_t capacity, uint32_t* count, XrPath* out) {
    XRT_ENTER("xrEnumerateBoundSourcesForAction");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_BOUND_SOURCES_FOR_ACTION_ENUMERATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    Action* a = action_of(info->action);
    if (!a) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (std::find(s->attached.begin(), s->attached.end(), a->set) == s->attached.end())
        XRT_RETURN(XR_ERROR_ACTIONSET_NOT_ATTACHED);
    std::vector<XrPath> items;
    if (s->profile) {
        const auto it = s->instance->suggested.find(path_id(s->profile->path));
        if (it != s->instance->suggested.end())
            for (const auto& [action, binding] : it->second)
                if (action == a) items.push_back(binding);
    }
    XRT_RETURN(two_call(capacity, count, out, items));
}

XRAPI_ATTR XrResult XRAPI_CALL GetInputSourceLocalizedName(XrSession session,
                                                           const XrInputSourceLocalizedNameGetInfo* info,
                                                           uint32_t capacity, uint32_t* count, char* out) {
    XRT_ENTER("xrGetInputSourceLocalizedName");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_INPUT_SOURCE_LOCALIZED_NAME_GET_INFO || info->whichComponents == 0)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (s->attached.empty()) XRT_RETURN(XR_ERROR_ACTIONSET_NOT_ATTACHED);
    const std::string* p = path_string(info->sourcePath);
    if (!p) XRT_RETURN(XR_ERROR_PATH_INVALID);
    std::string component;
    const int h = split_binding(*p, component);
    if (h < 0) XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
    std::string name;
    if (info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_USER_PATH_BIT)
        name += h == 0 ? "Left Hand" : "Right Hand";
    if ((info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_INTERACTION_PROFILE_BIT) && s->profile)
        name += std::string(name.empty() ? "" : " ") + (std::strrchr(s->profile->path, '/') + 1);
    if (info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_COMPONENT_BIT)
        name += (name.empty() ? "" : " ") + component;
    XRT_RETURN(two_call_string(capacity, count, out, name));
}

// The hands a haptic action reaches: those of the subaction path, or all it is bound to.
std::vector<int> haptic_hands(const Session* s, const Action* a, XrPath subaction) {
    std::vector<int> hands;
    for (int h = 0; h < 2; ++h) {
        if (subaction != XR_NULL_PATH && hand_of_path(subaction) != h) continue;
        if (!pose_binding(s, a, h).empty()) hands.push_back(h);
    }
    return hands;
}

XRAPI_ATTR XrResult XRAPI_CALL ApplyHapticFeedback(XrSession session, const XrHapticActionInfo* info,
                                                   const XrHapticBaseHeader* haptic) {
    XRT_ENTER("xrApplyHapticFeedback");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !haptic || info->type != XR_TYPE_HAPTIC_ACTION_INFO || haptic->type != XR_TYPE_HAPTIC_VIBRATION)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    Action::State st;
    const XrResult r = action_state_of(session, info->action, info->subactionPath, XR_ACTION_TYPE_VIBRATION_OUTPUT, st);
    if (r != XR_SUCCESS) XRT_RETURN(r);
    if (s->state != XR_SESSION_STATE_FOCUSED) XRT_RETURN(XR_SESSION_NOT_FOCUSED);
    const auto* v = reinterpret_cast<const XrHapticVibration*>(haptic);
    for (int h : haptic_hands(s, action_of(info->action), info->subactionPath))
        record("haptic %s amplitude %.2f duration %lld frequency %.0f", h == 0 ? "left" : "right", v->amplitude,
               static_cast<long long>(v->duration), v->frequency);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL StopHapticFeedback(XrSession session, const XrHapticActionInfo* info) {
    XRT_ENTER("xrStopHapticFeedback");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_HAPTIC_ACTION_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    Action::State st;
    const XrResult r = action_state_of(session, info->action, info->subactionPath, XR_ACTION_TYPE_VIBRATION_OUTPUT, st);
    if (r != XR_SUCCESS) XRT_RETURN(r);
    if (s->state != XR_SESSION_STATE_FOCUSED) XRT_RETURN(XR_SESSION_NOT_FOCUSED);
    for (int h : haptic_hands(s, action_of(info->action), info->subactionPath))
        record("haptic_stop %s", h == 0 ? "left" : "right");
    XRT_RETURN(XR_SUCCESS);
}

// ------------------------------------------------------------------------------------- XR_FB_display_refresh_rate

std::vector<float> rates() {
    return rt().script.rates;
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateDisplayRefreshRatesFB(XrSession session, uint32_t capacity, uint32_t* count,
                                                              float* out) {
    XRT_ENTER("xrEnumerateDisplayRefreshRatesFB");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    XRT_RETURN(two_call(capacity, count, out, rates()));
}

XRAPI_ATTR XrResult XRAPI_CALL GetDisplayRefreshRateFB(XrSession session, float* out) {
    XRT_ENTER("xrGetDisplayRefreshRateFB");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!out) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    *out = s->refresh;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL RequestDisplayRefreshRateFB(XrSession session, float rate) {
    XRT_ENTER("xrRequestDisplayRefreshRateFB");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    const float target = rate == 0.0f ? rt().script.refresh : rate;
    const auto list = rates();
    if (rate != 0.0f && std::find(list.begin(), list.end(), rate) == list.end())
        XRT_RETURN(XR_ERROR_DISPLAY_REFRESH_RATE_UNSUPPORTED_FB);
    record("refresh %.2f", target);
    if (target != s->refresh) {
        XrEventDataDisplayRefreshRateChangedFB e{};
        e.type = XR_TYPE_EVENT_DATA_DISPLAY_REFRESH_RATE_CHANGED_FB;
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
    FoveationProfile* f = make<FoveationProfile>();
    f->session = s;
    if (const auto* level = static_cast<const XrFoveationLevelProfileCreateInfoFB*>(
            find_next(info->next, XR_TYPE_FOVEATION_LEVEL_PROFILE_CREATE_INFO_FB));
        level && enabled(s->instance, XR_FB_FOVEATION_CONFIGURATION_EXTENSION_NAME))
        f->level = static_cast<int>(level->level);
    s->foveations.push_back(f);
    *out = reinterpret_cast<XrFoveationProfileFB>(handle_of(f));
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyFoveationProfileFB(XrFoveationProfileFB profile) {
    XRT_ENTER("xrDestroyFoveationProfileFB");
    FoveationProfile* f = foveation_of(profile);
    if (!f) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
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
    if (state->type != XR_TYPE_SWAPCHAIN_STATE_FOVEATION_FB ||
        !enabled(sc->session->instance, XR_FB_FOVEATION_EXTENSION_NAME))
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    const auto* fov = reinterpret_cast<const XrSwapchainStateFoveationFB*>(state);
    FoveationProfile* f = foveation_of(fov->profile);
    if (!f) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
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
    for (FoveationProfile* f : sc->session->foveations)
        if (f->level == sc->foveation_level) fov->profile = reinterpret_cast<XrFoveationProfileFB>(handle_of(f));
    XRT_RETURN(XR_SUCCESS);
}

// ------------------------------------------------------------------------- XR_EXT_conformance_automation

// The component of an input source path below its top-level path ("select/click"), or empty.
std::string automation_component(XrPath top, XrPath source) {
    const std::string* t = path_string(top);
    const std::string* s = path_string(source);
    if (!t || !s) return {};
    std::string c = *s;
    if (c.compare(0, t->size(), *t) == 0) c = c.substr(t->size());
    if (c.compare(0, 7, "/input/") == 0) return c.substr(7);
    if (c.compare(0, 1, "/") == 0) return c.substr(1);
    return c;
}

XRAPI_ATTR XrResult XRAPI_CALL SetInputDeviceActiveEXT(XrSession session, XrPath, XrPath top, XrBool32 active) {
    XRT_ENTER("xrSetInputDeviceActiveEXT");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    const int h = hand_of_path(top);
    if (h < 0) XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
    rt().hands[h].on = active == XR_TRUE;
    record("device %s %s", h == 0 ? "left" : "right", active ? "on" : "off");
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL SetInputDeviceStateBoolEXT(XrSession session, XrPath top, XrPath source,
                                                          XrBool32 state) {
    XRT_ENTER("xrSetInputDeviceStateBoolEXT");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    const int h = hand_of_path(top);
    const std::string c = automation_component(top, source);
    if (h < 0 || c.empty()) XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
    rt().hands[h].inputs[c] = state ? 1.0f : 0.0f;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL SetInputDeviceStateFloatEXT(XrSession session, XrPath top, XrPath source, float state) {
    XRT_ENTER("xrSetInputDeviceStateFloatEXT");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    const int h = hand_of_path(top);
    const std::string c = automation_component(top, source);
    if (h < 0 || c.empty()) XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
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
    rt().hands[h].inputs[c + "/x"] = state.x;
    rt().hands[h].inputs[c + "/y"] = state.y;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL SetInputDeviceLocationEXT(XrSession session, XrPath top, XrPath source, XrSpace space,
                                                         XrPosef pose) {
    XRT_ENTER("xrSetInputDeviceLocationEXT");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    Space* sp = space_of(space);
    if (!sp) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!pose_valid(pose)) XRT_RETURN(XR_ERROR_POSE_INVALID);
    const int h = hand_of_path(top);
    const std::string c = automation_component(top, source);
    if (h < 0 || (c != "aim/pose" && c != "grip/pose")) XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
    Pose base;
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
    if (!parse_command(line, c, error)) {
        record("command_refused %s: %s", line, error.c_str());
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    }
    record("command %s", line);
    apply(c);
    XRT_RETURN(XR_SUCCESS);
}

// ------------------------------------------------------------------------------------------ dispatch

struct Entry {
    const char* name;
    PFN_xrVoidFunction function;
    const char* extension;  // the extension that must be enabled, or nullptr for the core
};
#define XRT_CORE(name, fn) \
    { name, reinterpret_cast<PFN_xrVoidFunction>(fn), nullptr }
#define XRT_EXT(name, fn, ext) \
    { name, reinterpret_cast<PFN_xrVoidFunction>(fn), ext }

XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProcAddr(XrInstance instance, const char* name, PFN_xrVoidFunction* function);

const std::vector<Entry>& entries() {
    static const std::vector<Entry> all = {
        XRT_CORE("xrGetInstanceProcAddr", GetInstanceProcAddr),
        XRT_CORE("xrEnumerateApiLayerProperties", EnumerateApiLayerProperties),
        XRT_CORE("xrEnumerateInstanceExtensionProperties", EnumerateInstanceExtensionProperties),
        XRT_CORE("xrCreateInstance", CreateInstance),
        XRT_CORE("xrDestroyInstance", DestroyInstance),
        XRT_CORE("xrGetInstanceProperties", GetInstanceProperties),
        XRT_CORE("xrPollEvent", PollEvent),
        XRT_CORE("xrResultToString", ResultToString),
        XRT_CORE("xrStructureTypeToString", StructureTypeToString),
        XRT_CORE("xrGetSystem", GetSystem),
        XRT_CORE("xrGetSystemProperties", GetSystemProperties),
        XRT_CORE("xrEnumerateEnvironmentBlendModes", EnumerateEnvironmentBlendModes),
        XRT_CORE("xrCreateSession", CreateSession),
        XRT_CORE("xrDestroySession", DestroySession),
        XRT_CORE("xrEnumerateReferenceSpaces", EnumerateReferenceSpaces),
        XRT_CORE("xrCreateReferenceSpace", CreateReferenceSpace),
        XRT_CORE("xrGetReferenceSpaceBoundsRect", GetReferenceSpaceBoundsRect),
        XRT_CORE("xrCreateActionSpace", CreateActionSpace),
        XRT_CORE("xrLocateSpace", LocateSpace),
        XRT_CORE("xrDestroySpace", DestroySpace),
        XRT_CORE("xrEnumerateViewConfigurations", EnumerateViewConfigurations),
        XRT_CORE("xrGetViewConfigurationProperties", GetViewConfigurationProperties),
        XRT_CORE("xrEnumerateViewConfigurationViews", EnumerateViewConfigurationViews),
        XRT_CORE("xrEnumerateSwapchainFormats", EnumerateSwapchainFormats),
        XRT_CORE("xrCreateSwapchain", CreateSwapchain),
        XRT_CORE("xrDestroySwapchain", DestroySwapchain),
        XRT_CORE("xrEnumerateSwapchainImages", EnumerateSwapchainImages),
        XRT_CORE("xrAcquireSwapchainImage", AcquireSwapchainImage),
        XRT_CORE("xrWaitSwapchainImage", WaitSwapchainImage),
        XRT_CORE("xrReleaseSwapchainImage", ReleaseSwapchainImage),
        XRT_CORE("xrBeginSession", BeginSession),
        XRT_CORE("xrEndSession", EndSession),
        XRT_CORE("xrRequestExitSession", RequestExitSession),
        XRT_CORE("xrWaitFrame", WaitFrame),
        XRT_CORE("xrBeginFrame", BeginFrame),
        XRT_CORE("xrEndFrame", EndFrame),
        XRT_CORE("xrLocateViews", LocateViews),
        XRT_CORE("xrStringToPath", StringToPath),
        XRT_CORE("xrPathToString", PathToString),
        XRT_CORE("xrCreateActionSet", CreateActionSet),
        XRT_CORE("xrDestroyActionSet", DestroyActionSet),
        XRT_CORE("xrCreateAction", CreateAction),
        XRT_CORE("xrDestroyAction", DestroyAction),
        XRT_CORE("xrSuggestInteractionProfileBindings", SuggestInteractionProfileBindings),
        XRT_CORE("xrAttachSessionActionSets", AttachSessionActionSets),
        XRT_CORE("xrGetCurrentInteractionProfile", GetCurrentInteractionProfile),
        XRT_CORE("xrGetActionStateBoolean", GetActionStateBoolean),
        XRT_CORE("xrGetActionStateFloat", GetActionStateFloat),
        XRT_CORE("xrGetActionStateVector2f", GetActionStateVector2f),
        XRT_CORE("xrGetActionStatePose", GetActionStatePose),
        XRT_CORE("xrSyncActions", SyncActions),
        XRT_CORE("xrEnumerateBoundSourcesForAction", EnumerateBoundSourcesForAction),
        XRT_CORE("xrGetInputSourceLocalizedName", GetInputSourceLocalizedName),
        XRT_CORE("xrApplyHapticFeedback", ApplyHapticFeedback),
        XRT_CORE("xrStopHapticFeedback", StopHapticFeedback),
        XRT_EXT("xrGetOpenGLGraphicsRequirementsKHR", GetOpenGLGraphicsRequirementsKHR,
                XR_KHR_OPENGL_ENABLE_EXTENSION_NAME),
        XRT_EXT("xrEnumerateDisplayRefreshRatesFB", EnumerateDisplayRefreshRatesFB,
                XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME),
        XRT_EXT("xrGetDisplayRefreshRateFB", GetDisplayRefreshRateFB, XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME),
        XRT_EXT("xrRequestDisplayRefreshRateFB", RequestDisplayRefreshRateFB,
                XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME),
        XRT_EXT("xrCreateFoveationProfileFB", CreateFoveationProfileFB, XR_FB_FOVEATION_EXTENSION_NAME),
        XRT_EXT("xrDestroyFoveationProfileFB", DestroyFoveationProfileFB, XR_FB_FOVEATION_EXTENSION_NAME),
        XRT_EXT("xrUpdateSwapchainFB", UpdateSwapchainFB, XR_FB_SWAPCHAIN_UPDATE_STATE_EXTENSION_NAME),
        XRT_EXT("xrGetSwapchainStateFB", GetSwapchainStateFB, XR_FB_SWAPCHAIN_UPDATE_STATE_EXTENSION_NAME),
        XRT_EXT("xrSetInputDeviceActiveEXT", SetInputDeviceActiveEXT, XR_EXT_CONFORMANCE_AUTOMATION_EXTENSION_NAME),
        XRT_EXT("xrSetInputDeviceStateBoolEXT", SetInputDeviceStateBoolEXT,
                XR_EXT_CONFORMANCE_AUTOMATION_EXTENSION_NAME),
        XRT_EXT("xrSetInputDeviceStateFloatEXT", SetInputDeviceStateFloatEXT,
                XR_EXT_CONFORMANCE_AUTOMATION_EXTENSION_NAME),
        XRT_EXT("xrSetInputDeviceStateVector2fEXT", SetInputDeviceStateVector2fEXT,
                XR_EXT_CONFORMANCE_AUTOMATION_EXTENSION_NAME),
        XRT_EXT("xrSetInputDeviceLocationEXT", SetInputDeviceLocationEXT, XR_EXT_CONFORMANCE_AUTOMATION_EXTENSION_NAME),
        XRT_CORE(XR_VERDANTIA_SCRIPT_COMMAND_NAME, ScriptCommandVERDANTIA),
    };
    return all;
}

XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProcAddr(XrInstance instance, const char* name,
                                                   PFN_xrVoidFunction* function) {
    std::lock_guard<std::recursive_mutex> lock(rt().mutex);
    if (!name || !function) return XR_ERROR_VALIDATION_FAILURE;
    *function = nullptr;
    Instance* in = instance_of(instance);
    const bool global = std::strcmp(name, "xrEnumerateInstanceExtensionProperties") == 0 ||
                        std::strcmp(name, "xrEnumerateApiLayerProperties") == 0 ||
                        std::strcmp(name, "xrCreateInstance") == 0;
    if (!in && !global) return XR_ERROR_HANDLE_INVALID;
    for (const Entry& e : entries()) {
        if (std::strcmp(e.name, name) != 0) continue;
        if (e.extension && !enabled(in, e.extension)) return XR_ERROR_FUNCTION_UNSUPPORTED;
        *function = e.function;
        return XR_SUCCESS;
    }
    // The loader and the layers ask for every function they know of when an instance is made, so an unknown
    // name is not recorded. No core 1.0 function is missing: a test checks the table against the core's list.
    return XR_ERROR_FUNCTION_UNSUPPORTED;
}

}  // namespace
}  // namespace verdantia::xrtest

extern "C" XrResult xrNegotiateLoaderRuntimeInterface(const XrNegotiateLoaderInfo* info,
                                                      XrNegotiateRuntimeRequest* request) {
    if (!info || !request || info->structType != XR_LOADER_INTERFACE_STRUCT_LOADER_INFO ||
        info->structVersion != XR_LOADER_INFO_STRUCT_VERSION || info->structSize != sizeof(XrNegotiateLoaderInfo) ||
        request->structType != XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST ||
        request->structVersion != XR_RUNTIME_INFO_STRUCT_VERSION ||
        request->structSize != sizeof(XrNegotiateRuntimeRequest))
        return XR_ERROR_INITIALIZATION_FAILED;
    if (info->minInterfaceVersion > 1 || info->maxInterfaceVersion < 1 ||
        info->minApiVersion > XR_CURRENT_API_VERSION || XR_VERSION_MAJOR(info->maxApiVersion) < 1)
        return XR_ERROR_INITIALIZATION_FAILED;
    request->runtimeInterfaceVersion = 1;
    request->runtimeApiVersion = XR_CURRENT_API_VERSION;
    request->getInstanceProcAddr = verdantia::xrtest::GetInstanceProcAddr;
    return XR_SUCCESS;
}
