#pragma once
// For the tests that talk to the scripted runtime through the real Khronos loader: a fresh folder with
// the script, the runtime's record and the validation layer's report, the environment that points the
// loader at the runtime (and, unless a test checks errors on purpose, at the core validation layer), a
// hidden GL window whose context the session binds to, and small helpers for the OpenXR calls.
//
// The window is an X11 one with a GLX context on a private Xvfb display, bound with the Xlib binding:
// this loader's validation layer does not know XR_MNDX_egl_enable's binding and refuses every session
// made with it, so the EGL binding (SDL's offscreen driver) is tested without the layer.

#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_PLATFORM_EGL
#define XR_USE_PLATFORM_XLIB
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <gtest/gtest.h>
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/gl_window.hpp"

namespace verdantia::xrtest {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// The lines of the runtime's record that contain `needle`, in order.
inline std::vector<std::string> lines_with(const std::string& text, const std::string& needle) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(needle) != std::string::npos) out.push_back(line);
    return out;
}

class XrHarness : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::unique_ptr<engine::GlWindow> window;
    XrInstance instance = XR_NULL_HANDLE;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    XrSession session = XR_NULL_HANDLE;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("verdantia_xr_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        setenv("XR_RUNTIME_JSON", VERDANTIA_XR_RUNTIME_JSON, 1);
        setenv("VERDANTIA_TEST_XR_RECORD", (dir / "record").c_str(), 1);
        unsetenv("VERDANTIA_TEST_XR_SCRIPT");
        validate(true);
    }

    void TearDown() override {
        if (session) xrDestroySession(session);
        if (instance) xrDestroyInstance(instance);
        window.reset();
        stop_display();
        if (validating_) {
            EXPECT_EQ(read_file(dir / "validation.txt"), "") << "the validation layer's report";
        }
        if (!HasFailure()) std::filesystem::remove_all(dir);
    }

    /// With the core validation layer, whose report must stay empty, or without it (a test that makes
    /// call-order errors on purpose).
    void validate(bool on) {
        validating_ = on;
        if (on) {
            setenv("XR_ENABLE_API_LAYERS", "XR_APILAYER_LUNARG_core_validation", 1);
            setenv("XR_CORE_VALIDATION_EXPORT_TYPE", "text", 1);
            setenv("XR_CORE_VALIDATION_FILE_NAME", (dir / "validation.txt").c_str(), 1);
        } else {
            unsetenv("XR_ENABLE_API_LAYERS");
        }
    }

    /// Binds sessions to an EGL context (SDL's offscreen driver) instead of GLX; call before create_session.
    void use_egl() { egl_ = true; }

    /// Starts a private Xvfb display and points DISPLAY at it. False when Xvfb does not start within 30 s.
    bool start_display() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        xvfb_ = fork();
        if (xvfb_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that crashes takes its display with it
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    void stop_display() {
        if (xvfb_ <= 0) return;
        kill(xvfb_, SIGTERM);
        waitpid(xvfb_, nullptr, 0);
        xvfb_ = -1;
    }

    void script(const std::string& text) {
        std::ofstream(dir / "script.txt") << text;
        setenv("VERDANTIA_TEST_XR_SCRIPT", (dir / "script.txt").c_str(), 1);
    }

    [[nodiscard]] std::string record() const { return read_file(dir / "record" / "record.txt"); }

    /// The instance with the given extensions; XR_SUCCESS or the failure.
    XrResult create_instance(const std::vector<const char*>& extensions = default_extensions()) {
        XrInstanceCreateInfo ci{};
        ci.type = XR_TYPE_INSTANCE_CREATE_INFO;
        std::snprintf(ci.applicationInfo.applicationName, sizeof ci.applicationInfo.applicationName, "xr_tests");
        ci.applicationInfo.apiVersion = XR_CURRENT_API_VERSION;
        ci.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
        ci.enabledExtensionNames = extensions.data();
        return xrCreateInstance(&ci, &instance);
    }

    static std::vector<const char*> default_extensions() {
        return {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME,          XR_MNDX_EGL_ENABLE_EXTENSION_NAME,
                XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME,    XR_FB_FOVEATION_EXTENSION_NAME,
                XR_FB_FOVEATION_CONFIGURATION_EXTENSION_NAME, XR_FB_SWAPCHAIN_UPDATE_STATE_EXTENSION_NAME,
                XR_EXT_CONFORMANCE_AUTOMATION_EXTENSION_NAME};
    }

    template <class F>
    F function(const char* name) {
        PFN_xrVoidFunction f = nullptr;
        EXPECT_EQ(xrGetInstanceProcAddr(instance, name, &f), XR_SUCCESS) << name;
        return reinterpret_cast<F>(f);
    }

    /// The hidden GL window, its context current: GLX on the private display, or EGL after use_egl().
    bool open_window() {
        if (window) return true;
        if (!egl_ && xvfb_ <= 0 && !start_display()) return false;
        setenv("SDL_VIDEODRIVER", egl_ ? "offscreen" : "x11", 1);
        engine::GlWindowSettings ws;
        ws.width = ws.height = 64;
        ws.headless = true;
        window = engine::GlWindow::create(ws);
        return window != nullptr;
    }

    /// Instance, system, the GL window and a session bound to its EGL context. XR_SUCCESS or the first failure.
    XrResult create_session() {
        if (!instance)
            if (XrResult r = create_instance(); r != XR_SUCCESS) return r;
        XrSystemGetInfo gi{};
        gi.type = XR_TYPE_SYSTEM_GET_INFO;
        gi.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
        if (XrResult r = xrGetSystem(instance, &gi, &system); r != XR_SUCCESS) return r;
        XrGraphicsRequirementsOpenGLKHR req{};
        req.type = XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR;
        auto requirements = function<PFN_xrGetOpenGLGraphicsRequirementsKHR>("xrGetOpenGLGraphicsRequirementsKHR");
        if (XrResult r = requirements(instance, system, &req); r != XR_SUCCESS) return r;
        if (!open_window()) return XR_ERROR_RUNTIME_FAILURE;
        XrGraphicsBindingEGLMNDX egl{};
        egl.type = XR_TYPE_GRAPHICS_BINDING_EGL_MNDX;
        XrGraphicsBindingOpenGLXlibKHR xlib{};
        xlib.type = XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR;
        if (egl_) {
            egl.getProcAddress = eglGetProcAddress;
            egl.display = eglGetCurrentDisplay();
            egl.context = eglGetCurrentContext();
            EGLint id = 0, n = 0;
            eglQueryContext(egl.display, egl.context, EGL_CONFIG_ID, &id);
            const EGLint attributes[] = {EGL_CONFIG_ID, id, EGL_NONE};
            eglChooseConfig(egl.display, attributes, &egl.config, 1, &n);
        } else {
            xlib.xDisplay = glXGetCurrentDisplay();
            xlib.glxContext = glXGetCurrentContext();
            xlib.glxDrawable = glXGetCurrentDrawable();
            int id = 0, n = 0;
            glXQueryContext(xlib.xDisplay, xlib.glxContext, GLX_FBCONFIG_ID, &id);
            const int attributes[] = {GLX_FBCONFIG_ID, id, None};
            GLXFBConfig* configs = glXChooseFBConfig(xlib.xDisplay, DefaultScreen(xlib.xDisplay), attributes, &n);
            if (configs && n > 0) {
                xlib.glxFBConfig = configs[0];
                if (XVisualInfo* vi = glXGetVisualFromFBConfig(xlib.xDisplay, configs[0])) {
                    xlib.visualid = static_cast<uint32_t>(vi->visualid);
                    XFree(vi);
                }
            }
            if (configs) XFree(configs);
        }
        XrSessionCreateInfo si{};
        si.type = XR_TYPE_SESSION_CREATE_INFO;
        si.next = egl_ ? static_cast<const void*>(&egl) : static_cast<const void*>(&xlib);
        si.systemId = system;
        return xrCreateSession(instance, &si, &session);
    }

    /// The next event, or type XR_TYPE_EVENT_DATA_BUFFER when there is none.
    XrEventDataBuffer poll() {
        XrEventDataBuffer e{};
        e.type = XR_TYPE_EVENT_DATA_BUFFER;
        if (xrPollEvent(instance, &e) != XR_SUCCESS) e.type = XR_TYPE_EVENT_DATA_BUFFER;
        return e;
    }

    /// Polls every queued event; the session states among them, in order.
    std::vector<XrSessionState> drain_states() {
        std::vector<XrSessionState> states;
        for (XrEventDataBuffer e = poll(); e.type != XR_TYPE_EVENT_DATA_BUFFER; e = poll())
            if (e.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED)
                states.push_back(reinterpret_cast<XrEventDataSessionStateChanged&>(e).state);
        return states;
    }

    XrResult begin_session() {
        XrSessionBeginInfo bi{};
        bi.type = XR_TYPE_SESSION_BEGIN_INFO;
        bi.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
        return xrBeginSession(session, &bi);
    }

    /// Waits, begins and ends one frame with `layers`; returns the frame state.
    XrFrameState frame(const std::vector<const XrCompositionLayerBaseHeader*>& layers = {}) {
        XrFrameState fs{};
        fs.type = XR_TYPE_FRAME_STATE;
        EXPECT_EQ(xrWaitFrame(session, nullptr, &fs), XR_SUCCESS);
        EXPECT_EQ(xrBeginFrame(session, nullptr), XR_SUCCESS);
        XrFrameEndInfo ei{};
        ei.type = XR_TYPE_FRAME_END_INFO;
        ei.displayTime = fs.predictedDisplayTime;
        ei.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
        ei.layerCount = static_cast<uint32_t>(layers.size());
        ei.layers = layers.data();
        EXPECT_EQ(xrEndFrame(session, &ei), XR_SUCCESS);
        return fs;
    }

    XrSpace reference_space(XrReferenceSpaceType type) {
        XrReferenceSpaceCreateInfo ci{};
        ci.type = XR_TYPE_REFERENCE_SPACE_CREATE_INFO;
        ci.referenceSpaceType = type;
        ci.poseInReferenceSpace.orientation.w = 1.0f;
        XrSpace space = XR_NULL_HANDLE;
        EXPECT_EQ(xrCreateReferenceSpace(session, &ci, &space), XR_SUCCESS);
        return space;
    }

    XrSpaceLocation locate(XrSpace space, XrSpace base, XrTime time) {
        XrSpaceLocation l{};
        l.type = XR_TYPE_SPACE_LOCATION;
        EXPECT_EQ(xrLocateSpace(space, base, time, &l), XR_SUCCESS);
        return l;
    }

    XrPath path(const char* text) {
        XrPath p = XR_NULL_PATH;
        EXPECT_EQ(xrStringToPath(instance, text, &p), XR_SUCCESS) << text;
        return p;
    }

private:
    bool validating_ = true;
    bool egl_ = false;
    pid_t xvfb_ = -1;
};

}  // namespace verdantia::xrtest
