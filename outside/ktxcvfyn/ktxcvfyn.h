#pragma once
// The outside name-verification library ktxcvfyn: the check of a host object name, the split of
// the text that names a project-manager part, and the trim of a text.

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

// Splits the part text `text`, "PRJ(p) GRP(g) TYPE(t) PART(n)" (the four keywords in
// any order, either case, each once; blanks around them and inside the parentheses are ignored),
// into `project` and `group` (33 bytes each: 1 to 32 characters) and `type` and `part` (11 bytes
// each: 1 to 10 characters). Each buffer is zero-filled first, and takes its value only when it
// is a valid name: a letter or $ # @ first, then letters, digits and $ # @ _ . (quotes,
// parentheses and blanks never are name characters). 0 when all four are valid; 1 for a null
// text or buffer, an empty text or one not of that form; else 2, 3, 4 or 5 for the first of
// project, group, type and part that is missing or not a valid name. `server` is not used.
KTXCVFYN_API int ParseOS6PartSpec(const char* server, const char* text, char* project, char* group,
                                  char* type, char* part);

// Removes the blanks at both ends of the NUL-terminated `text` in place; returns `text` (null
// stays null).
KTXCVFYN_API char* StripBlanks(char* text);

}  // extern "C"
