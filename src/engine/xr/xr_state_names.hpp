#pragma once
// The name of an OpenXR session state as logs, scripts and records spell it ("FOCUSED"): one table for
// the game's headset interface and for the scripted runtime its tests run on.

#include <openxr/openxr.h>

namespace verdantia::engine {

inline const char* xr_session_state_name(XrSessionState s) {
    switch (s) {
        case XR_SESSION_STATE_IDLE:
            return "IDLE";
        case XR_SESSION_STATE_READY:
            return "READY";
        case XR_SESSION_STATE_SYNCHRONIZED:
            return "SYNCHRONIZED";
        case XR_SESSION_STATE_VISIBLE:
            return "VISIBLE";
        case XR_SESSION_STATE_FOCUSED:
            return "FOCUSED";
        case XR_SESSION_STATE_STOPPING:
            return "STOPPING";
        case XR_SESSION_STATE_LOSS_PENDING:
            return "LOSS_PENDING";
        case XR_SESSION_STATE_EXITING:
            return "EXITING";
        default:
            return "UNKNOWN";
    }
}

}  // namespace verdantia::engine
