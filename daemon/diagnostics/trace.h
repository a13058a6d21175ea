#pragma once
// The daemon's trace: numbered lines at four levels, each with the writing thread's id, on the
// daemon's standard output (standard_output.h).
//
// A line reads "TTTTTTTT NNNN.G> name.....: text": the thread id in eight upper-case hex digits,
// the line counter in at least four digits, the level letter and the function name dotted to 25
// characters (23 at level L, whose prefix is two blanks longer, so the colons line up). Level D
// lines have no name field. Texts are never used as formats: host-supplied names are safe in
// them. Lines are cut at 255 characters and names at 63.
//
// Thread-safe: the counter and the dump line buffer are shared by all threads under one lock,
// which also holds a whole dump together, so no other line falls between its rows.

#include <cstdint>
#include <functional>

inline constexpr int kTraceLevelG = 1;  // the daemon's own events
inline constexpr int kTraceLevelF = 2;  // the entry of every transport operation
inline constexpr int kTraceLevelL = 4;  // the steps and failures of the transport operations
inline constexpr int kTraceLevelD = 8;  // data dumps

// Adds a level to the mask: 0, 1, 2, 4 or 8; any other value is ignored.
void ipSetTraceMask(int level);
// Non-zero: every line (not the thread id) is upper-cased before it is written.
void ipSetTraceUpper(int on);
// True when a line of the level would be written.
bool ipTraceOn(int level);

// Writes one line when the level is in the mask. `function` may be null (dots only).
void ipTrace(int level, const char* function, const char* text);
// The same with a text made from a format of the program's own and its arguments; nothing is
// formatted when the level is off.
void ipTracef(int level, const char* function, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// "Starting." at level F.
void ipTraceEntry(const char* function);
// A hexadecimal and character dump of the data at level D: a heading "function: title" (the
// title alone without a function), then rows of 16 bytes.
void ipTraceDump(const char* function, const char* title, const unsigned char* data,
                 std::uint16_t length);

namespace merl::daemon {

// The id written before each line; gettid() unless a test installs another. Null restores it.
void setTraceThreadId(std::function<unsigned long()> threadId);
// Mask, upper-case switch, counter and dump buffer back to their start values (all zero).
void resetTrace();

}  // namespace merl::daemon
