// The scripted runtime's display: swapchain images made in the caller's GL context, layers checked and
// counted, captured views written as sRGB pictures, refresh rates and foveation.

#include <optional>

#include "engine/image/image.hpp"
#include "xr_harness.hpp"

namespace verdantia::xrtest {
namespace {

constexpr int64_t SRGB8_ALPHA8 = 0x8C43, RGBA8 = 0x8058, RGBA16F = 0x881A;

// Adds swapchain and layer steps to XrHarness. A test calls running() first, because the
// swapchains belong to the session, then makes its swapchains, draws into them and shows them.
class XrRuntimeDisplay : public XrHarness {
protected:
    // The index returned by an acquire selects the entry of `images` to draw into, so the list
    // must keep the order in which it was enumerated.
    struct Eye {
        XrSwapchain chain = XR_NULL_HANDLE;
        std::vector<XrSwapchainImageOpenGLKHR> images;
    };

    void running() {
        ASSERT_EQ(create_session(), XR_SUCCESS);
        ASSERT_EQ(begin_session(), XR_SUCCESS);
        // Three frames go by here, so the first frame a test makes itself is number 4. Frame
        // numbers in the tests' scripts count on this.
        for (int i = 0; i < 3; ++i) frame();
        drain_states();
    }

    Eye swapchain(int64_t format, uint32_t w, uint32_t h) {
        XrSwapchainCreateInfo ci{};
        ci.type = XR_TYPE_SWAPCHAIN_CREATE_INFO;
        ci.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
        ci.format = format;
        ci.width = w;
        ci.height = h;
        // One sample, face, layer and mip level give a plain 2D texture, which is how draw()
        // attaches it.
        ci.sampleCount = ci.faceCount = ci.arraySize = ci.mipCount = 1;
        Eye eye;
        // EXPECT instead of ASSERT, because a fatal assertion returns without a value and this
        // function must return an Eye.
        EXPECT_EQ(xrCreateSwapchain(session, &ci, &eye.chain), XR_SUCCESS);
        uint32_t n = 0;
        EXPECT_EQ(xrEnumerateSwapchainImages(eye.chain, 0, &n, nullptr), XR_SUCCESS);
        // The first call asks only for the count. The elements need their type set before the
        // second call fills in the texture names.
        eye.images.assign(n, {XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR, nullptr, 0});
        EXPECT_EQ(xrEnumerateSwapchainImages(eye.chain, n, &n,
                                             reinterpret_cast<XrSwapchainImageBaseHeader*>(eye.images.data())),
                  XR_SUCCESS);
        return eye;
    }

    // Acquires an image, clears it to `value` in every channel (alpha 1), releases it.
    void draw(const Eye& eye, float value) {
        uint32_t index = 0;
        // OpenXR requires this order: acquire, wait, write, release. The infinite timeout below
        // means the wait does not end early with a timeout.
        ASSERT_EQ(xrAcquireSwapchainImage(eye.chain, nullptr, &index), XR_SUCCESS);
        XrSwapchainImageWaitInfo wi{};
        wi.type = XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO;
        wi.timeout = XR_INFINITE_DURATION;
        ASSERT_EQ(xrWaitSwapchainImage(eye.chain, &wi), XR_SUCCESS);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, eye.images[index].image, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glDisable(GL_FRAMEBUFFER_SRGB);  // values stored as they are, whatever the format
        glClearColor(value, value, value, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        // Makes the clear complete before the image is handed back.
        glFinish();
        ASSERT_EQ(xrReleaseSwapchainImage(eye.chain, nullptr), XR_SUCCESS);
    }

    // One frame whose projection layer shows `left` and `right`, each a w x h rectangle at the origin.
    void show(XrSpace space, const Eye& left, const Eye& right, int w, int h) {
        XrCompositionLayerProjectionView views[2]{};
        for (int v = 0; v < 2; ++v) {
            views[v].type = XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW;
            // The zeroed struct would hold an all-zero quaternion, which is no valid rotation; w =
            // 1 makes it the identity.
            views[v].pose.orientation.w = 1.0f;
            // Left, right, up and down in radians, hence the signs.
            views[v].fov = {-0.8f, 0.8f, 0.8f, -0.8f};
            views[v].subImage.swapchain = v == 0 ? left.chain : right.chain;
            views[v].subImage.imageRect = {{0, 0}, {w, h}};
        }
        XrCompositionLayerProjection layer{};
        layer.type = XR_TYPE_COMPOSITION_LAYER_PROJECTION;
        layer.space = space;
        layer.viewCount = 2;
        layer.views = views;
        // The layer points at the local `views`, so both must stay alive until frame() returns.
        frame({reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer)});
    }
};

TEST_F(XrRuntimeDisplay, CapturesEachEyeAsAnSrgbPicture) {
    // The eye size matches the swapchains made below. The capture falls due on frame 5, which is
    // submitted without a layer.
    script("eye_size 32 24\nat 5 capture " + (dir / "shot").string() + "\n");
    running();  // frames 1-3
    uint32_t n = 0;
    ASSERT_EQ(xrEnumerateSwapchainFormats(session, 0, &n, nullptr), XR_SUCCESS);
    std::vector<int64_t> formats(n);
    ASSERT_EQ(xrEnumerateSwapchainFormats(session, n, &n, formats.data()), XR_SUCCESS);
    // The script has no `formats` line, so this is the list offered by default, in order.
    EXPECT_EQ(formats, (std::vector<int64_t>{SRGB8_ALPHA8, RGBA8, RGBA16F}));
    // Both eyes are cleared to the same stored value, but one format holds sRGB and the other
    // linear values, so the two pictures must differ.
    const Eye left = swapchain(SRGB8_ALPHA8, 32, 24), right = swapchain(RGBA8, 32, 24);
    const XrSpace stage = reference_space(XR_REFERENCE_SPACE_TYPE_STAGE);
    draw(left, 0.5f);
    draw(right, 0.5f);
    show(stage, left, right, 32, 24);  // 4: not captured
    EXPECT_FALSE(std::filesystem::exists(dir / "shot-left.png"));
    frame();  // 5: the capture waits for a frame with a projection layer
    draw(left, 0.5f);
    draw(right, 0.5f);
    show(stage, left, right, 32, 24);  // 6
    const std::optional<engine::Image> l = engine::load_png(dir / "shot-left.png");
    const std::optional<engine::Image> r = engine::load_png(dir / "shot-right.png");
    ASSERT_TRUE(l && r);
    EXPECT_EQ(l->width, 32);
    EXPECT_EQ(l->height, 24);
    // 0.5 x 255 = 127.5, stored as 128 because draw() turns off the framebuffer's sRGB conversion.
    EXPECT_EQ(l->pixel(3, 3)[0], 128);  // sRGB values kept as they are
    // 128 / 255 = 0.502, and 1.055 x 0.502^(1/2.4) - 0.055 = 0.737, which times 255 rounds to 188.
    EXPECT_EQ(r->pixel(3, 3)[0], 188);  // linear 0.5 (128) encoded to sRGB
    // Alpha is not a colour value and takes no sRGB curve, so 1.0 stays 255.
    EXPECT_EQ(r->pixel(3, 3)[3], 255);
    const std::string rec = record();
    // Frames 4 and 6 carry a layer; frame 5 has none.
    EXPECT_EQ(lines_with(rec, "layers 1 projection").size(), 2u);
    EXPECT_EQ(lines_with(rec, "6 capture ").size(), 2u) << rec;
    EXPECT_EQ(lines_with(rec, "swapchain GL_SRGB8_ALPHA8 32x24").size(), 1u) << rec;
}

TEST_F(XrRuntimeDisplay, RefusesLayersItCannotShow) {
    validate(false);  // the bad layers are made on purpose
    running();
    const Eye left = swapchain(RGBA16F, 16, 16), right = swapchain(RGBA16F, 16, 16);
    const XrSpace stage = reference_space(XR_REFERENCE_SPACE_TYPE_STAGE);
    // The field of view stays zero in these views, and the last call below still expects success.
    XrCompositionLayerProjectionView views[2]{};
    for (int v = 0; v < 2; ++v) {
        views[v].type = XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW;
        views[v].pose.orientation.w = 1.0f;
        views[v].subImage.swapchain = v == 0 ? left.chain : right.chain;
        views[v].subImage.imageRect = {{0, 0}, {16, 16}};
    }
    XrCompositionLayerProjection layer{};
    layer.type = XR_TYPE_COMPOSITION_LAYER_PROJECTION;
    layer.space = stage;
    layer.viewCount = 2;
    layer.views = views;
    // The array holds a pointer to `layer`, which in turn points at `views`, so edits made between
    // the calls below reach the next xrEndFrame without rebuilding anything.
    const XrCompositionLayerBaseHeader* layers[] = {reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer)};
    // The fatal assertions inside leave only the lambda, so the test goes on to its next step
    // after one fails.
    auto end_with = [&](XrResult expected) {
        XrFrameState fs{};
        fs.type = XR_TYPE_FRAME_STATE;
        ASSERT_EQ(xrWaitFrame(session, nullptr, &fs), XR_SUCCESS);
        // A refused xrEndFrame leaves its frame begun: the next one discards it.
        const XrResult begun = xrBeginFrame(session, nullptr);
        ASSERT_TRUE(begun == XR_SUCCESS || begun == XR_FRAME_DISCARDED) << begun;
        XrFrameEndInfo ei{};
        ei.type = XR_TYPE_FRAME_END_INFO;
        ei.displayTime = fs.predictedDisplayTime;
        ei.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
        ei.layerCount = 1;
        ei.layers = layers;
        EXPECT_EQ(xrEndFrame(session, &ei), expected);
    };
    end_with(XR_ERROR_LAYER_INVALID);  // no image of either swapchain released yet
    draw(left, 0.2f);
    draw(right, 0.2f);
    // Offset 8 plus width 16 reaches 24 in an image 16 wide. Both swapchains have a released image
    // by now, so the rectangle is the only thing left to refuse.
    views[1].subImage.imageRect = {{8, 0}, {16, 16}};
    end_with(XR_ERROR_SWAPCHAIN_RECT_INVALID);
    // Each fault is undone before the next is made, so every call has a single cause for its
    // result.
    views[1].subImage.imageRect = {{0, 0}, {16, 16}};
    layer.viewCount = 1;
    end_with(XR_ERROR_VALIDATION_FAILURE);
    layer.viewCount = 2;
    // The same layer passes once corrected, which also shows that the refusals did not leave the
    // session unusable.
    end_with(XR_SUCCESS);
}

TEST_F(XrRuntimeDisplay, RefreshRatesAndFoveation) {
    // The first 60 is the present rate; the remaining three numbers are the supported list.
    script("refresh 60 60 72 89.99\n");
    running();
    auto enumerate = function<PFN_xrEnumerateDisplayRefreshRatesFB>("xrEnumerateDisplayRefreshRatesFB");
    auto current = function<PFN_xrGetDisplayRefreshRateFB>("xrGetDisplayRefreshRateFB");
    auto request = function<PFN_xrRequestDisplayRefreshRateFB>("xrRequestDisplayRefreshRateFB");
    uint32_t n = 0;
    float rates[4] = {};
    ASSERT_EQ(enumerate(session, 4, &n, rates), XR_SUCCESS);
    EXPECT_EQ(std::vector<float>(rates, rates + n), (std::vector<float>{60.0f, 72.0f, 89.99f}));
    float rate = 0;
    ASSERT_EQ(current(session, &rate), XR_SUCCESS);
    EXPECT_FLOAT_EQ(rate, 60.0f);
    // The period is in nanoseconds: 1,000,000,000 / 60 rounds to 16,666,667. At 72 Hz it rounds to
    // 13,888,889.
    EXPECT_EQ(frame().predictedDisplayPeriod, 16'666'667);
    ASSERT_EQ(request(session, 72.0f), XR_SUCCESS);
    bool told = false;
    // A result still typed as the plain buffer means the queue is empty. Events of other types are
    // read and dropped.
    for (XrEventDataBuffer e = poll(); e.type != XR_TYPE_EVENT_DATA_BUFFER; e = poll())
        if (e.type == XR_TYPE_EVENT_DATA_DISPLAY_REFRESH_RATE_CHANGED_FB) {
            const auto& c = reinterpret_cast<XrEventDataDisplayRefreshRateChangedFB&>(e);
            told = c.fromDisplayRefreshRate == 60.0f && c.toDisplayRefreshRate == 72.0f;
        }
    EXPECT_TRUE(told);
    EXPECT_EQ(frame().predictedDisplayPeriod, 13'888'889);
    EXPECT_EQ(lines_with(record(), "refresh 72.00").size(), 1u);

    auto create = function<PFN_xrCreateFoveationProfileFB>("xrCreateFoveationProfileFB");
    auto update = function<PFN_xrUpdateSwapchainFB>("xrUpdateSwapchainFB");
    auto destroy = function<PFN_xrDestroyFoveationProfileFB>("xrDestroyFoveationProfileFB");
    XrFoveationLevelProfileCreateInfoFB level{};
    level.type = XR_TYPE_FOVEATION_LEVEL_PROFILE_CREATE_INFO_FB;
    level.level = XR_FOVEATION_LEVEL_HIGH_FB;
    level.dynamic = XR_FOVEATION_DYNAMIC_DISABLED_FB;
    XrFoveationProfileCreateInfoFB pi{};
    pi.type = XR_TYPE_FOVEATION_PROFILE_CREATE_INFO_FB;
    // The level travels in the `next` chain, so `level` must still exist when create is called.
    pi.next = &level;
    XrFoveationProfileFB profile = XR_NULL_HANDLE;
    ASSERT_EQ(create(session, &pi, &profile), XR_SUCCESS);
    const Eye eye = swapchain(SRGB8_ALPHA8, 16, 16);
    XrSwapchainStateFoveationFB state{};
    state.type = XR_TYPE_SWAPCHAIN_STATE_FOVEATION_FB;
    state.profile = profile;
    ASSERT_EQ(update(eye.chain, reinterpret_cast<const XrSwapchainStateBaseHeaderFB*>(&state)), XR_SUCCESS);
    // XR_FOVEATION_LEVEL_HIGH_FB has the value 3, which is the number in the record.
    EXPECT_EQ(lines_with(record(), "foveation 3").size(), 1u);
    EXPECT_EQ(destroy(profile), XR_SUCCESS);
}

TEST_F(XrRuntimeDisplay, AnUnsupportedRateIsRefused) {
    validate(false);
    script("refresh 0\n");  // no rates reported, none present
    running();
    auto request = function<PFN_xrRequestDisplayRefreshRateFB>("xrRequestDisplayRefreshRateFB");
    auto enumerate = function<PFN_xrEnumerateDisplayRefreshRatesFB>("xrEnumerateDisplayRefreshRatesFB");
    // Starts away from 0, so the check below holds only if the call really writes the count.
    uint32_t n = 7;
    ASSERT_EQ(enumerate(session, 0, &n, nullptr), XR_SUCCESS);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(request(session, 72.0f), XR_ERROR_DISPLAY_REFRESH_RATE_UNSUPPORTED_FB);
    EXPECT_EQ(frame().predictedDisplayPeriod, 13'888'889);  // frames still come, at 72 Hz
}

}  // namespace
}  // namespace verdantia::xrtest
