#pragma once
// Named settings: read from the application "Environment" of the root settings profile first
// and from the process environment second (names there are case-sensitive); the directory
// settings built on them; and the per-file flag for files stored without CR/LF line ends.
// Store failures pass through as merl::ProfileError.

#include "utility/ktxutlpp_api.h"

extern "C" {

// Copies the setting into buffer (size bytes including the NUL) and tidies it: one trailing
// ";" is removed, then one trailing "\" or "/". 0 found and copied; 1 when the setting is
// missing (or empty in the process environment) or does not fit: its untidied length must be
// below size. A stored value takes precedence, and one that does not fit returns 1 without
// trying the environment. With size 0 nothing is written.
KTXUTLPP_API unsigned short UtilGetEnv(const char* name, char* buffer, unsigned short size);

// Adds or replaces the setting in the store; the process environment is not changed.
KTXUTLPP_API void UtilSetEnv(const char* name, const char* value);

// As UtilGetEnv of MERLINIDIR (installation directory; set nowhere, the folder share/merl beside
// this library's folder: DIR/share/merl of an install), MERLSHRDIR (shared directory; when it
// is not set, the installation directory) and MERLTMPDIR (temporary files; set nowhere,
// $MERL_HOME/tmp, made when missing).
KTXUTLPP_API unsigned short UtilGetIniDir(char* buffer, unsigned short size);
KTXUTLPP_API unsigned short UtilGetShrDir(char* buffer, unsigned short size);
KTXUTLPP_API unsigned short UtilGetTmpDir(char* buffer, unsigned short size);

}  // extern "C"

// Records that the file (its name exactly as passed) is stored without CR/LF line ends.
KTXUTLPP_API void UtilSetFileHasNoCRLF(const char* file);
// 0 when that was recorded for the file, else 1.
KTXUTLPP_API int UtilQueryFileHasCRLF(const char* file);
