// The scripted runtime's paths, actions, bindings, action states and haptics.

#include "runtime_state.hpp"

namespace verdantia::xrtest {

// Checks run from the handle to the pointers to the text's form, and the first that fails decides
// the result. `*out` is written only on success.
XRAPI_ATTR XrResult XRAPI_CALL StringToPath(XrInstance instance, const char* text, XrPath* out) {
    XRT_ENTER("xrStringToPath");
    if (!instance_of(instance)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!text || !out) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (!path_well_formed(text)) XRT_RETURN(XR_ERROR_PATH_FORMAT_INVALID);
    *out = path_id(text);
    XRT_RETURN(XR_SUCCESS);
}

// An id that path_string does not know is an invalid path. Capacity, count and buffer go to
// two_call_string, which carries OpenXR's two-call pattern: ask for the size first, then for the
// text.
XRAPI_ATTR XrResult XRAPI_CALL PathToString(XrInstance instance, XrPath path, uint32_t capacity, uint32_t* count,
                                            char* out) {
    XRT_ENTER("xrPathToString");
    if (!instance_of(instance)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    const std::string* s = path_string(path);
    if (!s) XRT_RETURN(XR_ERROR_PATH_INVALID);
    XRT_RETURN(two_call_string(capacity, count, out, *s));
}

// Makes an action set owned by the instance's list. Nothing is created until every check has
// passed, so a refused call leaves the instance unchanged.
XRAPI_ATTR XrResult XRAPI_CALL CreateActionSet(XrInstance instance, const XrActionSetCreateInfo* info,
                                               XrActionSet* out) {
    XRT_ENTER("xrCreateActionSet");
    Instance* in = instance_of(instance);
    if (!in) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !out || info->type != XR_TYPE_ACTION_SET_CREATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (!name_well_formed(info->actionSetName, XR_MAX_ACTION_SET_NAME_SIZE)) XRT_RETURN(XR_ERROR_PATH_FORMAT_INVALID);
    // The name is a fixed-size array, so strnlen bounds the scan. Only an empty name is refused
    // here; a localized name that another set already uses is accepted.
    if (strnlen(info->localizedActionSetName, XR_MAX_LOCALIZED_ACTION_SET_NAME_SIZE) == 0)
        XRT_RETURN(XR_ERROR_LOCALIZED_NAME_INVALID);
    // Names are unique among the sets that exist now. DestroyActionSet takes a set off this list,
    // which frees its name for reuse.
    for (const ActionSet* set : in->action_sets)
        if (set->name == info->actionSetName) XRT_RETURN(XR_ERROR_NAME_DUPLICATED);
    ActionSet* set = make<ActionSet>();
    set->name = info->actionSetName;
    set->priority = info->priority;
    in->action_sets.push_back(set);
    *out = reinterpret_cast<XrActionSet>(handle_of(set));
    XRT_RETURN(XR_SUCCESS);
}

// Removes every pointer to the set and its actions from the instance's and sessions' lists before
// destroying the objects, since those lists hold raw pointers.
XRAPI_ATTR XrResult XRAPI_CALL DestroyActionSet(XrActionSet handle) {
    XRT_ENTER("xrDestroyActionSet");
    ActionSet* set = action_set_of(handle);
    if (!set) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    Instance* in = rt().instance;
    if (in) {
        // The bindings are filtered by reading b.first->set, so the set's actions must still be
        // alive here. Destroying them before this step would leave the lambda reading dead
        // objects.
        in->action_sets.erase(std::remove(in->action_sets.begin(), in->action_sets.end(), set), in->action_sets.end());
        for (auto& [profile, list] : in->suggested)
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& b) { return b.first->set == set; }),
                       list.end());
        for (Session* s : in->sessions)
            s->attached.erase(std::remove(s->attached.begin(), s->attached.end(), set), s->attached.end());
    }
    // The actions go with their set. Unlike DestroyAction, this does not trim set->actions for
    // each one: that would change the vector during the loop, and the set is destroyed next
    // anyway.
    for (Action* a : set->actions) destroy(a);
    destroy(set);
    XRT_RETURN(XR_SUCCESS);
}

// Adds an action to a set that is not attached yet. As in CreateActionSet, the object is made only
// after all checks, so an error leaves no half-built action in the set.
XRAPI_ATTR XrResult XRAPI_CALL CreateAction(XrActionSet handle, const XrActionCreateInfo* info, XrAction* out) {
    XRT_ENTER("xrCreateAction");
    ActionSet* set = action_set_of(handle);
    if (!set) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !out || info->type != XR_TYPE_ACTION_CREATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    // AttachSessionActionSets raises this flag, and from then on the set takes no new actions.
    if (set->attached) XRT_RETURN(XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);
    if (!name_well_formed(info->actionName, XR_MAX_ACTION_NAME_SIZE)) XRT_RETURN(XR_ERROR_PATH_FORMAT_INVALID);
    if (strnlen(info->localizedActionName, XR_MAX_LOCALIZED_ACTION_NAME_SIZE) == 0)
        XRT_RETURN(XR_ERROR_LOCALIZED_NAME_INVALID);
    // Only this set is searched, so two different sets may each have an action of the same name.
    for (const Action* a : set->actions)
        if (a->name == info->actionName) XRT_RETURN(XR_ERROR_NAME_DUPLICATED);
    // Zero subaction paths is valid and leaves this list empty. The paths are gathered locally and
    // copied into the action at the end.
    std::vector<XrPath> subactions;
    for (uint32_t i = 0; i < info->countSubactionPaths; ++i) {
        const std::string* p = path_string(info->subactionPaths[i]);
        if (!p) XRT_RETURN(XR_ERROR_PATH_INVALID);
        if (*p != "/user/hand/left" && *p != "/user/hand/right" && *p != "/user/head" && *p != "/user/gamepad")
            XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
        // A path listed twice is refused with the same code as an unknown one: left, right, left
        // fails at the third entry.
        if (std::find(subactions.begin(), subactions.end(), info->subactionPaths[i]) != subactions.end())
            XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
        subactions.push_back(info->subactionPaths[i]);
    }
    // The type arrives from a C caller and may hold any integer, so values outside the five known
    // types must be caught by the default case.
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

// Drops the action from the suggested bindings and from its set before destroying it. Attaching
// follows b.first->set through those bindings, so a pointer left behind would be read after the
// object is gone.
XRAPI_ATTR XrResult XRAPI_CALL DestroyAction(XrAction handle) {
    XRT_ENTER("xrDestroyAction");
    Action* a = action_of(handle);
    if (!a) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (Instance* in = rt().instance)
        for (auto& [profile, list] : in->suggested)
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& b) { return b.first == a; }),
                       list.end());
    // The list is reached through a->set, so this has to happen while the action still exists.
    auto& list = a->set->actions;
    list.erase(std::remove(list.begin(), list.end(), a), list.end());
    destroy(a);
    XRT_RETURN(XR_SUCCESS);
}

// Collects and checks the whole suggestion before storing it. If the fourth of five bindings is
// bad, the call fails and whatever was suggested earlier for this profile stays in force.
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
        // Bindings can no longer be suggested for an action once its set is attached, because the
        // profile has been chosen from the suggestions by then.
        if (a->set->attached) XRT_RETURN(XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);
        const std::string* binding = path_string(info->suggestedBindings[i].binding);
        if (!binding) XRT_RETURN(XR_ERROR_PATH_INVALID);
        if (!binding_valid(*profile, *binding)) {
            // The refusal is recorded with both names because the result code alone does not tell
            // which binding was at fault.
            record("binding refused %s %s", name->c_str(), binding->c_str());
            XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
        }
        list.emplace_back(a, info->suggestedBindings[i].binding);
    }
    // Assignment replaces the earlier list for this profile and does not add to it: five bindings
    // followed by a call with two leaves two. The key must be the same id that path_id gives for
    // the profile's path, since AttachSessionActionSets looks it up that way.
    in->suggested[info->interactionProfile] = list;
    record("bindings %s %u", name->c_str(), info->countSuggestedBindings);
    XRT_RETURN(XR_SUCCESS);
}

// Fixes the session's action sets and chooses the controller profile from the bindings suggested
// so far, so suggestions have to come before this call.
XRAPI_ATTR XrResult XRAPI_CALL AttachSessionActionSets(XrSession session, const XrSessionActionSetsAttachInfo* info) {
    XRT_ENTER("xrAttachSessionActionSets");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO || info->countActionSets == 0 ||
        !info->actionSets)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    // A session that already holds attached sets refuses a second call; sets cannot be added one
    // by one.
    if (!s->attached.empty()) XRT_RETURN(XR_ERROR_ACTIONSETS_ALREADY_ATTACHED);
    // All handles are resolved before any set is flagged. Setting the flag in this loop would
    // leave earlier sets frozen when a later handle turns out bad.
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
    // The order of profiles() decides, not the order in which the application made its
    // suggestions. A profile counts only if at least one of its bindings belongs to a set attached
    // here, so one suggested solely for other sets is passed over.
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
    // The application learns of the choice through the event queue. When no profile matched, the
    // record says "none" and no event is sent.
    if (s->profile) {
        XrEventDataInteractionProfileChanged e{};
        e.type = XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED;
        e.session = session;
        push_event(s->instance, e);
    }
    XRT_RETURN(XR_SUCCESS);
}

// Both hands report the same profile, as the session holds just one. Before any sets are attached
// the call is an error, not a null path.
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
    // A supported path that is not a hand, or a session without a profile, succeeds with
    // XR_NULL_PATH.
    out->interactionProfile = h >= 0 && s->profile ? path_id(s->profile->path) : XR_NULL_PATH;
    XRT_RETURN(XR_SUCCESS);
}

// The structs are checked before the session because `info` is read to make the action_state_of
// call, which then judges the session, action, subaction path and expected type. The other state
// getters follow the same pattern.
XRAPI_ATTR XrResult XRAPI_CALL GetActionStateBoolean(XrSession session, const XrActionStateGetInfo* info,
                                                     XrActionStateBoolean* out) {
    XRT_ENTER("xrGetActionStateBoolean");
    if (!info || !out || info->type != XR_TYPE_ACTION_STATE_GET_INFO || out->type != XR_TYPE_ACTION_STATE_BOOLEAN)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    Action::State st;
    const XrResult r = action_state_of(session, info->action, info->subactionPath, XR_ACTION_TYPE_BOOLEAN_INPUT, st);
    if (r != XR_SUCCESS) XRT_RETURN(r);
    // Values are kept as floats, so a boolean is cut at a strict threshold: 0.5 reads as false and
    // 0.51 as true.
    out->currentState = st.value > 0.5f;
    out->changedSinceLastSync = st.changed;
    out->lastChangeTime = st.changed_at;
    out->isActive = st.active;
    XRT_RETURN(XR_SUCCESS);
}

// Passes the stored value through as it is, without the threshold of the boolean getter and
// without clamping.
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

// A vector action uses the state's x and y; the single `value` that the boolean and float getters
// read plays no part.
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

// Reports only whether the pose is active. The pose itself is obtained by locating an action space
// made for the action.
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

// Brings the actions of the attached sets up to date for the current time. All requested sets are
// checked first, so an invalid request changes no action state.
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
    // Matters only for an empty request: with nothing attached, a request that names a set has
    // already failed in the loop above.
    if (s->attached.empty()) XRT_RETURN(XR_ERROR_ACTIONSET_NOT_ATTACHED);
    const bool focused = s->state == XR_SESSION_STATE_FOCUSED;
    // Goes through all attached sets, not just the requested ones, so the actions of a set left
    // out are synced as off. It also means a set requested twice is synced once.
    for (ActionSet* set : s->attached) {
        // Without focus every set counts as off, whatever was requested.
        const bool on = focused && std::find(active.begin(), active.end(), set) != active.end();
        for (Action* a : set->actions) sync_action(s, a, on, now_time(s));
    }
    // XR_SESSION_NOT_FOCUSED is a success code in OpenXR: the sync did take place, with everything
    // off.
    XRT_RETURN(focused ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED);
}

// Lists the bindings suggested for this action under the session's current profile, in the order
// they were suggested. Suggestions for other profiles are left out.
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
    // Without a profile the list stays empty and the call still succeeds, reporting zero sources.
    if (s->profile) {
        const auto it = s->instance->suggested.find(path_id(s->profile->path));
        if (it != s->instance->suggested.end())
            for (const auto& [action, binding] : it->second)
                if (action == a) items.push_back(binding);
    }
    XRT_RETURN(two_call(capacity, count, out, items));
}

// Builds the name from up to three parts, in the order hand, profile, component, with a space put
// in only when something precedes it. Asking for no parts at all is an error.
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
    // The result is the hand, 0 for left and 1 for right, and `component` receives the rest of the
    // binding. A negative value means the path is not on a hand.
    const int h = split_binding(*p, component);
    if (h < 0) XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
    std::string name;
    if (info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_USER_PATH_BIT)
        name += h == 0 ? "Left Hand" : "Right Hand";
    // Takes the text after the last slash: /interaction_profiles/khr/simple_controller gives
    // simple_controller. The profile's path must contain a slash, as strrchr returns null
    // otherwise. Without a profile this part is skipped.
    if ((info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_INTERACTION_PROFILE_BIT) && s->profile)
        name += std::string(name.empty() ? "" : " ") + (std::strrchr(s->profile->path, '/') + 1);
    if (info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_COMPONENT_BIT)
        name += (name.empty() ? "" : " ") + component;
    XRT_RETURN(two_call_string(capacity, count, out, name));
}

// The hands a haptic action reaches: those of the subaction path, or all it is bound to.
std::vector<int> haptic_hands(const Session* s, const Action* a, XrPath subaction) {
    // Hand 0 is left and 1 is right. With both hands bound, a null subaction gives {0, 1} and the
    // right-hand path gives {1}. A hand without a binding is left out, so the list may be empty.
    std::vector<int> hands;
    for (int h = 0; h < 2; ++h) {
        if (subaction != XR_NULL_PATH && hand_of_path(subaction) != h) continue;
        if (!pose_binding(s, a, h).empty()) hands.push_back(h);
    }
    return hands;
}

// Vibration is only written to the record; no running state is kept. If no hand is bound the call
// succeeds and records nothing.
XRAPI_ATTR XrResult XRAPI_CALL ApplyHapticFeedback(XrSession session, const XrHapticActionInfo* info,
                                                   const XrHapticBaseHeader* haptic) {
    XRT_ENTER("xrApplyHapticFeedback");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !haptic || info->type != XR_TYPE_HAPTIC_ACTION_INFO || haptic->type != XR_TYPE_HAPTIC_VIBRATION)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    Action::State st;
    // Called for its checks alone: the state it fills in is not used afterwards.
    const XrResult r = action_state_of(session, info->action, info->subactionPath, XR_ACTION_TYPE_VIBRATION_OUTPUT, st);
    if (r != XR_SUCCESS) XRT_RETURN(r);
    // This is a success code too, so the application sees no error, but the request is dropped
    // unrecorded.
    if (s->state != XR_SESSION_STATE_FOCUSED) XRT_RETURN(XR_SESSION_NOT_FOCUSED);
    // The cast relies on the type check at the top, which admits vibration structs only.
    const auto* v = reinterpret_cast<const XrHapticVibration*>(haptic);
    // One line per hand reached, so a request without a subaction path can record two. An
    // amplitude of 0.456 is recorded as 0.46.
    for (int h : haptic_hands(s, action_of(info->action), info->subactionPath))
        record("haptic %s amplitude %.2f duration %lld frequency %.0f", h == 0 ? "left" : "right", v->amplitude,
               static_cast<long long>(v->duration), v->frequency);
    XRT_RETURN(XR_SUCCESS);
}

// Goes through the same checks as ApplyHapticFeedback and records one stop per hand reached. It
// does not look at whether a vibration was started before, so a stop on its own is recorded as
// well.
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

}  // namespace verdantia::xrtest
