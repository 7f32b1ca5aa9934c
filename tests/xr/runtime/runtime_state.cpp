// The scripted runtime's names, poses, profiles, record, handles and paths.

#include "runtime_state.hpp"

#include "engine/xr/xr_state_names.hpp"

namespace verdantia::xrtest {

const char* result_name(XrResult r) {
    switch (r) {
#define XRT_RESULT_CASE(name, value) \
    case name:                       \
        return #name;
        // The OpenXR headers expand this list to one case per result, so the names follow the
        // installed headers. An unknown value gives null, and the callers then print the number.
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
    // The reverse of result_name: the text is compared with each name in turn, and the match must
    // be exact. Without one, out keeps its old value.
    XR_LIST_ENUM_XrResult(XRT_RESULT_IF)
#undef XRT_RESULT_IF
        return false;
}

const char* structure_name(XrStructureType t) {
    switch (t) {
#define XRT_STRUCT_CASE(name, value) \
    case name:                       \
        return #name;
        // Works as result_name does, with null for a type the headers do not list.
        XR_LIST_ENUM_XrStructureType(XRT_STRUCT_CASE)
#undef XRT_STRUCT_CASE
            default : return nullptr;
    }
}

const char* state_name(XrSessionState s) {
    return engine::xr_session_state_name(s);
}

Pose operator*(const Pose& a, const Pose& b) {
    // Applies b first and then a, so b is read as a pose inside a's frame. The order matters:
    // swapping the operands gives another pose once a rotation is involved.
    return {a.q * b.q, a.p + a.q * b.p};
}

Pose inverse(const Pose& a) {
    // The conjugate equals the inverse only for a unit quaternion, so a.q has to be of unit
    // length.
    const glm::quat qi = glm::conjugate(a.q);
    return {qi, -(qi * a.p)};
}

Pose from_xr(const XrPosef& x) {
    // glm's constructor takes w first, while OpenXR stores it last.
    return {glm::quat(x.orientation.w, x.orientation.x, x.orientation.y, x.orientation.z),
            {x.position.x, x.position.y, x.position.z}};
}

XrPosef to_xr(const Pose& a) {
    // Products of quaternions drift from unit length, and an application may check it, so the
    // result is normalised on the way out.
    const glm::quat q = glm::normalize(a.q);
    return {{q.x, q.y, q.z, q.w}, {a.p.x, a.p.y, a.p.z}};
}

Pose pose_of(const float (&position)[3], const float (&angles)[3]) {
    // Angles are in degrees, in the order yaw, pitch, roll. Positive yaw turns left, positive
    // pitch looks up, and roll, about the forward axis, tilts to the right. Roll acts first and
    // yaw last, so the heading stays about the vertical.
    const glm::quat yaw = glm::angleAxis(glm::radians(angles[0]), glm::vec3(0, 1, 0));
    const glm::quat pitch = glm::angleAxis(glm::radians(angles[1]), glm::vec3(1, 0, 0));
    const glm::quat roll = glm::angleAxis(glm::radians(angles[2]), glm::vec3(0, 0, -1));
    return {yaw * pitch * roll, {position[0], position[1], position[2]}};
}

bool pose_valid(const XrPosef& x) {
    const float n = x.orientation.x * x.orientation.x + x.orientation.y * x.orientation.y +
                    x.orientation.z * x.orientation.z + x.orientation.w * x.orientation.w;
    // n is the squared length, so a small rounding error passes while an all-zero quaternion, with
    // n = 0, is refused. A NaN or infinity in the orientation also fails this comparison, which is
    // why only the position needs isfinite.
    return std::fabs(n - 1.0f) < 0.01f && std::isfinite(x.position.x) && std::isfinite(x.position.y) &&
           std::isfinite(x.position.z);
}

Pose yaw_only(const Pose& a) {
    const glm::vec3 ahead = a.q * glm::vec3(0, 0, -1);
    // The heading is the forward direction laid flat. Looking along -Z gives atan2(0, 1), no turn;
    // looking along -X gives atan2(1, 0), 90 degrees to the left. Pitch and roll are dropped, the
    // position is kept with its height.
    const float yaw = std::atan2(-ahead.x, -ahead.z);
    return {glm::angleAxis(yaw, glm::vec3(0, 1, 0)), a.p};
}

const std::vector<Profile>& profiles() {
    // Each entry holds the path, the components of both hands, then those of the left hand only
    // and the right hand only. The table is static so that the pointers given out by profile_named
    // stay valid.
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

int split_binding(const std::string& path, std::string& component) {
    static const std::string prefixes[2] = {"/user/hand/left/", "/user/hand/right/"};
    for (int h = 0; h < 2; ++h)
        if (path.compare(0, prefixes[h].size(), prefixes[h]) == 0) {
            // "/user/hand/left/input/x/click" gives hand 0 and "input/x/click". For a path under
            // neither hand the result is -1 and component is left alone.
            component = path.substr(prefixes[h].size());
            return h;
        }
    return -1;
}

bool binding_valid(const Profile& profile, const std::string& path) {
    std::string component;
    const int hand = split_binding(path, component);
    if (hand < 0) return false;
    auto matches = [&](const std::vector<std::string>& list) {
        return std::any_of(list.begin(), list.end(), [&](const std::string& c) {
            // A binding may stop at a parent of a listed component: "input/trigger" matches
            // because "input/trigger/value" goes on with a slash. "input/trig" is refused, since
            // the next character is a g.
            return c == component || (c.size() > component.size() && c.compare(0, component.size(), component) == 0 &&
                                      c[component.size()] == '/');
        });
    };
    // One-sided components count only for their own hand, so the touch controller's
    // "input/x/click" is valid on the left and refused on the right.
    return matches(profile.both) || matches(hand == 0 ? profile.left : profile.right);
}

Runtime& rt() {
    // Built on first use, so it is ready whichever call arrives first. All calls share this one
    // object.
    static Runtime r;
    return r;
}

// The attribute lets the compiler check the arguments against the format string.
void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void record(const char* format, ...) {
    Runtime& r = rt();
    if (!r.record) return;
    // Each line starts with the frame number, so the record shows when something happened in
    // script time.
    std::fprintf(r.record, "%lld ", static_cast<long long>(r.frame));
    va_list args;
    va_start(args, format);
    std::vfprintf(r.record, format, args);
    va_end(args);
    std::fputc('\n', r.record);
    // Flushed line by line, so what was recorded is not lost in a buffer if the process crashes.
    std::fflush(r.record);
}

XrResult done(const char* call, XrResult result) {
    const char* name = result_name(result);
    if (name)
        record("%s %s", call, name);
    else
        record("%s %d", call, static_cast<int>(result));
    // Handed back unchanged, so a caller can record and return in one statement.
    return result;
}

bool injected(const char* call, XrResult& out) {
    const auto it = rt().script.failures.find(call);
    // True only if the script names this call and its text is a known result name. A misspelt
    // result therefore injects nothing.
    return it != rt().script.failures.end() && result_from_name(it->second, out);
}

void destroy(Object* o) {
    // Removed from the live set before the memory goes, so the set holds no pointer to a deleted
    // object.
    rt().live.erase(o);
    delete o;
}

Instance* instance_of(XrInstance h) {
    // The Kind has to match the type in the template argument, here and in the lookups below.
    // Callers take null to mean XR_ERROR_HANDLE_INVALID.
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
    // Ids start at 1, because 0 is XR_NULL_PATH: id 1 is entry 0, and an id beyond the table was
    // not given out.
    if (p == XR_NULL_PATH || p > rt().paths.size()) return nullptr;
    return &rt().paths[p - 1];
}

XrPath path_id(const std::string& s) {
    Runtime& r = rt();
    const auto it = r.path_ids.find(s);
    if (it != r.path_ids.end()) return it->second;
    r.paths.push_back(s);
    // The size after the push is the new id, so the third distinct string gets 3. Asking again for
    // a known string returns its first id, which lets paths be compared as numbers.
    return r.path_ids[s] = r.paths.size();
}

bool path_well_formed(const std::string& s) {
    // The shortest valid path is a slash and one character. The maximum length counts the
    // terminator, hence >=.
    if (s.size() < 2 || s[0] != '/' || s.back() == '/' || s.size() >= XR_MAX_PATH_LENGTH) return false;
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '/') {
            // Refuses an empty part, as in "/user//hand".
            if (s[i - 1] == '/') return false;
        } else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')) {
            return false;
        }
    }
    return true;
}

bool name_well_formed(const char* s, size_t max) {
    const size_t n = strnlen(s, max);
    // strnlen stops at max, so n reaching max means that no terminator was found within the field.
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
    // Only the bare hand path counts; a longer one such as "/user/hand/left/input" gives -1.
    return *s == "/user/hand/left" ? 0 : *s == "/user/hand/right" ? 1 : -1;
}

XrResult two_call_string(uint32_t capacity, uint32_t* count, char* out, const std::string& s) {
    if (!count) return XR_ERROR_VALIDATION_FAILURE;
    *count = static_cast<uint32_t>(s.size() + 1);
    // The count is already written, terminator included, so capacity 0 serves as the size query.
    // For "/user/hand/left", 15 characters, it says 16; a capacity of 15 then fails but still
    // tells the caller what is needed.
    if (capacity == 0) return XR_SUCCESS;
    if (!out) return XR_ERROR_VALIDATION_FAILURE;
    if (capacity < s.size() + 1) return XR_ERROR_SIZE_INSUFFICIENT;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return XR_SUCCESS;
}

const void* find_next(const void* chain, XrStructureType type) {
    // Returns the first structure of the type; an empty chain gives null.
    for (auto* b = static_cast<const XrBaseInStructure*>(chain); b; b = b->next)
        if (b->type == type) return b;
    return nullptr;
}

bool enabled(const Instance* in, const char* extension) {
    // A null instance has nothing enabled.
    return in && in->extensions.count(extension) > 0;
}
}  // namespace verdantia::xrtest
