// The scripted runtime's reference and action spaces.

#include "runtime_state.hpp"

namespace verdantia::xrtest {

XRAPI_ATTR XrResult XRAPI_CALL EnumerateReferenceSpaces(XrSession session, uint32_t capacity, uint32_t* count,
                                                        XrReferenceSpaceType* out) {
    XRT_ENTER("xrEnumerateReferenceSpaces");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    std::vector<XrReferenceSpaceType> items{XR_REFERENCE_SPACE_TYPE_VIEW, XR_REFERENCE_SPACE_TYPE_LOCAL};
    // View and local are offered in every script, stage only when the script has one.
    // CreateReferenceSpace and GetReferenceSpaceBoundsRect repeat this rule, so a new type has to
    // be added in all three.
    if (rt().script.stage) items.push_back(XR_REFERENCE_SPACE_TYPE_STAGE);
    XRT_RETURN(two_call(capacity, count, out, items));
}

XRAPI_ATTR XrResult XRAPI_CALL CreateReferenceSpace(XrSession session, const XrReferenceSpaceCreateInfo* info,
                                                    XrSpace* out) {
    XRT_ENTER("xrCreateReferenceSpace");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !out || info->type != XR_TYPE_REFERENCE_SPACE_CREATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    const XrReferenceSpaceType t = info->referenceSpaceType;
    if (t != XR_REFERENCE_SPACE_TYPE_VIEW && t != XR_REFERENCE_SPACE_TYPE_LOCAL &&
        !(t == XR_REFERENCE_SPACE_TYPE_STAGE && rt().script.stage))
        XRT_RETURN(XR_ERROR_REFERENCE_SPACE_UNSUPPORTED);
    // All checks come before make(), so a refused call leaves no half-built space behind.
    if (!pose_valid(info->poseInReferenceSpace)) XRT_RETURN(XR_ERROR_POSE_INVALID);
    Space* sp = make<Space>();
    sp->session = s;
    sp->reference = t;
    sp->offset = from_xr(info->poseInReferenceSpace);
    // The session's list is what frees the space if the application does not: destroy_session
    // deletes whatever is still in it.
    s->spaces.push_back(sp);
    *out = reinterpret_cast<XrSpace>(handle_of(sp));
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL GetReferenceSpaceBoundsRect(XrSession session, XrReferenceSpaceType type,
                                                           XrExtent2Df* out) {
    XRT_ENTER("xrGetReferenceSpaceBoundsRect");
    if (!session_of(session)) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!out) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    if (type != XR_REFERENCE_SPACE_TYPE_VIEW && type != XR_REFERENCE_SPACE_TYPE_LOCAL &&
        !(type == XR_REFERENCE_SPACE_TYPE_STAGE && rt().script.stage))
        XRT_RETURN(XR_ERROR_REFERENCE_SPACE_UNSUPPORTED);
    if (type == XR_REFERENCE_SPACE_TYPE_STAGE) {
        *out = {2.0f, 2.0f};
        XRT_RETURN(XR_SUCCESS);
    }
    *out = {0.0f, 0.0f};
    // A success code, not an error: view and local spaces are known but have no bounds, hence the
    // zero extent.
    XRT_RETURN(XR_SPACE_BOUNDS_UNAVAILABLE);
}

XRAPI_ATTR XrResult XRAPI_CALL CreateActionSpace(XrSession session, const XrActionSpaceCreateInfo* info, XrSpace* out) {
    XRT_ENTER("xrCreateActionSpace");
    Session* s = session_of(session);
    if (!s) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!info || !out || info->type != XR_TYPE_ACTION_SPACE_CREATE_INFO) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    Action* a = action_of(info->action);
    if (!a) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    // Only pose actions have a place to locate, so a boolean or float action is refused.
    if (a->type != XR_ACTION_TYPE_POSE_INPUT) XRT_RETURN(XR_ERROR_ACTION_TYPE_MISMATCH);
    // A null path ties the space to no particular hand. Any other path must be one the action was
    // created with: an action declared for the left hand alone refuses the right.
    if (info->subactionPath != XR_NULL_PATH &&
        std::find(a->subactions.begin(), a->subactions.end(), info->subactionPath) == a->subactions.end())
        XRT_RETURN(XR_ERROR_PATH_UNSUPPORTED);
    if (!pose_valid(info->poseInActionSpace)) XRT_RETURN(XR_ERROR_POSE_INVALID);
    Space* sp = make<Space>();
    sp->session = s;
    sp->action = a;
    sp->subaction = info->subactionPath;
    sp->offset = from_xr(info->poseInActionSpace);
    s->spaces.push_back(sp);
    *out = reinterpret_cast<XrSpace>(handle_of(sp));
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL LocateSpace(XrSpace space, XrSpace base, XrTime time, XrSpaceLocation* location) {
    XRT_ENTER("xrLocateSpace");
    Space* sp = space_of(space);
    Space* bs = space_of(base);
    if (!sp || !bs) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    if (!location || location->type != XR_TYPE_SPACE_LOCATION) XRT_RETURN(XR_ERROR_VALIDATION_FAILURE);
    // The time is checked but not passed on to locate_in_stage, so two different positive times
    // give the same pose while the runtime's state is unchanged.
    if (time <= 0) XRT_RETURN(XR_ERROR_TIME_INVALID);
    Pose a, b;
    // find_next hands back a const pointer because it also serves input chains; this chain is the
    // caller's output, hence the cast.
    auto* velocity =
        static_cast<XrSpaceVelocity*>(const_cast<void*>(find_next(location->next, XR_TYPE_SPACE_VELOCITY)));
    if (locate_in_stage(sp, a) && locate_in_stage(bs, b)) {
        location->locationFlags = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
                                  XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;
        // Both poses are in stage coordinates, and the inverse of the base brings the space into
        // the base's frame. With no rotation, a base at x = 1 and a space at x = 3 give x = 2.
        // With the base at the origin turned 90 degrees left, a space at x = -1 comes out at z =
        // -1, straight ahead.
        location->pose = to_xr(inverse(b) * a);
        if (velocity) {
            velocity->velocityFlags = XR_SPACE_VELOCITY_LINEAR_VALID_BIT | XR_SPACE_VELOCITY_ANGULAR_VALID_BIT;
            // Motion is reported as valid and zero, so the application sees a space at rest.
            velocity->linearVelocity = {0, 0, 0};
            velocity->angularVelocity = {0, 0, 0};
        }
    } else {
        // Losing track is not an error in OpenXR: the call succeeds and the cleared flags say that
        // the pose is unusable. An identity pose is still written, so the caller does not read
        // stale numbers.
        location->locationFlags = 0;
        location->pose = XrPosef{{0, 0, 0, 1}, {0, 0, 0}};
        if (velocity) velocity->velocityFlags = 0;
    }
    XRT_RETURN(XR_SUCCESS);
}

XRAPI_ATTR XrResult XRAPI_CALL DestroySpace(XrSpace space) {
    XRT_ENTER("xrDestroySpace");
    Space* sp = space_of(space);
    if (!sp) XRT_RETURN(XR_ERROR_HANDLE_INVALID);
    auto& list = sp->session->spaces;
    // Unlinked before it is deleted, or destroy_session would delete the same space again.
    list.erase(std::remove(list.begin(), list.end(), sp), list.end());
    destroy(sp);
    XRT_RETURN(XR_SUCCESS);
}

}  // namespace verdantia::xrtest
