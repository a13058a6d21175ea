#pragma once
// The emulator focus switch: the terminal-emulator session that shows a host server is found
// through the emulator's EHLLAPI library, loaded by name (ZT7HLL32, else MBXHLL32, else
// UXHLLAPI; library and entry point are kept for the life of the process once found), and
// brought to the front; where that fails, the server's focus window gets the focus instead.
// The exported functions (setEmulation, switchToEmulation, AdeSwitchFocusStart,
// AdeSwitchFocusStop, AdeShowEmulation, VDEShowEmulation) are declared in request/ktxcreq.h.
//
// The session letter lives in the `busy` byte of a classic server's XCB; a daemon-served server
// has no emulator session (its `busy` byte is its session's), and nothing here touches it.

#include <string>

namespace merl::request {

// The switch itself, for a thread of its own: brings the server's emulator session to the
// front, else makes the XCB's focus window visible and gives it the focus. Nothing for a server
// without an active entry. Takes no lock and leaves the switch flags alone: only the thread that
// AdeSwitchFocusStart starts holds "termSem" and reports its end.
void AdeSwitchFocusThread(const std::string& server);

}  // namespace merl::request
