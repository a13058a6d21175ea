#pragma once
// The outside library ktxcbase: the request library's command window and a directory check.

#ifdef KTXCBASE_BUILD
#define KTXCBASE_API __attribute__((visibility("default")))
#else
#define KTXCBASE_API
#endif

extern "C" {

// Opens the request library's command window. The window belongs to the outside product; this
// stand-in records the call as the trace entry "AdeCmdWindow <mode>" (see platform/base/trace.h).
KTXCBASE_API void AdeCmdWindow(int mode);

// Nonzero when `directory` names an existing directory (links followed); 0 otherwise, also for
// null.
KTXCBASE_API int VfyDir(const char* directory);

}  // extern "C"
