// The scripted runtime's swapchains: GL textures made in the caller's context.

#include "runtime_state.hpp"

namespace verdantia::xrtest {

// Makes swapchains of three GL textures each and checks the order in which the caller uses their
// images. Each call takes the runtime's lock and can return a result injected by the script before
// it looks at its handle. An image index goes from the acquired queue to the waited one and ends
// in last_released, so acquire, wait and release have to follow one another. Waiting only moves an
// index between the queues and does not block.
XRAPI_ATTR XrResult XRAPI_CALL EnumerateSwapchainFormats(XrSession session, uint32_t capacity, uint32_t* count,
                                                         int64_t* out) {
    XRT_ENTER("xrEnumerateSwapchainFormats");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    XRT_RETURN(two_call(capacity, count, out, rt().script.formats));
}

// Every check comes before make(), so a refused request leaves neither a live object nor textures
// behind. The format must be in the script's list, the same one xrEnumerateSwapchainFormats
// returns.
XRAPI_ATTR XrResult XRAPI_CALL CreateSwapchain(XrSession session, const XrSwapchainCreateInfo* info, XrSwapchain* out) {
    XRT_ENTER("xrCreateSwapchain");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !out || info->type != XR_TYPE_SWAPCHAIN_CREATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    const auto& formats = rt().script.formats;
    if (std::find(formats.begin(), formats.end(), info->format) == formats.end())
        XRT_RETURN(XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED);
    // The textures below are plain 2D ones, without cube faces, array layers, a mip chain or
    // multisampling.
    if (info->faceCount != 1 || info->arraySize != 1 || info->mipCount != 1 || info->sampleCount != 1)
        XRT_RETURN(XR_ERROR_FEATURE_UNSUPPORTED);
    if (info->width == 0 || info->height == 0 || info->width > 4096 || info->height > 4096)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    // The GL calls below act on whichever context is current on this thread, so this is checked
    // before the first of them.
    if (!context_current(s)) XRT_RETURN(XR_ERROR_GRAPHICS_DEVICE_INVALID);
    Swapchain* sc = make<Swapchain>();
    sc->session = s;
    sc->format = info->format;
    sc->width = info->width;
    sc->height = info->height;
    sc->textures.resize(SWAPCHAIN_IMAGES);
    GLint old = 0;
    // The caller's 2D binding is kept here and put back after the loop, so that making a swapchain
    // does not change what the application has bound.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &old);
    glGenTextures(SWAPCHAIN_IMAGES, sc->textures.data());
    for (GLuint t : sc->textures) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexStorage2D(GL_TEXTURE_2D, 1, static_cast<GLenum>(info->format), static_cast<GLsizei>(info->width),
                       static_cast<GLsizei>(info->height));
        // GL's default minifying filter reads mipmaps, and these textures have a single level.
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

// A call with capacity 0 only reports the count. This does not go through two_call because the
// elements are typed structures: the caller fills in each type, and only the image member is
// written here.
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
    // Images waited but not released still count as held. With two acquired and one waited the sum
    // is 3, so another acquire fails until a release.
    if (sc->acquired.size() + sc->waited.size() >= SWAPCHAIN_IMAGES) XRT_RETURN(XR_ERROR_CALL_ORDER_INVALID);
    *index = sc->next;
    sc->acquired.push_back(sc->next);
    // Indices run 0, 1, 2, 0. As images are also released in the order they were acquired, the
    // next index is free whenever the check above passes.
    sc->next = (sc->next + 1) % SWAPCHAIN_IMAGES;
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL WaitSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageWaitInfo* info) {
    XRT_ENTER("xrWaitSwapchainImage");
    Swapchain* sc = swapchain_of(swapchain);
    if (!sc) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (sc->session->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    // Only one image may be waited at a time: the one before it must be released first, even if
    // more are already acquired.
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
    // The waited queue holds one image at most, so its front is the image being released. Before
    // the first release last_released is -1.
    sc->last_released = static_cast<int>(sc->waited.front());
    sc->waited.pop_front();
    XRT_RETURN(XR_SUCCESS);
}

}  // namespace verdantia::xrtest
