// The scripted runtime's world: events, the session's states, the script's commands, and where spaces and hands are.

#include "runtime_state.hpp"

namespace verdantia::xrtest {

// Keeps the simulated headset's state and answers questions about it. Script commands change the
// head, the hands and the session through apply, either when run_due finds them due or when
// another caller passes them in; session changes go out as events stamped with the last predicted
// display time, or the first frame's time before there is one. Spaces and actions are then worked
// out from that state: poses in the stage space, and action values from the hands' inputs through
// the bindings suggested for the session's profile. All of it works on the one Runtime that rt()
// returns.
XrTime now_time(const Session* s) {
    return s && s->predicted ? s->predicted : FIRST_FRAME_TIME;
}

// Every state change here goes through this function, so that the record and the application's
// event queue show the same sequence. It does not check whether the transition is legal; callers
// do that.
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

// Orders the states a running session climbs through. Idle, ready, stopping and the others all
// give 0, which step_state takes as not to be moved.
int rank(XrSessionState s) {
    return s == XR_SESSION_STATE_FOCUSED        ? 3
           : s == XR_SESSION_STATE_VISIBLE      ? 2
           : s == XR_SESSION_STATE_SYNCHRONIZED ? 1
                                                : 0;
}

// Moves one rank per call, so the application sees each state between. From FOCUSED (3) with
// target SYNCHRONIZED (1), the first call gives VISIBLE and the second SYNCHRONIZED. A stopping
// session has rank 0 and stays where it is.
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

// Moves the LOCAL origin to the head's present heading. The new origin applies at once, and the
// event tells the application of it.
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
    // Both origins are stage poses, so the inverse of the old one times the new one gives the new
    // origin as seen from the old LOCAL space.
    e.poseInPreviousSpace = to_xr(inverse(previous) * s->local);
    push_event(s->instance, e);
}

void session_command(Session* s, const std::string& verb) {
    if (!s) {
        record("session %s ignored: no session", verb.c_str());
        return;
    }
    if (s->lost) return;
    // These three verbs only set the target; step_state makes the actual transitions later, one at
    // a time.
    if (verb == "focus") {
        s->target = XR_SESSION_STATE_FOCUSED;
    } else if (verb == "unfocus") {
        s->target = XR_SESSION_STATE_VISIBLE;
    } else if (verb == "hide") {
        s->target = XR_SESSION_STATE_SYNCHRONIZED;
    } else if (verb == "stop" || verb == "exit" || verb == "restart") {
        if (s->running) {
            if (s->state != XR_SESSION_STATE_STOPPING) set_state(s, XR_SESSION_STATE_STOPPING);
            // An exit request sticks even if a stop or restart follows, while the restart flag
            // follows the latest verb: a stop after a restart cancels it.
            s->exit_after_stop = s->exit_after_stop || verb == "exit";
            s->ready_after_stop = verb == "restart";
        } else if (s->state == XR_SESSION_STATE_IDLE && verb == "restart") {
            set_state(s, XR_SESSION_STATE_READY);
        } else if (s->state == XR_SESSION_STATE_IDLE && verb == "exit") {
            set_state(s, XR_SESSION_STATE_EXITING);
        }
    } else if (verb == "lose") {
        // Set for good as far as this function goes: every later verb is dropped by the check at
        // the top.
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
            // The prefix is dropped so that "input/trigger/value" and "trigger/value" set the same
            // entry; component_value drops it too when reading.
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

// Stops at the first command that lies ahead, so the list has to be in frame order. Commands for
// frames already passed still run, and the index moves on before each command is applied, so none
// runs twice.
void run_due() {
    Runtime& r = rt();
    while (r.next_timed < r.script.timed.size() && r.script.timed[r.next_timed].frame <= r.frame)
        apply(r.script.timed[r.next_timed++].command);
}

// The head starts 1.6 m above the stage origin, the hands 1 m up, 0.2 m to each side and 0.3 m
// ahead, with no inputs set. Zeroing next_timed makes the timed commands run again from the first.
void reset_world() {
    Runtime& r = rt();
    r.head_on = true;
    r.head = Pose{{1, 0, 0, 0}, {0.0f, 1.6f, 0.0f}};
    r.hands[0] = Hand{true, Pose{{1, 0, 0, 0}, {-0.2f, 1.0f, -0.3f}}, {}};
    r.hands[1] = Hand{true, Pose{{1, 0, 0, 0}, {0.2f, 1.0f, -0.3f}}, {}};
    r.frame = 0;
    r.next_timed = 0;
}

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
    // Comes after the parsing so that a missing, failed or silent script still offers formats.
    if (r.script.formats.empty()) r.script.formats = {GL_SRGB8_ALPHA8, GL_RGBA8, GL_RGBA16F};
    if (r.record) std::fclose(r.record);
    r.record = nullptr;
    if (const char* folder = std::getenv("VERDANTIA_TEST_XR_RECORD"); folder && *folder) {
        mkdir(folder, 0755);
        // Opened for appending because this runs for every instance: a later one adds to the
        // record instead of erasing it.
        r.record = std::fopen((std::string(folder) + "/record.txt").c_str(), "a");
    }
    reset_world();
}

// The offset is in the aim's own axes, 2 cm down and 6 cm back, with a 40 degree tilt about x. An
// unrotated aim at (0.2, 1.0, -0.3) gives a grip at (0.2, 0.98, -0.24).
Pose grip_from_aim(const Pose& aim) {
    return aim * Pose{glm::angleAxis(glm::radians(40.0f), glm::vec3(1, 0, 0)), {0, -0.02f, 0.06f}};
}

std::string pose_binding(const Session* s, const Action* a, int h) {
    if (!s->profile || !s->instance) return {};
    const auto it = s->instance->suggested.find(path_id(s->profile->path));
    if (it == s->instance->suggested.end()) return {};
    for (const auto& [action, binding] : it->second) {
        std::string component;
        // The first matching suggestion wins. split_binding gives -1 for a path of neither hand,
        // which never equals h.
        if (action == a && split_binding(*path_string(binding), component) == h) return component;
    }
    return {};
}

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
    // Without a subaction path the left hand is tried first, and the right one serves if the left
    // is untracked or unbound.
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

float component_value(const Session* s, int h, const std::string& component, float* y) {
    const Hand& hand = rt().hands[h];
    std::string c = component.compare(0, 6, "input/") == 0 ? component.substr(6) : component;
    auto get = [&](const std::string& name) {
        const auto it = hand.inputs.find(name);
        return it == hand.inputs.end() ? 0.0f : it->second;
    };
    if (s->profile && std::strcmp(s->profile->path, "/interaction_profiles/khr/simple_controller") == 0) {
        // The simple controller has no trigger, so a scripted trigger beyond 0.5 counts as its
        // select button: 0.7 reads as 1.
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

// Builds the new states in fresh and compares them with the stored ones at the end. An untracked
// hand or an inactive set leaves its entries inactive and zero.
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
                // Several bindings on one hand compete: the longest vector wins as a whole, so x
                // and y never come from different sources. Floats go by magnitude, and a boolean
                // is on if one binding is.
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
        // Left (0.6, 0) and right (0, -0.8) compare as 0.36 and 0.64, so the right stick is taken.
        // On a tie the left one stays.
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
        // Becoming active sets the time without setting changed, as there was no earlier active
        // value to differ from.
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
        // hand_of_path gave -1: the action declares this path but it is neither hand, so the state
        // is inactive rather than the combined one at index 0.
        if (index == 0) {
            out = Action::State{};
            return XR_SUCCESS;
        }
    }
    out = a->state[index];
    return XR_SUCCESS;
}
}  // namespace verdantia::xrtest
