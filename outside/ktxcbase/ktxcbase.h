#pragma once
// The outside library ktxcbase: the request library's command window, the product logo and a
// directory check.

#ifdef KTXCBASE_BUILD
#define KTXCBASE_API __attribute__((visibility("default")))
#else
#define KTXCBASE_API
#endif

#include <cstdint>

extern "C" {

// Opens the request library's command window. The window belongs to the outside product; this
// stand-in records the call as the trace entry "AdeCmdWindow <mode>" (see platform/base/trace.h).
KTXCBASE_API void AdeCmdWindow(int mode);

// Shows the product logo over the owner window (a platform/ui window handle) with the release
// text, in the caller's mode (0 or 1). The logo belongs to the outside product; this stand-in
// records the call as the trace entry "AdeLogo <mode> <owner> <release>".
KTXCBASE_API void AdeLogo(int mode, std::uint32_t owner, const char* release);

// Nonzero when `directory` names an existing directory (links followed); 0 otherwise, also for
// null.
KTXCBASE_API int VfyDir(const char* directory);

}  // extern "C"
