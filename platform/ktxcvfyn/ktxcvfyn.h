#pragma once
// The outside name-verification library ktxcvfyn: the check of a host object name.

#ifdef KTXCVFYN_BUILD
#define KTXCVFYN_API __attribute__((visibility("default")))
#else
#define KTXCVFYN_API
#endif

extern "C" {

// Whether `name` is a valid host name of the kind (2: a member; every kind is checked alike): 1
// to 10 characters, a letter or $ # @ first, then letters, digits and $ # @ _ . (either case;
// quotes, parentheses and blanks are never name characters). 0 when valid, 1 when not, also for
// a null name. `result` (may be null) receives 0 when valid, else the 1-based position of the
// first character that makes it invalid (11 for an 11th character, 1 for an empty name).
// `server` is not used.
KTXCVFYN_API int VfyOS6Name(const char* server, const char* name, int kind, int* result);

}  // extern "C"
