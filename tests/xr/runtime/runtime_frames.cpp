// The scripted runtime's session begin and end, frames, layers and captures, and views.

#include "runtime_state.hpp"

namespace verdantia::xrtest {

// Takes a session from READY to SYNCHRONIZED and resets its frame bookkeeping.
XRAPI_ATTR XrResult XRAPI_CALL BeginSession(XrSession session, const XrSessionBeginInfo* info) {
    XRT_ENTER("xrBeginSession");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_SESSION_BEGIN_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (info->primaryViewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        XRT_RETURN(XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED);
    // Tested before the state, because a running session is no longer READY and a second begin
    // would otherwise be answered with the less exact SESSION_NOT_READY.
    if (s->running) XRT_RETURN(XR_ERROR_SESSION_RUNNING);
    if (s->state != XR_SESSION_STATE_READY) XRT_RETURN(XR_ERROR_SESSION_NOT_READY);
    s->running = true;
    // Waits and display times left from an earlier run must go, or BeginFrame and EndFrame would
    // accept them in this one.
    s->waits = 0;
    s->begun = false;
    s->open_times.clear();
    // Cleared so that a stop requested in an earlier run doesn't decide where the next EndSession
    // leads.
    s->exit_after_stop = s->ready_after_stop = false;
    // The starting point for real-time pacing: WaitFrame adds one period to it for the first
    // frame.
    s->next_wake = Clock::now();
    set_state(s, XR_SESSION_STATE_SYNCHRONIZED);
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL EndSession(XrSession session) {
    XRT_ENTER("xrEndSession");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (!s->running) XRT_RETURN(XR_ERROR_SESSION_NOT_RUNNING);
    if (s->state != XR_SESSION_STATE_STOPPING) XRT_RETURN(XR_ERROR_SESSION_NOT_STOPPING);
    s->running = false;
    // The session passes through IDLE in every case and may then go one step further. Exit is
    // tested first and wins if both flags are set.
    set_state(s, XR_SESSION_STATE_IDLE);
    if (s->exit_after_stop)
        set_state(s, XR_SESSION_STATE_EXITING);
    else if (s->ready_after_stop)
        set_state(s, XR_SESSION_STATE_READY);
    XRT_RETURN(XR_SUCCESS);
}

// Only passes the request on. The application still has to end the session itself, and EndSession
// demands the STOPPING state.
XRAPI_ATTR XrResult XRAPI_CALL RequestExitSession(XrSession session) {
    XRT_ENTER("xrRequestExitSession");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (!s->running) XRT_RETURN(XR_ERROR_SESSION_NOT_RUNNING);
    session_command(s, "exit");
    XRT_RETURN(XR_SUCCESS);
}

// Frame period in nanoseconds, rounded to the nearest: 72 Hz gives 13888889 and 90 Hz gives
// 11111111. A rate of zero or below counts as 72, which also avoids a division by zero.
int64_t period_of(const Session* s) {
    const float hz = s->refresh > 0.0f ? s->refresh : 72.0f;
    return static_cast<int64_t>(std::llround(1e9 / hz));
}

// Works out the frame's times inside the inner block and sleeps after it, so nothing scoped to the
// block is held while the thread waits.
XRAPI_ATTR XrResult XRAPI_CALL WaitFrame(XrSession session, const XrFrameWaitInfo* info, XrFrameState* state) {
    Clock::time_point wake{};
    {
        XRT_ENTER("xrWaitFrame");
        Session* s = session_of(session);
        if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
        if ((info && info->type != XR_TYPE_FRAME_WAIT_INFO) || !state || state->type != XR_TYPE_FRAME_STATE)
            XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
        if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
        if (!s->running) XRT_RETURN(XR_ERROR_SESSION_NOT_RUNNING);
        // The frame number moves on before run_due, so commands are checked against the frame that
        // is starting.
        ++rt().frame;
        run_due();
        // Checked a second time because a command that has just run may have lost the session.
        if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
        // Must come after the due commands and before shouldRender is filled in, so that the
        // answer reflects this frame's state.
        step_state(s);
        const int64_t period = period_of(s);
        if (rt().script.realtime) {
            // Never aims for a time already past. With the last wake at 100 ms and a period of 14
            // ms, a call at 105 ms wakes at 114 ms, but a call at 130 ms wakes at once and starts
            // counting from there. Missed frames are dropped and not made up in a burst.
            s->next_wake = std::max(s->next_wake + std::chrono::nanoseconds(period), Clock::now());
            wake = s->next_wake;
            s->predicted = FIRST_FRAME_TIME +
                           std::chrono::duration_cast<std::chrono::nanoseconds>(wake.time_since_epoch()).count() +
                           period;
        } else {
            // Without real time the clock is purely counted: FIRST_FRAME_TIME first, then one
            // period more per frame, however long the application takes. Zero stands for no frame
            // so far, and wake stays unset, so there is no sleep.
            s->predicted = s->predicted ? s->predicted + period : FIRST_FRAME_TIME;
        }
        state->predictedDisplayTime = s->predicted;
        state->predictedDisplayPeriod = period;
        // Frames are still waited for, begun and ended in the other running states, but the
        // application is told not to draw.
        state->shouldRender = s->state == XR_SESSION_STATE_VISIBLE || s->state == XR_SESSION_STATE_FOCUSED;
        // Counts waits that no BeginFrame has used yet.
        ++s->waits;
        // EndFrame accepts only display times found here. The set is ordered, so trimming it to
        // four drops the earliest time first.
        s->open_times.insert(s->predicted);
        while (s->open_times.size() > 4) s->open_times.erase(s->open_times.begin());
        // XRT_RETURN would leave the function before the sleep, so the result is reported
        // directly.
        done(call_, XR_SUCCESS);
    }
    if (wake != Clock::time_point{}) std::this_thread::sleep_until(wake);
    return XR_SUCCESS;
}

// Uses up one WaitFrame per call, and fails when none is left. A null info is accepted.
XRAPI_ATTR XrResult XRAPI_CALL BeginFrame(XrSession session, const XrFrameBeginInfo* info) {
    XRT_ENTER("xrBeginFrame");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (info && info->type != XR_TYPE_FRAME_BEGIN_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (!s->running) XRT_RETURN(XR_ERROR_SESSION_NOT_RUNNING);
    if (s->waits == 0) XRT_RETURN(XR_ERROR_CALL_ORDER_INVALID);
    --s->waits;
    // Beginning over a frame that was never ended replaces it. XR_FRAME_DISCARDED is a success
    // code: the new frame is open, and a single EndFrame closes it.
    const bool discarded = s->begun;
    s->begun = true;
    XRT_RETURN(discarded ? XR_FRAME_DISCARDED : XR_SUCCESS);
}

// Checks the whole submission before changing anything, so after an error the frame is still begun
// and EndFrame can be called again with the same display time.
XRAPI_ATTR XrResult XRAPI_CALL EndFrame(XrSession session, const XrFrameEndInfo* info) {
    XRT_ENTER("xrEndFrame");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_FRAME_END_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (!s->running) XRT_RETURN(XR_ERROR_SESSION_NOT_RUNNING);
    if (!s->begun) XRT_RETURN(XR_ERROR_CALL_ORDER_INVALID);
    // The time must equal one handed out by WaitFrame and not yet ended or trimmed away.
    if (!s->open_times.count(info->displayTime)) XRT_RETURN(XR_ERROR_TIME_INVALID);
    if (info->environmentBlendMode != XR_ENVIRONMENT_BLEND_MODE_OPAQUE)
        XRT_RETURN(XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED);
    if (info->layerCount > MAX_LAYERS) XRT_RETURN(XR_ERROR_LAYER_LIMIT_EXCEEDED);
    if (info->layerCount > 0 && !info->layers) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    // Checks one swapchain reference and puts the error in why when it returns false. A negative
    // last_released means no image has been released so far, so there would be nothing to show.
    auto sub_image_ok = [&](const XrSwapchainSubImage& sub, XrResult& why) {
        Swapchain* sc = swapchain_of(sub.swapchain);
        if (!sc || sc->session != s || sc->last_released < 0 || sub.imageArrayIndex != 0) {
            why = XR_ERROR_LAYER_INVALID;
            return false;
        }
        // Negative offsets and empty extents are refused before the casts to unsigned. On a
        // swapchain 1024 wide, offset 512 with width 512 just fits, and width 513 does not.
        const XrRect2Di& r = sub.imageRect;
        if (r.offset.x < 0 || r.offset.y < 0 || r.extent.width <= 0 || r.extent.height <= 0 ||
            static_cast<uint32_t>(r.offset.x + r.extent.width) > sc->width ||
            static_cast<uint32_t>(r.offset.y + r.extent.height) > sc->height) {
            why = XR_ERROR_SWAPCHAIN_RECT_INVALID;
            return false;
        }
        return true;
    };
    std::string kinds;
    const XrCompositionLayerProjection* projection = nullptr;
    for (uint32_t i = 0; i < info->layerCount; ++i) {
        const XrCompositionLayerBaseHeader* layer = info->layers[i];
        if (!layer) XRT_RETURN(XR_ERROR_LAYER_INVALID);
        if (!space_of(layer->space)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
        XrResult why = XR_SUCCESS;
        // The type in the shared header decides which structure the pointer is cast to, and types
        // other than projection and quad are refused.
        if (layer->type == XR_TYPE_COMPOSITION_LAYER_PROJECTION) {
            const auto* p = reinterpret_cast<const XrCompositionLayerProjection*>(layer);
            if (p->viewCount != 2 || !p->views) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
            for (uint32_t v = 0; v < 2; ++v)
                if (!sub_image_ok(p->views[v].subImage, why)) XRT_RETURN(why);
            // Only the first projection layer can be captured. Later ones are still checked and
            // logged.
            if (!projection) projection = p;
            kinds += " projection";
        } else if (layer->type == XR_TYPE_COMPOSITION_LAYER_QUAD) {
            if (!sub_image_ok(reinterpret_cast<const XrCompositionLayerQuad*>(layer)->subImage, why)) XRT_RETURN(why);
            kinds += " quad";
        } else {
            XRT_RETURN(XR_ERROR_LAYER_INVALID);
        }
    }
    // From here on the submission is accepted. Erasing the time means it can't be ended twice.
    s->begun = false;
    s->open_times.erase(info->displayTime);
    // Each kind brings its own leading space, so two layers read "layers 2 projection quad" and
    // none reads "layers 0".
    record("layers %u%s", info->layerCount, kinds.c_str());
    // A pending capture waits for a frame with a projection layer; frames without one leave it in
    // place.
    if (projection && !s->capture.empty()) {
        static const char* eyes[2] = {"left", "right"};
        for (int v = 0; v < 2; ++v) {
            const XrSwapchainSubImage& sub = projection->views[v].subImage;
            // The lookup and the image index below need no new test, as sub_image_ok has already
            // passed both eyes of this layer.
            Swapchain* sc = swapchain_of(sub.swapchain);
            // A capture named "shots/a" is written as "shots/a-left.png" and "shots/a-right.png".
            const std::string path = s->capture + "-" + eyes[v] + ".png";
            std::string error;
            if (capture_texture(sc->textures[static_cast<size_t>(sc->last_released)], sc->format,
                                sub.imageRect.offset.x, sub.imageRect.offset.y, sub.imageRect.extent.width,
                                sub.imageRect.extent.height, path, error))
                record("capture %s %dx%d", path.c_str(), sub.imageRect.extent.width, sub.imageRect.extent.height);
            else
                record("capture_failed %s %s", path.c_str(), error.c_str());
        }
        // Cleared even if writing failed, so a capture is tried on one frame only and a failure
        // shows up in the log.
        s->capture.clear();
    }
    XRT_RETURN(XR_SUCCESS);
}

// Places both eyes relative to the given space. The display time is only checked for being
// positive: the poses come from the scripted head as it stands now, with no prediction.
XRAPI_ATTR XrResult XRAPI_CALL LocateViews(XrSession session, const XrViewLocateInfo* info, XrViewState* view_state,
                                           uint32_t capacity, uint32_t* count, XrView* views) {
    XRT_ENTER("xrLocateViews");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || info->type != XR_TYPE_VIEW_LOCATE_INFO || !view_state || view_state->type != XR_TYPE_VIEW_STATE ||
        !count)
        XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (s->lost) XRT_RETURN(XR_ERROR_SESSION_LOST);
    if (info->viewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        XRT_RETURN(XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED);
    if (info->displayTime <= 0) XRT_RETURN(XR_ERROR_TIME_INVALID);
    Space* base = space_of(info->space);
    if (!base) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    *count = 2;
    // A capacity of zero is a size query: the count has been set, and neither the views nor the
    // view state are written.
    if (capacity == 0) XRT_RETURN(XR_SUCCESS);
    if (!views) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (capacity < 2) XRT_RETURN(XR_ERROR_SIZE_INSUFFICIENT);
    Pose b;
    // With the head off or the space not locatable the call still succeeds, but the flags are zero
    // and the views get identity poses. Callers have to look at the flags.
    const bool located = rt().head_on && locate_in_stage(base, b);
    view_state->viewStateFlags = located
                                     ? XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT |
                                           XR_VIEW_STATE_ORIENTATION_TRACKED_BIT | XR_VIEW_STATE_POSITION_TRACKED_BIT
                                     : 0;
    for (int v = 0; v < 2; ++v) {
        if (views[v].type != XR_TYPE_VIEW) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
        // Each eye sits half the separation to the side along the head's own x axis, so 0.06 would
        // give -0.03 and 0.03. Pose takes the quaternion's w first, whereas XrPosef in the next
        // line takes it last; both literals are the identity.
        const Pose eye = rt().head * Pose{{1, 0, 0, 0}, {(v == 0 ? -0.5f : 0.5f) * EYE_SEPARATION, 0, 0}};
        // b leads from the base space to the stage, so its inverse brings the eye from the stage
        // into the base space.
        views[v].pose = located ? to_xr(inverse(b) * eye) : XrPosef{{0, 0, 0, 1}, {0, 0, 0}};
        // The order is left, right, up, down, with left and down negative, which makes the view
        // symmetric.
        views[v].fov = {-HALF_FOV, HALF_FOV, HALF_FOV, -HALF_FOV};
    }
    XRT_RETURN(XR_SUCCESS);
}

}  // namespace verdantia::xrtest
