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

#include "runtime_state.hpp"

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
