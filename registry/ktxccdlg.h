#pragma once
// The server registry libktxccdlg.so: the active-server table that every process of the
// workstation shares, and the configured server definitions.
//
// Server names are 1 to 8 characters of '#', '$', '@', digits and ASCII letters; look-ups compare
// whole names without regard to ASCII case. Pointers into the table stay valid for the life of the
// process but address whatever entry a later removal moves into their place: they are kept for
// outside callers, and are used only while the table's lock is held (registry/active_entry.h).
// Every function is safe to call from any thread and any process.

#include <cstdint>

#include "common/active_server_table.h"
#include "platform/ktxcglob/ipc_channel.h"
#include "registry/ktxccdlg_api.h"

namespace merl::ui {
class Window;
}

extern "C" {

// Registers a server for the calling process: a copy of `xcb` in the lowest free entry, its
// keepActive taken from the server's stored definition when there is one. Neither name nor host
// type is upper-cased; both are cut to 8 characters. Installs the exit handler for SIGINT,
// SIGTERM and SIGHUP (ExitProc, then the signal's previous effect) unless the signal is ignored.
// 0 registered; 9 a null argument; 11 an invalid name; 52 a server of that name is active; 85
// "LOCAL" or "REMOTE", a name beginning with "REMOTE" (any case) on a host type holding "600", a
// full table or an unusable shared table; 127 the exit handler could not be installed.
KTXCCDLG_API std::uint16_t SMSDLGregister(const char* name, const char* hostType, const XCB* xcb);

// `name` null: the table itself (20 entries, the caller walks them); otherwise the first entry in
// use of that name. Null while no server is active, or when nothing matches.
KTXCCDLG_API ActTabEntry* SMSDLGactive(const char* name);

// The XCB of the active server whose name the channel was opened for; null for a null channel or
// a server that is not active.
KTXCCDLG_API XCB* SMS_XCB(const IpcChannel* channel);

// Removes the first entry in use whose XCB alias equals `alias` (case-sensitive, at most 8
// characters of both compared). Always 1.
KTXCCDLG_API int VDEExitProc(const char* alias);

// Removes the entry in use of the server `name` (any case) when the calling process owns it: for
// a process that registered a server and gives it back once its channel is gone, when no
// shutdown through the channel can reach the entry. 1 when an entry was removed, else 0.
KTXCCDLG_API int SMSDLGremoveOwned(const char* name);

// Removes every entry the calling process owns. The event is not looked at; always 1.
KTXCCDLG_API int ExitProc(unsigned long event);

// Ends the connection of the active server `name` (any case) whose host job is connected to the
// daemon. Mode (low 16 bits): 0 probes the channel, 1 shuts the server down, any other value
// stops it; a shutdown or stop asks the server side of the channel to end and frees the entry
// where it stands (the counter of active servers is kept). Then up to four pauses of 250 ms, after
// each a look-up of the name. 0 the entry is gone, or the server is daemon-served (nothing sent);
// -9 no active server of that name; otherwise the stop step's code after the wait: -8 a stop
// whose channel could not be opened; 0 after a shutdown or a probe.
KTXCCDLG_API std::int16_t SMSDLGshutdown(const char* name, std::uint32_t mode);

// 1 with the stored host type (at most 9 characters and a NUL, so 10 bytes) in `type` when a
// definition of `name` exists (any case); 0 otherwise.
KTXCCDLG_API int SMSDLGhostType(const char* name, char* type);

// Appends a record for each configured server that is not active, in the store's order; with
// `records` null only counts them. Flags: 0x100 only definitions of a ZR/600 host; 0x80 with
// *count 1 only the server named in the first record. Every record carries text 1002 as host
// type and 0 as active flag. 0 with *count set; 133 bad arguments or a failed store; 129 a single
// look-up without a name; 388 more records than *count (left as it was); 32751 the named server
// is active or not configured.
KTXCCDLG_API int SMSDLGinactInfo(ServerInfoRecord* records, std::uint32_t* count,
                                 std::uint32_t flags);

// Writes the configured inactive servers as NUL-terminated texts: name and host type for each,
// or only names of the given host type when a filter is given; `skip` of them are left out.
// *length is the room on entry and the bytes written on return. 0 when all fitted, 1 when the room
// ran out first; 0 with *length unchanged when the store failed.
KTXCCDLG_API int SMSDLGinactive(const char* hostTypeFilter, char* buffer, std::uint16_t* length,
                                std::uint16_t skip);

// Shows the server dialog over `owner` (may be null; a window of platform/ui) and returns once
// the user has closed it: the workstation, the active host servers and the configured servers
// are listed; the user saves or deletes server definitions and stops active servers. `reserved`
// is not used. 1 after the dialog was closed; 0 when the shared dialog texts cannot be loaded or
// the dialog failed (a message box has said why).
KTXCCDLG_API int SMSDLGprompt(merl::ui::Window* owner, void* reserved);

// 1 when `name` is a valid server name (upper-cased in place when `upcase` is nonzero), else 0.
KTXCCDLG_API int SMSDLGvalidName(char* name, int upcase);

}  // extern "C"
