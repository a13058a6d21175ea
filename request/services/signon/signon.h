#pragma once
// Sign-on of daemon-served servers, kept to the request library.

#include <span>
#include <string>

namespace merl::request {

// The marker that serialises sign-ons across the workstation, and how it is waited for.
inline constexpr char kSignonMarker[] = "/SHAREMEM/SIGNON";
inline constexpr unsigned kSignonMarkerPollMs = 2000;
inline constexpr unsigned kSignonMarkerPolls = 300;  // 10 minutes

// The name of the block that holds a server's password and current library: "/SHAREMEM/" and
// the address text of its XCB (at most 17 characters, with or without a NUL).
std::string serverLogonBlockName(const char* address);

// The user's current library on the thread's host (QSYRUSRI, USRI0300): `library` gets its 10
// characters, or stays empty when the user has none. QSYRUSRI's result.
int getUserCurrentLibrary(std::string& library);

// The current library of a USRI0300 receiver as QSYRUSRI leaves it (bytes returned in the
// workstation's order at offset 0): its 10 characters, or empty when the user has none or the
// host returned too few bytes to hold it.
std::string currentLibraryOf(std::span<const unsigned char> receiver);

// Whether `word` is one of the blank-separated words of `list` (a process id or a server name).
bool hasWord(const std::string& list, const std::string& word);

}  // namespace merl::request
