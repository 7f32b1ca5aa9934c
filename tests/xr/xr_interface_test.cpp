// XrInterface on the scripted runtime: set-up and its one-line failures, the session's events, frames with
// and without layers, the play space and its recentring, the hands, refresh rates and foveation.

#include "engine/xr/xr_interface.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/core/log.hpp"
#include "xr_harness.hpp"

namespace verdantia::xrtest {
namespace {

// Runs one XrInterface per test against a scripted runtime and compares three views of it: its
// return values and events, the "[XR]" lines it logs, and the runtime's own record of the calls it
// received. A test that needs special runtime behaviour writes its script before the window and
// initialize, since set-up already depends on it. It then pumps polls and frames with run_until
// until the session reaches the wanted event, and asserts on a single further frame. The captured
// log lines are global, so they are cleared at set-up and between failure cases.
std::mutex g_lines_mutex;
std::vector<std::string> g_lines;
// Drops the level, so a warning and an error count alike when a test expects no lines or exactly
// one.
void capture_line(engine::LogLevel, const std::string& text) {
    std::lock_guard lock(g_lines_mutex);
    g_lines.push_back(text);
}

class XrInterfaceTest : public XrHarness {
protected:
    engine::XrInterface xr;

    void SetUp() override {
        XrHarness::SetUp();
        // The vector outlives each fixture; without this, lines from an earlier test would fail
        // the checks for an empty or exact log.
        g_lines.clear();
        engine::set_log_sink(capture_line);
    }
    void TearDown() override {
        // Runs even when an ASSERT has left the test early, and again after tests that shut down
        // themselves, so shutdown must accept an interface that is already down. It comes before
        // the harness teardown because the session depends on what the harness set up.
        xr.shutdown();
        engine::set_log_sink(nullptr);
        XrHarness::TearDown();
    }

    std::vector<std::string> xr_lines() {
        std::vector<std::string> out;
        // rfind from position 0 can match only at the start of the string, so this is a prefix
        // test that keeps other subsystems' lines out.
        for (const std::string& l : g_lines)
            if (l.rfind("[XR]", 0) == 0) out.push_back(l);
        return out;
    }

    // Polls and runs frames (drawing both eyes when `draw`) until `until` is among the events; false after 200.
    bool run_until(engine::XrEventKind until, bool draw = true) {
        for (int i = 0; i < 200; ++i) {
            // A match returns before the next frame runs and drops the rest of the batch, so wait
            // for events in the order they arrive.
            for (engine::XrEventKind e : xr.poll_events())
                if (e == until) return true;
            one_frame(draw);
        }
        return false;
    }

    engine::XrFrameInfo one_frame(bool draw = true) {
        engine::XrFrameInfo f;
        // False means no frame was begun, so there is nothing to end. run_until relies on this to
        // keep polling before the session runs.
        if (!xr.begin_frame(f)) return f;
        // Synced inside each frame, so hand() read after one_frame shows the input of that frame.
        xr.sync_actions();
        if (draw && f.should_render) {
            for (int eye = 0; eye < 2; ++eye) {
                const uint32_t texture = xr.acquire_eye(eye);
                EXPECT_NE(texture, 0u);
                xr.release_eye(eye);
            }
        }
        // A begun frame is ended even when nothing was drawn. The argument repeats the condition
        // above, so a layer is submitted only if both eyes were acquired and released.
        EXPECT_TRUE(xr.end_frame(draw && f.should_render));
        return f;
    }
};

TEST_F(XrInterfaceTest, RunsTheSessionAndSubmitsBothEyes) {
    ASSERT_TRUE(open_window());
    ASSERT_TRUE(xr.initialize()) << ::testing::PrintToString(xr_lines());
    EXPECT_TRUE(xr.srgb_swapchains());
    EXPECT_EQ(xr.eye_size(), glm::ivec2(480, 480));
    ASSERT_TRUE(run_until(engine::XrEventKind::SessionBegun));
    ASSERT_TRUE(run_until(engine::XrEventKind::SessionFocused));
    EXPECT_EQ(xr.session_state_name(), "FOCUSED");
    const engine::XrFrameInfo f = one_frame();
    EXPECT_TRUE(f.head_tracked);
    EXPECT_NEAR(f.head.position.y, 1.6f, 1e-5);
    EXPECT_NEAR(f.period, 1.0 / 72.0, 1e-6);
    // The eyes: 64 mm apart, looking ahead; the projection maps a point ahead into the view.
    EXPECT_NEAR(glm::distance(f.eyes[0].pose.position, f.eyes[1].pose.position), 0.064f, 1e-5);
    // The point is 2 m ahead at the head's own height of 1.6, so it must land on the horizontal
    // midline, y 0. A positive w puts it in front of the eye. x is left unchecked because the eyes
    // sit to either side of the centre.
    const glm::vec4 clip = f.eyes[0].projection(0.05f, 100.0f) * f.eyes[0].view * glm::vec4(0, 1.6f, -2, 1);
    EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-4);
    EXPECT_GT(clip.w, 0.0f);
    // Both controllers at rest, tracked, nothing pressed.
    EXPECT_TRUE(xr.hand(engine::XrHand::Left).tracked);
    EXPECT_NEAR(xr.hand(engine::XrHand::Right).aim.position.x, 0.2f, 1e-5);
    EXPECT_FALSE(xr.hand(engine::XrHand::Right).select);
    one_frame(false);  // a frame without layers
    const std::string rec = record();
    // At least two, not exactly: the frames run_until drew on the way to focus are in the record
    // too.
    EXPECT_GE(lines_with(rec, "layers 1 projection").size(), 2u);
    EXPECT_FALSE(lines_with(rec, "layers 0").empty());
    EXPECT_EQ(lines_with(rec, "swapchain GL_SRGB8_ALPHA8 480x480").size(), 2u);
    EXPECT_TRUE(xr_lines().empty()) << ::testing::PrintToString(xr_lines());
}

// The same interface goes through all the cases, so a failed initialize must also leave it fit for
// the next attempt.
TEST_F(XrInterfaceTest, EachFailureBeforeTheSessionRunsIsOneLineNamingItsCause) {
    struct Case {
        const char* name;
        // Null stands for no runtime at all: the loader is pointed at a manifest that does not
        // exist.
        const char* script;
        const char* line;
    };
    // Lines are compared whole, so rewording a message means changing it here. 0x881A is the GL
    // value of GL_RGBA16F, and the 4.6 case counts on the harness giving a 4.5 context.
    const Case cases[] = {
        {"no runtime", nullptr,
         "[XR] no OpenXR runtime: xrEnumerateInstanceExtensionProperties: XR_ERROR_RUNTIME_UNAVAILABLE"},
        {"no headset", "no_headset\n", "[XR] no headset: xrGetSystem: XR_ERROR_FORM_FACTOR_UNAVAILABLE"},
        {"GL too old", "gl_min 4.6\n", "[XR] OpenGL 4.5 is older than the runtime's minimum 4.6"},
        {"only GL_RGBA16F", "formats GL_RGBA16F\n",
         "[XR] the runtime offers neither GL_SRGB8_ALPHA8 nor GL_RGBA8 swapchains (only 0x881A)"},
        {"session refused", "fail xrCreateSession XR_ERROR_RUNTIME_FAILURE\n",
         "[XR] xrCreateSession: XR_ERROR_RUNTIME_FAILURE"},
        {"no GL binding", "withhold XR_KHR_opengl_enable\n",
         "[XR] the runtime offers no OpenGL binding for this context (XR_KHR_opengl_enable)"},
    };
    ASSERT_TRUE(open_window());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        if (c.script) {
            // Set for each scripted case, because the no-runtime case leaves the variable pointing
            // at the missing manifest.
            setenv("XR_RUNTIME_JSON", VERDANTIA_XR_RUNTIME_JSON, 1);
            script(c.script);
        } else {
            setenv("XR_RUNTIME_JSON", (dir / "missing.json").c_str(), 1);
        }
        // The loader stays quiet: stderr is captured around the attempt.
        const std::filesystem::path err = dir / "stderr.txt";
        // Flushed first so that text already buffered goes to the real stderr, not into the
        // capture.
        fflush(stderr);
        const int saved = dup(2);
        const int file = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Descriptor 2 is swapped, not just the stream, so direct writes are caught as well. It
        // keeps the file open after the close below.
        dup2(file, 2);
        close(file);
        // The result is kept and checked only after stderr is restored; an ASSERT here could
        // return with the descriptor still redirected.
        const bool ok = xr.initialize();
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(xr.is_initialized());
        EXPECT_EQ(xr_lines(), std::vector<std::string>{c.line});
        if (!c.script) {
            EXPECT_EQ(read_file(err), "");
        }
    }
}

TEST_F(XrInterfaceTest, RecentresOnTheHeadsFloorPointAndHeading) {
    ASSERT_TRUE(open_window());
    ASSERT_TRUE(xr.initialize());
    ASSERT_TRUE(run_until(engine::XrEventKind::SessionFocused));
    ASSERT_TRUE(xr.run_test_command("head 0.5 1.7 0.3 40 0 0"));
    engine::XrFrameInfo f = one_frame();
    // Shows that the move took effect, so the zero after recentring is not just the starting
    // position.
    EXPECT_NEAR(f.head.position.x, 0.5f, 1e-5);
    ASSERT_TRUE(xr.run_test_command("recentre"));
    // The new origin is announced by an event, so the pose is read only from a frame begun after
    // it.
    ASSERT_TRUE(run_until(engine::XrEventKind::Recentred));
    f = one_frame();
    EXPECT_NEAR(f.head.position.x, 0.0f, 1e-5);
    EXPECT_NEAR(f.head.position.y, 1.7f, 1e-5);  // the height stays
    EXPECT_NEAR(f.head.position.z, 0.0f, 1e-5);
    // Turns the forward axis by the head's orientation. Moving the origin without turning it would
    // leave x and z off 0 and -1.
    const glm::vec3 ahead = f.head.orientation * glm::vec3(0, 0, -1);
    EXPECT_NEAR(ahead.x, 0.0f, 1e-5);
    EXPECT_NEAR(ahead.z, -1.0f, 1e-5);
    EXPECT_FALSE(xr.run_test_command("head sideways"));
}

// The origin of local space is at eye height, so the interface has to add the height itself.
// Without that the head would read about 0 instead of 1.6, and the left hand about -0.6 instead of
// 1.0.
TEST_F(XrInterfaceTest, WithoutAStageLocalIsTakenAtEyeHeight) {
    script("stage off\n");
    ASSERT_TRUE(open_window());
    ASSERT_TRUE(xr.initialize());
    ASSERT_TRUE(run_until(engine::XrEventKind::SessionFocused));
    const engine::XrFrameInfo f = one_frame();
    EXPECT_NEAR(f.head.position.y, 1.6f, 1e-5);
    EXPECT_NEAR(xr.hand(engine::XrHand::Left).aim.position.y, 1.0f, 1e-5);
}

TEST_F(XrInterfaceTest, StopRestartAndLoss) {
    script("at 10 session stop\nat 20 session restart\n");
    ASSERT_TRUE(open_window());
    ASSERT_TRUE(xr.initialize());
    ASSERT_TRUE(run_until(engine::XrEventKind::SessionStopping));
    EXPECT_FALSE(xr.session_running());
    ASSERT_TRUE(run_until(engine::XrEventKind::SessionBegun));
    EXPECT_TRUE(xr.session_running());
    ASSERT_TRUE(run_until(engine::XrEventKind::SessionFocused));
    ASSERT_TRUE(xr.run_test_command("session lose"));
    ASSERT_TRUE(run_until(engine::XrEventKind::SessionLost));
    EXPECT_TRUE(xr.session_lost());
    engine::XrFrameInfo f;
    // After a loss begin_frame must refuse, and the shutdown that follows must still work.
    EXPECT_FALSE(xr.begin_frame(f));
    xr.shutdown();
    EXPECT_FALSE(xr.is_initialized());
}

TEST_F(XrInterfaceTest, ALostResultOfAnyCallIsALoss) {
    script("fail xrWaitFrame XR_ERROR_SESSION_LOST\n");
    ASSERT_TRUE(open_window());
    ASSERT_TRUE(xr.initialize());
    // run_until returns on the event without running another frame, so the begin_frame below is
    // the one that meets the scripted failure.
    ASSERT_TRUE(run_until(engine::XrEventKind::SessionBegun));
    engine::XrFrameInfo f;
    EXPECT_FALSE(xr.begin_frame(f));
    EXPECT_TRUE(xr.session_lost());
    EXPECT_FALSE(xr.session_running());
    // The whole batch is taken and counted; run_until would stop at the first match and hide a
    // duplicate.
    const std::vector<engine::XrEventKind> events = xr.poll_events();
    EXPECT_EQ(std::count(events.begin(), events.end(), engine::XrEventKind::SessionLost), 1);
    EXPECT_EQ(xr_lines(), std::vector<std::string>{"[XR] xrWaitFrame: XR_ERROR_SESSION_LOST"});
    EXPECT_TRUE(xr.poll_events().empty());  // said once
}

// OpenXR allows xrEndSession only in the stopping state, so a session that is still running has to
// be destroyed directly.
TEST_F(XrInterfaceTest, ShutdownOfARunningSessionDestroysItWithoutEndingIt) {
    ASSERT_TRUE(open_window());
    ASSERT_TRUE(xr.initialize());
    ASSERT_TRUE(run_until(engine::XrEventKind::SessionFocused));
    xr.shutdown();
    const std::string rec = record();
    EXPECT_TRUE(lines_with(rec, "xrEndSession").empty()) << rec;
    EXPECT_EQ(lines_with(rec, "xrDestroySession XR_SUCCESS").size(), 1u);
    EXPECT_EQ(lines_with(rec, "xrDestroyInstance XR_SUCCESS").size(), 1u);
}

TEST_F(XrInterfaceTest, HandsFollowAutomationAndTheScript) {
    ASSERT_TRUE(open_window());
    ASSERT_TRUE(xr.initialize());
    ASSERT_TRUE(run_until(engine::XrEventKind::SessionFocused));
    ASSERT_TRUE(xr.set_controller_active(engine::XrHand::Left, false));
    ASSERT_TRUE(xr.set_controller_pose(engine::XrHand::Right, {glm::quat(1, 0, 0, 0), {0.2f, 1.1f, -0.3f}}));
    ASSERT_TRUE(xr.run_test_command("input right trigger/value 1"));
    ASSERT_TRUE(xr.run_test_command("input right thumbstick/y -0.5"));
    // The poses and inputs set above are read back only after a frame has synced them.
    one_frame();
    const engine::XrHandState& right = xr.hand(engine::XrHand::Right);
    EXPECT_FALSE(xr.hand(engine::XrHand::Left).tracked);
    EXPECT_TRUE(right.tracked);
    EXPECT_NEAR(right.aim.position.y, 1.1f, 1e-5);
    EXPECT_FLOAT_EQ(right.trigger, 1.0f);
    // Nothing sets select directly; it follows from the trigger at 1.
    EXPECT_TRUE(right.select);
    EXPECT_FLOAT_EQ(right.thumbstick.y, -0.5f);
    EXPECT_TRUE(xr.pulse(engine::XrHand::Right, 0.6f, 0.05));
    // The pulse is given in seconds and reaches the runtime in nanoseconds: 0.05 s is 50000000.
    EXPECT_EQ(lines_with(record(), "haptic right amplitude 0.60 duration 50000000").size(), 1u) << record();
}

TEST_F(XrInterfaceTest, RefreshRatesAndFoveation) {
    // The first number is the current rate and the rest are the rates on offer, as the two checks
    // below show.
    script("refresh 60 60 72 90\n");
    ASSERT_TRUE(open_window());
    ASSERT_TRUE(xr.initialize());
    EXPECT_FLOAT_EQ(xr.refresh_rate(), 60.0f);
    EXPECT_EQ(xr.refresh_rates(), (std::vector<float>{60.0f, 72.0f, 90.0f}));
    ASSERT_TRUE(xr.request_refresh_rate(72.0f));
    EXPECT_FLOAT_EQ(xr.refresh_rate(), 72.0f);
    ASSERT_TRUE(xr.set_foveation_level(3));
    EXPECT_EQ(xr.foveation_level(), 3);
    EXPECT_EQ(lines_with(record(), "foveation 3").size(), 2u);  // both eyes' swapchains
}

// Missing optional extensions are not an error: initialize succeeds, nothing is logged, the rate
// reads 0 and requests return false.
TEST_F(XrInterfaceTest, WithoutTheExtensionsRatesAndFoveationAreAbsent) {
    script("withhold XR_FB_display_refresh_rate\nwithhold XR_FB_foveation\n");
    ASSERT_TRUE(open_window());
    ASSERT_TRUE(xr.initialize());
    EXPECT_FLOAT_EQ(xr.refresh_rate(), 0.0f);
    EXPECT_TRUE(xr.refresh_rates().empty());
    EXPECT_FALSE(xr.request_refresh_rate(72.0f));
    EXPECT_FALSE(xr.set_foveation_level(3));
    EXPECT_TRUE(xr_lines().empty()) << ::testing::PrintToString(xr_lines());
}

TEST_F(XrInterfaceTest, BindsToAnEglContext) {
    validate(false);  // this loader's layer refuses XR_MNDX_egl_enable's binding (see xr_harness.hpp)
    // Chosen before open_window, which creates the context the session binds to.
    use_egl();
    ASSERT_TRUE(open_window());
    ASSERT_TRUE(xr.initialize()) << ::testing::PrintToString(xr_lines());
    ASSERT_TRUE(run_until(engine::XrEventKind::SessionFocused));
    EXPECT_EQ(lines_with(record(), "session egl").size(), 1u);
    EXPECT_GE(lines_with(record(), "layers 1 projection").size(), 1u);
}

}  // namespace
}  // namespace verdantia::xrtest
