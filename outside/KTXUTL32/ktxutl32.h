#pragma once
// The outside utility library KTXUTL32: the error log of the workstation tools and the check of
// a host member's qualified name.

#ifdef KTXUTL32_BUILD
#define KTXUTL32_API __attribute__((visibility("default")))
#else
#define KTXUTL32_API
#endif

extern "C" {

// Appends the text as one line to KTXERROR.LOG in the temporary directory (the setting
// MERLTMPDIR, made with mode 0700 when it is missing): a line end is added when the text does
// not end with one. `kind` says where the line goes; the error log is the only place, so every
// value appends. 0 when the line was written; 1 when MERLTMPDIR is not set, cannot be read or made,
// the text is null, or the file cannot be written.
KTXUTL32_API int UtilLogError(const char* text, int kind);

// Splits `text`, "LIB/FILE(MBR)" (blanks at both ends ignored), into `library`, `file` and
// `member` (11 bytes each, zero-filled first) and checks each as a host name of 1 to 10
// characters; the library may also be "*LIBL" or "*CURLIB". 0 when the text is valid, with the
// three names filled; 1 when it is not (or a pointer is null), the buffers then hold nothing
// that can be relied on. The names keep their case. `system`, `kind` and `flags` are not used.
KTXUTL32_API int UtilVfyOS6NativeFileSpec(const char* system, const char* text, char* library,
                                          char* file, char* member, int kind, int flags);

}  // extern "C"
