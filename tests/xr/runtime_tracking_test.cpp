// The scripted runtime's head and hands: reference spaces, views, recentring, the actions of both hands
// under the suggested profile, conformance automation, haptics and the private command function.

#include <cmath>

#include "verdantia_xr_test.h"
#include "xr_harness.hpp"

namespace verdantia::xrtest {
namespace {

// Adds a session that has reached FOCUSED, without which no input arrives, and a maker of actions
// that can be bound and read for either hand.
class XrRuntimeTracking : public XrHarness {
protected:
    // Predicted display time of the latest frame whose result was kept, and the time that locate()
    // is asked about. Tests set it again after a frame that moves something.
    XrTime time = 0;

    // Two frames bring the session to FOCUSED and the third is spare. No poll comes before them,
    // so they are the script's frames 1 to 3, and the first scripted command a test can watch
    // arrive is one at frame 4 or later. The final drain leaves the queue empty for tests that
    // look for one event. It must stay void, because ASSERT_EQ returns without a value.
    void running() {
        ASSERT_EQ(create_session(), XR_SUCCESS);
        ASSERT_EQ(begin_session(), XR_SUCCESS);
        for (int i = 0; i < 3; ++i) time = frame().predictedDisplayTime;
        drain_states();
    }

    // Needs an instance, for path() as well as for the set. Both hands are declared as subaction
    // paths, as a state, space or pulse may name a hand only if its action declared it. A failure
    // is reported with EXPECT_EQ, since a function that returns a value cannot use ASSERT_EQ, and
    // the caller then gets a null handle.
    XrAction action(XrActionSet set, const char* name, XrActionType type) {
        XrActionCreateInfo ci{};
        ci.type = XR_TYPE_ACTION_CREATE_INFO;
        std::snprintf(ci.actionName, sizeof ci.actionName, "%s", name);
        std::snprintf(ci.localizedActionName, sizeof ci.localizedActionName, "%s", name);
        ci.actionType = type;
        const XrPath hands[2] = {path("/user/hand/left"), path("/user/hand/right")};
        ci.countSubactionPaths = 2;
        ci.subactionPaths = hands;
        XrAction a = XR_NULL_HANDLE;
        EXPECT_EQ(xrCreateAction(set, &ci, &a), XR_SUCCESS) << name;
        return a;
    }
};

float yaw_of(const XrQuaternionf& q) {
    // The heading of -z turned by q, about +y, in degrees.
    const float x = 2 * (q.x * q.z + q.w * q.y), z = 1 - 2 * (q.x * q.x + q.y * q.y);
    // x and z are those of the turned +z axis, which swings by the same angle as -z. For a turn of
    // 40 degrees about +y, q.y is sin 20 = 0.342 and q.w is cos 20 = 0.940, so x = 0.643, z =
    // 0.766 and the result is 40. It lies between -180 and 180, and means little when the head
    // looks straight up or down, where both terms are near 0.
    return std::atan2(x, z) * 180.0f / 3.14159265f;
}

TEST_F(XrRuntimeTracking, TheHeadStandsAboveTheStageFloorAndLocalStartsAtIt) {
    script("at 5 head 0.5 1.7 0.3 40 0 0\n");
    running();  // frames 1-3
    const XrSpace stage = reference_space(XR_REFERENCE_SPACE_TYPE_STAGE);
    const XrSpace local = reference_space(XR_REFERENCE_SPACE_TYPE_LOCAL);
    const XrSpace view = reference_space(XR_REFERENCE_SPACE_TYPE_VIEW);
    // VIEW is the head itself, so locating it in STAGE gives the head's pose above the floor. The
    // script has not moved it yet, which makes 1.6 m the runtime's own starting height.
    XrSpaceLocation head = locate(view, stage, time);
    EXPECT_EQ(head.locationFlags & XR_SPACE_LOCATION_POSITION_TRACKED_BIT, XR_SPACE_LOCATION_POSITION_TRACKED_BIT);
    EXPECT_FLOAT_EQ(head.pose.position.y, 1.6f);
    EXPECT_NEAR(locate(local, stage, time).pose.position.y, 1.6f, 1e-6);  // LOCAL begins at the head
    time = frame().predictedDisplayTime;
    // The new display time has to be kept, since poses are asked for at a time and the move
    // belongs to frame 5.
    time = frame().predictedDisplayTime;  // 5: the head moves and turns
    head = locate(view, stage, time);
    EXPECT_NEAR(head.pose.position.x, 0.5f, 1e-6);
    EXPECT_NEAR(head.pose.position.y, 1.7f, 1e-6);
    EXPECT_NEAR(head.pose.position.z, 0.3f, 1e-6);
    EXPECT_NEAR(yaw_of(head.pose.orientation), 40.0f, 1e-3);

    // The views: both eyes at the head's height, 64 mm apart along its right.
    XrViewLocateInfo vi{};
    vi.type = XR_TYPE_VIEW_LOCATE_INFO;
    vi.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    vi.displayTime = time;
    vi.space = stage;
    XrViewState vs{};
    vs.type = XR_TYPE_VIEW_STATE;
    // Both elements need their type set before the call, and the capacity of 2 matches the two
    // views of the stereo configuration.
    XrView views[2] = {{XR_TYPE_VIEW, nullptr, {}, {}}, {XR_TYPE_VIEW, nullptr, {}, {}}};
    uint32_t count = 0;
    ASSERT_EQ(xrLocateViews(session, &vi, &vs, 2, &count, views), XR_SUCCESS);
    EXPECT_NE(vs.viewStateFlags & XR_VIEW_STATE_POSITION_VALID_BIT, 0u);
    // With the head turned by 40 degrees the eyes differ by about 0.049 m in x and 0.041 m in z,
    // so neither axis alone gives the distance; together they come to 0.064 m. Height plays no
    // part, as the head is neither pitched nor rolled.
    const float dx = views[1].pose.position.x - views[0].pose.position.x;
    const float dz = views[1].pose.position.z - views[0].pose.position.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 0.064f, 1e-5);
    EXPECT_NEAR(views[0].pose.position.y, 1.7f, 1e-6);
    EXPECT_LT(views[0].fov.angleLeft, 0.0f);
    EXPECT_GT(views[0].fov.angleRight, 0.0f);

    // Recentring moves LOCAL to the head's place and heading and says so.
    PFN_xrScriptCommandVERDANTIA command = function<PFN_xrScriptCommandVERDANTIA>(XR_VERDANTIA_SCRIPT_COMMAND_NAME);
    // A command sent this way acts at once: no frame is run before its event is polled and the
    // spaces are located again.
    ASSERT_EQ(command(session, "recentre"), XR_SUCCESS);
    bool told = false;
    // Reads the queue to its end instead of expecting the event first, so other events may lie
    // around it. An event may be cast only after its type has been checked.
    for (XrEventDataBuffer e = poll(); e.type != XR_TYPE_EVENT_DATA_BUFFER; e = poll())
        told = told || (e.type == XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING &&
                        reinterpret_cast<XrEventDataReferenceSpaceChangePending&>(e).referenceSpaceType ==
                            XR_REFERENCE_SPACE_TYPE_LOCAL);
    EXPECT_TRUE(told);
    // Measured against STAGE, which recentring leaves alone. LOCAL's origin has taken over the
    // head's x, z and heading, so the head seen from LOCAL is back at x = 0.
    const XrSpaceLocation origin = locate(local, stage, time);
    EXPECT_NEAR(origin.pose.position.x, 0.5f, 1e-6);
    EXPECT_NEAR(origin.pose.position.z, 0.3f, 1e-6);
    EXPECT_NEAR(yaw_of(origin.pose.orientation), 40.0f, 1e-3);
    EXPECT_NEAR(locate(view, local, time).pose.position.x, 0.0f, 1e-5);

    // An untracked head gives no pose; a bad command line is refused.
    ASSERT_EQ(command(session, "head off"), XR_SUCCESS);
    // locate() still expects XR_SUCCESS here: a lost pose shows in the flags, not in the result,
    // so an application has to test the flags before it uses the pose.
    EXPECT_EQ(locate(view, stage, time).locationFlags, 0u);
    EXPECT_EQ(command(session, "head up"), XR_ERROR_VALIDATION_FAILURE);
    EXPECT_EQ(lines_with(record(), "command_refused head up").size(), 1u);
}

TEST_F(XrRuntimeTracking, WithoutAStageOnlyViewAndLocalAreOffered) {
    validate(false);  // asks for the refused space on purpose
    script("stage off\n");
    running();
    uint32_t count = 0;
    // Room for VIEW, LOCAL and STAGE, so a count of 2 comes from the script and not from a short
    // array.
    XrReferenceSpaceType types[3];
    ASSERT_EQ(xrEnumerateReferenceSpaces(session, 3, &count, types), XR_SUCCESS);
    EXPECT_EQ(count, 2u);
    XrReferenceSpaceCreateInfo ci{};
    ci.type = XR_TYPE_REFERENCE_SPACE_CREATE_INFO;
    ci.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_STAGE;
    // A zeroed quaternion is not a valid rotation. With the identity in its place, the missing
    // stage is the one reason left to refuse.
    ci.poseInReferenceSpace.orientation.w = 1.0f;
    XrSpace space = XR_NULL_HANDLE;
    EXPECT_EQ(xrCreateReferenceSpace(session, &ci, &space), XR_ERROR_REFERENCE_SPACE_UNSUPPORTED);
}

TEST_F(XrRuntimeTracking, ActionsFollowTheScriptTheAutomationAndTheProfile) {
    // All three lines act at frame 6, so the test can read the untouched state at frame 4 and
    // compare.
    script(
        "at 6 input right trigger/value 0.8\n"
        "at 6 input left thumbstick/x 0.5\n"
        "at 6 hand left off\n");
    running();  // frames 1-3
    XrActionSetCreateInfo si{};
    si.type = XR_TYPE_ACTION_SET_CREATE_INFO;
    std::snprintf(si.actionSetName, sizeof si.actionSetName, "play");
    std::snprintf(si.localizedActionSetName, sizeof si.localizedActionSetName, "Play");
    XrActionSet set = XR_NULL_HANDLE;
    ASSERT_EQ(xrCreateActionSet(instance, &si, &set), XR_SUCCESS);
    const XrAction aim = action(set, "aim", XR_ACTION_TYPE_POSE_INPUT);
    const XrAction trigger = action(set, "trigger", XR_ACTION_TYPE_FLOAT_INPUT);
    const XrAction select = action(set, "select", XR_ACTION_TYPE_BOOLEAN_INPUT);
    const XrAction stick = action(set, "stick", XR_ACTION_TYPE_VECTOR2F_INPUT);
    const XrAction buzz = action(set, "buzz", XR_ACTION_TYPE_VIBRATION_OUTPUT);
    // The trigger feeds two actions, a float and a boolean, while the stick is bound on the left
    // hand alone; the checks below rely on both. The count given further down, 7, must follow this
    // table when a row is added or removed.
    const XrActionSuggestedBinding touch[] = {
        {aim, path("/user/hand/left/input/aim/pose")},           {aim, path("/user/hand/right/input/aim/pose")},
        {trigger, path("/user/hand/right/input/trigger/value")}, {select, path("/user/hand/right/input/trigger")},
        {stick, path("/user/hand/left/input/thumbstick")},       {buzz, path("/user/hand/left/output/haptic")},
        {buzz, path("/user/hand/right/output/haptic")},
    };
    const XrActionSuggestedBinding simple[] = {{aim, path("/user/hand/right/input/aim/pose")},
                                               {select, path("/user/hand/right/input/select/click")}};
    XrInteractionProfileSuggestedBinding sb{};
    sb.type = XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING;
    sb.interactionProfile = path("/interaction_profiles/khr/simple_controller");
    sb.countSuggestedBindings = 2;
    sb.suggestedBindings = simple;
    ASSERT_EQ(xrSuggestInteractionProfileBindings(instance, &sb), XR_SUCCESS);
    sb.interactionProfile = path("/interaction_profiles/oculus/touch_controller");
    sb.countSuggestedBindings = 7;
    sb.suggestedBindings = touch;
    // Suggestions have to be made before the action sets are attached to the session; after that
    // the runtime must refuse them.
    ASSERT_EQ(xrSuggestInteractionProfileBindings(instance, &sb), XR_SUCCESS);
    XrActionSpaceCreateInfo ai{};
    ai.type = XR_TYPE_ACTION_SPACE_CREATE_INFO;
    ai.action = aim;
    ai.poseInActionSpace.orientation.w = 1.0f;
    // One pose action serves both hands; the subaction path decides which hand a space follows.
    XrSpace hands[2];
    ai.subactionPath = path("/user/hand/left");
    ASSERT_EQ(xrCreateActionSpace(session, &ai, &hands[0]), XR_SUCCESS);
    ai.subactionPath = path("/user/hand/right");
    ASSERT_EQ(xrCreateActionSpace(session, &ai, &hands[1]), XR_SUCCESS);
    XrSessionActionSetsAttachInfo at{};
    at.type = XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO;
    at.countActionSets = 1;
    at.actionSets = &set;
    ASSERT_EQ(xrAttachSessionActionSets(session, &at), XR_SUCCESS);
    XrInteractionProfileState ps{};
    ps.type = XR_TYPE_INTERACTION_PROFILE_STATE;
    ASSERT_EQ(xrGetCurrentInteractionProfile(session, path("/user/hand/right"), &ps), XR_SUCCESS);
    // Two profiles were suggested, and the touch controller is the one the runtime must report as
    // in use.
    EXPECT_EQ(ps.interactionProfile, path("/interaction_profiles/oculus/touch_controller"));

    const XrActiveActionSet active{set, XR_NULL_PATH};
    XrActionsSyncInfo sync{};
    sync.type = XR_TYPE_ACTIONS_SYNC_INFO;
    sync.countActiveActionSets = 1;
    sync.activeActionSets = &active;
    const XrSpace stage = reference_space(XR_REFERENCE_SPACE_TYPE_STAGE);
    // The getters return what the latest sync captured, so a change stays unseen until read() is
    // called again. The check for XR_SUCCESS also proves the focus, as XR_SESSION_NOT_FOCUSED is a
    // success code too.
    auto read = [&] { EXPECT_EQ(xrSyncActions(session, &sync), XR_SUCCESS); };
    // Used for all the getters below. With no subaction path the hands are combined, so an action
    // stays active while one bound hand is.
    XrActionStateGetInfo gi{};
    gi.type = XR_TYPE_ACTION_STATE_GET_INFO;
    XrActionStateFloat fs{};
    fs.type = XR_TYPE_ACTION_STATE_FLOAT;
    XrActionStateBoolean bs{};
    bs.type = XR_TYPE_ACTION_STATE_BOOLEAN;
    XrActionStateVector2f vs{};
    vs.type = XR_TYPE_ACTION_STATE_VECTOR2F;

    time = frame().predictedDisplayTime;  // 4
    read();
    const XrSpaceLocation left = locate(hands[0], stage, time);
    EXPECT_NE(left.locationFlags & XR_SPACE_LOCATION_POSITION_TRACKED_BIT, 0u);
    EXPECT_NEAR(left.pose.position.x, -0.2f, 1e-6);  // at rest, in front of the player
    EXPECT_NEAR(left.pose.position.y, 1.0f, 1e-6);
    gi.action = trigger;
    ASSERT_EQ(xrGetActionStateFloat(session, &gi, &fs), XR_SUCCESS);
    EXPECT_TRUE(fs.isActive);
    EXPECT_FLOAT_EQ(fs.currentState, 0.0f);

    // Conformance automation moves the right hand; the script presses its trigger and drops the left one.
    auto location = function<PFN_xrSetInputDeviceLocationEXT>("xrSetInputDeviceLocationEXT");
    // The pose is given relative to STAGE and must hold through the two frames that follow. It has
    // the identity rotation and a height of 1.1 m, which is looked for below.
    ASSERT_EQ(location(session, path("/user/hand/right"), path("/user/hand/right/input/aim/pose"), stage,
                       XrPosef{{0, 0, 0, 1}, {0.2f, 1.1f, -0.3f}}),
              XR_SUCCESS);
    time = frame().predictedDisplayTime;  // 5
    time = frame().predictedDisplayTime;  // 6
    read();
    EXPECT_NEAR(locate(hands[1], stage, time).pose.position.y, 1.1f, 1e-6);
    EXPECT_EQ(locate(hands[0], stage, time).locationFlags, 0u);  // the left hand is off
    ASSERT_EQ(xrGetActionStateFloat(session, &gi, &fs), XR_SUCCESS);
    EXPECT_FLOAT_EQ(fs.currentState, 0.8f);
    // The sync before this one was at frame 4, when the trigger stood at 0.
    EXPECT_TRUE(fs.changedSinceLastSync);
    gi.action = select;  // the trigger read as a button, above its threshold
    ASSERT_EQ(xrGetActionStateBoolean(session, &gi, &bs), XR_SUCCESS);
    EXPECT_TRUE(bs.currentState);
    gi.action = stick;
    gi.subactionPath = path("/user/hand/left");
    ASSERT_EQ(xrGetActionStateVector2f(session, &gi, &vs), XR_SUCCESS);
    EXPECT_FALSE(vs.isActive);  // its hand is off
    // Back to both hands, or the reads that follow would stay limited to the left one.
    gi.subactionPath = XR_NULL_PATH;

    auto device_active = function<PFN_xrSetInputDeviceActiveEXT>("xrSetInputDeviceActiveEXT");
    // Overrides the script's "hand left off". No frame is run afterwards: the sync in read() is
    // enough for the hand to return.
    ASSERT_EQ(
        device_active(session, path("/interaction_profiles/oculus/touch_controller"), path("/user/hand/left"), XR_TRUE),
        XR_SUCCESS);
    auto boolean = function<PFN_xrSetInputDeviceStateBoolEXT>("xrSetInputDeviceStateBoolEXT");
    ASSERT_EQ(boolean(session, path("/user/hand/left"), path("/user/hand/left/input/x/click"), XR_TRUE), XR_SUCCESS);
    read();
    EXPECT_NE(locate(hands[0], stage, time).locationFlags, 0u);
    gi.action = stick;
    ASSERT_EQ(xrGetActionStateVector2f(session, &gi, &vs), XR_SUCCESS);
    EXPECT_TRUE(vs.isActive);
    // The script set this value at frame 6 while the hand was off, so it must have been kept until
    // the hand came back.
    EXPECT_FLOAT_EQ(vs.currentState.x, 0.5f);

    XrHapticVibration pulse{};
    pulse.type = XR_TYPE_HAPTIC_VIBRATION;
    pulse.amplitude = 0.5f;
    // In nanoseconds, so a tenth of a second. The frequency stays 0, which leaves the choice to
    // the runtime and is recorded as 0.
    pulse.duration = 100'000'000;
    XrHapticActionInfo hi{};
    hi.type = XR_TYPE_HAPTIC_ACTION_INFO;
    hi.action = buzz;
    // The action is bound on both hands; naming one of them is why the record holds a single
    // pulse.
    hi.subactionPath = path("/user/hand/right");
    ASSERT_EQ(xrApplyHapticFeedback(session, &hi, reinterpret_cast<const XrHapticBaseHeader*>(&pulse)), XR_SUCCESS);
    const std::vector<std::string> pulses = lines_with(record(), "haptic ");
    ASSERT_EQ(pulses.size(), 1u);
    // The leading 6 is the frame number, as no frame has been run since the script's commands took
    // effect.
    EXPECT_EQ(pulses[0], "6 haptic right amplitude 0.50 duration 100000000 frequency 0");

    // Unfocused: no input reaches the application.
    PFN_xrScriptCommandVERDANTIA command = function<PFN_xrScriptCommandVERDANTIA>(XR_VERDANTIA_SCRIPT_COMMAND_NAME);
    ASSERT_EQ(command(session, "session unfocus"), XR_SUCCESS);
    frame();
    // Called directly, because read() would count this result as a failure.
    EXPECT_EQ(xrSyncActions(session, &sync), XR_SESSION_NOT_FOCUSED);
    gi.action = trigger;
    ASSERT_EQ(xrGetActionStateFloat(session, &gi, &fs), XR_SUCCESS);
    // The script still holds the trigger at 0.8, yet without focus the action must read as
    // inactive.
    EXPECT_FALSE(fs.isActive);
}

// Bindings are suggested to the instance, so no session, window or frame is needed.
TEST_F(XrRuntimeTracking, RefusesBindingsAProfileDoesNotHave) {
    validate(false);  // a refused binding is made on purpose
    ASSERT_EQ(create_instance(), XR_SUCCESS);
    XrActionSetCreateInfo si{};
    si.type = XR_TYPE_ACTION_SET_CREATE_INFO;
    std::snprintf(si.actionSetName, sizeof si.actionSetName, "play");
    std::snprintf(si.localizedActionSetName, sizeof si.localizedActionSetName, "Play");
    XrActionSet set = XR_NULL_HANDLE;
    ASSERT_EQ(xrCreateActionSet(instance, &si, &set), XR_SUCCESS);
    // The same vector action is used for all the cases, even for a/click and thumbstick/y, which
    // are not vectors. Their success is thus about the paths a profile has, not about matching
    // types.
    const XrAction stick = action(set, "stick", XR_ACTION_TYPE_VECTOR2F_INPUT);
    struct Case {
        const char* profile;
        const char* binding;
        XrResult expected;
    };
    const Case cases[] = {
        {"/interaction_profiles/khr/simple_controller", "/user/hand/left/input/thumbstick", XR_ERROR_PATH_UNSUPPORTED},
        {"/interaction_profiles/oculus/touch_controller", "/user/hand/left/input/a/click", XR_ERROR_PATH_UNSUPPORTED},
        {"/interaction_profiles/oculus/touch_controller", "/user/hand/right/input/a/click", XR_SUCCESS},
        {"/interaction_profiles/valve/index_controller", "/user/hand/left/input/thumbstick", XR_SUCCESS},
        {"/interaction_profiles/microsoft/motion_controller", "/user/hand/left/input/thumbstick/y", XR_SUCCESS},
        {"/interaction_profiles/acme/wand", "/user/hand/left/input/select/click", XR_ERROR_PATH_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.binding);
        // path() succeeds even for the unknown wand, since any well-formed string becomes a path;
        // the refusal must come from the suggestion below.
        const XrActionSuggestedBinding b{stick, path(c.binding)};
        XrInteractionProfileSuggestedBinding sb{};
        sb.type = XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING;
        sb.interactionProfile = path(c.profile);
        sb.countSuggestedBindings = 1;
        sb.suggestedBindings = &b;
        // The action set is not attached to a session at any point, so suggestions stay open and
        // the touch controller can be tried twice.
        EXPECT_EQ(xrSuggestInteractionProfileBindings(instance, &sb), c.expected);
    }
}

}  // namespace
}  // namespace verdantia::xrtest
