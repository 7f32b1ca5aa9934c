#pragma once
// The scripted test runtime's private command function, reached through xrGetInstanceProcAddr like any
// extension function. It takes one command line of the runtime's script (without "at FRAME") and applies
// it at once: "head 0 1.6 0", "session lose", "capture shots/start". XR_ERROR_VALIDATION_FAILURE for a
// line it cannot read. Only the scripted runtime answers it; on any other runtime the lookup fails.

#include <openxr/openxr.h>

#define XR_VERDANTIA_SCRIPT_COMMAND_NAME "xrScriptCommandVERDANTIA"
typedef XrResult(XRAPI_PTR* PFN_xrScriptCommandVERDANTIA)(XrSession session, const char* line);
