// The scripted runtime through the real loader: its functions, the session's states and their call-order
// errors, the frames' timing, and the set-up lines of the script.

#include <algorithm>
#include <chrono>
#include <cstring>

#include "verdantia_xr_test.h"
#include "xr_harness.hpp"

namespace verdantia::xrtest {
namespace {

using XrRuntimeSession = XrHarness;

// The OpenXR 1.0 core functions, listed by hand here rather than taken from the runtime's own table.
constexpr const char* CORE_FUNCTIONS[] = {
    "xrGetInstanceProcAddr",
    "xrEnumerateApiLayerProperties",
    "xrEnumerateInstanceExtensionProperties",
    "xrCreateInstance",
    "xrDestroyInstance",
    "xrGetInstanceProperties",
    "xrPollEvent",
    "xrResultToString",
    "xrStructureTypeToString",
    "xrGetSystem",
    "xrGetSystemProperties",
    "xrEnumerateEnvironmentBlendModes",
    "xrCreateSession",
    "xrDestroySession",
    "xrEnumerateReferenceSpaces",
    "xrCreateReferenceSpace",
    "xrGetReferenceSpaceBoundsRect",
    "xrCreateActionSpace",
    "xrLocateSpace",
    "xrDestroySpace",
    "xrEnumerateViewConfigurations",
    "xrGetViewConfigurationProperties",
    "xrEnumerateViewConfigurationViews",
    "xrEnumerateSwapchainFormats",
    "xrCreateSwapchain",
    "xrDestroySwapchain",
    "xrEnumerateSwapchainImages",
    "xrAcquireSwapchainImage",
    "xrWaitSwapchainImage",
    "xrReleaseSwapchainImage",
    "xrBeginSession",
    "xrEndSession",
    "xrRequestExitSession",
    "xrWaitFrame",
    "xrBeginFrame",
    "xrEndFrame",
    "xrLocateViews",
    "xrStringToPath",
    "xrPathToString",
    "xrCreateActionSet",
    "xrDestroyActionSet",
    "xrCreateAction",
    "xrDestroyAction",
    "xrSuggestInteractionProfileBindings",
    "xrAttachSessionActionSets",
    "xrGetCurrentInteractionProfile",
    "xrGetActionStateBoolean",
    "xrGetActionStateFloat",
    "xrGetActionStateVector2f",
    "xrGetActionStatePose",
    "xrSyncActions",
    "xrEnumerateBoundSourcesForAction",
    "xrGetInputSourceLocalizedName",
    "xrApplyHapticFeedback",
    "xrStopHapticFeedback",
};

// Passes its own extension list, so the GL extension is enabled and the others in
// default_extensions are not. The validation layer is still on from SetUp, so the pointers asked
// for come back through the loader and the layer, not straight from the runtime.
TEST_F(XrRuntimeSession, AnswersEveryCoreFunctionAndTheEnabledExtensionsOnly) {
    ASSERT_EQ(create_instance({XR_KHR_OPENGL_ENABLE_EXTENSION_NAME}), XR_SUCCESS);
    for (const char* name : CORE_FUNCTIONS) {
        SCOPED_TRACE(name);
        PFN_xrVoidFunction f = nullptr;
        EXPECT_EQ(xrGetInstanceProcAddr(instance, name, &f), XR_SUCCESS);
        EXPECT_NE(f, nullptr);
    }
    PFN_xrVoidFunction f = nullptr;
    EXPECT_EQ(xrGetInstanceProcAddr(instance, "xrGetOpenGLGraphicsRequirementsKHR", &f), XR_SUCCESS);
    // The private command function passes the loader and the layer.
    EXPECT_EQ(xrGetInstanceProcAddr(instance, XR_VERDANTIA_SCRIPT_COMMAND_NAME, &f), XR_SUCCESS);
    EXPECT_NE(f, nullptr);

    XrInstanceProperties props{};
    props.type = XR_TYPE_INSTANCE_PROPERTIES;
    ASSERT_EQ(xrGetInstanceProperties(instance, &props), XR_SUCCESS);
    EXPECT_STREQ(props.runtimeName, "Verdantia scripted runtime");
    char text[XR_MAX_RESULT_STRING_SIZE];
    ASSERT_EQ(xrResultToString(instance, XR_ERROR_SESSION_LOST, text), XR_SUCCESS);
    EXPECT_STREQ(text, "XR_ERROR_SESSION_LOST");
}

// A session climbs by one state at a time: READY once created, SYNCHRONIZED when begun, VISIBLE
// after the first frame, FOCUSED after the second. Draining after each step empties the queue, so
// each comparison sees just the states that step added.
TEST_F(XrRuntimeSession, RunsUpToFocusedOneStateAFrameWithFramesOnePeriodApart) {
    ASSERT_EQ(create_session(), XR_SUCCESS);
    EXPECT_EQ(drain_states(), (std::vector<XrSessionState>{XR_SESSION_STATE_IDLE, XR_SESSION_STATE_READY}));
    ASSERT_EQ(begin_session(), XR_SUCCESS);
    EXPECT_EQ(drain_states(), std::vector<XrSessionState>{XR_SESSION_STATE_SYNCHRONIZED});
    const XrFrameState first = frame();
    EXPECT_EQ(drain_states(), std::vector<XrSessionState>{XR_SESSION_STATE_VISIBLE});
    EXPECT_TRUE(first.shouldRender);
    const XrFrameState second = frame();
    EXPECT_EQ(drain_states(), std::vector<XrSessionState>{XR_SESSION_STATE_FOCUSED});
    // One second is 1'000'000'000 ns, and divided by 72 that is 13'888'888.9, rounded up here.
    EXPECT_EQ(first.predictedDisplayPeriod, 13'888'889);  // 72 Hz
    // Exact equality holds because this script has no "realtime" line; the real-time test below
    // has to settle for lower bounds.
    EXPECT_EQ(second.predictedDisplayTime - first.predictedDisplayTime, first.predictedDisplayPeriod);
    // A third frame shows that FOCUSED is where the climb ends, and gives the record its third
    // frame with no layers.
    frame();
    EXPECT_TRUE(drain_states().empty());
    const std::string rec = record();
    EXPECT_EQ(lines_with(rec, "layers 0").size(), 3u);
    // Record lines begin with the frame number. The last poll of the first drain finds no event
    // while no session runs, so it counts as frame 1 and the three calls to frame() are 2, 3 and
    // 4. This line therefore belongs to the second call.
    EXPECT_FALSE(lines_with(rec, "3 xrEndFrame XR_SUCCESS").empty()) << rec;
}

TEST_F(XrRuntimeSession, InRealTimeFramesArePacedByTheClock) {
    // The script has to be in place before create_session, because the runtime reads it while the
    // instance is created.
    script("realtime\n");
    ASSERT_EQ(create_session(), XR_SUCCESS);
    ASSERT_EQ(begin_session(), XR_SUCCESS);
    const XrFrameState first = frame();
    // The clock starts once the first frame has returned, partway through its period. The next
    // frame may then come after less than a full period, which leaves five whole periods that the
    // six frames must take, about 69 ms at 72 Hz.
    const auto start = std::chrono::steady_clock::now();
    XrFrameState last = first;
    for (int i = 0; i < 6; ++i) last = frame();
    // Six more frames take at least five periods (a lower bound only: a loaded machine takes longer).
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::nanoseconds(5 * first.predictedDisplayPeriod));
    // Predicted times do cover all six steps, but a late frame may fall more than one period after
    // the one before it, so this too is a lower bound.
    EXPECT_GE(last.predictedDisplayTime - first.predictedDisplayTime, 6 * first.predictedDisplayPeriod);
}

// Uses the raw OpenXR calls for the frames, because the harness's frame() expects success at each
// step. The refusals must leave the session's state as it was: the test carries on with the same
// session after each of them.
TEST_F(XrRuntimeSession, RefusesCallsOutOfOrder) {
    validate(false);  // the errors are made on purpose; the layer would report them
    ASSERT_EQ(create_session(), XR_SUCCESS);
    XrFrameState fs{};
    fs.type = XR_TYPE_FRAME_STATE;
    EXPECT_EQ(xrWaitFrame(session, nullptr, &fs), XR_ERROR_SESSION_NOT_RUNNING);
    EXPECT_EQ(xrEndSession(session), XR_ERROR_SESSION_NOT_RUNNING);
    drain_states();
    ASSERT_EQ(begin_session(), XR_SUCCESS);
    EXPECT_EQ(begin_session(), XR_ERROR_SESSION_RUNNING);
    // A session may be ended only in the STOPPING state, and this one has just begun.
    EXPECT_EQ(xrEndSession(session), XR_ERROR_SESSION_NOT_STOPPING);
    EXPECT_EQ(xrBeginFrame(session, nullptr), XR_ERROR_CALL_ORDER_INVALID);  // no frame waited for
    XrFrameEndInfo ei{};
    ei.type = XR_TYPE_FRAME_END_INFO;
    ei.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    ASSERT_EQ(xrWaitFrame(session, nullptr, &fs), XR_SUCCESS);
    ei.displayTime = fs.predictedDisplayTime;
    EXPECT_EQ(xrEndFrame(session, &ei), XR_ERROR_CALL_ORDER_INVALID);  // not begun
    // The first frame has to be begun before the second wait, since xrWaitFrame may block until
    // the frame waited for before it has begun, and this test has a single thread.
    ASSERT_EQ(xrBeginFrame(session, nullptr), XR_SUCCESS);
    ASSERT_EQ(xrWaitFrame(session, nullptr, &fs), XR_SUCCESS);
    // XR_FRAME_DISCARDED is a success code: the first frame is dropped and the second is now
    // begun, so the xrEndFrame calls below refer to the second one.
    EXPECT_EQ(xrBeginFrame(session, nullptr), XR_FRAME_DISCARDED);  // the first frame never ended
    // A refused xrEndFrame leaves the frame begun. That lets one frame be tried with a time 1 ns
    // off, then with the wrong blend mode, and at last be ended properly.
    ei.displayTime = fs.predictedDisplayTime + 1;
    EXPECT_EQ(xrEndFrame(session, &ei), XR_ERROR_TIME_INVALID);
    ei.displayTime = fs.predictedDisplayTime;
    ei.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_ADDITIVE;
    EXPECT_EQ(xrEndFrame(session, &ei), XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED);
    ei.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    EXPECT_EQ(xrEndFrame(session, &ei), XR_SUCCESS);
    // Swapchain images: wait and release only in order.
    XrSwapchainCreateInfo sci{};
    sci.type = XR_TYPE_SWAPCHAIN_CREATE_INFO;
    sci.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT;
    sci.format = 0x881A;  // GL_RGBA16F
    sci.width = sci.height = 16;
    sci.sampleCount = sci.faceCount = sci.arraySize = sci.mipCount = 1;
    XrSwapchain chain = XR_NULL_HANDLE;
    ASSERT_EQ(xrCreateSwapchain(session, &sci, &chain), XR_SUCCESS);
    // The timeout stays 0, so the wait does not block: the XR_SUCCESS further down means that the
    // image was ready at once.
    XrSwapchainImageWaitInfo wi{};
    wi.type = XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO;
    EXPECT_EQ(xrWaitSwapchainImage(chain, &wi), XR_ERROR_CALL_ORDER_INVALID);
    EXPECT_EQ(xrReleaseSwapchainImage(chain, nullptr), XR_ERROR_CALL_ORDER_INVALID);
    uint32_t index = 9;
    ASSERT_EQ(xrAcquireSwapchainImage(chain, nullptr, &index), XR_SUCCESS);
    // The image is acquired but not yet waited for. The refusal must keep it acquired, or the wait
    // on the next line would fail as well.
    EXPECT_EQ(xrReleaseSwapchainImage(chain, nullptr), XR_ERROR_CALL_ORDER_INVALID);
    EXPECT_EQ(xrWaitSwapchainImage(chain, &wi), XR_SUCCESS);
    EXPECT_EQ(xrReleaseSwapchainImage(chain, nullptr), XR_SUCCESS);
    // The rest of sci is what was accepted above, so the format alone can be the cause of the
    // refusal.
    sci.format = 0x8814;  // GL_RGBA32F: not offered
    XrSwapchain other = XR_NULL_HANDLE;
    EXPECT_EQ(xrCreateSwapchain(session, &sci, &other), XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED);
    EXPECT_EQ(xrDestroySwapchain(chain), XR_SUCCESS);
}

// Session commands of the script, and what the application must answer with.
TEST_F(XrRuntimeSession, ScriptedStopRestartUnfocusHideAndExit) {
    // Frames: each xrWaitFrame, and while no session runs each poll that finds no event.
    script(
        "at 3 session stop\n"
        "at 5 session restart\n"
        "at 9 session unfocus\n"
        "at 11 session hide\n"
        "at 12 session exit\n");
    // The script's frame numbers count from the start of the instance. An extra frame(), or an
    // extra drain_states() while no session runs, would shift every later command in this test.
    ASSERT_EQ(create_session(), XR_SUCCESS);
    drain_states();  // its last poll is frame 1
    ASSERT_EQ(begin_session(), XR_SUCCESS);
    frame();  // 2
    EXPECT_EQ(drain_states(), (std::vector<XrSessionState>{XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_VISIBLE}));
    // In an undisturbed session the second frame would bring FOCUSED; the stop takes its place,
    // and STOPPING is the sole state reported.
    frame();  // 3: stop
    EXPECT_EQ(drain_states(), (std::vector<XrSessionState>{XR_SESSION_STATE_STOPPING}));
    ASSERT_EQ(xrEndSession(session), XR_SUCCESS);
    EXPECT_EQ(drain_states(), std::vector<XrSessionState>{XR_SESSION_STATE_IDLE});   // then 4
    // The first poll finds an empty queue and so counts as frame 5. The restart queues READY, and
    // that same poll has to return it, or drain_states would stop with an empty list. The poll
    // after READY finds nothing and is frame 6.
    EXPECT_EQ(drain_states(), std::vector<XrSessionState>{XR_SESSION_STATE_READY});  // 5: restart, then 6
    ASSERT_EQ(begin_session(), XR_SUCCESS);
    frame();  // 7
    frame();  // 8
    EXPECT_EQ(drain_states(), (std::vector<XrSessionState>{XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_VISIBLE,
                                                           XR_SESSION_STATE_FOCUSED}));
    frame();  // 9: unfocus
    EXPECT_EQ(drain_states(), std::vector<XrSessionState>{XR_SESSION_STATE_VISIBLE});
    // The unfocus must last: had this frame climbed back to FOCUSED, the next drain would show it
    // before SYNCHRONIZED.
    frame();                              // 10
    // A hidden session still waits for, begins and ends its frames; shouldRender tells the
    // application to draw nothing.
    const XrFrameState hidden = frame();  // 11: hide
    EXPECT_EQ(drain_states(), std::vector<XrSessionState>{XR_SESSION_STATE_SYNCHRONIZED});
    EXPECT_FALSE(hidden.shouldRender);
    frame();  // 12: exit
    EXPECT_EQ(drain_states(), std::vector<XrSessionState>{XR_SESSION_STATE_STOPPING});
    ASSERT_EQ(xrEndSession(session), XR_SUCCESS);
    // This is where exit differs from the stop above: EXITING follows IDLE, so no restart is to be
    // expected.
    EXPECT_EQ(drain_states(), (std::vector<XrSessionState>{XR_SESSION_STATE_IDLE, XR_SESSION_STATE_EXITING}));
}

TEST_F(XrRuntimeSession, ALostSessionAnswersLostUntilDestroyed) {
    script("at 3 session lose\n");
    ASSERT_EQ(create_session(), XR_SUCCESS);
    // Nothing is drained before the session runs, so the two calls to frame() are frames 1 and 2
    // and the bare xrWaitFrame below is frame 3, where the session is lost.
    ASSERT_EQ(begin_session(), XR_SUCCESS);
    frame();
    frame();
    XrFrameState fs{};
    fs.type = XR_TYPE_FRAME_STATE;
    EXPECT_EQ(xrWaitFrame(session, nullptr, &fs), XR_ERROR_SESSION_LOST);
    // The queue still holds the states since creation, from IDLE on, so the check looks at the
    // last one.
    const std::vector<XrSessionState> states = drain_states();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), XR_SESSION_STATE_LOSS_PENDING);
    EXPECT_EQ(xrBeginFrame(session, nullptr), XR_ERROR_SESSION_LOST);
    EXPECT_EQ(xrDestroySession(session), XR_SUCCESS);
    // Cleared so that TearDown does not destroy the session a second time.
    session = XR_NULL_HANDLE;
}

// The failing lines stop create_session at different steps: a withheld extension at
// xrCreateInstance, since default_extensions asks for it, and a missing headset at xrGetSystem.
TEST_F(XrRuntimeSession, SetUpLinesShapeTheHeadset) {
    struct Case {
        const char* script;
        XrResult expected;
    };
    // Each case is its own instance; the runtime reads the script at each xrCreateInstance.
    const Case cases[] = {
        {"no_headset\n", XR_ERROR_FORM_FACTOR_UNAVAILABLE},
        {"gl_min 4.6\n", XR_ERROR_GRAPHICS_DEVICE_INVALID},  // Mesa's llvmpipe offers 4.5
        {"fail xrCreateSession XR_ERROR_RUNTIME_FAILURE\n", XR_ERROR_RUNTIME_FAILURE},
        {"withhold XR_MNDX_egl_enable\n", XR_ERROR_EXTENSION_NOT_PRESENT},
        {"# nothing\n", XR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        script(c.script);
        EXPECT_EQ(create_session(), c.expected);
        // A case may fail before it has a session or even an instance, hence the two checks. The
        // handles must be cleared, because create_session makes a new instance only when there is
        // none. The window is kept and used again by the later cases.
        if (session) xrDestroySession(session);
        session = XR_NULL_HANDLE;
        if (instance) xrDestroyInstance(instance);
        instance = XR_NULL_HANDLE;
    }
}

TEST_F(XrRuntimeSession, ABadScriptRefusesTheInstance) {
    validate(false);  // the layer reports the runtime's refusal as its own internal error
    script("eye_size 0 0\n");
    // Any failure will do here, as the cause is looked up in the record, which names the line of
    // the script at fault.
    EXPECT_NE(create_instance(), XR_SUCCESS);
    EXPECT_EQ(lines_with(record(), "script_error line 1: expected eye_size").size(), 1u) << record();
}

TEST_F(XrRuntimeSession, BindsToAnEglContext) {
    validate(false);  // this loader's layer refuses XR_MNDX_egl_enable's binding (see xr_harness.hpp)
    // Has to come before create_session, where the flag decides both SDL's video driver and which
    // graphics binding is chained to the session.
    use_egl();
    ASSERT_EQ(create_session(), XR_SUCCESS);
    ASSERT_EQ(begin_session(), XR_SUCCESS);
    frame();
    EXPECT_EQ(lines_with(record(), "session egl GL 4.").size(), 1u) << record();
}

// No instance is created here, so the runtime must apply the withhold lines while it answers the
// enumeration itself.
TEST_F(XrRuntimeSession, WithheldExtensionsAreNotListed) {
    script("withhold XR_FB_foveation\nwithhold XR_FB_display_refresh_rate\n");
    uint32_t count = 0;
    ASSERT_EQ(xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr), XR_SUCCESS);
    // The first call, with capacity 0, asked for the number alone. Every element needs its type
    // set before the second call fills the array.
    std::vector<XrExtensionProperties> props(count, {XR_TYPE_EXTENSION_PROPERTIES, nullptr, {}, 0});
    ASSERT_EQ(xrEnumerateInstanceExtensionProperties(nullptr, count, &count, props.data()), XR_SUCCESS);
    std::vector<std::string> names;
    for (const auto& p : props) names.emplace_back(p.extensionName);
    EXPECT_EQ(std::count(names.begin(), names.end(), "XR_FB_foveation"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "XR_FB_display_refresh_rate"), 0);
    // Extensions the script does not name must stay listed, and exactly once.
    EXPECT_EQ(std::count(names.begin(), names.end(), "XR_MNDX_egl_enable"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "XR_EXT_conformance_automation"), 1);
}

}  // namespace
}  // namespace verdantia::xrtest
