#pragma once
// The outside utility library KTXUTL32: the error log of the workstation tools.

#ifdef KTXUTL32_BUILD
#define KTXUTL32_API __attribute__((visibility("default")))
#else
#define KTXUTL32_API
#endif

extern "C" {

// Appends the text as one line to KTXERROR.LOG in the temporary directory (the setting
// MERLTMPDIR): a line end is added when the text does not end with one. `kind` says where the
// line goes; the error log is the only place, so every value appends. 0 when the line was
// written; 1 when MERLTMPDIR is not set, the text is null, or the file cannot be written.
KTXUTL32_API int UtilLogError(const char* text, int kind);

}  // extern "C"
